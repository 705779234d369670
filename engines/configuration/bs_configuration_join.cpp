// The configuration engine's joins: the host joins the Wi-Fi network on
// which a new device was found (the context's target network) and, for a
// product this program knows by name, then finds the device there by DNS-SD
// and makes it the target.
#include "engines/configuration/bs_configuration_read.h"

#include "core/platform/product_data_service.h"
#include "core/wifi/wifi_utils.h"
#include "device/mxp/mxp_product_table.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/configuration/bs_configuration_internal.h"

using wb::Dictionary;
using wb::Ref;
using wb::String;

namespace {

constexpr int32_t kBrowseLimitSeconds = 120;
constexpr char kShortProductNameKey[] = "shortProductName";

// Joins the target network unless the host is on it already. `outJoined`
// tells whether a join ran and succeeded; nothing happens without a
// network name and BSSID in the scan record.
MXPStatus _JoinTargetNetwork(BSConfigurationContextRef context, const Dictionary* scanRecord, bool* outJoined) {
  *outJoined = false;
  const String* name = WiFiUtils::scanInfoNetworkName(scanRecord);
  if (!name || !WiFiUtils::scanInfoBSSIDStr(scanRecord)) {
    WB_LOG(bs_config, kLogLevelNotice, "no network name or BSSID in the target network: no join\n");
    return kMXPStatus_NoError;
  }
  AssistantContextRef assistant = BSConfiguration_GetAssistantContext(context);
  if (BSAssistant_IsAssociatedToNetworkNamedAndCopyCurrentNetworkName(assistant, name, nullptr)) {
    WB_LOG(bs_config, kLogLevelInfo, "already on the target network: no join\n");
    return kMXPStatus_NoError;
  }
  MXPStatus status;
  {
    BSConfigurationPhase phase("Joining Network");
    status = BSAssistant_JoinNetworkWithPasswordPrompt(assistant, scanRecord, wb::MakeString("").get(), true, false);
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(bs_config, kLogLevelError, "### joining the target network: %#m\n", status);
    return status;
  }
  *outJoined = true;
  return kMXPStatus_NoError;
}

// What a browse for the device found on the scan record's network starts from.
Ref<Dictionary> _CopyBrowseTemplate(const Dictionary* scanRecord, uint32_t productID) {
  auto txt = Dictionary::create();
  txt->set("raMA", Ref<String>::retain(const_cast<String*>(WiFiUtils::scanInfoBSSIDStr(scanRecord))));
  txt->set("syWV", wb::MakeNumber(static_cast<int64_t>(productID)));
  txt->set("syFl", wb::MakeNumber(WiFiUtils::scanInfoIsUnconfigured(scanRecord) ? int64_t{kBSSystemFlag_Unconfigured} : 0));
  auto browseTemplate = Dictionary::create();
  browseTemplate->set("txt", txt);
  return browseTemplate;
}

// The join, and with `browse` the search for the device after a join that ran.
MXPStatus _JoinAndBrowse(BSConfigurationContextRef context, const Dictionary* scanRecord, bool browse) {
  bool joined = false;
  MXPStatus status = _JoinTargetNetwork(context, scanRecord, &joined);
  if (status != kMXPStatus_NoError || !joined || !browse) return status;
  const uint32_t productID = static_cast<uint32_t>(WiFiUtils::scanInfoVantoProductID(scanRecord));
  if (!_BSConfiguration_ProductHasOwnName(productID)) {
    WB_LOG(bs_config, kLogLevelInfo, "product %u has no name of its own: no search for the device\n", productID);
    return kMXPStatus_NoError;
  }
  Ref<Dictionary> found;
  status = BSAssistant_CopyBrowseInfoForBase(BSConfiguration_GetAssistantContext(context), nullptr,
                                             _CopyBrowseTemplate(scanRecord, productID).get(), false,
                                             kBrowseLimitSeconds, &found);
  if (status != kMXPStatus_NoError) {
    WB_LOG(bs_config, kLogLevelError, "### finding the device on the joined network: %#m\n", status);
    return status;
  }
  // The handle follows the record, so that the next read reaches the device found.
  status = BSConfiguration_SetTargetBase(context, found.get());
  if (status != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelError, "### adopting the device found: %#m\n", status);
  return status;
}

void _RunJoin(__AsyncContextRef request, bool browse) {
  if (!__AsyncContext_IsGood(request)) return;
  if (__AsyncContext_WasCancelled(request)) {
    WB_LOG(bs_config, kLogLevelNotice, "join cancelled before it started\n");
    return;
  }
  const Ref<Dictionary> network = _BSConfiguration_CopyTargetNetwork(request->context);
  if (!network) {
    WB_LOG(bs_config, kLogLevelNotice, "no target network: no join\n");
    return;
  }
  _JoinAndBrowse(request->context, network.get(), browse);
}

void __BSConfiguration_JoinSync(__AsyncContextRef request) {
  WB_LOG(bs_config, kLogLevelTrace, "__BSConfiguration_JoinSync\n");
  _RunJoin(request, false);
}

void __BSConfiguration_JoinAndBrowseSync(__AsyncContextRef request) {
  WB_LOG(bs_config, kLogLevelTrace, "__BSConfiguration_JoinAndBrowseSync\n");
  _RunJoin(request, true);
}

}  // namespace

bool _BSConfiguration_ProductHasOwnName(uint32_t productID) {
  if (MXPProduct_IsKnownProductID(productID)) return true;
  // A bundle without the string answers its key.
  Ref<String> name = ProductDataService_CopyBundleString(productID, kShortProductNameKey);
  return name && !name->empty() && name->view() != kShortProductNameKey;
}

MXPStatus BSConfiguration_JoinAsync(BSConfigurationContextRef context) {
  WB_LOG(bs_config, kLogLevelTrace, "BSConfiguration_JoinAsync\n");
  return _BSConfiguration_QueueWorker(context, nullptr, __BSConfiguration_JoinSync, "BSConfiguration_JoinAsync");
}

MXPStatus BSConfiguration_JoinAndBrowseAsync(BSConfigurationContextRef context) {
  WB_LOG(bs_config, kLogLevelTrace, "BSConfiguration_JoinAndBrowseAsync\n");
  return _BSConfiguration_QueueWorker(context, nullptr, __BSConfiguration_JoinAndBrowseSync,
                                      "BSConfiguration_JoinAndBrowseAsync");
}
