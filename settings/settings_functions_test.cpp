/*
 * Exercises SettingsContext_PerformFunction: small helpers build the request dictionaries, the
 * fixture seeds the target with two present problems and an empty ignored list, and the tests
 * compare the returned status with what the device model or a recording delegate saw afterwards.
 * The context handles the selector "problemCodes" itself by editing the ignored list on its
 * target, while other selectors go to the function delegate. The delegate receives a raw pointer
 * to a local vector, so that vector has to stay alive while requests are made.
 */
#include "settings/settings_functions.h"

#include "settings/settings_presentation.h"
#include "device/bsref/bs_property_codes.h"
#include "settings/settings_test_support.h"

#include <optional>
#include <string>
#include <vector>

using wb::Dictionary;
using wb::MakeBoolean;
using wb::MakeNumber;
using wb::MakeString;
using wb::Ref;
using wb::ValuePtr;

namespace wb::settings_testing {
namespace {

// Yields {"problems": [{"code": ...}, ...]}. An empty initializer still produces the "problems"
// array, which differs from a dictionary without that key: with the latter as "syIg" an ignore
// request fails with kMXPStatus_NotFound.
Ref<Dictionary> ProblemList(std::initializer_list<const char*> codes) {
  Ref<Array> list = Array::create();
  for (const char* code : codes) {
    Ref<Dictionary> entry = Dictionary::create();
    entry->set("code", MakeString(code));
    list->append(entry);
  }
  Ref<Dictionary> problems = Dictionary::create();
  problems->set("problems", list);
  return problems;
}

// A null record leaves the key out altogether, so the "no record" case tests an absent entry and
// not a null one.
Ref<Dictionary> Request(const char* selector, ValuePtr record = nullptr) {
  Ref<Dictionary> params = Dictionary::create();
  params->set(kSettingsCallbackParamKey_FunctionSelector, MakeString(selector));
  if (record) params->set(kSettingsCallbackParamKey_MetaDataRecord, record);
  return params;
}

// A null code or an empty optional omits that entry, which keeps a missing state distinct from an
// explicit false.
Ref<Dictionary> ProblemRecord(const char* code, std::optional<bool> ignored) {
  Ref<Dictionary> record = Dictionary::create();
  if (code) record->set(kMetaDataKey_ProblemDesc, MakeString(code));
  if (ignored) record->set(kMetaDataKey_ProblemIgnored, MakeBoolean(*ignored));
  return record;
}

// The params pointer is borrowed and kept for an identity check; the tests don't read through it.
struct DelegateCall {
  uint32_t selector = 0;
  const Dictionary* params = nullptr;
  bool hadOut = false;
};

// Answers kMXPStatus_TimedOut because the context gives kMXPStatus_NoError when no delegate is
// set, so the unusual status shows that the delegate's own result came back.
MXPStatus RecordingDelegate(void* refcon, uint32_t selector, const Dictionary* params, ValuePtr* outValue) {
  auto* calls = static_cast<std::vector<DelegateCall>*>(refcon);
  calls->push_back({selector, params, outValue != nullptr});
  return kMXPStatus_TimedOut;
}

class SettingFunctionsTest : public ReadDualBandContextTest {
 protected:
  void SetUp() override {
    ReadDualBandContextTest::SetUp();
    set("sySt", ProblemList({"waNL", "ctim"}));
    set("syIg", ProblemList({}));
  }
  // Also expects the problem to be present, so a failed lookup is reported and not mistaken for
  // "not ignored".
  bool ignored(const char* code) {
    bool isIgnored = false;
    EXPECT_TRUE(BSHasProblem(target(), BSGetPropertyCodeFromString(code), &isIgnored)) << code;
    return isIgnored;
  }
};

// The sequence covers a change and a repeat in both directions. "ctim" is checked in each round to
// show that editing one code leaves its neighbour alone.
TEST_F(SettingFunctionsTest, ProblemsAreIgnoredAndUnignoredOnTheDevice) {
  // Each answer asks for a write, also when the state was already the chosen one.
  for (bool chosen : {true, true, false, false, true}) {
    SCOPED_TRACE(chosen);
    EXPECT_EQ(SettingsContext_PerformFunction(context(), Request("problemCodes", ProblemRecord("waNL", chosen)).get()),
              kMXPStatus_SettingsMustBeWritten);
    EXPECT_EQ(ignored("waNL"), chosen);
    EXPECT_FALSE(ignored("ctim"));
  }
}

// The cases share one target without a reset, which works because each must leave "waNL"
// unignored. An absent entry gives kMXPStatus_NotFound, a present one of the wrong type
// kMXPStatus_WrongKind.
TEST_F(SettingFunctionsTest, AnUnreadableRecordChangesNothing) {
  const struct {
    const char* name;
    Ref<Dictionary> params;
    MXPStatus status;
  } cases[] = {
      {"no chosen state", Request("problemCodes", ProblemRecord("waNL", std::nullopt)), kMXPStatus_NotFound},
      {"no problem code", Request("problemCodes", ProblemRecord(nullptr, true)), kMXPStatus_NotFound},
      {"no record", Request("problemCodes"), kMXPStatus_NotFound},
      {"state not a boolean", Request("problemCodes", [] {
         Ref<Dictionary> record = ProblemRecord("waNL", std::nullopt);
         record->set(kMetaDataKey_ProblemIgnored, MakeString("yes"));
         return record;
       }()),
       kMXPStatus_WrongKind},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SettingsContext_PerformFunction(context(), c.params.get()), c.status);
    EXPECT_FALSE(ignored("waNL"));
  }
}

// The order matters: the second half removes the target that the first half needs.
TEST_F(SettingFunctionsTest, ADeviceModelFailurePassesThrough) {
  set("syIg", Dictionary::create());  // no list of ignored problems to edit
  EXPECT_EQ(SettingsContext_PerformFunction(context(), Request("problemCodes", ProblemRecord("waNL", true)).get()),
            kMXPStatus_NotFound);
  SettingsContext_SetConfiguration(context(), nullptr);  // no target
  EXPECT_EQ(SettingsContext_PerformFunction(context(), Request("problemCodes", ProblemRecord("waNL", true)).get()),
            kMXPStatus_BadArgument);
}

TEST_F(SettingFunctionsTest, OtherSelectorsGoToTheFunctionDelegate) {
  Ref<Dictionary> restart = Request("restartBaseStation");
  EXPECT_EQ(SettingsContext_PerformFunction(context(), restart.get()), kMXPStatus_NoError);  // no delegate

  std::vector<DelegateCall> calls;
  SettingsContext_SetFunctionDelegate(context(), RecordingDelegate, &calls);
  EXPECT_EQ(SettingsContext_PerformFunction(context(), restart.get()), kMXPStatus_TimedOut);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].selector, kSettingsCallback_Function);
  EXPECT_EQ(calls[0].params, restart.get());
  EXPECT_FALSE(calls[0].hadOut);

  // The problem function stays the context's own.
  EXPECT_EQ(SettingsContext_PerformFunction(context(), Request("problemCodes", ProblemRecord("ctim", true)).get()),
            kMXPStatus_SettingsMustBeWritten);
  EXPECT_EQ(calls.size(), 1u);
}

// The delegate is installed so that the last check can prove that none of these requests reached
// it.
TEST_F(SettingFunctionsTest, RequestsWithoutSelector) {
  std::vector<DelegateCall> calls;
  SettingsContext_SetFunctionDelegate(context(), RecordingDelegate, &calls);
  Ref<Dictionary> noSelector = Dictionary::create();
  EXPECT_EQ(SettingsContext_PerformFunction(context(), noSelector.get()), kMXPStatus_NoMemory);
  Ref<Dictionary> numberSelector = Dictionary::create();
  numberSelector->set(kSettingsCallbackParamKey_FunctionSelector, MakeNumber(2));
  EXPECT_EQ(SettingsContext_PerformFunction(context(), numberSelector.get()), kMXPStatus_WrongKind);
  EXPECT_EQ(SettingsContext_PerformFunction(context(), nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_PerformFunction(nullptr, Request("restartBaseStation").get()), kMXPStatus_BadArgument);
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace wb::settings_testing
