/*
 * Turns a step's parameter dictionary into what its pages show: product texts, records picked by
 * name, matrix tags and field heights. The product ID and device kind, read from the target base
 * or else the target network, choose a suffix that completes a text key, and the key is looked up
 * in the current string table. The restore texts follow the same path, with a table that picks
 * keys by network mode and a switch that adds the reason against restoring. The string table must
 * therefore be current before a text is asked for. Found records point into the caller's
 * dictionary and live no longer than it does.
 */
#include "setup/controllers/step_by_step_utilities.h"

#include "core/platform/localized_strings.h"
#include "core/values/cf_typed_value.h"
#include "core/wifi/wifi_utils.h"
#include "device/discovery/bs_utilities.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/stepbystep/sbs_keys.h"
#include "setup/controllers/assistant_texts.h"
#include "setup/controllers/front_values.h"

#include <string_view>

using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;

namespace {

// Packs four characters with the first in the top byte, so "Crea" becomes 0x43726561. The array
// size of 5 counts the terminator and makes a literal of another length fail to compile. The cast
// to uint8_t comes first so that a negative char cannot spread its sign into the higher bytes.
constexpr uint32_t _Tag(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8) |
         uint32_t(uint8_t(code[3]));
}
constexpr uint32_t kTagCreate = _Tag("Crea");
constexpr uint32_t kTagExtend = _Tag("Exte");
constexpr uint32_t kTagReplace = _Tag("Repl");
constexpr uint32_t kTagRestore = _Tag("Rest");

// Passed as the height limit when measuring, so that the text and the width decide the result and
// not the limit.
constexpr double kUnlimitedHeight = 99999.0;



// The first dictionary of the list under `listKey` whose `nameKey` is `name`.
const Dictionary* _FindByName(const Dictionary* params, const char* listKey, const char* nameKey, const String* name) {
  // Null parameters, a null name, a missing key and a value that is not an array all end up as an
  // empty loop and a null result.
  const Value* list = params && name ? params->get(listKey) : nullptr;
  for (const wb::ValuePtr& entry : list && list->asArray() ? list->asArray()->items() : std::span<const wb::ValuePtr>()) {
    const Dictionary* record = entry ? entry->asDictionary() : nullptr;
    const Value* value = record ? record->get(nameKey) : nullptr;
    // The match is exact, including case. With duplicate names the earliest entry wins, and
    // entries that are not dictionaries or lack a string under the key are passed over.
    if (value && value->asString() && value->asString()->view() == name->view()) return record;
  }
  return nullptr;
}

// The keys of the restore texts by the earlier configuration's network mode.
struct RestoreKeys {
  // Compared with the recommendation's kBSAutoGuess_RestoreNetworkMode. A mode without a row, such
  // as 7, gets no restore texts.
  int32_t mode;
  const char* willGeneral;  // null: the "Can" text also for step 16
  const char* canGeneral;
  // Both specific keys are set in every row and are used without a null check, so a new row must
  // fill them too.
  const char* willSpecific;
  const char* canSpecific;
};
// Modes 10 and 20 differ only in the general "Will" key. Mode 10 has none, so step 16 shows
// "CanRestoreToExtendNetwork%@" for it but the "Will" text for mode 20.
constexpr RestoreKeys kRestoreKeys[] = {
    {0, nullptr, "CanRestoreToCreateNetwork%@", "WillRestoreToCreateNetworkSpecific%@",
     "CanRestoreToCreateNetworkSpecific%@"},
    {1, "WillRestoreToJoinNetwork%@", "CanRestoreToJoinNetwork%@", "WillRestoreToJoinNetworkSpecific%@",
     "CanRestoreToJoinNetworkSpecific%@"},
    {3, "WillRestoreToWirelessDisabled%@", "CanRestoreToWirelessDisabled%@", "WillRestoreToWirelessDisabledSpecific%@",
     "CanRestoreToWirelessDisabledSpecific%@"},
    {10, nullptr, "CanRestoreToExtendNetwork%@", "WillRestoreToExtendNetworkSpecific%@",
     "CanRestoreToExtendNetworkSpecific%@"},
    {20, "WillRestoreToExtendNetwork%@", "CanRestoreToExtendNetwork%@", "WillRestoreToExtendNetworkSpecific%@",
     "CanRestoreToExtendNetworkSpecific%@"},
};

}  // namespace

uint32_t StepByStepUtilities::getProductIDFromParamDict(const Dictionary* params) {
  // The target base wins when both targets are present; the scan record is read only if there is
  // no base.
  if (const Dictionary* base = FrontValue_Dictionary(params, kSBSKey_TargetBase)) return BSUtilities_GetProductIDFromBaseStation(base);
  return static_cast<uint32_t>(WiFiUtils::scanInfoVantoProductID(FrontValue_Dictionary(params, kSBSKey_TargetNetwork)));
}

int32_t StepByStepUtilities::getDeviceKindFromParamDict(const Dictionary* params) {
  // The order of the two sources must match getProductIDFromParamDict. Otherwise the key suffix
  // would mix the product of one device with the kind of another.
  if (const Dictionary* base = FrontValue_Dictionary(params, kSBSKey_TargetBase)) return BSUtilities_GetDeviceKindFromBaseStation(base);
  return WiFiUtils::scanInfoDeviceKind(FrontValue_Dictionary(params, kSBSKey_TargetNetwork));
}

Ref<String> StepByStepUtilities::getProductLocalizedStringWithFormatFromParamDict(const char* format,
                                                                                  const Dictionary* params) {
  // A null format yields an empty string object and not null, so a caller may dereference the
  // result.
  if (!format) return wb::MakeString("");
  // The suffix goes into the key and not into the text: "RestoreFooter%@" is completed first and
  // then looked up. A placeholder in the text that is found stays there for the caller to fill.
  const char* suffix = ProductName_GetKeySuffix(getProductIDFromParamDict(params), getDeviceKindFromParamDict(params));
  return wb::MakeString(AssistantText_Localized(AssistantText_KeyWithSuffix(format, suffix)));
}

const Dictionary* StepByStepUtilities::findSourceBaseByNameFromParamDict(const String* name, const Dictionary* params) {
  return _FindByName(params, kSBSKey_BrowseRecordList, "name", name);
}

// Compares "name" as its pages' other finder does, though callers pass a
// network name: the pages then preselect nothing.
const Dictionary* StepByStepUtilities::findSourceBaseByRadioNameFromParamDict(const String* name,
                                                                             const Dictionary* params) {
  return _FindByName(params, kSBSKey_BrowseRecordList, "name", name);
}

const Dictionary* StepByStepUtilities::findSourceNetworkByNameFromParamDict(const String* name,
                                                                           const Dictionary* params) {
  return _FindByName(params, kSBSKey_NetworkScanRecordList, "SSID_STR", name);
}

const Dictionary* StepByStepUtilities::findSourceConfigByNameFromParamDict(const String* name, const Dictionary* params) {
  return _FindByName(params, kSBSKey_PreviousConfigurationList, "device", name);
}

const char* StepByStepUtilities::selectorChoiceToReplaceOption(int32_t choice) {
  switch (choice) {
    case kSBSSelectorChoice_ReplacedBaseExtends: return "Extend";
    case kSBSSelectorChoice_ReplacedBaseJoins: return "Join";
    case kSBSSelectorChoice_ReplacedBaseUnconfigurable: return "Unconfigurable";
    // Also the result for kSBSSelectorChoice_ReplacedBaseRestored, which has no case of its own,
    // and for choices that do not concern a replaced base.
    default: return "Restore";
  }
}

uint32_t StepByStepUtilities::selectorChoiceToMatrixTag(int32_t choice) {
  switch (choice) {
    case kSBSSelectorChoice_Extend: return kTagExtend;
    case kSBSSelectorChoice_Restore: return kTagRestore;
    case kSBSSelectorChoice_Replace: return kTagReplace;
    // Other choices share the create tag, so the way back loses them:
    // kSBSSelectorChoice_ExtendWirelessly becomes "Crea", which maps to kSBSSelectorChoice_Create.
    default: return kTagCreate;
  }
}

int32_t StepByStepUtilities::matrixTagToSelectorChoice(uint32_t tag) {
  if (tag == kTagExtend) return kSBSSelectorChoice_Extend;
  if (tag == kTagRestore) return kSBSSelectorChoice_Restore;
  if (tag == kTagReplace) return kSBSSelectorChoice_Replace;
  return kSBSSelectorChoice_Create;
}

uint32_t StepByStepUtilities::autoGuessRecommendationToMatrixTag(const String* recommendation) {
  // Null becomes an empty view, so the comparisons below need no null check and a missing
  // recommendation ends at the create tag.
  const std::string_view value = recommendation ? recommendation->view() : std::string_view();
  // Joining a network and the questions about which base or network to use select the extend tag
  // as well. The view compares characters, not pointers.
  for (const char* extend : {kBSSetupRecommend_OfferExtendOverEthernet, kBSSetupRecommend_OfferExtendWirelessly,
                             kBSSetupRecommend_OfferJoinNetwork, kBSSetupRecommend_AskUserChooseBaseWired,
                             kBSSetupRecommend_AskUserChooseBaseWireless, kBSSetupRecommend_AskUserChooseNetworkToJoin}) {
    if (value == extend) return kTagExtend;
  }
  if (value == kBSSetupRecommend_OfferReplace || value == kBSSetupRecommend_OfferReplaceConfiguration) return kTagReplace;
  // A restore offer lands here too; this function does not return kTagRestore.
  return kTagCreate;
}

StepByStepRestoreTexts StepByStepUtilities::formatRecommendationFromParamDictForStep(const Dictionary* recommendation,
                                                                                     const Dictionary* params,
                                                                                     int32_t step) {
  StepByStepRestoreTexts texts;
  // A recommendation passed in takes precedence over the one in the parameters. If both are
  // missing, the three texts stay null.
  if (!recommendation) recommendation = FrontValue_Dictionary(params, kSBSKey_RestoreRecommendation);
  if (!recommendation) return texts;
  const std::string offer = FrontValue_Text(recommendation, kBSAutoGuess_Recommendation);
  const std::string restoreData = FrontValue_Text(recommendation, kBSAutoGuess_RestoreData);
  // No row has mode -1, so as long as this start value stands the restore texts remain null.
  int32_t mode = -1;
  CFDictionaryGetTypedValue(recommendation, &mode, "%ks:int", kBSAutoGuess_RestoreNetworkMode);
  const bool will = step == 16;
  const RestoreKeys* keys = nullptr;
  for (const RestoreKeys& row : kRestoreKeys) {
    if (row.mode == mode) keys = &row;
  }
  if (keys) {
    // The general text falls back to the "Can" key where the row has no "Will" key, while the
    // specific text below follows the step strictly.
    texts.restoreString = getProductLocalizedStringWithFormatFromParamDict(
        will && keys->willGeneral ? keys->willGeneral : keys->canGeneral, params);
    if (!restoreData.empty()) {
      // Two fillings happen in turn: the product suffix selects the sentence, then the
      // configuration's name goes into that sentence's own placeholder.
      Ref<String> format =
          getProductLocalizedStringWithFormatFromParamDict(will ? keys->willSpecific : keys->canSpecific, params);
      texts.restoreSpecificString = LocString_FillFormat(format->view(), {restoreData});
    }
  }
  // An offer to restore ends here, before the reason is read, so a reason stored beside it has no
  // effect.
  if (offer == kBSSetupRecommend_OfferRestore) return texts;
  int32_t reason = -1;
  CFDictionaryGetTypedValue(recommendation, &reason, "%ks:int", kBSAutoGuess_NoRestoreReason);
  switch (reason) {
    case kBSAutoGuessNoRestoreReason_DHCPRangeConflict:
      texts.dontRecommendString =
          getProductLocalizedStringWithFormatFromParamDict("CannotRecommendRestoreDHCPRangeConflict%@", params);
      break;
    case kBSAutoGuessNoRestoreReason_WiFiOffNoWAN:
      texts.dontRecommendString =
          getProductLocalizedStringWithFormatFromParamDict("CannotRecommendRestoreDisabledNoWanLink%@", params);
      break;
    case kBSAutoGuessNoRestoreReason_NetworkNotFound:
      // The missing network matters to modes that join or extend one. In modes 0 and 3 this reason
      // gives no text.
      if (mode == 1 || mode == 10 || mode == 20) {
        // The specific text is null when the recommendation has no restore data, hence the check
        // before it is used as the first sentence.
        const std::string specific = texts.restoreSpecificString ? texts.restoreSpecificString->str() : std::string();
        texts.dontRecommendString = LocString_FillFormat(
            AssistantText_Localized("TextualSentenceConcatenator"), {specific, AssistantText_Localized("CannotRecommendRestoreCantFindWiFi")});
      }
      break;
    default: break;
  }
  return texts;
}

Ref<String> StepByStepUtilities::nameForNetworkOrDevice(const Dictionary* record) {
  const std::string network = FrontValue_Text(record, "SSID_STR");
  if (!network.empty()) return wb::MakeString(network);
  const Value* name = record ? record->get("name") : nullptr;
  // Hands out a reference to the record's own string, not a new one. The cast is there because
  // retain takes a non-const pointer. A record without a string "name" gives null.
  return name && name->asString() ? Ref<String>::retain(const_cast<String*>(name->asString())) : nullptr;
}

int32_t StepByStepUtilities::productIDForNetworkOrDevice(const Dictionary* record) {
  return WiFiUtils::scanInfoVantoProductID(record);
}

void StepByStepUtilities::adjustToMinimumHeightWithSuperviewOption(StepByStepTextField* field, int32_t option,
                                                                   const StepByStepTextMeasure& measure) {
  if (!field) return;
  // Kept before the frame is overwritten, because growing the superview needs the difference
  // between the two heights.
  const double oldHeight = field->frame.height;
  // A hidden field takes no room. An empty measure function is treated the same way, since calling
  // it would throw.
  const double newHeight =
      field->hidden || !measure ? 0.0 : measure(field->text, field->frame.width, kUnlimitedHeight);
  field->frame.height = newHeight;
  StepByStepRect* superview = field->superview;
  if (!superview) return;
  switch (option) {
    // A field 40 high in a view 100 high gets y = (100 - 40) * 0.5 = 30. Text taller than the view
    // gives a negative y.
    case kStepByStepHeight_CentreInSuperview: field->frame.y = (superview->height - newHeight) * 0.5; break;
    // Moves by the change, so space around the field is kept: from 20 to 40 a view of 100 becomes
    // 120. Shrinking works the same way.
    case kStepByStepHeight_GrowSuperview: superview->height += newHeight - oldHeight; break;
    // The view takes the field's height and the field takes the view's origin; both widths stay as
    // they were.
    case kStepByStepHeight_SuperviewFits:
      superview->height = newHeight;
      field->frame.x = superview->x;
      field->frame.y = superview->y;
      break;
    default: break;
  }
}
