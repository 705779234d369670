// The three mappings between the step dictionaries and the suggestions and
// setup options. The answers and results hold passwords: only keys,
// choices and statuses are logged, never a value.
#include "engines/stepbystep/sbs_setup_options.h"

#include "core/values/cf_dictionary_set.h"
#include "core/values/cf_typed_value.h"
#include "core/wifi/wifi_scan_info.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/configuration/bs_configuration_setup_options.h"
#include "engines/stepbystep/sbs_engine_internal.h"
#include "engines/stepbystep/sbs_keys.h"
#include "engines/stepbystep/sbs_steps.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

using wb::Dictionary;
using wb::Ref;
using wb::Value;
using wb::ValuePtr;

namespace {

// A failure of one of the operations, with what it was about (never a
// value of the dictionaries: they hold passwords).
MXPStatus _Fail(const char* operation, const char* what, MXPStatus status) {
  // Hands the status back unchanged, so that a caller can log and return in one statement.
  WB_LOG(sbs_engine, kLogLevelError, "### %s: %s: %#m\n", operation, what, status);
  return status;
}

// How a key is read: the kind its value must have, and whether its absence
// is a failure.
enum class Kind { String, Dictionary, Array, Boolean };
// The need covers absence alone. A value of the wrong kind fails even when the key is optional.
enum class Need { Required, Optional };

// Borrowed from `from`. -6727 when absent, -6756 when of another kind.
MXPStatus _Get(const Dictionary* from, const char* key, Kind kind, const Value** outValue) {
  // Indexed by the number of the Kind, so the order here must follow the order of the enumerators:
  // Kind::Boolean is 3 and picks "%ks:CFBoolean". A kind added to one list needs its path at the
  // same place in the other.
  static constexpr const char* kPaths[] = {"%ks:CFString", "%ks:CFDictionary", "%ks:CFArray", "%ks:CFBoolean"};
  Value* value = nullptr;
  // The key is passed as an argument for "%ks", and the part after the colon is what makes a value
  // of another kind a failure.
  const MXPStatus status = CFDictionaryGetTypedValue(from, &value, kPaths[static_cast<int>(kind)], key);
  *outValue = status == kMXPStatus_NoError ? value : nullptr;
  return status;
}

// Borrowed like the result of _Get: the pointer is good only as long as `from` keeps the value. It
// is null on failure.
MXPStatus _GetDictionary(const Dictionary* from, const char* key, const Dictionary** outValue) {
  const Value* value = nullptr;
  const MXPStatus status = _Get(from, key, Kind::Dictionary, &value);
  *outValue = value ? value->asDictionary() : nullptr;
  return status;
}

// Numbers have a path of their own instead of a Kind, because they are read out as an int32_t and
// not borrowed as a value.
MXPStatus _GetInt(const Dictionary* from, const char* key, int32_t* outValue) {
  return CFDictionaryGetTypedValue(from, outValue, "%ks:int", key);
}

// The cast is there because retain is handed a non-const pointer. This helper changes `to` but not
// the value itself.
void _Set(Dictionary* to, const char* key, const Value* value) {
  to->set(key, ValuePtr::retain(const_cast<Value*>(value)));
}

// One value carried from a key of one dictionary to a key of another.
struct Carry {
  // The key read in the source dictionary. It is also the one named in the log when the carry
  // fails.
  const char* from;
  const char* to;
  // Checked before the value is stored, so a value of another kind does not reach the destination.
  Kind kind;
  Need need;
};

// Carries each value in order; the first failure is returned. An optional
// value that is absent is skipped.
MXPStatus _CarryAll(const Dictionary* from, Dictionary* to, std::initializer_list<Carry> carries) {
  // There is no rollback: what was carried before a failure stays in `to`. The callers therefore
  // fill dictionaries of their own and hand them over only after success.
  for (const Carry& carry : carries) {
    const Value* value = nullptr;
    const MXPStatus status = _Get(from, carry.from, carry.kind, &value);
    // Only absence is forgiven. An optional base name that is present as a number still ends the
    // loop with -6756.
    if (status == kMXPStatus_NotFound && carry.need == Need::Optional) continue;
    if (status != kMXPStatus_NoError) {
      // The key is logged here because the failure lines of the public functions tell only the
      // choice or the recommendation, not which entry was at fault.
      WB_LOG(sbs_engine, kLogLevelTrace, "\"%s\": %#m\n", carry.from, status);
      return status;
    }
    _Set(to, carry.to, value);
  }
  return kMXPStatus_NoError;
}

// These four are shared by several configuration choices. A missing base name is skipped, so the
// option key is then absent too and not set to an empty text.
constexpr Carry kBaseName{kSBSKey_BaseName, kBSAutoGuessSetupOptionKey_BaseName, Kind::String, Need::Optional};
constexpr Carry kBasePassword{kSBSKey_BasePassword, kBSAutoGuessSetupOptionKey_BasePassword, Kind::String,
                              Need::Required};
// Read from the results and written to the suggestion, unlike the two carries above, which go from
// the page's answer to the setup options.
constexpr Carry kSourceBase{kSBSKey_Result_SourceBase, kBSAutoGuess_SourceBase, Kind::Dictionary, Need::Required};
// Also read from the results, but written to the setup options. It is required as it stands;
// _MapRestore uses a loosened copy.
constexpr Carry kChangeLog{kSBSKey_Result_ConfigChangeLogDict, kBSAutoGuessSetupOptionKey_ConfigChangeLogDict,
                           Kind::Dictionary, Need::Required};

// The guest options of an answer; -6727 with the options made so far when
// the guest network is off.
MXPStatus _CopyGuestOptions(const Dictionary* answer, Ref<Dictionary>* outSetupOptions) {
  // Built locally, so that a failure can return without touching the caller's reference.
  auto options = Dictionary::create();
  // The on/off flag must be there even when it is false. Without it the status is -6727 with
  // nothing handed over, whereas a missing security mode gives -6727 with options. The two cases
  // differ only in whether the reference was set.
  MXPStatus status = _CarryAll(
      answer, options.get(),
      {{kSBSKey_GuestNetwork_On, kBSAutoGuessSetupOptionKey_GuestNetwork_On, Kind::Boolean, Need::Required},
       {kSBSKey_GuestNetwork_Name, kBSAutoGuessSetupOptionKey_GuestNetwork_Name, Kind::String, Need::Optional}});
  if (status != kMXPStatus_NoError) return status;
  int32_t security = 0;
  // The security mode decides whether the network counts as switched off, not the flag carried
  // above. A flag of true without a mode also ends in the branch below.
  status = _GetInt(answer, kSBSKey_GuestNetwork_Security, &security);
  if (status == kMXPStatus_NotFound) {
    // Switched off: what there is, for the callers that set it anyway.
    *outSetupOptions = std::move(options);
    return kMXPStatus_NotFound;
  }
  if (status != kMXPStatus_NoError) return status;
  // The number goes through as it is; this function refuses no mode.
  CFDictionarySetInt64(options.get(), kBSAutoGuessSetupOptionKey_GuestNetwork_Security, security);
  // An open network needs no password, and one in the answer is not carried over. For any other
  // mode, such as 5 in the tests, a missing password gives -6727 and the options made so far are
  // dropped.
  if (security != kWiFiSecurityMode_Open) {
    status = _CarryAll(answer, options.get(),
                       {{kSBSKey_GuestNetwork_Password, kBSAutoGuessSetupOptionKey_GuestNetwork_Password, Kind::String,
                         Need::Required}});
    if (status != kMXPStatus_NoError) return status;
  }
  *outSetupOptions = std::move(options);
  return kMXPStatus_NoError;
}

// What one configuration choice makes of the configuration options and the
// result: the setup options (null when none are made) and the suggestion's
// recommendation and source records.
struct Mapping {
  // Borrowed from the caller. The source records and the change log are read from here, not from
  // the page's answer.
  const Dictionary* results;
  const Dictionary* options;  // the configuration page's answer
  // Owned by _MapResults, which has already put the target records in it. The mapping functions
  // add source records.
  Dictionary* suggestion;
  Ref<Dictionary> setupOptions;
  // Each mapping function must set this before it returns success, because _MapResults then makes
  // a string of it. After a failure it may be null or already set, and is not used.
  const char* recommendation = nullptr;
};

// Fills the setup options first and settles the recommendation last, from the selector choice. An
// early return may leave the options half filled, which does no harm because _MapResults drops the
// whole mapping on failure.
MXPStatus _MapCreate(Mapping& map) {
  map.setupOptions = Dictionary::create();
  MXPStatus status = _CarryAll(
      map.options, map.setupOptions.get(),
      {kBaseName,
       kBasePassword,
       {kSBSKey_NetworkName, kBSAutoGuessSetupOptionKey_NetworkName, Kind::String, Need::Required},
       {kSBSKey_NetworkPassword, kBSAutoGuessSetupOptionKey_NetworkPassword, Kind::String, Need::Required}});
  if (status != kMXPStatus_NoError) return status;
  // A guest network left off (no security mode) sets nothing.
  Ref<Dictionary> guest;
  // The guest options go into a dictionary of their own, so that they can be left out as a whole.
  // With the flag false and no security mode, `guest` comes back holding just that flag; it is not
  // merged, and the setup options keep no guest key at all.
  status = _CopyGuestOptions(map.options, &guest);
  if (status == kMXPStatus_NoError) {
    status = CFDictionaryMergeDictionary(map.setupOptions.get(), guest.get());
  } else if (status == kMXPStatus_NotFound) {
    // Clears the status so that the check below does not take a guest network that is off for a
    // failure.
    status = kMXPStatus_NoError;
  }
  if (status != kMXPStatus_NoError) return status;
  // Independent of the guest network: the disk password is carried whether or not guest options
  // were merged.
  status = _CarryAll(map.options, map.setupOptions.get(),
                     {{kSBSKey_DiskSharing_Password, kBSAutoGuessSetupOptionKey_DiskSharing_Password, Kind::String,
                       Need::Optional}});
  if (status != kMXPStatus_NoError) return status;

  int32_t selector = 0;
  status = _GetInt(map.options, kSBSKey_SelectorChoice, &selector);
  // No selector choice means a plain create. The suggestion then gets no source base, even if the
  // results hold one.
  if (status == kMXPStatus_NotFound) {
    map.recommendation = kBSSetupRecommend_OfferCreate;
    return kMXPStatus_NoError;
  }
  if (status != kMXPStatus_NoError) return status;
  // Created afresh in place of a base station that cannot hand over its
  // configuration; any other choice is not one of this step's.
  if (selector != kSBSSelectorChoice_CreateReplacingUnconfigurableProduct &&
      selector != kSBSSelectorChoice_CreateReplacingOldFirmware) {
    // A choice of another page ends here, for example 313, which belongs to replacing a base
    // station. The options filled above are dropped with the mapping.
    return kMXPStatus_Busy;
  }
  map.recommendation = kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable;
  // The replaced base station is required on this path: choice 101 without a source base in the
  // results gives -6727.
  return _CarryAll(map.results, map.suggestion, {kSourceBase});
}

// The options stay a dictionary even when no base name was given; they are empty then and not
// null, unlike those of _MapReplace. The recommendation is set even after a failure, which is
// harmless because it is read only on success.
MXPStatus _MapExtendOverEthernet(Mapping& map) {
  map.setupOptions = Dictionary::create();
  MXPStatus status = _CarryAll(map.options, map.setupOptions.get(), {kBaseName});
  if (status == kMXPStatus_NoError) status = _CarryAll(map.results, map.suggestion, {kSourceBase});
  map.recommendation = kBSSetupRecommend_OfferExtendOverEthernet;
  return status;
}

MXPStatus _MapExtendWirelessly(Mapping& map) {
  map.setupOptions = Dictionary::create();
  MXPStatus status = _CarryAll(map.options, map.setupOptions.get(), {kBaseName});
  if (status != kMXPStatus_NoError) return status;
  int32_t selector = 0;
  status = _GetInt(map.options, kSBSKey_SelectorChoice, &selector);
  // The key is set to true for this one choice and otherwise left out, never set to false. With
  // choice 212 the options hold it; with 211 or no choice they do not, and may be an empty
  // dictionary.
  if (status == kMXPStatus_NoError && selector == kSBSSelectorChoice_ExtendJoinVanto) {
    _Set(map.setupOptions.get(), kBSAutoGuessSetupOptionKey_ExtendOption_JoinVanto, wb::Boolean::trueValue());
  } else if (status != kMXPStatus_NoError && status != kMXPStatus_NotFound) {
    return status;
  }
  map.recommendation = kBSSetupRecommend_OfferExtendWirelessly;
  // Comes last, so the status of the source base is the result of the whole mapping. A missing
  // record fails the extension even though the options are complete.
  return _CarryAll(map.results, map.suggestion, {kSourceBase});
}

// Takes from both dictionaries: the base station's settings from the answer, the network to join
// from the results. The base password and the network record are required; the base name and the
// other two passwords may be missing.
MXPStatus _MapJoinNetwork(Mapping& map) {
  map.setupOptions = Dictionary::create();
  MXPStatus status = _CarryAll(
      map.options, map.setupOptions.get(),
      {kBaseName,
       kBasePassword,
       {kSBSKey_SonacastPassword, kBSAutoGuessSetupOptionKey_SonacastPassword, Kind::String, Need::Optional}});
  if (status != kMXPStatus_NoError) return status;
  status = _CarryAll(map.results, map.suggestion,
                     {{kSBSKey_Result_SourceNetwork, kBSAutoGuess_SourceNetwork, Kind::Dictionary, Need::Required}});
  if (status != kMXPStatus_NoError) return status;
  // Optional here, while _MapCreate demands the same key. Without it the setup options simply have
  // no network password.
  status = _CarryAll(map.options, map.setupOptions.get(),
                     {{kSBSKey_NetworkPassword, kBSAutoGuessSetupOptionKey_NetworkPassword, Kind::String,
                       Need::Optional}});
  map.recommendation = kBSSetupRecommend_OfferJoinNetwork;
  return status;
}

// Options made only when they receive a value: none otherwise.
void _DropIfEmpty(Mapping& map) {
  // To be called after the last carry into the options: once they are null, a further _CarryAll
  // into them would write through a null pointer.
  if (map.setupOptions->empty()) map.setupOptions = nullptr;
}

MXPStatus _MapReplace(Mapping& map) {
  map.setupOptions = Dictionary::create();
  MXPStatus status = _CarryAll(map.options, map.setupOptions.get(), {kBaseName});
  if (status != kMXPStatus_NoError) return status;
  // The base name is the only option of a replacement, so without it the options come back null
  // although the mapping succeeds.
  _DropIfEmpty(map);
  status = _CarryAll(map.results, map.suggestion, {kSourceBase});
  if (status != kMXPStatus_NoError) return status;
  int32_t selector = 0;
  // Required, unlike in the create and wireless mappings: an absent choice returns -6727.
  status = _GetInt(map.options, kSBSKey_SelectorChoice, &selector);
  if (status != kMXPStatus_NoError) return status;
  // Only one choice, 314, says that the old base station cannot be configured. Any other number,
  // not just 313, becomes a plain replacement.
  map.recommendation = selector == kSBSSelectorChoice_ReplacedBaseUnconfigurable
                           ? kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable
                           : kBSSetupRecommend_OfferReplace;
  return kMXPStatus_NoError;
}

// Two sources meet in the same options: the change log comes from the results, the base password
// from the page's answer. Both are required, and the suggestion gets no source base.
MXPStatus _MapReplaceConfiguration(Mapping& map) {
  map.setupOptions = Dictionary::create();
  MXPStatus status = _CarryAll(map.results, map.setupOptions.get(), {kChangeLog});
  if (status == kMXPStatus_NoError) status = _CarryAll(map.options, map.setupOptions.get(), {kBasePassword});
  map.recommendation = kBSSetupRecommend_OfferReplaceConfiguration;
  return status;
}

MXPStatus _MapRestore(Mapping& map) {
  map.setupOptions = Dictionary::create();
  // A copy, because the shared carry is constant and must stay required for
  // _MapReplaceConfiguration. A restore succeeds without a change log, and its options are then
  // null.
  Carry changeLog = kChangeLog;
  changeLog.need = Need::Optional;
  const MXPStatus status = _CarryAll(map.results, map.setupOptions.get(), {changeLog});
  if (status != kMXPStatus_NoError) return status;
  _DropIfEmpty(map);
  map.recommendation = kBSSetupRecommend_OfferRestore;
  return kMXPStatus_NoError;
}

// A number outside the cases leaves the mapping untouched, with a null recommendation, so the
// status must be checked before the mapping is used.
MXPStatus _MapChoice(int32_t choice, Mapping& map) {
  switch (choice) {
    case kSBSConfigChoice_Create: return _MapCreate(map);
    case kSBSConfigChoice_ExtendOverEthernet: return _MapExtendOverEthernet(map);
    case kSBSConfigChoice_ExtendWirelessly: return _MapExtendWirelessly(map);
    case kSBSConfigChoice_JoinNetwork: return _MapJoinNetwork(map);
    case kSBSConfigChoice_Replace: return _MapReplace(map);
    case kSBSConfigChoice_ReplaceConfiguration: return _MapReplaceConfiguration(map);
    case kSBSConfigChoice_Restore: return _MapRestore(map);
    default: return kMXPStatus_BadArgument;
  }
}

// The first step of a recommendation and what its parameters take from the
// suggestion.
struct FirstStep {
  // Compared by text with the recommendation of the suggestion.
  const char* recommendation;
  int32_t step;
  const char* sourceBase;     // BSAutoGuess_SourceBase, required; or null
  const char* sourceNetwork;  // BSAutoGuess_SourceNetwork, required; or null
  const char* listKey;        // where the ask-user list goes; or null
  // Read only when listKey is set. In rows without a list the value has no effect.
  Need listNeed;
};

// Several recommendations share a step and differ in what they bring. Those that offer to extend,
// replace or join need a source record, those that ask the user need the list to choose from, and
// a plain create needs neither. Restoring and replacing a configuration have no row, so
// _MapFirstStep answers them with -6735 although _MapChoice can produce them.
constexpr FirstStep kFirstSteps[] = {
    {kBSSetupRecommend_OfferExtendWirelessly, eSBSStep_ExtendWireless_Config, kBSAutoGuess_SourceBase, nullptr, nullptr,
     Need::Optional},
    {kBSSetupRecommend_AskUserChooseBaseWireless, eSBSStep_ExtendWireless_Config, nullptr, nullptr,
     kSBSKey_BrowseRecordList, Need::Required},
    {kBSSetupRecommend_OfferExtendOverEthernet, eSBSStep_ExtendWired_Config, kBSAutoGuess_SourceBase, nullptr, nullptr,
     Need::Optional},
    {kBSSetupRecommend_AskUserChooseBaseWired, eSBSStep_ExtendWired_Config, nullptr, nullptr, kSBSKey_BrowseRecordList,
     Need::Required},
    {kBSSetupRecommend_OfferCreate, eSBSStep_Create_Config, nullptr, nullptr, nullptr, Need::Optional},
    {kBSSetupRecommend_OfferJoinNetwork, eSBSStep_Join_Config, nullptr, kBSAutoGuess_SourceNetwork,
     kSBSKey_NetworkScanRecordList, Need::Optional},
    {kBSSetupRecommend_AskUserChooseNetworkToJoin, eSBSStep_Join_Config, nullptr, nullptr, kSBSKey_NetworkScanRecordList,
     Need::Required},
    {kBSSetupRecommend_OfferReplace, eSBSStep_ReplaceBaseStation_Config, kBSAutoGuess_SourceBase, nullptr, nullptr,
     Need::Optional},
    {kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable, eSBSStep_Create_Config, kBSAutoGuess_SourceBase, nullptr,
     nullptr, Need::Optional},
};

// The string_view on the left makes this a comparison of text and not of pointers. Null is a
// regular answer that _MapFirstStep handles.
const FirstStep* _FindFirstStep(std::string_view recommendation) {
  for (const FirstStep& row : kFirstSteps) {
    if (recommendation == row.recommendation) return &row;
  }
  return nullptr;
}

// The selector choice shown on the first page of a recommendation, when it
// has one.
MXPStatus _FirstSelectorChoice(const Dictionary* suggestion, const char* recommendation, bool* outHasChoice,
                               int32_t* outChoice) {
  *outHasChoice = false;
  // Wrapped in a string_view so that the characters are compared and not two addresses.
  if (std::string_view(recommendation) == kBSSetupRecommend_OfferReplace) {
    *outHasChoice = true;
    *outChoice = kSBSSelectorChoice_ReplacedBaseRestored;
    return kMXPStatus_NoError;
  }
  // The other recommendations have no selector choice. That is a success, with the flag false and
  // `outChoice` left as it was.
  if (std::string_view(recommendation) != kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable) {
    return kMXPStatus_NoError;
  }
  int32_t reason = 0;
  // The reason is required for this recommendation: without it the page's parameters fail with
  // -6727.
  const MXPStatus status = _GetInt(suggestion, kBSAutoGuessSetupOptionKey_NoConfigureReason, &reason);
  if (status != kMXPStatus_NoError) return status;
  *outHasChoice = true;
  // In the tests reason 1 gives choice 101 and reason 2 gives 102. Any other reason, such as 3,
  // gives 0 with the flag still true, so the parameters hold an explicit 0.
  switch (reason) {
    case kBSAutoGuessNoConfigureReason_OldModel:
      *outChoice = kSBSSelectorChoice_CreateReplacingUnconfigurableProduct;
      break;
    case kBSAutoGuessNoConfigureReason_NoSRPFirmware:
      *outChoice = kSBSSelectorChoice_CreateReplacingOldFirmware;
      break;
    default:
      *outChoice = 0;
      break;
  }
  return kMXPStatus_NoError;
}

// The result's suggestion and setup options; `outChoice` tells the failure
// line which choice it was.
MXPStatus _MapResults(const Dictionary* results, int32_t* outChoice, Ref<Dictionary>* outSuggestion,
                      Ref<Dictionary>* outSetupOptions) {
  // Read first, so that the caller can name the choice when a later step fails.
  MXPStatus status = _GetInt(results, kSBSKey_Result_ConfigurationChoice, outChoice);
  if (status != kMXPStatus_NoError) return status;
  const Dictionary* options = nullptr;
  // Required for every choice, even for a restore, which takes nothing from it; an empty
  // dictionary will do.
  status = _GetDictionary(results, kSBSKey_Result_ConfigurationOptions, &options);
  if (status != kMXPStatus_NoError) return status;

  auto suggestion = Dictionary::create();
  // Both target records are checked before the choice is looked at, so a result without them gives
  // -6727 even when its choice is out of range.
  status = _CarryAll(
      results, suggestion.get(),
      {{kSBSKey_Result_TargetBase, kBSAutoGuess_UnconfiguredBase, Kind::Dictionary, Need::Required},
       {kSBSKey_Result_TargetBaseSettings, kBSAutoGuess_UnconfiguredBaseSettings, Kind::Dictionary, Need::Required}});
  if (status != kMXPStatus_NoError) return status;
  _Set(suggestion.get(), kBSAutoGuessSetupOptionKey_RecommendationIsAutomatic, wb::Boolean::falseValue());

  // Filled in member order: results, answer, suggestion, no options yet. The answer is borrowed
  // from `results`, which must therefore outlive the mapping.
  Mapping map{results, options, suggestion.get(), nullptr};
  status = _MapChoice(*outChoice, map);
  if (status != kMXPStatus_NoError) return status;
  // The references of the caller are set only after this, when nothing can fail any more. After a
  // failure they still hold what they held before.
  _Set(suggestion.get(), kBSAutoGuess_Recommendation, wb::MakeString(map.recommendation).get());
  *outSuggestion = std::move(suggestion);
  *outSetupOptions = std::move(map.setupOptions);
  return kMXPStatus_NoError;
}

// The parameters of the first step `row` (none: the recommendation has no
// step, which is told once the target is found).
MXPStatus _MapFirstStep(const Dictionary* suggestion, const FirstStep* row, Ref<Dictionary>* outParams) {
  auto params = Dictionary::create();
  CFDictionarySetInt64(params.get(), kSBSKey_Mode, kSBSMode_Recommendation);
  // The base record is preferred. The network record is tried only when the base is absent; a base
  // of the wrong kind fails at once without that second attempt.
  MXPStatus status = _CarryAll(suggestion, params.get(),
                               {{kBSAutoGuess_UnconfiguredBase, kSBSKey_TargetBase, Kind::Dictionary, Need::Required}});
  if (status == kMXPStatus_NotFound) {
    status = _CarryAll(suggestion, params.get(),
                       {{kBSAutoGuess_UnconfiguredNetwork, kSBSKey_TargetNetwork, Kind::Dictionary, Need::Required}});
  }
  if (status != kMXPStatus_NoError) return status;
  // Tested after the target, so a suggestion that lacks both a target and a known step reports
  // -6727 and not -6735.
  if (!row) return kMXPStatus_Unsupported;
  CFDictionarySetInt64(params.get(), kSBSKey_Step, row->step);
  if (row->sourceBase) {
    status = _CarryAll(suggestion, params.get(),
                       {{row->sourceBase, kSBSKey_SourceBase, Kind::Dictionary, Need::Required}});
    if (status != kMXPStatus_NoError) return status;
  }
  if (row->sourceNetwork) {
    status = _CarryAll(suggestion, params.get(),
                       {{row->sourceNetwork, kSBSKey_SourceNetwork, Kind::Dictionary, Need::Required}});
    if (status != kMXPStatus_NoError) return status;
  }
  // An offer to join takes the list along when there is one. The recommendations that ask the user
  // fail with -6727 without it.
  if (row->listKey) {
    status = _CarryAll(suggestion, params.get(),
                       {{kBSAutoGuess_AskUserList, row->listKey, Kind::Array, row->listNeed}});
    if (status != kMXPStatus_NoError) return status;
  }
  bool hasChoice = false;
  int32_t choice = 0;
  status = _FirstSelectorChoice(suggestion, row->recommendation, &hasChoice, &choice);
  if (status != kMXPStatus_NoError) return status;
  // The flag decides, not the number, because 0 is itself a choice that may have to be written.
  if (hasChoice) CFDictionarySetInt64(params.get(), kSBSKey_SelectorChoice, choice);
  *outParams = std::move(params);
  return kMXPStatus_NoError;
}

}  // namespace

// Checks the arguments, leaves the work to _MapResults and logs a failure once with the choice. A
// successful call may still hand over null setup options, so callers must test them.
MXPStatus SBSEngine_CopySetupOptionsFromResults(const Dictionary* results, Ref<Dictionary>* outSuggestion,
                                                Ref<Dictionary>* outSetupOptions) {
  WB_LOG(sbs_engine, kLogLevelTrace, "%s\n", __func__);
  if (!results || !outSuggestion || !outSetupOptions) {
    return _Fail(__func__, "no results or out-parameter", kMXPStatus_BadArgument);
  }
  // Starts at 0 so that the failure line has a number even when the results hold no choice.
  int32_t choice = 0;
  const MXPStatus status = _MapResults(results, &choice, outSuggestion, outSetupOptions);
  if (status != kMXPStatus_NoError) {
    WB_LOG(sbs_engine, kLogLevelError, "### %s: configuration choice %d: %#m\n", __func__, choice, status);
  }
  return status;
}

// Finds the row for the recommendation and lets _MapFirstStep fill the parameters. `scanRecords`
// may be null, as it is not read.
MXPStatus SBSEngine_CopyFirstStepForRecommendation(const Dictionary* suggestion, const wb::Array* scanRecords,
                                                   Ref<Dictionary>* outParams) {
  WB_LOG(sbs_engine, kLogLevelTrace, "%s\n", __func__);
  (void)scanRecords;
  if (!suggestion || !outParams) return _Fail(__func__, "no suggestion or out-parameter", kMXPStatus_BadArgument);
  const Value* recommendation = nullptr;
  MXPStatus status = _Get(suggestion, kBSAutoGuess_Recommendation, Kind::String, &recommendation);
  if (status != kMXPStatus_NoError) return _Fail(__func__, "no recommendation", status);
  // No null check is needed: _Get has already insisted on a string.
  const std::string& name = recommendation->asString()->str();
  // The row may be null here. It is passed on untested so that a missing target is reported before
  // a missing step.
  status = _MapFirstStep(suggestion, _FindFirstStep(name), outParams);
  if (status != kMXPStatus_NoError) {
    WB_LOG(sbs_engine, kLogLevelError, "### %s: \"%s\": %#m\n", __func__, name.c_str(), status);
  }
  return status;
}

MXPStatus SBSEngine_CopyGuestNetworkSetupOptions(const Dictionary* answer, Ref<Dictionary>* outSetupOptions) {
  WB_LOG(sbs_engine, kLogLevelTrace, "%s\n", __func__);
  if (!answer || !outSetupOptions) return _Fail(__func__, "no answer or out-parameter", kMXPStatus_BadArgument);
  Ref<Dictionary> options;
  const MXPStatus status = _CopyGuestOptions(answer, &options);
  // Both parts of the test matter. -6727 with options means switched off; -6727 without them means
  // that the flag or a needed password is missing, which is logged as an error and leaves the
  // caller's reference alone.
  if (status == kMXPStatus_NotFound && options) {
    WB_LOG(sbs_engine, kLogLevelTrace, "guest network off\n");
  } else if (status != kMXPStatus_NoError) {
    return _Fail(__func__, "guest answer", status);
  }
  *outSetupOptions = std::move(options);
  // Still -6727 for a network that is off, although the options were handed over. A caller must
  // look at the status and the options together.
  return status;
}
