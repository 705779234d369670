/*
 * Runs the three conversions over tables of cases, each with its input, the expected status and
 * the dictionaries expected in full. Small builders make inputs and expectations from lists of
 * entries, and ExpectDictionary compares the outcome, telling a null result from an empty
 * dictionary. The records used as target, source, change log and list are shared constants, so a
 * case shows whether the right record arrived under the right key. The first test also captures
 * the log and searches it for the passwords of its answers. Steps, modes and choices are mostly
 * written as plain numbers, which ties the tests to the values and not just to the constants.
 */
#include "engines/stepbystep/sbs_setup_options.h"

#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/configuration/bs_configuration_setup_options.h"
#include "engines/stepbystep/sbs_keys.h"
#include "core/log/log.h"
#include "host/syslog/system_log.h"
#include "host/values/xml_plist.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::ValuePtr;

using Entries = std::vector<std::pair<const char*, ValuePtr>>;

// Turns a list of entries into the dictionary that the functions take or are expected to return.
// The order of the entries carries no meaning for the comparisons.
Ref<Dictionary> Dict(const Entries& entries) {
  auto dictionary = Dictionary::create();
  for (const auto& [key, value] : entries) dictionary->set(key, value);
  return dictionary;
}

ValuePtr Str(const char* text) { return wb::MakeString(text); }
ValuePtr Int(int64_t value) { return wb::MakeNumber(value); }
ValuePtr Bool(bool value) { return wb::MakeBoolean(value); }

// Used for the messages of failed comparisons. It accepts null, since a missing dictionary is one
// of the outcomes to be reported.
std::string XmlText(const wb::Value* value) {
  std::vector<uint8_t> bytes;
  // Must come before the value is dereferenced below.
  if (!value) return "<none>";
  if (PropertyList_WriteXML(*value, &bytes) != kMXPStatus_NoError) return "<unwritable>";
  return std::string(bytes.begin(), bytes.end());
}

// A dictionary expected in full, or none at all.
struct Expected {
  // Separates null from empty. kNone expects no dictionary, while Has({}) expects one without
  // entries, as a wireless extension without a base name returns.
  bool present;
  Entries entries;
};
// Serves failures, where nothing is handed over, and also successes without options, such as a
// restore without a change log.
const Expected kNone{false, {}};
Expected Has(Entries entries) { return {true, std::move(entries)}; }

void ExpectDictionary(const Dictionary* actual, const Expected& expected) {
  if (!expected.present) {
    EXPECT_EQ(actual, nullptr) << XmlText(actual);
    // Ends the check here, as there are no entries to compare.
    return;
  }
  const Ref<Dictionary> wanted = Dict(expected.entries);
  // The null test comes first, so a missing dictionary is reported as a failed expectation and not
  // dereferenced. Comparing whole dictionaries also catches a key too many, for example a guest
  // flag left in the options of a plain create.
  EXPECT_TRUE(actual && actual->equals(*wanted)) << "got " << XmlText(actual) << "wanted " << XmlText(wanted.get());
}

// Records of the dialogue.
const Ref<Dictionary> kTarget = Dict({{"name", Str("Wavebox 4a5b6c")}, {"raMA", Str("02:40:00:00:00:01")}});
// Holds a different key from the target record, so the two cannot be swapped without a comparison
// failing.
const Ref<Dictionary> kTargetSettings = Dict({{"syNm", Str("Wavebox 4a5b6c")}});
// Same keys as the target but other values, so a source base that arrives in place of the target
// is noticed.
const Ref<Dictionary> kSourceBase = Dict({{"name", Str("Office")}, {"raMA", Str("02:10:00:00:00:01")}});
const Ref<Dictionary> kSourceNetwork = Dict({{"SSID_STR", Str("Home")}});
const Ref<Dictionary> kChangeLog = Dict({{"macAddress", Str("02:30:00:00:00:01")}, {"device", Str("Attic")}});
// Built from kSourceBase, which must stay defined above it: objects at this level of a file are
// initialised in the order of their definition.
const Ref<Array> kList = [] {
  auto list = Array::create();
  list->append(kSourceBase);
  return list;
}();

// Holds only static builders and no state, so nothing passes from one test to the next.
class ResultsTest : public ::testing::Test {
 protected:
  // A result of `choice` whose configuration page answered `options`, with
  // `extra` entries in the result itself.
  static Ref<Dictionary> Results(int choice, const Entries& options, const Entries& extra = {}) {
    // Contains the four entries that _MapResults demands for every choice. A case can therefore
    // fail only through its own options or extras, unless it removes one of these afterwards.
    Entries entries = {{kSBSKey_Result_ConfigurationChoice, Int(choice)},
                       {kSBSKey_Result_ConfigurationOptions, Dict(options)},
                       {kSBSKey_Result_TargetBase, kTarget},
                       {kSBSKey_Result_TargetBaseSettings, kTargetSettings}};
    // Extras go beside the page's answer and not into it. That is where the mappings look for
    // source records and the change log.
    entries.insert(entries.end(), extra.begin(), extra.end());
    return Dict(entries);
  }
  // What every suggestion starts with.
  static Entries Suggestion(const char* recommendation, const Entries& more = {}) {
    // The automatic flag is expected to be false in each successful suggestion, whatever the
    // choice.
    Entries entries = {{kBSAutoGuess_UnconfiguredBase, kTarget},
                       {kBSAutoGuess_UnconfiguredBaseSettings, kTargetSettings},
                       {kBSAutoGuessSetupOptionKey_RecommendationIsAutomatic, Bool(false)},
                       {kBSAutoGuess_Recommendation, Str(recommendation)}};
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
  }
};

// The least a create needs, plus the base name, which is optional. The cases below add to it or
// take from it.
const Entries kCreateAnswer = {{kSBSKey_BaseName, Str("Study")},
                               {kSBSKey_BasePassword, Str("base-pw")},
                               {kSBSKey_NetworkName, Str("Home Net")},
                               {kSBSKey_NetworkPassword, Str("net-pw")}};
// The same four values under the keys of the setup options. The two lists must change together.
const Entries kCreateOptions = {{kBSAutoGuessSetupOptionKey_BaseName, Str("Study")},
                                {kBSAutoGuessSetupOptionKey_BasePassword, Str("base-pw")},
                                {kBSAutoGuessSetupOptionKey_NetworkName, Str("Home Net")},
                                {kBSAutoGuessSetupOptionKey_NetworkPassword, Str("net-pw")}};

// Takes the entries by value, so the shared constants stay as they are for the other cases.
Entries With(Entries entries, const Entries& more) {
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}
Entries Without(Entries entries, const char* key) {
  // The keys are C strings, so one side becomes a std::string to compare the text and not the
  // addresses.
  std::erase_if(entries, [&](const auto& entry) { return std::string(entry.first) == key; });
  return entries;
}

// Covers the choices 1 to 7 and the numbers just outside them, 0 and 8. Each choice is tried with
// what it needs, and most also with something missing.
TEST_F(ResultsTest, EachConfigurationChoiceBecomesItsRecommendationAndOptions) {
  struct Case {
    const char* name;
    Ref<Dictionary> results;
    MXPStatus status;
    Expected suggestion;
    Expected options;
  };
  const Entries withSource = {{kSBSKey_Result_SourceBase, kSourceBase}};
  const Entries sourceSuggested = {{kBSAutoGuess_SourceBase, kSourceBase}};
  // Holds all four values that a join can carry. The case without a base password takes one away
  // to show that it is required.
  const Entries joinAnswer = {{kSBSKey_BaseName, Str("Study")},
                              {kSBSKey_BasePassword, Str("base-pw")},
                              {kSBSKey_SonacastPassword, Str("air-pw")},
                              {kSBSKey_NetworkPassword, Str("net-pw")}};
  // Mode 5 is not the open one, so the guest password is required and must show up in the options.
  // The disk password is no guest setting but travels in the same answer to cover that carry too.
  const Entries guestAnswer = {{kSBSKey_GuestNetwork_On, Bool(true)},
                               {kSBSKey_GuestNetwork_Name, Str("Visitors")},
                               {kSBSKey_GuestNetwork_Security, Int(5)},
                               {kSBSKey_GuestNetwork_Password, Str("guest-pw")},
                               {kSBSKey_DiskSharing_Password, Str("disk-pw")}};
  // A status of 0 is success. The create cases show how the selector choice works: absent gives a
  // plain create, 102 with a source base gives the replacement of an unconfigurable one, 101
  // without that record gives -6727, and 313 gives -6709 because it belongs to another step. Where
  // a case fails, both outputs are expected to be null, even if the mapping had already filled
  // some options, as in a create without a network password.
  const Case cases[] = {
      {"create", Results(1, kCreateAnswer), 0, Has(Suggestion(kBSSetupRecommend_OfferCreate)), Has(kCreateOptions)},
      {"create with a guest network and a disk password", Results(1, With(kCreateAnswer, guestAnswer)), 0,
       Has(Suggestion(kBSSetupRecommend_OfferCreate)),
       Has(With(kCreateOptions, {{kBSAutoGuessSetupOptionKey_GuestNetwork_On, Bool(true)},
                                 {kBSAutoGuessSetupOptionKey_GuestNetwork_Name, Str("Visitors")},
                                 {kBSAutoGuessSetupOptionKey_GuestNetwork_Security, Int(5)},
                                 {kBSAutoGuessSetupOptionKey_GuestNetwork_Password, Str("guest-pw")},
                                 {kBSAutoGuessSetupOptionKey_DiskSharing_Password, Str("disk-pw")}}))},
      {"create with the guest network off", Results(1, With(kCreateAnswer, {{kSBSKey_GuestNetwork_On, Bool(false)}})),
       0, Has(Suggestion(kBSSetupRecommend_OfferCreate)), Has(kCreateOptions)},
      {"create without a base name", Results(1, Without(kCreateAnswer, kSBSKey_BaseName)), 0,
       Has(Suggestion(kBSSetupRecommend_OfferCreate)), Has(Without(kCreateOptions, kBSAutoGuessSetupOptionKey_BaseName))},
      {"create without a network password", Results(1, Without(kCreateAnswer, kSBSKey_NetworkPassword)),
       kMXPStatus_NotFound, kNone, kNone},
      {"create with a guest answer of the wrong kind",
       Results(1, With(kCreateAnswer, {{kSBSKey_GuestNetwork_On, Str("yes")}})), kMXPStatus_WrongKind, kNone, kNone},
      {"create replacing an old firmware",
       Results(1, With(kCreateAnswer, {{kSBSKey_SelectorChoice, Int(102)}}), withSource), 0,
       Has(Suggestion(kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable, sourceSuggested)), Has(kCreateOptions)},
      {"create replacing an old product without its record",
       Results(1, With(kCreateAnswer, {{kSBSKey_SelectorChoice, Int(101)}})), kMXPStatus_NotFound, kNone, kNone},
      {"create with a selector choice of another step",
       Results(1, With(kCreateAnswer, {{kSBSKey_SelectorChoice, Int(313)}}), withSource), kMXPStatus_Busy, kNone,
       kNone},
      {"extend over Ethernet", Results(2, {{kSBSKey_BaseName, Str("Study")}}, withSource), 0,
       Has(Suggestion(kBSSetupRecommend_OfferExtendOverEthernet, sourceSuggested)),
       Has({{kBSAutoGuessSetupOptionKey_BaseName, Str("Study")}})},
      {"extend over Ethernet without a base station", Results(2, {}), kMXPStatus_NotFound, kNone, kNone},
      {"extend wirelessly", Results(3, {{kSBSKey_SelectorChoice, Int(211)}}, withSource), 0,
       Has(Suggestion(kBSSetupRecommend_OfferExtendWirelessly, sourceSuggested)), Has({})},
      {"extend by joining as a client", Results(3, {{kSBSKey_SelectorChoice, Int(212)}}, withSource), 0,
       Has(Suggestion(kBSSetupRecommend_OfferExtendWirelessly, sourceSuggested)),
       Has({{kBSAutoGuessSetupOptionKey_ExtendOption_JoinVanto, Bool(true)}})},
      {"join", Results(4, joinAnswer, {{kSBSKey_Result_SourceNetwork, kSourceNetwork}}), 0,
       Has(Suggestion(kBSSetupRecommend_OfferJoinNetwork, {{kBSAutoGuess_SourceNetwork, kSourceNetwork}})),
       Has({{kBSAutoGuessSetupOptionKey_BaseName, Str("Study")},
            {kBSAutoGuessSetupOptionKey_BasePassword, Str("base-pw")},
            {kBSAutoGuessSetupOptionKey_SonacastPassword, Str("air-pw")},
            {kBSAutoGuessSetupOptionKey_NetworkPassword, Str("net-pw")}})},
      {"join without a base password",
       Results(4, Without(joinAnswer, kSBSKey_BasePassword), {{kSBSKey_Result_SourceNetwork, kSourceNetwork}}),
       kMXPStatus_NotFound, kNone, kNone},
      {"join without a network", Results(4, joinAnswer), kMXPStatus_NotFound, kNone, kNone},
      {"replace, the old one restored",
       Results(5, {{kSBSKey_BaseName, Str("Study")}, {kSBSKey_SelectorChoice, Int(313)}}, withSource), 0,
       Has(Suggestion(kBSSetupRecommend_OfferReplace, sourceSuggested)),
       Has({{kBSAutoGuessSetupOptionKey_BaseName, Str("Study")}})},
      {"replace, the old one unconfigurable, without a base name",
       Results(5, {{kSBSKey_SelectorChoice, Int(314)}}, withSource), 0,
       Has(Suggestion(kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable, sourceSuggested)), kNone},
      {"replace without a selector choice", Results(5, {}, withSource), kMXPStatus_NotFound, kNone, kNone},
      {"replace with a configuration",
       Results(6, {{kSBSKey_BasePassword, Str("base-pw")}}, {{kSBSKey_Result_ConfigChangeLogDict, kChangeLog}}), 0,
       Has(Suggestion(kBSSetupRecommend_OfferReplaceConfiguration)),
       Has({{kBSAutoGuessSetupOptionKey_ConfigChangeLogDict, kChangeLog},
            {kBSAutoGuessSetupOptionKey_BasePassword, Str("base-pw")}})},
      {"replace with a configuration without its log", Results(6, {{kSBSKey_BasePassword, Str("base-pw")}}),
       kMXPStatus_NotFound, kNone, kNone},
      {"restore", Results(7, {}, {{kSBSKey_Result_ConfigChangeLogDict, kChangeLog}}), 0,
       Has(Suggestion(kBSSetupRecommend_OfferRestore)),
       Has({{kBSAutoGuessSetupOptionKey_ConfigChangeLogDict, kChangeLog}})},
      {"restore without a change log", Results(7, {}), 0, Has(Suggestion(kBSSetupRecommend_OfferRestore)), kNone},
      {"choice 8", Results(8, kCreateAnswer), kMXPStatus_BadArgument, kNone, kNone},
      {"choice 0", Results(0, kCreateAnswer), kMXPStatus_BadArgument, kNone, kNone},
      {"no target settings", [] {
         // The builder always adds the target settings, so they are removed afterwards. A restore
         // is used because it needs nothing else, which leaves the missing settings as the only
         // cause of the failure.
         auto results = Results(7, {});
         results->remove(kSBSKey_Result_TargetBaseSettings);
         return results;
       }(),
       kMXPStatus_NotFound, kNone, kNone},
  };
  // Created before the first call, so that the lines of every case are captured.
  SystemLogCapture log;
  // Turns on all levels. The trace lines name keys as they fail, so they have to be searched for
  // passwords as well.
  LogUtils_ApplyConfigString(".*:level=all");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New references for each case. The function does not touch them on failure, so a dictionary
    // left from the case before would be taken for a result.
    Ref<Dictionary> suggestion, options;
    // An expectation and not an assertion, so one wrong status does not keep the other cases from
    // running.
    EXPECT_EQ(SBSEngine_CopySetupOptionsFromResults(c.results.get(), &suggestion, &options), c.status);
    ExpectDictionary(suggestion.get(), c.suggestion);
    ExpectDictionary(options.get(), c.options);
  }
  // Lowers the output again, so that tests that run later do not log at every level.
  LogUtils_ApplyConfigString(".*:level=notice");
  // The trace was on, the failures were logged, and no password with them.
  const std::vector<std::string> lines = log.texts();
  // Guards the search below against passing on an empty log. Each call writes at least its trace
  // line and failures add more, so there must be more lines than cases.
  EXPECT_GT(lines.size(), std::size(cases));
  for (const std::string& line : lines) {
    // The passwords used in the answers above. One added to a case has to be added here too, or
    // its leak would go unnoticed.
    for (const char* secret : {"base-pw", "net-pw", "air-pw", "guest-pw", "disk-pw"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

// Leaves out one argument at a time while the others are valid, so each check is reached on its
// own.
TEST_F(ResultsTest, MissingArgumentsAreRefused) {
  Ref<Dictionary> suggestion, options;
  const Ref<Dictionary> results = Results(7, {});
  EXPECT_EQ(SBSEngine_CopySetupOptionsFromResults(nullptr, &suggestion, &options), kMXPStatus_BadArgument);
  EXPECT_EQ(SBSEngine_CopySetupOptionsFromResults(results.get(), nullptr, &options), kMXPStatus_BadArgument);
  EXPECT_EQ(SBSEngine_CopySetupOptionsFromResults(results.get(), &suggestion, nullptr), kMXPStatus_BadArgument);
  // The first and third calls were given this reference, and neither may have set it.
  EXPECT_EQ(suggestion, nullptr);
}

// Checks each recommendation that has a step, what happens when its records are missing, and one
// recommendation without a step.
TEST(FirstStepTest, EachRecommendationOpensItsStep) {
  struct Case {
    const char* name;
    Entries suggestion;
    MXPStatus status;
    Expected params;
  };
  // A suggestion with a recommendation and a target base, to which a case adds the records its
  // step needs.
  const auto base = [](const char* recommendation, const Entries& more = {}) {
    return With({{kBSAutoGuess_Recommendation, Str(recommendation)}, {kBSAutoGuess_UnconfiguredBase, kTarget}}, more);
  };
  // What every page with a target base starts with: its step, mode 2 and the target. Whatever else
  // a recommendation brings is passed as `more`.
  const auto page = [](int step, const Entries& more = {}) {
    return Has(With({{kSBSKey_Step, Int(step)}, {kSBSKey_Mode, Int(2)}, {kSBSKey_TargetBase, kTarget}}, more));
  };
  const Entries source = {{kBSAutoGuess_SourceBase, kSourceBase}};
  const Entries network = {{kBSAutoGuess_SourceNetwork, kSourceNetwork}};
  const Entries list = {{kBSAutoGuess_AskUserList, kList}};
  // Reason 1 is the one that leads to selector choice 101. The cases for reasons 2 and 3 build
  // their own entries.
  const Entries unconfigurable = With(source, {{kBSAutoGuessSetupOptionKey_NoConfigureReason, Int(1)}});
  // The three reasons trace the selector choice: 1 gives 101, 2 gives 102, and 3 gives an explicit
  // 0, which must be present in the parameters. The list is required when the user is asked to
  // choose but not when a join is offered. The case of a device known only from a scan has no
  // target base, so the network record takes its place under a key of its own.
  const Case cases[] = {
      {"extend wirelessly", base(kBSSetupRecommend_OfferExtendWirelessly, source), 0,
       page(8, {{kSBSKey_SourceBase, kSourceBase}})},
      {"extend wirelessly without the base", base(kBSSetupRecommend_OfferExtendWirelessly), kMXPStatus_NotFound,
       kNone},
      {"choose a base to extend wirelessly", base(kBSSetupRecommend_AskUserChooseBaseWireless, list), 0,
       page(8, {{kSBSKey_BrowseRecordList, kList}})},
      {"choose without a list", base(kBSSetupRecommend_AskUserChooseBaseWireless), kMXPStatus_NotFound, kNone},
      {"extend over Ethernet", base(kBSSetupRecommend_OfferExtendOverEthernet, source), 0,
       page(6, {{kSBSKey_SourceBase, kSourceBase}})},
      {"choose a base to extend over Ethernet", base(kBSSetupRecommend_AskUserChooseBaseWired, list), 0,
       page(6, {{kSBSKey_BrowseRecordList, kList}})},
      {"create", base(kBSSetupRecommend_OfferCreate), 0, page(2)},
      {"join with a list", base(kBSSetupRecommend_OfferJoinNetwork, With(network, list)), 0,
       page(9, {{kSBSKey_SourceNetwork, kSourceNetwork}, {kSBSKey_NetworkScanRecordList, kList}})},
      {"join without a list", base(kBSSetupRecommend_OfferJoinNetwork, network), 0,
       page(9, {{kSBSKey_SourceNetwork, kSourceNetwork}})},
      {"choose a network to join", base(kBSSetupRecommend_AskUserChooseNetworkToJoin, list), 0,
       page(9, {{kSBSKey_NetworkScanRecordList, kList}})},
      {"replace", base(kBSSetupRecommend_OfferReplace, source), 0,
       page(15, {{kSBSKey_SourceBase, kSourceBase}, {kSBSKey_SelectorChoice, Int(313)}})},
      {"replace an old product", base(kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable, unconfigurable), 0,
       page(2, {{kSBSKey_SourceBase, kSourceBase}, {kSBSKey_SelectorChoice, Int(101)}})},
      {"replace an old firmware",
       base(kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable,
            With(source, {{kBSAutoGuessSetupOptionKey_NoConfigureReason, Int(2)}})),
       0, page(2, {{kSBSKey_SourceBase, kSourceBase}, {kSBSKey_SelectorChoice, Int(102)}})},
      {"replace for another reason",
       base(kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable,
            With(source, {{kBSAutoGuessSetupOptionKey_NoConfigureReason, Int(3)}})),
       0, page(2, {{kSBSKey_SourceBase, kSourceBase}, {kSBSKey_SelectorChoice, Int(0)}})},
      {"replace without a reason", base(kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable, source),
       kMXPStatus_NotFound, kNone},
      {"no network to join", base(kBSSetupRecommend_NoNetworkToJoin), kMXPStatus_Unsupported, kNone},
      {"a device known only from a scan",
       {{kBSAutoGuess_Recommendation, Str(kBSSetupRecommend_OfferCreate)},
        {kBSAutoGuess_UnconfiguredNetwork, kSourceNetwork}},
       0, Has({{kSBSKey_Step, Int(2)}, {kSBSKey_Mode, Int(2)}, {kSBSKey_TargetNetwork, kSourceNetwork}})},
      {"no target", {{kBSAutoGuess_Recommendation, Str(kBSSetupRecommend_OfferCreate)}}, kMXPStatus_NotFound, kNone},
      {"no recommendation", {{kBSAutoGuess_UnconfiguredBase, kTarget}}, kMXPStatus_NotFound, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Dictionary> params;
    // The scan records are passed in every case, including those without an ask-user list. Those
    // cases would fail if the records were ever used in place of that list.
    EXPECT_EQ(SBSEngine_CopyFirstStepForRecommendation(Dict(c.suggestion).get(), kList.get(), &params), c.status);
    ExpectDictionary(params.get(), c.params);
  }
  Ref<Dictionary> params;
  // The scan records are null here as well, but the refusal comes from the missing suggestion.
  EXPECT_EQ(SBSEngine_CopyFirstStepForRecommendation(nullptr, nullptr, &params), kMXPStatus_BadArgument);
  EXPECT_EQ(SBSEngine_CopyFirstStepForRecommendation(Dict(base(kBSSetupRecommend_OfferCreate)).get(), nullptr,
                                                     nullptr),
            kMXPStatus_BadArgument);
}

// Calls the guest conversion directly. Unlike a create, it passes on the status of a network that
// is off, along with the options.
TEST(GuestOptionsTest, TheGuestAnswerBecomesGuestOptions) {
  struct Case {
    const char* name;
    Entries answer;
    MXPStatus status;
    Expected options;
  };
  // Three cases share the status -6727 and differ in the options. A network that is off still
  // returns its flag, while a secured one without a password and an empty answer return nothing.
  // The open case uses mode 1 and succeeds without a password; the secured one uses mode 5 and
  // leaves out the name, which is optional.
  const Case cases[] = {
      {"off", {{kSBSKey_GuestNetwork_On, Bool(false)}}, kMXPStatus_NotFound,
       Has({{kBSAutoGuessSetupOptionKey_GuestNetwork_On, Bool(false)}})},
      {"open",
       {{kSBSKey_GuestNetwork_On, Bool(true)},
        {kSBSKey_GuestNetwork_Name, Str("Visitors")},
        {kSBSKey_GuestNetwork_Security, Int(1)}},
       0,
       Has({{kBSAutoGuessSetupOptionKey_GuestNetwork_On, Bool(true)},
            {kBSAutoGuessSetupOptionKey_GuestNetwork_Name, Str("Visitors")},
            {kBSAutoGuessSetupOptionKey_GuestNetwork_Security, Int(1)}})},
      {"secured",
       {{kSBSKey_GuestNetwork_On, Bool(true)},
        {kSBSKey_GuestNetwork_Security, Int(5)},
        {kSBSKey_GuestNetwork_Password, Str("guest-pw")}},
       0,
       Has({{kBSAutoGuessSetupOptionKey_GuestNetwork_On, Bool(true)},
            {kBSAutoGuessSetupOptionKey_GuestNetwork_Security, Int(5)},
            {kBSAutoGuessSetupOptionKey_GuestNetwork_Password, Str("guest-pw")}})},
      {"secured without a password", {{kSBSKey_GuestNetwork_On, Bool(true)}, {kSBSKey_GuestNetwork_Security, Int(5)}},
       kMXPStatus_NotFound, kNone},
      {"no answer at all", {}, kMXPStatus_NotFound, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as null for each case, so that options kept back after a failure can be told from
    // options handed over.
    Ref<Dictionary> options;
    EXPECT_EQ(SBSEngine_CopyGuestNetworkSetupOptions(Dict(c.answer).get(), &options), c.status);
    ExpectDictionary(options.get(), c.options);
  }
  Ref<Dictionary> options;
  EXPECT_EQ(SBSEngine_CopyGuestNetworkSetupOptions(nullptr, &options), kMXPStatus_BadArgument);
  // An empty answer is enough here, because the missing reference is refused before the answer is
  // read.
  EXPECT_EQ(SBSEngine_CopyGuestNetworkSetupOptions(Dictionary::create().get(), nullptr), kMXPStatus_BadArgument);
}

}  // namespace
