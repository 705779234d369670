/*
 * Checks which problems the validation calls report for a handle's settings, in what order and
 * with what status. The handles are filled from device fixtures and then edited, mostly through
 * the setter for original values, to provoke known problems. The helpers turn results into short
 * text lines, so that a whole list can be compared in one step, and one test compares such lists
 * with text files. The log level, the string table folder and the default profile name are not
 * kept per handle, so a test that sets them affects the ones that run after it.
 */
#include "device/bsref/bsref.h"

#include "core/log/log.h"
#include "core/values/cf_build_format.h"
#include "core/platform/localized_strings.h"
#include "device/basestation/basestation_internal.h"
#include "device/bsref/bs_settings.h"
#include "device/bsref/bsref_internal.h"
#include "device/mxp/mxp_header.h"
#include "device/mxp/mxp_product_table.h"
#include "device/properties/property_validation.h"
#include "host/syslog/system_log.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Problems = std::vector<BSPropertyProblem>;
using Lines = std::vector<std::string>;

// Owns one reference for the length of a test. Copying is deleted because two owners would release
// it twice, and model() needs a `ref` that has been filled.
struct Handle {
  BSRef ref = nullptr;
  // Has to be spelled out, because declaring the copy constructor, even as deleted, suppresses the
  // implicit default constructor.
  Handle() = default;
  Handle(const Handle&) = delete;
  ~Handle() { BSRelease(ref); }
  BaseStation* model() const { return ref->model; }
};

// Call this inside ASSERT_NO_FATAL_FAILURE: its own ASSERTs return from the helper alone, and the
// test would otherwise go on with an unfilled handle.
void SettingsHandle(Handle* handle, const char* fixture) {
  ASSERT_EQ(BSRefCreate(kBSRefFlag_OwnsModel, &handle->ref), kMXPStatus_NoError);
  ASSERT_EQ(wb::testing::LoadFixtureIntoModel(fixture, handle->ref->model, true, nullptr), kMXPStatus_NoError);
}

// Values as read from the device: the model keeps pending changes only of
// the codes the device answers.
void SetValue(BSRef ref, const char* path, wb::ValuePtr value) {
  ASSERT_EQ(BSSetPropertyCFOrig(ref, path, value.get()), kMXPStatus_NoError) << path;
}
void SetText(BSRef ref, const char* path, const std::string& text) { SetValue(ref, path, wb::MakeString(text)); }
void SetInt(BSRef ref, const char* path, int32_t value) { SetValue(ref, path, wb::MakeNumber(value)); }
void SetBool(BSRef ref, const char* path, bool value) {
  // The two Boolean values are shared objects, so a reference is retained here instead of a new
  // value being created.
  SetValue(ref, path, wb::ValuePtr::retain(value ? wb::Boolean::trueValue() : wb::Boolean::falseValue()));
}
// Writes a complete new list with one entry, for "waSN" the text {problems=[{code=waSN;}]}. Any
// list set earlier is replaced, so exactly this problem is ignored.
void IgnoreOnly(BSRef ref, const char* problem) {
  wb::ValuePtr ignored;
  ASSERT_EQ(CFCreateWithFormat(&ignored, ("{problems=[{code=" + std::string(problem) + ";}]}").c_str()), 0);
  ASSERT_EQ(BSSetPropertyCF(ref, "syIg", ignored.get()), kMXPStatus_NoError);
}

// The texts are not checked, so a test can also put in one that is no code, such as "abc".
wb::Ref<wb::Array> CodeArray(std::initializer_list<const char*> codes) {
  wb::Ref<wb::Array> array = wb::Array::create();
  for (const char* code : codes) array->append(wb::MakeString(code));
  return array;
}

// Gives "-" for an error that is no dictionary, for a missing key and for a value that is no
// string, so the line built from it always has three parts.
std::string Entry(const wb::Value* error, const char* key) {
  const wb::Dictionary* dictionary = error ? error->asDictionary() : nullptr;
  const wb::Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value && value->asString() ? value->asString()->str() : "-";
}

// Each error as "setting format ignorable", "-" for a missing entry.
Lines ErrorTexts(const wb::Array* errors) {
  Lines texts;
  // A null array is walked as an empty span, so the result of a call that handed out nothing can
  // be passed in and gives no lines.
  for (const wb::ValuePtr& error : errors ? errors->items() : std::span<const wb::ValuePtr>()) {
    texts.push_back(Entry(error.get(), kValidationErrorKey_BSSetting) + " " +
                    Entry(error.get(), kValidationErrorKey_ErrFormat) + " " +
                    Entry(error.get(), kValidationErrorKey_IgnorableProblemCode));
  }
  return texts;
}

// Keeps the order in which the problems were found, so comparing the lines checks the order as
// well as the content.
Lines PairTexts(const Problems& problems) {
  Lines texts;
  for (const BSPropertyProblem& p : problems) texts.push_back(BSCodeText(p.property) + " " + BSCodeText(p.problem));
  return texts;
}

// Tells whether a code has a row in the property table and that row has a validator. Tests ask
// this first and skip a property that cannot be checked.
bool IsBound(const char* code) {
  const PropertyInfo* row = PropertyInfoMap_Get().find(BSCodeFromText(code));
  return row && PropertyInfo_GetValidator(row);
}

// A handle whose "syNm" is 65 bytes, whose PPPoE idle time conflicts with
// wide-area DNS-SD and which warns that NAT and DHCP serve without the
// device's announcement ("snAF" bit 0 clear).
void ProblemHandle(Handle* handle) {
  SettingsHandle(handle, "basestation_dualband");
  BSRef ref = handle->ref;
  // 65 bytes are too long for the name, which gives the pair "syNm gErC".
  SetText(ref, "syNm", std::string(65, 'n'));
  SetInt(ref, "waIn", 16);
  SetInt(ref, "waCV", 0x900);
  // The idle time of 300 and the "wbEn" switch below belong together: the conflict between them is
  // reported as "peID WPND".
  SetInt(ref, "peID", 300);
  SetBool(ref, "wbEn", true);
  // The feature, the two switches and the 0 in "snAF" together provoke "waSN". It is reported
  // under "bsSW", a property not set here, so a test has to validate that code to see it.
  handle->model()->AddFeature(MXPCode("SCoW"));
  SetBool(ref, "raNA", true);
  SetBool(ref, "raDS", true);
  SetInt(ref, "snAF", 0);
}

TEST(BSRefValidation, ValidatePropertiesArgumentsAndLastStatus) {
  Handle handle;
  ASSERT_NO_FATAL_FAILURE(ProblemHandle(&handle));
  const MXPPropertyCode codes[] = {MXPCode("peID"), MXPCode("syNm")};
  // Starts with a made-up pair, so the empty list after the refused call shows that the output was
  // cleared.
  Problems problems = {{MXPCode("zzzz"), MXPCode("zzzz")}};
  EXPECT_EQ(BSValidateProperties(nullptr, codes, 2, &problems), kMXPStatus_BadArgument);
  EXPECT_TRUE(problems.empty());  // cleared first
  EXPECT_EQ(BSValidateProperties(handle.ref, codes, 2, nullptr), kMXPStatus_BadArgument);
  // A list that is given but has a count of 0 is refused; the default list is asked for with a
  // null pointer instead.
  EXPECT_EQ(BSValidateProperties(handle.ref, codes, 0, &problems), kMXPStatus_BadArgument);
  EXPECT_EQ(BSValidateProperties(handle.ref, codes, 2, &problems), kMXPStatus_NoError);
  // The pairs follow the order of `codes`, with "peID" first, although ProblemHandle sets the name
  // before it.
  EXPECT_EQ(PairTexts(problems), (Lines{"peID WPND", "syNm gErC"}));

  // The result is the last validator's status, and each failing validator is
  // logged with its code.
  ASSERT_EQ(LogUtils_ApplyConfigString("basestation_api:level=warning"), 0);
  // The capture covers both validation runs below, so each of them should leave one warning in it.
  SystemLogCapture log;
  SetValue(handle.ref, "peID", wb::MakeReal(0.5));  // no integer: the read fails
  // "peID" fails first and "syNm" succeeds last, so the call reports success. The idle conflict is
  // missing from the list because its validator could not read the value.
  EXPECT_EQ(BSValidateProperties(handle.ref, codes, 2, &problems), kMXPStatus_NoError);
  EXPECT_EQ(PairTexts(problems), Lines{"syNm gErC"});
  const MXPPropertyCode reversed[] = {MXPCode("syNm"), MXPCode("peID")};
  // With the order reversed "peID" comes last, and its failure becomes the result of the call.
  const MXPStatus failed = BSValidateProperties(handle.ref, reversed, 2, &problems);
  EXPECT_NE(failed, kMXPStatus_NoError);
  LogUtils_ApplyConfigString("basestation_api:level=off");
  const std::string expected = "### validation of 'peID' ended with status " + std::to_string(failed);
  int warnings = 0;
  for (const SystemLogCapture::Line& line : log.lines()) {
    // Lines of other origin may be captured as well, so anything that is not a validation message
    // is passed over.
    if (line.text.find("validation of") == std::string::npos) continue;
    ++warnings;
    EXPECT_NE(line.text.find(expected), std::string::npos) << line.text;
    EXPECT_EQ(line.type, SystemLogType::Default);  // the warning level
  }
  // One warning comes from each run, also from the first, whose returned status gave no sign of
  // the failure.
  EXPECT_EQ(warnings, 2);
}

TEST(BSRefValidation, ValidationErrorDictionaries) {
  Handle handle;
  ASSERT_NO_FATAL_FAILURE(ProblemHandle(&handle));
  wb::Ref<wb::Array> errors;
  // "bsSW" is in the list because "waSN" is reported under it. Its line is the only one with a
  // third part, since the other two problems cannot be ignored.
  ASSERT_EQ(BSCopyValidationErrors(handle.ref, CodeArray({"syNm", "peID", "bsSW"}).get(), &errors), 0);
  // Generic problems keep their code, specific ones get "vErr.", and only
  // the ignorable ones carry their code for the interface's offer to ignore.
  EXPECT_EQ(ErrorTexts(errors.get()), (Lines{"syNm gErC -", "peID vErr.WPND -", "bsSW vErr.waSN waSN"}));

  // A clean validation hands out nothing.
  SetText(handle.ref, "syNm", "Office");
  // A fresh array is put in first, so the null afterwards shows that the call cleared the output.
  errors = wb::Array::create();
  EXPECT_EQ(BSCopyValidationErrors(handle.ref, CodeArray({"syNm"}).get(), &errors), kMXPStatus_NotFound);
  EXPECT_FALSE(errors);

  EXPECT_EQ(BSCopyValidationErrors(nullptr, nullptr, &errors), kMXPStatus_BadArgument);
  EXPECT_EQ(BSCopyValidationErrors(handle.ref, nullptr, nullptr), kMXPStatus_BadArgument);
  // An entry that is no code: the getter's status.
  EXPECT_NE(BSCopyValidationErrors(handle.ref, CodeArray({"syNm", "abc"}).get(), &errors), kMXPStatus_NoError);
  // "syNm" comes before the bad entry, yet nothing is handed out for it: the whole array is
  // converted before any validation starts.
  EXPECT_FALSE(errors);
}

TEST(BSRefValidation, AllValidationErrorsWalkTheDefaultList) {
  Handle handle;
  ASSERT_NO_FATAL_FAILURE(ProblemHandle(&handle));
  Problems problems;
  // This run gives the reference list. The two calls below reach the same default list, one
  // without an array and one with an empty array.
  BSValidateProperties(handle.ref, nullptr, 0, &problems);
  ASSERT_FALSE(problems.empty());
  wb::Ref<wb::Array> all;
  wb::Ref<wb::Array> empty;
  ASSERT_EQ(BSCopyAllValidationErrors(handle.ref, &all), kMXPStatus_NoError);
  ASSERT_EQ(BSCopyValidationErrors(handle.ref, wb::Array::create().get(), &empty), kMXPStatus_NoError);
  // There is one dictionary for each pair and the order is kept, which is what allows the
  // comparison by index below.
  ASSERT_EQ(all->count(), problems.size());
  EXPECT_EQ(ErrorTexts(all.get()), ErrorTexts(empty.get()));
  for (size_t i = 0; i < problems.size(); ++i) {
    EXPECT_EQ(Entry(all->at(i), kValidationErrorKey_BSSetting), BSCodeText(problems[i].property));
    EXPECT_EQ(Entry(all->at(i), kValidationErrorKey_ErrFormat), BSProblemCode_MessageKey(problems[i].problem));
  }
}

TEST(BSRefValidation, CleanModelHasNoValidationErrors) {
  Handle handle;
  ASSERT_NO_FATAL_FAILURE(SettingsHandle(&handle, "basestation_dualband"));
  // What the fixture lacks for a clean validation: a password, a syslog
  // level of 0 on a device without syslog, a DHCP range, the cipher its WPA2
  // radios need, their pass phrases, and a channel choice on the 5 GHz radio.
  BSAddFeature(handle.ref, MXPCode("AES-"));
  BSAddFeature(handle.ref, MXPCode("AChS"));
  // This one goes through the setter for pending changes while the texts and numbers below are
  // stored as originals, so the validators have to see both kinds.
  BSSetPropertyBool(handle.ref, "WiFi.radios.[0].raCA", true);
  SetText(handle.ref, "WiFi.radios.[0].bsSK", "new radio pass");
  SetText(handle.ref, "WiFi.radios.[1].bsSK", "new radio pass");
  SetText(handle.ref, "syPW", "correct horse");
  SetInt(handle.ref, "slvl", 0);
  SetText(handle.ref, "dhBg", "10.0.1.2");
  SetText(handle.ref, "dhEn", "10.0.1.200");
  Problems problems;
  BSValidateProperties(handle.ref, nullptr, 0, &problems);
  // The pairs are compared first because a failure then names the problem that was left; the
  // status below would merely say that there is one.
  ASSERT_EQ(PairTexts(problems), Lines{});
  wb::Ref<wb::Array> errors = wb::Array::create();
  EXPECT_EQ(BSCopyAllValidationErrors(handle.ref, &errors), kMXPStatus_NotFound);
  EXPECT_FALSE(errors);
  EXPECT_EQ(BSCopyAllValidationErrors(nullptr, &errors), kMXPStatus_BadArgument);
}

// Each problem the user may ignore, on a device with the system status
// ("SySt"), and silenced once "syIg" lists it.
TEST(BSRefValidation, IgnorableProblemsAreSilencedThroughTheIgnoredList) {
  // One ignorable problem, the code to validate so that it is reported, and the edit that provokes
  // it on the dual-band fixture.
  struct Row {
    const char* problem;
    const char* validated;
    std::function<void(BSRef)> provoke;
  };
  const Row rows[] = {
      {"pubP", "syPW", [](BSRef ref) { SetText(ref, "syPW", MXPDefaultDevicePassword()); }},
      {"waSN", "bsSW",
       [](BSRef ref) {
         ref->model->AddFeature(MXPCode("SCoW"));
         SetBool(ref, "raNA", true);
         SetBool(ref, "raDS", true);
         SetInt(ref, "snAF", 0);
       }},
      {"waCF", "bsWC",
       [](BSRef ref) {
         ref->model->AddFeature(MXPCode("SCoW"));
         SetBool(ref, "raNA", true);
         SetBool(ref, "raDS", true);
         SetBool(ref, "waNM", false);
       }},
      {"opNW", "bsSM",
       [](BSRef ref) {
         // Both radios are changed, under the paths for index 0 and 1, so that no radio keeps its
         // fixture values for these two settings.
         for (int radio = 0; radio < 2; ++radio) {
           SetInt(ref, (BaseStation::RadioPathForIndex(radio) + "raSt").c_str(), 0);
           SetInt(ref, (BaseStation::RadioPathForIndex(radio) + "raWM").c_str(), 0);
         }
       }},
      {"nDNS", "waD1",
       [](BSRef ref) {
         SetInt(ref, "waCV", 0x400);
         SetText(ref, "waD1", "");
         SetText(ref, "waD2", "");
       }},
  };
  std::vector<std::string> covered;
  // Collects the ignorable problems the program knows. Their number must match the rows, so adding
  // one to the program fails this test until a row for it is added here.
  for (const BSSpecificProblem& specific : BSSpecificProblems()) {
    if (MXPProblemCode_IsIgnorable(specific.problem)) covered.push_back(BSCodeText(specific.problem));
  }
  ASSERT_EQ(covered.size(), std::size(rows));
  for (const Row& row : rows) {
    EXPECT_TRUE(MXPProblemCode_IsIgnorable(BSCodeFromText(row.problem))) << row.problem;
    EXPECT_TRUE(BSProblemCode_IsReportedUnder(BSCodeFromText(row.problem), BSCodeFromText(row.validated)));
    if (!IsBound(row.validated)) {
      std::cout << "[ NOTE     ] " << row.validated << " has no validator yet; " << row.problem << " not run\n";
      continue;
    }
    // A new handle for each row keeps the edits and the ignored list of one problem from affecting
    // the next.
    Handle handle;
    ASSERT_NO_FATAL_FAILURE(SettingsHandle(&handle, "basestation_dualband"));
    ASSERT_TRUE(handle.model()->HasFeature(MXPCode("SySt")));
    ASSERT_NO_FATAL_FAILURE(row.provoke(handle.ref));
    // For "waSN" this is "bsSW vErr.waSN waSN": the property, the message key and the code that
    // marks the problem as ignorable.
    const std::string expected = std::string(row.validated) + " vErr." + row.problem + " " + row.problem;
    wb::Ref<wb::Array> errors;
    ASSERT_EQ(BSCopyValidationErrors(handle.ref, CodeArray({row.validated}).get(), &errors), 0) << row.problem;
    const Lines texts = ErrorTexts(errors.get());
    // Searches for the line instead of comparing the whole list, since the same property may have
    // other problems on this fixture.
    EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << row.problem;

    ASSERT_NO_FATAL_FAILURE(IgnoreOnly(handle.ref, row.problem));
    errors.reset();
    // The status is not checked, because it depends on what else is wrong: with no other problem
    // it is NotFound and `errors` stays null, which ErrorTexts turns into no lines.
    BSCopyValidationErrors(handle.ref, CodeArray({row.validated}).get(), &errors);
    const Lines silenced = ErrorTexts(errors.get());
    EXPECT_EQ(std::find(silenced.begin(), silenced.end(), expected), silenced.end()) << row.problem;
  }
}

TEST(BSRefValidation, DisplayStrings) {
  struct {
    // "gErI" is the last code that is shortened and "gErJ" the first that is not, so the two rows
    // fix the upper end of the range. "ktTS" and "WPND" stand for the specific problems, which
    // keep all four letters.
    const char *property, *problem, *display;
  } const cases[] = {
      {"raNm", "gErA", "raNm.A"}, {"raKT", "ktTS", "raKT.ktTS"}, {"syNm", "gErH", "syNm.H"},
      {"syNm", "gErI", "syNm.I"}, {"syNm", "gErJ", "syNm.gErJ"}, {"peID", "WPND", "peID.WPND"},
  };
  for (const auto& c : cases) {
    const BSPropertyProblem pair{BSCodeFromText(c.property), BSCodeFromText(c.problem)};
    const wb::Ref<wb::String> display = BSSettings_CreateProblemDisplayString(pair);
    ASSERT_TRUE(display);
    EXPECT_EQ(display->str(), c.display);
  }

  // The first problem's message comes from the string table; a table
  // without the message gives its key.
  LocString_SetResourceFolder(WB_TEST_DATA_DIR "/validation_strings");
  Handle handle;
  ASSERT_NO_FATAL_FAILURE(ProblemHandle(&handle));
  // Starts with an old text, so the checks show that the message is replaced and, further down,
  // cleared.
  wb::Ref<wb::String> message = wb::MakeString("old");
  EXPECT_FALSE(BSSettings_CopyFirstProblemOfProperty(handle.ref, MXPCode("syNm"), &message));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->str(), "Station name: too long");
  EXPECT_FALSE(BSSettings_CopyFirstProblemOfProperty(handle.ref, MXPCode("peID"), &message));
  EXPECT_EQ(message->str(), "Idle conflict. Choose never.");
  EXPECT_FALSE(BSSettings_CopyFirstProblemOfProperty(handle.ref, MXPCode("bsSW"), &message));
  // The test's table has no text for this problem, so the message is the key "vErr.waSN" and not
  // the display string "bsSW.waSN" it was looked up with.
  EXPECT_EQ(message->str(), "vErr.waSN");
  SetText(handle.ref, "syNm", "Office");
  // With the name corrected the answer turns to true and the earlier message is gone. The next
  // call shows that the message pointer may be null.
  EXPECT_TRUE(BSSettings_CopyFirstProblemOfProperty(handle.ref, MXPCode("syNm"), &message));
  EXPECT_FALSE(message);
  EXPECT_TRUE(BSSettings_CopyFirstProblemOfProperty(handle.ref, MXPCode("syNm"), nullptr));
  // Code 0 and a missing handle also answer false, although no problem was found; false alone does
  // not prove a problem.
  EXPECT_FALSE(BSSettings_CopyFirstProblemOfProperty(handle.ref, 0, &message));
  EXPECT_FALSE(BSSettings_CopyFirstProblemOfProperty(nullptr, MXPCode("syNm"), &message));
  // Sets the folder to the program's own strings again, so tests that run later do not read the
  // test table.
  LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
}

// Two radios with empty names give one pair, also when the codes whose
// validator checks the same name are validated too.
TEST(BSRefValidation, RadioProblemListedOnce) {
  if (!IsBound("raNm")) GTEST_SKIP() << "the network name has no validator yet";
  Handle handle;
  ASSERT_NO_FATAL_FAILURE(SettingsHandle(&handle, "basestation_dualband"));
  // Both radios get the same fault. A pair holds a property and a problem but no radio index, so
  // the two findings are equal and must be listed as one.
  SetText(handle.ref, "WiFi.radios.[0].raNm", "");
  SetText(handle.ref, "WiFi.radios.[1].raNm", "");
  const MXPPropertyCode codes[] = {MXPCode("raNm"), MXPCode("bsRN"), MXPCode("bs5S")};
  Problems problems;
  // Three codes are validated and two radios are wrong, yet a single "raNm gErA" is expected: a
  // repeated pair is dropped across validators as well as across radios.
  EXPECT_EQ(BSValidateProperties(handle.ref, codes, 3, &problems), kMXPStatus_NoError);
  EXPECT_EQ(PairTexts(problems), Lines{"raNm gErA"});
}

// The walk of the default list on each device fixture, against
// testdata/validation_walks/<walk>.txt: one "property problem" pair per
// line in the order found, then the walk's status. After a change to the
// validators, regenerate the files with
//   WB_REGENERATE_VALIDATION_WALKS=1 build/dev/device/bsref/device_bsref_validation_tests
//     --gtest_filter='BSRefValidation.DefaultWalks'   (one command)
// and review their diff.
TEST(BSRefValidation, DefaultWalks) {
  // `name` selects the text file and `edit` changes the loaded fixture before the walk. A null
  // `edit` walks the fixture as it is.
  struct Walk {
    const char* name;
    const char* fixture;
    std::function<void(BSRef)> edit;
  };
  const Walk walks[] = {
      {"legacy", "basestation_legacy", nullptr},
      {"product102", "basestation_product102", nullptr},
      {"wipl", "basestation_wipl", nullptr},
      {"dualband", "basestation_dualband", nullptr},
      {"dualband_factory_password", "basestation_dualband",
       [](BSRef ref) { SetText(ref, "syPW", MXPDefaultDevicePassword()); }},
      // A default host outside the LAN's subnet, then inside it.
      {"default_host", "basestation_default_host", nullptr},
      {"default_host_in_lan", "basestation_default_host",
       [](BSRef ref) { EXPECT_EQ(BSSetPropertyCF(ref, "nDMZ", wb::MakeString("10.0.1.50").get()), 0); }},
  };
  // Devices with profiles are prepared only once the program named its
  // default profile, as the application does at start-up.
  BaseStation::SetDefaultProfileName("Profile 1");
  // Only the presence of the variable counts, so setting it to 0 or to nothing also turns
  // regeneration on.
  const bool regenerate = std::getenv("WB_REGENERATE_VALIDATION_WALKS") != nullptr;
  for (const Walk& walk : walks) {
    Handle handle;
    ASSERT_NO_FATAL_FAILURE(SettingsHandle(&handle, walk.fixture));
    if (walk.edit) { ASSERT_NO_FATAL_FAILURE(walk.edit(handle.ref)); }
    Problems problems;
    const MXPStatus status = BSValidateProperties(handle.ref, nullptr, 0, &problems);
    Lines lines = PairTexts(problems);
    // The status is the last line of the file, so a walk that finds the same problems but ends
    // with another status fails too.
    lines.push_back("status " + std::to_string(status));
    const std::string path = std::string(WB_TEST_DATA_DIR "/validation_walks/") + walk.name + ".txt";
    // In this mode the files are overwritten and nothing is compared, so a passing run says
    // nothing about the validators.
    if (regenerate) {
      std::ofstream out(path, std::ios::trunc);
      for (const std::string& line : lines) out << line << '\n';
      // Catches a file that could not be opened or written, for instance because its folder is
      // missing.
      ASSERT_TRUE(out.good()) << path;
      continue;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path << " is missing: regenerate it";
    Lines golden;
    // getline drops the line ends, so the lines read match the ones built in memory, which have
    // none.
    for (std::string line; std::getline(in, line);) golden.push_back(line);
    EXPECT_EQ(lines, golden) << walk.name;
  }
}

}  // namespace
