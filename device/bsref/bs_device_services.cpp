/*
 * Fills two tables of function pointers with the device layer's rules and registers each with its
 * lower layer, so that those layers can call the rules without depending on this one. A reducer
 * for the configuration change logs is handed over last.
 */
#include "device/bsref/bs_device_services.h"

#include "core/platform/config_change_logs.h"
#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_device_services.h"
#include "device/basestation/config_change_log_values.h"
#include "device/bsref/bs_settings.h"
#include "device/discovery/bs_utilities.h"
#include "device/mxp/mxp_product_table.h"
#include "device/properties/property_queries.h"

void BSDeviceServices_Register() {
  WiFiDeviceServices services;
  services.macAddressStringsEqual = &BSSettings_MACAddressStringsEqual;
  services.shouldPreferScanRecord = &BSUtilities_ShouldPreferScanRecord;
  WiFiDeviceServices_Register(&services);

  LocalizedNamesServices names;
  names.productFamily = &MXPProduct_GetProductFamily;
  names.propertyMaxLength = &BSGetPropertyMaxLength;
  names.browseRecordIsUnconfigured = &BSUtilities_IsUnconfigured;
  names.browseRecordProductID = &BSUtilities_GetProductID;
  names.browseRecordDeviceKind = &BSUtilities_GetDeviceKind;
  names.browseRecordName = &BSUtilities_GetName;
  LocalizedNamesServices_Register(&names);

  // This service is a single function, so it is passed directly and needs no table.
  ConfigChangeLogs_SetCurrentValuesReducer(&ConfigChangeLog_CopyCurrentValues);
}
