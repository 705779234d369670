// The completion dictionary of a guess and its readers: the suggestion to
// offer, the restore suggestion, whether the new device can be configured,
// and one localized sentence about the recommendation. Texts come from the
// assistant's current string table; device and network names go into them
// only as arguments of the format.
#include "setup/controllers/autoguess_controller.h"

#include "core/platform/localized_strings.h"
#include "core/values/cf_typed_value.h"
#include "core/wifi/wifi_utils.h"
#include "device/discovery/bs_utilities.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "setup/controllers/assistant_texts.h"
#include "setup/controllers/front_values.h"

#include <string>
#include <string_view>
#include <vector>

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;

namespace {




// Looks the key up first, then fills the arguments into the localized pattern; a fill that yields
// nothing becomes an empty text.
std::string _Format(const std::string& key, std::initializer_list<LocFormatArgument> arguments) {
  Ref<String> text = LocString_FillFormat(AssistantText_Localized(key), arguments);
  return text ? text->str() : std::string();
}

// "A, B or C": fewer than two entries give the empty text.
std::string _CommaList(const std::vector<std::string>& entries) {
  if (entries.size() < 2) return std::string();
  const std::string separator = AssistantText_Localized("CommaListSeparator");
  const std::string conjunction = _Format("CommaListConjunction", {AssistantText_Localized("Conjunction_Or")});
  std::string list;
  for (size_t i = 0; i < entries.size(); ++i) {
    // The conjunction replaces the separator before the last entry: for A, B and C, i = 1 adds the
    // separator and i = 2 the conjunction; with two entries only the conjunction appears.
    if (i > 0) list += i + 1 == entries.size() ? conjunction : separator;
    list += entries[i];
  }
  return list;
}

// Adds one text per list entry, even for one that is no dictionary, so the result's size can stand
// for the list's length. A missing list gives an empty vector; the suggestion must not be null.
std::vector<std::string> _EntryTexts(const Dictionary* suggestion, const char* key) {
  std::vector<std::string> texts;
  const Value* list = suggestion->get(kBSAutoGuess_AskUserList);
  for (const wb::ValuePtr& entry : list && list->asArray() ? list->asArray()->items() : std::span<const wb::ValuePtr>())
    texts.push_back(FrontValue_Text(entry ? entry->asDictionary() : nullptr, key));
  return texts;
}

// Configurable defaults to true, so a return that gives only a text means setup can go on; the
// dead ends pass false explicitly.
struct SuggestionText {
  std::string text;
  bool configurable = true;
};

// The sentence of one suggestion (not a restore offer) and whether it leaves
// the device configurable.
SuggestionText _TextOfSuggestion(const Dictionary* suggestion, const std::string& recommendation,
                                 const std::string& productName, const char* suffix) {
  const Dictionary* base = FrontValue_Dictionary(suggestion, kBSAutoGuess_UnconfiguredBase);
  const Dictionary* network = FrontValue_Dictionary(suggestion, kBSAutoGuess_UnconfiguredNetwork);
  const Dictionary* source = FrontValue_Dictionary(suggestion, kBSAutoGuess_SourceBase);
  const std::string baseName = FrontValue_Text(base, "name");
  // The suffix goes into the key before the lookup: with ".WaveboxHub",
  // "PrimarySetupRecommendation_Create%@" is looked up as
  // "PrimarySetupRecommendation_Create.WaveboxHub".
  const auto keyed = [suffix](const char* key) { return AssistantText_KeyWithSuffix(key, suffix); };
  // The source's advertised network name chooses the specific text.
  const auto specificOrPlain = [&](const char* specific, const char* plain) {
    // Without a source, or when its advertised name is missing, not a string or empty, the plain
    // text is used, so an extend or join sentence has no gap where the name belongs.
    const Value* name = source ? BSUtilities_GetAdvertisedNetworkName(source) : nullptr;
    const std::string networkName = name && name->asString() ? name->asString()->str() : std::string();
    return networkName.empty() ? AssistantText_Localized(keyed(plain)) : _Format(keyed(specific), {networkName});
  };
  if (recommendation == kBSSetupRecommend_OfferCreate) return {AssistantText_Localized(keyed("PrimarySetupRecommendation_Create%@"))};
  if (recommendation == kBSSetupRecommend_OfferExtendOverEthernet)
    return {AssistantText_Localized(keyed("PrimarySetupRecommendation_ExtendEthernet%@"))};
  if (recommendation == kBSSetupRecommend_OfferExtendWirelessly)
    return {specificOrPlain("PrimarySetupRecommendation_ExtendWireless.Specific%@",
                            "PrimarySetupRecommendation_ExtendWireless%@")};
  if (recommendation == kBSSetupRecommend_OfferJoinNetwork)
    return {specificOrPlain("PrimarySetupRecommendation_Join.Specific%@", "PrimarySetupRecommendation_Join%@")};
  if (recommendation == kBSSetupRecommend_OfferReplace) {
    const Value* name = source ? BSUtilities_GetAdvertisedNetworkName(source) : nullptr;
    return {_Format(keyed("PrimarySetupRecommendation_Replace%@"),
                    {name && name->asString() ? name->asString()->str() : std::string()})};
  }
  if (recommendation == kBSSetupRecommend_TellUserCannotFindDevices ||
      recommendation == kBSSetupRecommend_WaitForBaseStation)
    return {AssistantText_Localized("kProgress_NothingNewFoundError"), false};
  if (recommendation == kBSSetupRecommend_DeviceIsTooNewToSetUp) return {AssistantText_Localized(keyed("BaseStationTooNew%@")), false};
  if (recommendation == kBSSetupRecommend_AskUserChooseBaseWired ||
      recommendation == kBSSetupRecommend_AskUserChooseBaseWireless) {
    const std::vector<std::string> names = _EntryTexts(suggestion, "name");
    // Up to three names are listed in the sentence; from four on, a sentence without the list is
    // used.
    if (names.size() > 3) return {_Format("CantPickOneOfManyBasesToExtend", {productName, baseName})};
    return {_Format("CantPickNamedBasesToExtend", {productName, baseName, _CommaList(names)})};
  }
  if (recommendation == kBSSetupRecommend_AskUserChooseNetworkToJoin)
    return {_Format("CantPickNamedBasesToJoin", {productName, baseName, _CommaList(_EntryTexts(suggestion, "SSID_STR"))})};
  if (recommendation == kBSSetupRecommend_UseWBFor80211g || recommendation == kBSSetupRecommend_FirmwareUpdateRequired) {
    // The base record wins when both are present; a network record alone is named by its SSID.
    // With neither, the text is empty but the device still counts as not configurable.
    if (base) return {_Format("UseWaveboxUtilityFor80211g", {productName, baseName}), false};
    if (network) return {_Format("UseWaveboxUtilityFor80211g", {productName, FrontValue_Text(network, "SSID_STR")}), false};
    return {std::string(), false};
  }
  if (recommendation == kBSSetupRecommend_NoNetworkToJoin) return {_Format("CantFindNetworksToJoin", {productName})};
  // A recommendation not handled above gives an empty text and leaves the device configurable.
  return {};
}

// Offering no restore counts too, so both kinds stay out of the primary suggestion and end up as
// the restore recommendation.
bool _IsRestoreOffer(const std::string& recommendation) {
  return recommendation == kBSSetupRecommend_OfferRestore || recommendation == kBSSetupRecommend_OfferNoRestore;
}

}  // namespace

// Missing or malformed results give an empty dictionary. A failed or cancelled guess gives an
// error text, a false flag and no recommendations. A successful one is folded over its suggestions
// into one text, one flag and at most one primary and one restore recommendation.
Ref<Dictionary> AutoGuessController::createCompletionDictFromAutoGuessResults(const Dictionary* results) {
  auto completion = Dictionary::create();
  int64_t error = 0;
  if (!results || CFGetInt64(results->get(kBSAutoGuessComplete_ErrorResult), &error) != kMXPStatus_NoError)
    return completion;
  std::string text;
  // Stays false on both error paths and turns true only when a suggestion list is present, after
  // which single suggestions can only clear it.
  bool configurable = false;
  const Dictionary* primary = nullptr;
  const Dictionary* restore = nullptr;
  if (error == kMXPStatus_Cancelled) {
    text = AssistantText_Localized("kSetup_SetupRecommendationErrorCanceled");
  } else if (error != kMXPStatus_NoError) {
    text = AssistantText_Localized("kSetup_SetupRecommendationErrorGeneric");
  } else {
    const Value* list = results->get(kBSAutoGuessComplete_Suggestions);
    if (!list || !list->asArray()) return completion;
    configurable = true;
    for (const wb::ValuePtr& entry : list->asArray()->items()) {
      const Dictionary* suggestion = entry ? entry->asDictionary() : nullptr;
      const String* recommendation = FrontValue_String(suggestion, kBSAutoGuess_Recommendation);
      // One entry without a recommendation voids the whole guess, including the suggestions
      // already read, so no caller acts on a partial result.
      if (!recommendation) return Dictionary::create();
      const Dictionary* base = FrontValue_Dictionary(suggestion, kBSAutoGuess_UnconfiguredBase);
      const Dictionary* network = FrontValue_Dictionary(suggestion, kBSAutoGuess_UnconfiguredNetwork);
      uint32_t productID = 0;
      int32_t kind = 0;
      std::string productName;
      if (base) {
        productID = BSUtilities_GetProductIDFromBaseStation(base);
        kind = BSUtilities_GetDeviceKindFromBaseStation(base);
        Ref<String> name = ProductName_CopyLocalized(productID, kind, false);
        productName = name ? name->str() : std::string();
      } else if (network) {
        productID = static_cast<uint32_t>(WiFiUtils::scanInfoVantoProductID(network));
        kind = WiFiUtils::scanInfoDeviceKind(network);
        // Kinds 3 and 4 are named by the scan's friendly name; other kinds take the short product
        // name worked out from the first suggestion of the results, not from this entry.
        Ref<String> name = kind == 3 || kind == 4 ? WiFiUtils::scanInfoFriendlyName(network)
                                                  : shortProductNameForUnconfiguredDeviceFromAutoGuessResults(results);
        productName = name ? name->str() : std::string();
      }
      if (_IsRestoreOffer(recommendation->str())) {
        // The last restore offer wins. Skipping the rest of the loop keeps it from touching the
        // text, flag or primary suggestion: a create offer followed by a restore offer still
        // yields the create text and primary.
        restore = suggestion;
        continue;
      }
      const SuggestionText made =
          _TextOfSuggestion(suggestion, recommendation->str(), productName, ProductName_GetKeySuffix(productID, kind));
      // The flag gathers over the suggestions while the text is overwritten: when
      // cannot-find-devices comes before a join offer, the join text is shown but the flag stays
      // false.
      configurable = configurable && made.configurable;
      // The last suggestion that is no restore offer is the one to offer.
      text = made.text;
      primary = suggestion;
    }
  }
  // The keys are set only from here on, so the early returns above hand back an empty dictionary.
  // A failed guess still carries its full results.
  completion->set(kAutoGuessCompletion_FullGuessResults, Ref<Dictionary>::retain(const_cast<Dictionary*>(results)));
  completion->set(kAutoGuessCompletion_RecommendationText, wb::MakeString(text));
  completion->set(kAutoGuessCompletion_BaseStationCanBeConfigured, wb::MakeBoolean(configurable));
  // The suggestions are retained, not copied, so they are shared with the results. The key is left
  // out when there is no such suggestion.
  if (primary) completion->set(kAutoGuessCompletion_PrimaryRecommendation, Ref<Dictionary>::retain(const_cast<Dictionary*>(primary)));
  if (restore) completion->set(kAutoGuessCompletion_RestoreRecommendation, Ref<Dictionary>::retain(const_cast<Dictionary*>(restore)));
  return completion;
}

const Dictionary* AutoGuessController::primaryRecommendationDictionaryFromCompletionDict(const Dictionary* completion) {
  return FrontValue_Dictionary(completion, kAutoGuessCompletion_PrimaryRecommendation);
}

const Dictionary* AutoGuessController::restoreRecommendationDictionaryFromCompletionDict(const Dictionary* completion) {
  return FrontValue_Dictionary(completion, kAutoGuessCompletion_RestoreRecommendation);
}

const Dictionary* AutoGuessController::fullAutoGuessDictionaryFromCompletionDict(const Dictionary* completion) {
  return FrontValue_Dictionary(completion, kAutoGuessCompletion_FullGuessResults);
}

const String* AutoGuessController::recommendationStringFromCompletionDict(const Dictionary* completion) {
  return FrontValue_String(completion, kAutoGuessCompletion_RecommendationText);
}

// Keeps an unknown answer apart from a no: an empty completion dictionary gives no value, while a
// failed guess gives false.
std::optional<bool> AutoGuessController::unconfiguredBaseStationCanBeConfiguredFromCompletionDict(
    const Dictionary* completion) {
  const Value* value = completion ? completion->get(kAutoGuessCompletion_BaseStationCanBeConfigured) : nullptr;
  if (!value || !value->asBoolean()) return std::nullopt;
  return value->asBoolean()->value();
}

const String* AutoGuessController::restoreOfferFromCompletionDict(const Dictionary* completion) {
  return FrontValue_String(restoreRecommendationDictionaryFromCompletionDict(completion), kBSAutoGuess_Recommendation);
}

const Dictionary* AutoGuessController::unconfiguredBaseStationFromGuessCompleteDict(const Dictionary* completion) {
  const Dictionary* primary = primaryRecommendationDictionaryFromCompletionDict(completion);
  // A base record is preferred; otherwise the scan record of the network is returned, so callers
  // must cope with either kind of dictionary.
  if (const Dictionary* base = FrontValue_Dictionary(primary, kBSAutoGuess_UnconfiguredBase)) return base;
  return FrontValue_Dictionary(primary, kBSAutoGuess_UnconfiguredNetwork);
}

const Dictionary* AutoGuessController::unconfiguredBaseStationFromRecommendation(const Dictionary* suggestion) {
  return FrontValue_Dictionary(suggestion, kBSAutoGuess_UnconfiguredBase);
}

const Dictionary* AutoGuessController::sourceBaseStationFromRecommendation(const Dictionary* suggestion) {
  return FrontValue_Dictionary(suggestion, kBSAutoGuess_SourceBase);
}

const Dictionary* AutoGuessController::sourceNetworkFromRecommendation(const Dictionary* suggestion) {
  return FrontValue_Dictionary(suggestion, kBSAutoGuess_SourceNetwork);
}

// The recommendation string doubles as the key in the string table, so without a translation the
// choice shows the recommendation itself. A suggestion without a recommendation gives null.
Ref<String> AutoGuessController::recommendationToActionChoice(const Dictionary* suggestion) {
  const String* recommendation = FrontValue_String(suggestion, kBSAutoGuess_Recommendation);
  return recommendation ? wb::MakeString(AssistantText_Localized(recommendation->str())) : nullptr;
}

// Reads the raw results, not a completion dictionary, and stops at the first match. Only an offer
// to restore counts; an offer of no restore doesn't, and missing results give false.
bool AutoGuessController::isRestoreAnOptionForTheRecommendations(const Dictionary* results) {
  const Value* list = results ? results->get(kBSAutoGuessComplete_Suggestions) : nullptr;
  for (const wb::ValuePtr& entry : list && list->asArray() ? list->asArray()->items() : std::span<const wb::ValuePtr>()) {
    if (FrontValue_Text(entry ? entry->asDictionary() : nullptr, kBSAutoGuess_Recommendation) == kBSSetupRecommend_OfferRestore)
      return true;
  }
  return false;
}

bool AutoGuessController::shouldShowPasswordUIForRecommendation(const String* recommendation) {
  return recommendation && (recommendation->view() == kBSSetupRecommend_OfferCreate ||
                            recommendation->view() == kBSSetupRecommend_OfferJoinNetwork);
}

Ref<String> AutoGuessController::shortProductNameFromBaseStationDictionary(const Dictionary* record) {
  int32_t productID = 0;
  // The product ID is tried at the top level of the record first and then inside its "txt"
  // dictionary; the second read runs only when the first fails. If both fail there is no name to
  // give.
  if (!record || (CFDictionaryGetTypedValue(record, &productID, "%ks:int", "syWV") != kMXPStatus_NoError &&
                  CFDictionaryGetTypedValue(record, &productID, "%ks.%ks:int", "txt", "syWV") != kMXPStatus_NoError)) {
    return nullptr;
  }
  return ProductName_CopyLocalized(static_cast<uint32_t>(productID), BSUtilities_GetDeviceKindFromBaseStation(record),
                                   false);
}

// Looks at the first suggestion only, so later ones naming another device have no effect.
Ref<String> AutoGuessController::shortProductNameForUnconfiguredDeviceFromAutoGuessResults(const Dictionary* results) {
  const Value* list = results ? results->get(kBSAutoGuessComplete_Suggestions) : nullptr;
  const Array* suggestions = list ? list->asArray() : nullptr;
  if (!suggestions || suggestions->empty()) return nullptr;
  const Dictionary* first = suggestions->at(0) ? suggestions->at(0)->asDictionary() : nullptr;
  // A base record decides the result: if its product ID can't be read the name is null, and the
  // network record isn't tried.
  if (const Dictionary* base = FrontValue_Dictionary(first, kBSAutoGuess_UnconfiguredBase))
    return shortProductNameFromBaseStationDictionary(base);
  const Dictionary* network = FrontValue_Dictionary(first, kBSAutoGuess_UnconfiguredNetwork);
  if (!network) return nullptr;
  return ProductName_CopyLocalized(static_cast<uint32_t>(WiFiUtils::scanInfoVantoProductID(network)),
                                   WiFiUtils::scanInfoDeviceKind(network), false);
}
