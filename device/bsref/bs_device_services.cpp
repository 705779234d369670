#include "device/bsref/bs_device_services.h"

#include "core/wifi/wifi_device_services.h"
#include "device/bsref/bs_settings.h"
#include "device/discovery/bs_utilities.h"

void BSDeviceServices_Register() {
  WiFiDeviceServices services;
  services.macAddressStringsEqual = &BSSettings_MACAddressStringsEqual;
  services.shouldPreferScanRecord = &BSUtilities_ShouldPreferScanRecord;
  WiFiDeviceServices_Register(&services);
}
