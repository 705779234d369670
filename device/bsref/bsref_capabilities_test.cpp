/*
 * Runs the capability functions against models loaded from device fixtures, through the public
 * handle interface. A test creates a handle that owns its model, loads a fixture, overwrites some
 * original values to set up a case, calls the function and reads the outcome back by path.
 * Normalisation is covered from three sides: the features it leaves, the system status it
 * synthesises and the settings it conforms. The remaining tests cover ignored problems, disk
 * tasks, and the support and allowed values of settings, with null handles tried along the way.
 */
#include "device/bsref/bsref.h"

#include "core/values/cf_typed_value.h"
#include "device/bsref/bs_property_codes.h"
#include "device/bsref/bsref_internal.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace {

// Owns one handle and releases it at scope end, also when a failed ASSERT leaves the test early.
// It is passed by pointer because a copy would release the same handle a second time.
struct Handle {
  BSRef ref = nullptr;
  ~Handle() { BSRelease(ref); }
};

// Returns void because the ASSERT macros need it. A failure here ends only this helper; the
// calling test goes on.
void SettingsHandle(Handle* handle, const char* fixture) {
  ASSERT_EQ(BSRefCreate(kBSRefFlag_OwnsModel, &handle->ref), kMXPStatus_NoError);
  ASSERT_EQ(wb::testing::LoadFixtureIntoModel(fixture, handle->ref->model, true, nullptr), kMXPStatus_NoError);
}

// Writes the value as if the device had reported it, which is how the tests shape a case without
// leaving a pending change.
void SetOriginal(BSRef ref, const std::string& path, wb::ValuePtr value) {
  ASSERT_EQ(BSSetPropertyCFOrig(ref, path.c_str(), value.get()), kMXPStatus_NoError) << path;
}

std::string Radio(int index, const char* code) { return BaseStation::RadioPathForIndex(index) + code; }

// A failed read marks the test as failed but lets it continue with -1.
int32_t Int(BSRef ref, const std::string& path) {
  int32_t value = -1;
  EXPECT_EQ(BSGetPropertyInt(ref, path.c_str(), &value), kMXPStatus_NoError) << path;
  return value;
}

// The problem codes of the original "sySt", in order; empty without one.
std::vector<std::string> StatusProblems(BSRef ref) {
  std::vector<std::string> codes;
  wb::ValuePtr status;
  // A missing status and a status with an empty list both come back as no codes, so a caller that
  // must tell them apart needs another check.
  if (BSCopyPropertyCFOrig(ref, "sySt", &status) != kMXPStatus_NoError || !status) return codes;
  const wb::Dictionary* dictionary = status->asDictionary();
  const wb::Value* list = dictionary ? dictionary->get("problems") : nullptr;
  if (!list || !list->asArray()) return codes;
  for (const wb::ValuePtr& entry : list->asArray()->items()) {
    const wb::Value* code = entry->asDictionary() ? entry->asDictionary()->get("code") : nullptr;
    // An entry without a readable code becomes "?", so a malformed list shows up as a mismatch
    // instead of being skipped.
    codes.push_back(code && code->asString() ? code->asString()->str() : "?");
  }
  return codes;
}

// Keeps the order of the model's list, so comparing with an expected vector also checks the order
// of the features.
std::vector<std::string> FeatureTexts(BSRef ref) {
  std::vector<std::string> texts;
  if (wb::Ref<wb::Array> list = BSCopyFeatureList(ref)) {
    for (const wb::ValuePtr& entry : list->items()) texts.push_back(entry->asString()->str());
  }
  return texts;
}

// Checks for each fixture the exact feature list after normalisation, and that a system status is
// synthesised only where the "SySt" feature is absent.
TEST(BSRefCapabilities, NormalizeEachFixture) {
  struct Case {
    const char* fixture;
    std::vector<std::string> features;
    bool synthesised;  // the device reports no system status
  } cases[] = {
      {"basestation_dualband", {"wiPL", "sbDB", "GstN", "RTCl", "SySt", "pSTA", "WPA-", "AES-", "RTCp"}, false},
      {"basestation_wipl", {"wiPL", "GstN", "RTCl", "SySt", "WPA-", "AES-", "RTCp"}, false},
      {"basestation_legacy", {"WPA-", "RaMS", "USB-", "TxPw", "WDS-", "NPrA", "NDeH"}, true},
      {"basestation_product102", {"Prof", "RaMS", "USB-", "TxPw", "WDS-", "NPrA", "NDeH", "sOnc", "LEDI", "LEDC"}, true},
  };
  // Devices with profiles are prepared only once the program named its
  // default profile, as the application does at start-up.
  BaseStation::SetDefaultProfileName("Profile 1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    Handle handle;
    SettingsHandle(&handle, c.fixture);
    // Every fixture gets the flag, but only a synthesised status is built from it; a device that
    // reports its own status keeps that one.
    SetOriginal(handle.ref, "syFl", wb::MakeNumber(0x40));      // a clock problem when synthesised
    ASSERT_EQ(BSNormalizeSettings(handle.ref), kMXPStatus_NoError);
    EXPECT_EQ(FeatureTexts(handle.ref), c.features);
    for (const std::string& feature : c.features) EXPECT_TRUE(BSHasFeature(handle.ref, BSGetPropertyCodeFromString(feature.c_str())));
    EXPECT_EQ(BSHasFeature(handle.ref, MXPCode("SySt")), !c.synthesised);
    // Compares two truths: a synthesised list must be exactly "ctim", and a reported one must be
    // anything else.
    EXPECT_EQ(StatusProblems(handle.ref) == std::vector<std::string>{"ctim"}, c.synthesised);
  }
  EXPECT_EQ(BSNormalizeSettings(nullptr), kMXPStatus_MissingOrWrongType);
}

// Each row sets the four inputs that it varies and expects the codes in the order the synthesis
// adds them: "waNL", "waRj", "ctim", "soft". For example, mode 16 with link 0 gives "waNL", while
// mode 4 with the same link gives nothing.
TEST(BSRefCapabilities, SynthesizedSystemStatus) {
  struct Case {
    const char* name;
    int32_t wanMode, link, flags;
    bool rejected;
    std::vector<std::string> problems;
  } cases[] = {
      {"clean", 16, 1, 0, false, {}},
      {"no WAN link", 16, 0, 0, false, {"waNL"}},
      {"WAN not by cable", 4, 0, 0, false, {}},
      {"rejected, clock and software flags", 16, 1, 0x2040, true, {"waRj", "ctim", "soft"}},
      {"all four", 16, 0, 0x2040, true, {"waNL", "waRj", "ctim", "soft"}},
      {"clock only", 16, 1, 0x40, false, {"ctim"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handle handle;
    SettingsHandle(&handle, "basestation_legacy");
    SetOriginal(handle.ref, "waIn", wb::MakeNumber(c.wanMode));
    SetOriginal(handle.ref, "WLnk", wb::MakeNumber(c.link));
    SetOriginal(handle.ref, "syFl", wb::MakeNumber(c.flags));
    SetOriginal(handle.ref, "waRO", wb::MakeBoolean(c.rejected));
    ASSERT_EQ(BSNormalizeSettings(handle.ref), kMXPStatus_NoError);
    EXPECT_EQ(StatusProblems(handle.ref), c.problems);
    // The synthesised codes must also be visible to BSHasProblem, which shows that the stored list
    // has the shape the model's own lookup expects.
    for (const std::string& problem : c.problems) {
      EXPECT_TRUE(BSHasProblem(handle.ref, BSGetPropertyCodeFromString(problem.c_str()), nullptr)) << problem;
    }
  }
  EXPECT_EQ(BSSynthesizeSystemStatus(nullptr), kMXPStatus_BadArgument);
}

// Follows one value through two normalisations, first without and then with the feature its
// setting requires, and then tries a value that has no replacement.
TEST(BSRefCapabilities, SettingsConformedToTheirAllowedValues) {
  Handle handle;
  SettingsHandle(&handle, "basestation_dualband");
  SetOriginal(handle.ref, "SUFq", wb::MakeNumber(2678400));  // not offered: becomes 30 days
  ASSERT_EQ(BSNormalizeSettings(handle.ref), kMXPStatus_NoError);
  EXPECT_EQ(Int(handle.ref, "SUFq"), 2678400);  // left alone: the device has no "ChUp"
  // Now the feature check in BSNormalizeSettings passes for "SUFq", so the second run replaces
  // 2678400 (31 times 86400) with 2592000 (30 times 86400).
  BSAddFeature(handle.ref, MXPCode("ChUp"));
  ASSERT_EQ(BSNormalizeSettings(handle.ref), kMXPStatus_NoError);
  EXPECT_EQ(Int(handle.ref, "SUFq"), 2592000);

  // A channel no list offers has no replacement that keeps the radio's
  // band: it is kept as the device has it.
  const std::string channels[] = {Radio(0, "raCh"), Radio(1, "raCh")};
  for (const std::string& path : channels) SetOriginal(handle.ref, path, wb::MakeNumber(999));
  ASSERT_EQ(BSNormalizeSettings(handle.ref), kMXPStatus_NoError);
  for (const std::string& path : channels) {
    EXPECT_EQ(Int(handle.ref, path), 999) << path;
    wb::ValuePtr pending;
    // Reading 999 back is not enough on its own: the absent new value shows that normalisation
    // wrote nothing for the channel.
    EXPECT_EQ(BSCopyPropertyCFNew(handle.ref, path.c_str(), &pending), kMXPStatus_Absent) << path;
  }
}

// Builds the same shape as the synthesis: a dictionary whose "problems" array holds one dictionary
// with a "code" for each problem. No codes give an empty list, which is not the same as having no
// list.
wb::Ref<wb::Dictionary> ProblemList(std::initializer_list<const char*> codes) {
  wb::Ref<wb::Array> list = wb::Array::create();
  for (const char* code : codes) {
    wb::Ref<wb::Dictionary> entry = wb::Dictionary::create();
    entry->set("code", wb::MakeString(code));
    list->append(entry);
  }
  wb::Ref<wb::Dictionary> status = wb::Dictionary::create();
  status->set("problems", list);
  return status;
}

// Counts entries instead of testing for presence, so a problem ignored twice would show as 2.
size_t IgnoredCount(BSRef ref, const char* code) {
  wb::ValuePtr ignored;
  EXPECT_EQ(BSCopyPropertyCF(ref, "syIg", &ignored), kMXPStatus_NoError);
  const wb::Value* list = ignored && ignored->asDictionary() ? ignored->asDictionary()->get("problems") : nullptr;
  size_t count = 0;
  // Falls back to an empty span when there is no list. The items belong to the value held by
  // ignored, which stays alive through the loop.
  for (const wb::ValuePtr& entry : list && list->asArray() ? list->asArray()->items() : std::span<const wb::ValuePtr>{}) {
    const wb::Value* text = entry->asDictionary()->get("code");
    if (text && text->asString() && text->asString()->str() == code) ++count;
  }
  return count;
}

// Takes one reported problem through ignoring, ignoring again and unignoring. It stays reported
// throughout; only its ignored mark changes.
TEST(BSRefCapabilities, ReportedAndIgnoredProblems) {
  Handle handle;
  SettingsHandle(&handle, "basestation_dualband");
  const MXPPropertyCode noLink = MXPCode("waNL");
  SetOriginal(handle.ref, "sySt", ProblemList({"waNL", "ctim"}));
  SetOriginal(handle.ref, "syIg", ProblemList({}));
  // Starts as true so that the false expected below must have been written by the call.
  bool ignored = true;
  EXPECT_TRUE(BSHasProblem(handle.ref, noLink, &ignored));
  EXPECT_FALSE(ignored);
  EXPECT_FALSE(BSHasProblem(handle.ref, MXPCode("soft"), nullptr));
  ASSERT_EQ(BSIgnoreProblem(handle.ref, noLink), kMXPStatus_NoError);
  // Ignoring a problem that is already ignored succeeds and must not add a second entry.
  ASSERT_EQ(BSIgnoreProblem(handle.ref, noLink), kMXPStatus_NoError);
  EXPECT_EQ(IgnoredCount(handle.ref, "waNL"), 1u);
  EXPECT_TRUE(BSHasProblem(handle.ref, noLink, &ignored));
  EXPECT_TRUE(ignored);
  bool changed = false;
  ASSERT_EQ(BSIsPropertyChanged(handle.ref, "syIg", &changed), kMXPStatus_NoError);
  EXPECT_TRUE(changed);  // a pending change, not a new original
  ASSERT_EQ(BSUnignoreProblem(handle.ref, noLink), kMXPStatus_NoError);
  EXPECT_EQ(IgnoredCount(handle.ref, "waNL"), 0u);
  EXPECT_TRUE(BSHasProblem(handle.ref, noLink, &ignored));
  EXPECT_FALSE(ignored);

  EXPECT_EQ(BSIgnoreProblem(handle.ref, 0), kMXPStatus_BadArgument);
  EXPECT_EQ(BSIgnoreProblem(nullptr, noLink), kMXPStatus_BadArgument);
  EXPECT_FALSE(BSHasProblem(handle.ref, 0, nullptr));
  EXPECT_FALSE(BSHasProblem(nullptr, noLink, nullptr));
  // An empty dictionary has no "problems" list, unlike ProblemList({}) above, which could be
  // edited. The model's Absent status reaches the caller as NotFound.
  SetOriginal(handle.ref, "syIg", wb::Dictionary::create());  // no list to edit
  EXPECT_EQ(BSIgnoreProblem(handle.ref, MXPCode("ctim")), kMXPStatus_NotFound);
}

// The rows fix the precedence when several tasks run at once: erase hides archive, and archive
// hides migrate. With all three running the answer is "EraI"; with the last two, "ArcI".
TEST(BSRefCapabilities, DiskTaskInProgress) {
  wb::Ref<wb::Dictionary> running = wb::Dictionary::create();
  running->set("progress", wb::MakeNumber(10));
  struct Case {
    bool erase, archive, migrate;
    const char* expected;  // nullptr: none
  } cases[] = {{false, false, false, nullptr},
               {true, true, true, "EraI"},
               {false, true, true, "ArcI"},
               {false, false, true, "MigI"}};
  for (const Case& c : cases) {
    Handle handle;
    SettingsHandle(&handle, "basestation_dualband");
    // Written in every row, with an empty dictionary for no erase, so an idle status is tried as
    // well as an unset one.
    SetOriginal(handle.ref, "deSt", c.erase ? running : wb::Dictionary::create());  // empty: idle
    if (c.archive) SetOriginal(handle.ref, "daSt", running);
    if (c.migrate) SetOriginal(handle.ref, "dmSt", running);
    EXPECT_EQ(BSGetDiskTaskInProgress(handle.ref), c.expected ? BSGetPropertyCodeFromString(c.expected) : 0u)
        << (c.expected ? c.expected : "none");
  }
  EXPECT_EQ(BSGetDiskTaskInProgress(nullptr), 0u);
}

// Uses two devices that differ in "TxPw" to show support following the feature, then compares the
// two ways to ask for allowed values and their argument checks.
TEST(BSRefCapabilities, SupportApplicabilityAndAllowedValues) {
  Handle dual, legacy;
  SettingsHandle(&dual, "basestation_dualband");
  SettingsHandle(&legacy, "basestation_legacy");
  const MXPPropertyCode power = MXPCode("raPo");  // requires "TxPw", which only the legacy device has
  EXPECT_FALSE(BSIsPropertySupported(dual.ref, power));
  EXPECT_TRUE(BSIsPropertySupported(legacy.ref, power));
  EXPECT_TRUE(BSIsPropertySupported(dual.ref, MXPCode("syNm")));  // requires nothing
  EXPECT_TRUE(BSIsPropertyAvailable(dual.ref, MXPCode("syNm")));
  EXPECT_FALSE(BSIsPropertySupported(nullptr, MXPCode("syNm")));
  EXPECT_FALSE(BSIsPropertyAvailable(nullptr, MXPCode("syNm")));
  EXPECT_FALSE(BSSettingApplies(nullptr, "syNm"));
  EXPECT_FALSE(BSSettingAppliesByCode(nullptr, MXPCode("syNm")));
  // Checks only that code and path agree, whatever the answer is for this fixture.
  EXPECT_EQ(BSSettingAppliesByCode(dual.ref, MXPCode("syNm")), BSSettingApplies(dual.ref, "syNm"));

  wb::Ref<wb::Array> byKey, byPath;
  const std::string channel = Radio(1, "raCh");  // the 2.4 GHz radio: the fixture names no region for 5 GHz
  ASSERT_EQ(BSSettings_CopyAllowedValuesForKey(dual.ref, channel.c_str(), true, &byKey), kMXPStatus_NoError);
  ASSERT_EQ(BSCopyAllowedValues(dual.ref, channel.c_str(), &byPath, true), kMXPStatus_NoError);
  ASSERT_TRUE(byKey && byPath);
  EXPECT_GT(byKey->count(), 0u);
  EXPECT_EQ(byKey->count(), byPath->count());
  wb::Ref<wb::Array> none;
  // Three characters fail the length check; the next call has a long enough key and fails on the
  // null handle instead.
  EXPECT_EQ(BSSettings_CopyAllowedValuesForKey(dual.ref, "SUF", false, &none), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(BSSettings_CopyAllowedValuesForKey(nullptr, "SUFq", false, &none), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(BSCopyAllowedValues(dual.ref, "SUFq", nullptr, false), kMXPStatus_MissingOrWrongType);
  EXPECT_FALSE(none);

  // Added twice on purpose: the feature must take effect, yet appear once in the list counted
  // below.
  BSAddFeature(dual.ref, MXPCode("TxPw"));
  BSAddFeature(dual.ref, MXPCode("TxPw"));
  EXPECT_TRUE(BSIsPropertySupported(dual.ref, power));
  const wb::Ref<wb::Array> features = BSCopyFeatureList(dual.ref);
  ASSERT_TRUE(features);
  size_t added = 0;
  for (const wb::ValuePtr& entry : features->items()) added += entry->asString()->str() == "TxPw" ? 1 : 0;
  EXPECT_EQ(added, 1u);
  EXPECT_FALSE(BSCopyFeatureList(nullptr));
  EXPECT_FALSE(BSHasFeature(nullptr, MXPCode("wiPL")));

}

}  // namespace
