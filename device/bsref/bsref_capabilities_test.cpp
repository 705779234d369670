#include "device/bsref/bsref.h"

#include "core/values/cf_typed_value.h"
#include "device/bsref/bs_property_codes.h"
#include "device/bsref/bsref_internal.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Handle {
  BSRef ref = nullptr;
  ~Handle() { BSRelease(ref); }
};

void SettingsHandle(Handle* handle, const char* fixture) {
  ASSERT_EQ(BSRefCreate(kBSRefFlag_OwnsModel, &handle->ref), kMXPStatus_NoError);
  ASSERT_EQ(wb::testing::LoadFixtureIntoModel(fixture, handle->ref->model, true, nullptr), kMXPStatus_NoError);
}

void SetOriginal(BSRef ref, const std::string& path, wb::ValuePtr value) {
  ASSERT_EQ(BSSetPropertyCFOrig(ref, path.c_str(), value.get()), kMXPStatus_NoError) << path;
}

std::string Radio(int index, const char* code) { return BaseStation::RadioPathForIndex(index) + code; }

int32_t Int(BSRef ref, const std::string& path) {
  int32_t value = -1;
  EXPECT_EQ(BSGetPropertyInt(ref, path.c_str(), &value), kMXPStatus_NoError) << path;
  return value;
}

// The problem codes of the original "sySt", in order; empty without one.
std::vector<std::string> StatusProblems(BSRef ref) {
  std::vector<std::string> codes;
  wb::ValuePtr status;
  if (BSCopyPropertyCFOrig(ref, "sySt", &status) != kMXPStatus_NoError || !status) return codes;
  const wb::Dictionary* dictionary = status->asDictionary();
  const wb::Value* list = dictionary ? dictionary->get("problems") : nullptr;
  if (!list || !list->asArray()) return codes;
  for (const wb::ValuePtr& entry : list->asArray()->items()) {
    const wb::Value* code = entry->asDictionary() ? entry->asDictionary()->get("code") : nullptr;
    codes.push_back(code && code->asString() ? code->asString()->str() : "?");
  }
  return codes;
}

std::vector<std::string> FeatureTexts(BSRef ref) {
  std::vector<std::string> texts;
  if (wb::Ref<wb::Array> list = BSCopyFeatureList(ref)) {
    for (const wb::ValuePtr& entry : list->items()) texts.push_back(entry->asString()->str());
  }
  return texts;
}

TEST(BSRefCapabilities, NormalizeEachFixture) {
  struct Case {
    const char* fixture;
    std::vector<std::string> features;
    bool synthesised;  // the device reports no system status
  } cases[] = {
      {"basestation_dualband", {"wiPL", "sbDB", "GstN", "RTCl", "SySt", "pSTA", "RTCp"}, false},
      {"basestation_wipl", {"wiPL", "GstN", "RTCl", "SySt", "RTCp"}, false},
      {"basestation_legacy", {"WPA-", "RaMS", "USB-", "TxPw", "WDS-", "NPrA", "NDeH"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    Handle handle;
    SettingsHandle(&handle, c.fixture);
    SetOriginal(handle.ref, "SUFq", wb::MakeNumber(2678400));  // not offered: becomes 30 days
    SetOriginal(handle.ref, "syFl", wb::MakeNumber(0x40));      // a clock problem when synthesised
    ASSERT_EQ(BSNormalizeSettings(handle.ref), kMXPStatus_NoError);
    EXPECT_EQ(FeatureTexts(handle.ref), c.features);
    for (const std::string& feature : c.features) EXPECT_TRUE(BSHasFeature(handle.ref, BSGetPropertyCodeFromString(feature.c_str())));
    EXPECT_EQ(BSHasFeature(handle.ref, MXPCode("SySt")), !c.synthesised);
    EXPECT_EQ(StatusProblems(handle.ref) == std::vector<std::string>{"ctim"}, c.synthesised);
    if (BSIsPropertySupported(handle.ref, MXPCode("SUFq"))) EXPECT_EQ(Int(handle.ref, "SUFq"), 2592000);
  }
  EXPECT_EQ(BSNormalizeSettings(nullptr), kMXPStatus_MissingOrWrongType);
}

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
    for (const std::string& problem : c.problems) {
      EXPECT_TRUE(BSHasProblem(handle.ref, BSGetPropertyCodeFromString(problem.c_str()), nullptr)) << problem;
    }
  }
  EXPECT_EQ(BSSynthesizeSystemStatus(nullptr), kMXPStatus_BadArgument);
}

TEST(BSRefCapabilities, RadioSettingConformedInEachRadio) {
  Handle handle;
  SettingsHandle(&handle, "basestation_dualband");
  const std::string modes[] = {Radio(0, "raCh"), Radio(1, "raCh")};
  for (const std::string& path : modes) SetOriginal(handle.ref, path, wb::MakeNumber(999));
  ASSERT_EQ(BSNormalizeSettings(handle.ref), kMXPStatus_NoError);
  for (const std::string& path : modes) {
    SCOPED_TRACE(path);
    wb::Ref<wb::Array> allowed;
    ASSERT_EQ(BSCopyAllowedValues(handle.ref, path.c_str(), &allowed, true), kMXPStatus_NoError);
    ASSERT_TRUE(allowed);
    const int32_t value = Int(handle.ref, path);
    EXPECT_NE(value, 999);
    bool found = false;
    for (const wb::ValuePtr& entry : allowed->items()) {
      int64_t n = 0;
      if (CFGetInt64(entry.get(), &n) == kMXPStatus_NoError && n == value) found = true;
    }
    EXPECT_TRUE(found) << value;
  }
}

}  // namespace
