/*
 * Turns a read-write state, a device report or changed settings into what the document should
 * show. Each function works only from its arguments and keeps no state, so the calls need no
 * order. State and report results carry string-table keys rather than finished texts, and a report
 * with nothing to show gives no value.
 */
#include "document/core/document_footer.h"

#include "engines/assistant/bs_assistant_progress.h"
#include "engines/configuration/bs_configuration_tasks.h"

DocumentFooterState DocumentFooter_State(int32_t state, bool isRemoteOrConfigOther) {
  // Starts from the struct's defaults, which are the idle footer; idle and unknown states leave
  // them untouched.
  DocumentFooterState footer;
  switch (state) {
    case kReadWriteState_Failed:
      footer.tabViewShown = false;
      break;
    case kReadWriteState_Reading:
      // The values stand for tab view, text key, spinner, Update unchanged and Cancel, in that
      // order. Of the busy states only reading keeps Cancel enabled.
      footer = {false, "kProgress_ReadSettings", true, false, true};
      break;
    case kReadWriteState_Writing:
      footer = {false, "kProgress_WriteSettings", true, false, false};
      break;
    case kReadWriteState_Restarting:
    case kReadWriteState_Restoring:
      footer = {false, isRemoteOrConfigOther ? "kProgress_RestartingBase" : "kProgress_WaitingForBase", true, false,
                false};
      break;
    default:
      break;
  }
  return footer;
}

namespace {

int64_t _Integer(const wb::Dictionary* params, const char* key) {
  const wb::Value* value = params != nullptr ? params->get(key) : nullptr;
  return value != nullptr && value->asNumber() != nullptr ? value->asNumber()->int64Value() : 0;
}

}  // namespace

std::optional<DocumentProgress> DocumentFooter_ProgressForReport(uint32_t selector, const wb::Dictionary* params) {
  switch (selector) {
    case eBSConfigurationProgressSelector_JoinStart:
      return DocumentProgress{"kProgress_NetworkJoin", std::nullopt};
    case eBSConfigurationProgressSelector_WaitForBaseStart:
      return DocumentProgress{"kProgress_WaitingForBase", std::nullopt};
    case eBSConfigurationProgressSelector_ReadStart:
      return DocumentProgress{"kProgress_ReadSettings", std::nullopt};
    case eBSConfigurationProgressSelector_Start:
    case eBSConfigurationProgressSelector_WriteStart:
      return DocumentProgress{"kProgress_WriteSettings", std::nullopt};
    case eBSConfigurationProgressSelector_VerifyConnectionStart:
      return DocumentProgress{"kProgress_VerifyConnection", std::nullopt};
    case eBSConfigurationProgressSelector_PluginConnectionStart:
      return DocumentProgress{"kProgress_PluginConnection", std::nullopt};
    case eBSConfigurationProgressSelector_FirmwareUploadProgress: {
      const int64_t total = _Integer(params, kBSConfigurationFirmwareStatus_TotalBytesKey);
      // Guards the division: null params, a missing total and a value that is no number all read
      // as 0 and give no progress.
      if (total <= 0) return std::nullopt;
      const int64_t done = _Integer(params, kBSConfigurationFirmwareStatus_CurrentBytesKey);
      const double fraction = static_cast<double>(done) / static_cast<double>(total);
      // Clamps the fraction: 50 of 200 bytes gives 0.25, 250 of 200 gives 1.0.
      return DocumentProgress{"", fraction < 0.0 ? 0.0 : (fraction > 1.0 ? 1.0 : fraction)};
    }
    default:
      return std::nullopt;
  }
}

bool DocumentFooter_ConfigVersionNeedsWarning(uint32_t lcmV) { return (lcmV & ~0xFFu) > 0x2000000u; }

std::string DocumentFooter_MissingDeviceName(const wb::Dictionary* flatSettings) {
  for (const char* key : {"deviceNotFound", "syNm"}) {
    const wb::Value* value = flatSettings != nullptr ? flatSettings->get(key) : nullptr;
    // The first key holding a text wins, even an empty one; a value of another type falls through
    // to the next key.
    if (value != nullptr && value->asString() != nullptr) return value->asString()->str();
  }
  return {};
}
