#include "device/bsref/bsref_config_file.h"

#include "core/log/log.h"
#include "core/values/cf_build_format.h"
#include "core/values/cf_typed_value.h"
#include "device/basestation/config_change_log_values.h"
#include "device/bsref/bsref_internal.h"
#include "host/syslog/system_log.h"
#include "host/values/xml_plist.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using wb::ValuePtr;

constexpr char kPassword[] = "base-pass";

struct Handle {
  BSRef ref = nullptr;
  ~Handle() { BSRelease(ref); }
};

// A settings handle over the dual-band fixture with passwords.
void DualBand(Handle* handle) {
  ASSERT_EQ(BSRefCreate(kBSRefFlag_OwnsModel, &handle->ref), 0);
  ASSERT_EQ(wb::testing::LoadFixtureIntoModel("basestation_dualband", handle->ref->model, true, nullptr), 0);
  const std::pair<const char*, ValuePtr> values[] = {
      {"syPW", wb::MakeString(kPassword)},
      {"pePW", wb::MakeString("ppp-secret")},
  };
  for (const auto& [path, value] : values) ASSERT_EQ(BSSetPropertyCFOrig(handle->ref, path, value.get()), 0) << path;
}

std::string String(BSRef ref, const char* path, bool pending = false) {
  ValuePtr value;
  const MXPStatus status = pending ? BSCopyPropertyCFNew(ref, path, &value) : BSCopyPropertyCF(ref, path, &value);
  if (status != 0 || !value || !value->asString()) return "<none>";
  return value->asString()->str();
}

int32_t Int(BSRef ref, const char* path) {
  int32_t value = -1;
  EXPECT_EQ(BSGetPropertyInt(ref, path, &value), 0) << path;
  return value;
}

// The text at a path inside a pending value.
std::string PendingText(const wb::Value* root, const char* path) {
  wb::Value* leaf = nullptr;
  if (CFDictionaryGetTypedValue(root, &leaf, path) != 0 || !leaf || !leaf->asString()) return "<none>";
  return leaf->asString()->str();
}

std::string Testdata(const char* name) { return std::string(WB_TEST_DATA_DIR) + "/" + name; }

wb::Ref<wb::Dictionary> ReadLog(const char* name) {
  std::ifstream in(Testdata(name), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ValuePtr value;
  EXPECT_EQ(wb::PropertyList_ReadXML(bytes, wb::Mutability::Immutable, &value), 0) << name;
  return wb::Ref<wb::Dictionary>::retain(value ? value->asDictionary() : nullptr);
}

// Runs the import on a worker, as its callers do.
MXPStatus ImportOnWorker(BSRef ref, const std::string& path, int choice = 1) {
  MXPStatus status = 1;
  std::thread([&] { status = BSImportFromConfigFile(ref, path.c_str(), choice); }).join();
  return status;
}

TEST(BSRefConfigFile, HandlesFromFileBytes) {
  Handle source;
  DualBand(&source);
  std::vector<uint8_t> plain, secured;
  ASSERT_EQ(BSCopyConfigFileData(source.ref, false, &plain), 0);
  ASSERT_EQ(BSCopyConfigFileData(source.ref, true, &secured), 0);

  bool hasSecure = true;
  ASSERT_EQ(BSPrepareConfigFileImport(plain.data(), plain.size(), nullptr, &hasSecure), 0);
  EXPECT_FALSE(hasSecure);
  wb::Ref<wb::Dictionary> file;
  ASSERT_EQ(BSPrepareConfigFileImport(secured.data(), secured.size(), &file, &hasSecure), 0);
  EXPECT_TRUE(hasSecure);
  EXPECT_TRUE(file && file->get("VANTO-CONFIG"));

  Handle opened;
  ASSERT_EQ(BSCreateFromConfigFileData(&opened.ref, plain.data(), plain.size()), 0);
  EXPECT_EQ(String(opened.ref, "syNm"), "Dual Band");
  EXPECT_EQ(String(opened.ref, "syPW"), "");
  bool dirty = true;
  ASSERT_EQ(BSIsDirty(opened.ref, &dirty), 0);
  EXPECT_FALSE(dirty);

  // A secured file needs its password here; with none at all it opens
  // without its secure settings.
  BSRef refused = reinterpret_cast<BSRef>(1);
  EXPECT_EQ(BSCreateFromConfigFileData(&refused, secured.data(), secured.size()), kMXPStatus_AuthRequired);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(BSCreateFromSecuredConfigFileData(&refused, secured.data(), secured.size(), "wrong"),
            kMXPStatus_AuthRequired);
  EXPECT_EQ(refused, nullptr);
  Handle withoutSecure, withSecure;
  ASSERT_EQ(BSCreateFromSecuredConfigFileData(&withoutSecure.ref, secured.data(), secured.size(), nullptr), 0);
  EXPECT_EQ(String(withoutSecure.ref, "pePW"), "");
  ASSERT_EQ(BSCreateFromSecuredConfigFileData(&withSecure.ref, secured.data(), secured.size(), kPassword), 0);
  EXPECT_EQ(String(withSecure.ref, "syPW"), kPassword);
  EXPECT_EQ(String(withSecure.ref, "pePW"), "ppp-secret");

  // Without a device password there is no key for the secure part: the
  // export fails rather than leave the passwords out unnoticed.
  ASSERT_EQ(BSSetPropertyCFOrig(source.ref, "syPW", wb::MakeString("").get()), 0);
  std::vector<uint8_t> unkeyed;
  EXPECT_EQ(BSCopyConfigFileData(source.ref, true, &unkeyed), kMXPStatus_BadArgument);
  EXPECT_TRUE(unkeyed.empty());

  EXPECT_EQ(BSCreateFromConfigFileData(nullptr, plain.data(), plain.size()), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(BSCreateFromConfigFileData(&refused, nullptr, 0), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(BSCreateWithSettings(&refused, nullptr, nullptr), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(BSCopyConfigFileData(nullptr, false, &plain), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(BSImportFromDictionary(nullptr, nullptr, file.get(), 1), kMXPStatus_MissingOrWrongType);
}

// The settings of the file exported from `source`, opened as the document
// layer opens it (with the password when the file has its secure part).
wb::Ref<wb::Dictionary> ExportedSettings(BSRef source, const char* password = nullptr) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(BSCopyConfigFileData(source, password != nullptr, &bytes), 0);
  Handle opened;
  EXPECT_EQ(BSCreateFromSecuredConfigFileData(&opened.ref, bytes.data(), bytes.size(), password), 0);
  wb::Ref<wb::Dictionary> settings;
  EXPECT_EQ(BSCopySupportedSettings(opened.ref, &settings), 0);
  return settings;
}

TEST(BSRefConfigFile, ImportIntoAHandle) {
  Handle source, target;
  DualBand(&source);
  DualBand(&target);
  ASSERT_EQ(BSSetPropertyCF(source.ref, "syLo", wb::MakeString("Porch").get()), 0);
  const wb::Ref<wb::Dictionary> settings = ExportedSettings(source.ref);
  ASSERT_TRUE(settings);
  ASSERT_EQ(BSImportFromDictionary(target.ref, settings.get(), settings.get(), 1), 0);
  EXPECT_EQ(String(target.ref, "syLo", true), "Porch");
  // The file held no passwords: the target keeps its own.
  EXPECT_EQ(String(target.ref, "pePW", true), "<none>");
  EXPECT_EQ(String(target.ref, "pePW"), "ppp-secret");
  // What a write would send: the radios keep their passphrases and the
  // guest record its password.
  ValuePtr wifi;
  ASSERT_EQ(BSCopyPropertyCFNew(target.ref, "WiFi", &wifi), 0);
  EXPECT_EQ(PendingText(wifi.get(), "radios.[1].raCr"), "radio-pass");
  EXPECT_EQ(PendingText(wifi.get(), "radios.[1].vaps.[1].raCr"), "guest-pass");
  EXPECT_EQ(PendingText(wifi.get(), "radios.[1].vaps.[1].raNm"), "Dual Guest");
}

// A device's own export imports back into it, and the settings that go
// through a conversion (the WAN connection word, the radios' modes,
// channels, names and pass phrases) come back as the device has them.
TEST(BSRefConfigFile, ADevicesOwnExportImportsBackUnchanged) {
  BSSetDefaultProfileName("Profile 1");
  for (const char* fixture : {"basestation_dualband", "basestation_wipl"}) {
    SCOPED_TRACE(fixture);
    Handle device;
    ASSERT_EQ(BSRefCreate(kBSRefFlag_OwnsModel, &device.ref), 0);
    ASSERT_EQ(wb::testing::LoadFixtureIntoModel(fixture, device.ref->model, true, nullptr), 0);
    ASSERT_EQ(BSSetPropertyCFOrig(device.ref, "syPW", wb::MakeString(kPassword).get()), 0);
    const wb::Ref<wb::Dictionary> settings = ExportedSettings(device.ref, kPassword);
    ASSERT_TRUE(settings);
    ASSERT_EQ(BSRevertChanges(device.ref), 0);  // what the export's preparation set
    ASSERT_EQ(BSImportFromDictionary(device.ref, settings.get(), settings.get(), 1), 0);
    ValuePtr pending;
    EXPECT_EQ(BSCopyPropertyCFNew(device.ref, "waCV", &pending), kMXPStatus_Absent);
    const int radios = device.ref->model->GetRadioCount();
    for (int n = 0; n < radios; ++n) {
      for (const char* code : {"raMd", "raMu", "raCh", "raWM", "raNm", "raCr"}) {
        const std::string path = BaseStation::RadioPathForIndex(n) + code;
        ValuePtr now, before;
        ASSERT_EQ(BSCopyPropertyCF(device.ref, path.c_str(), &now), 0) << path;
        ASSERT_EQ(BSCopyPropertyCFOrig(device.ref, path.c_str(), &before), 0) << path;
        EXPECT_TRUE(now && before && now->equals(*before)) << path;
      }
    }
  }
}

// An import that fails part of the way (the file's radios lack the radio
// mode the validation after the merge needs) leaves the target's pending
// changes as they were before it: nothing it merged is left to be written.
TEST(BSRefConfigFile, AFailedImportLeavesNothingOfItPending) {
  Handle source, target;
  ASSERT_EQ(BSRefCreate(kBSRefFlag_OwnsModel, &source.ref), 0);
  ASSERT_EQ(wb::testing::LoadFixtureIntoModel("basestation_dualband_sparse", source.ref->model, true, nullptr), 0);
  ASSERT_EQ(BSSetPropertyCF(source.ref, "syNm", wb::MakeString("From File").get()), 0);
  ASSERT_EQ(BSSetPropertyCF(source.ref, "WiFi.radios.[1].raCh", wb::MakeNumber(11).get()), 0);
  const wb::Ref<wb::Dictionary> settings = ExportedSettings(source.ref);
  ASSERT_TRUE(settings);

  ASSERT_EQ(BSRefCreate(kBSRefFlag_OwnsModel, &target.ref), 0);
  ASSERT_EQ(wb::testing::LoadFixtureIntoModel("basestation_dualband_sparse", target.ref->model, true, nullptr), 0);
  ASSERT_EQ(BSSetPropertyCF(target.ref, "syLo", wb::MakeString("Porch").get()), 0);
  const wb::Ref<wb::Dictionary> before = target.ref->model->CopyChangedSettings();
  EXPECT_EQ(BSImportFromDictionary(target.ref, settings.get(), settings.get(), 1), kMXPStatus_Absent);
  EXPECT_TRUE(target.ref->model->CopyChangedSettings()->equals(*before));
  EXPECT_EQ(String(target.ref, "syLo", true), "Porch");
  EXPECT_EQ(String(target.ref, "syNm", true), "<none>");
}

TEST(ConfigChangeLogValues, NewestConfiguration) {
  wb::Ref<wb::Dictionary> current = ConfigChangeLog_CopyCurrentValues(*ReadLog("change_log_v2.plist"));
  ASSERT_TRUE(current);
  ASSERT_TRUE(current->get("VANTO-CONFIG"));
  EXPECT_EQ(current->get("VANTO-CONFIG")->asString()->str(), "");
  EXPECT_EQ(current->get("syNm")->asString()->str(), "Restored Name");  // the first record's
  EXPECT_EQ(current->get("syLo")->asString()->str(), "Attic");
  EXPECT_EQ(current->get("syWV")->asNumber()->int64Value(), 108);
  EXPECT_FALSE(current->get("syPW"));  // secure entries hold no value
  EXPECT_FALSE(current->get("pePW"));
  EXPECT_TRUE(current->get("WiFi"));

  current = ConfigChangeLog_CopyCurrentValues(*ReadLog("change_log_legacy.plist"));
  ASSERT_TRUE(current);
  EXPECT_EQ(current->get("syNm")->asString()->str(), "Legacy Name");
  EXPECT_EQ(current->get("syLo")->asString()->str(), "Cellar");
  EXPECT_FALSE(current->get("ctim"));  // a clock, no change entry
  EXPECT_TRUE(current->get("VANTO-CONFIG"));

  // Logs without a usable record give an empty dictionary.
  for (const char* format : {"{}", "{Version=%i}", "{Version=%iConfigurations=[]}", "{Version=%iChanged={}Unchanged={}}",
                             "{Version=%iConfigurations=[{Changed={}}]}"}) {
    ValuePtr log;
    ASSERT_EQ(CFCreateWithFormat(&log, format, 2), 0) << format;
    current = ConfigChangeLog_CopyCurrentValues(*log->asDictionary());
    ASSERT_TRUE(current) << format;
    EXPECT_TRUE(current->empty()) << format;
  }
}

TEST(BSRefConfigFile, ChangeLogsReimported) {
  struct Case {
    const char* log;
    const char* name;
    const char* location;
    int32_t channel24;
  };
  for (const Case& c : {Case{"change_log_v2.plist", "Restored Name", "Attic", 11},
                        Case{"change_log_legacy.plist", "Legacy Name", "Cellar", 6}}) {
    Handle target;
    DualBand(&target);
    ASSERT_EQ(BSSetPropertyCFOrig(target.ref, "laIP", wb::MakeString("10.0.1.1").get()), 0);
    ASSERT_EQ(ImportOnWorker(target.ref, Testdata(c.log)), 0) << c.log;
    // A setting the log does not name keeps its value (no default comes in its place).
    EXPECT_EQ(String(target.ref, "laIP", true), "<none>") << c.log;
    EXPECT_EQ(String(target.ref, "syNm", true), c.name) << c.log;
    EXPECT_EQ(String(target.ref, "syLo", true), c.location) << c.log;
    EXPECT_EQ(Int(target.ref, "WiFi.radios.[1].raCh"), c.channel24) << c.log;
    // The v2 log's connection choice is none this device offers: the target keeps its own.
    ValuePtr choice;
    EXPECT_EQ(BSCopyPropertyCFNew(target.ref, "waCV", &choice), kMXPStatus_Absent) << c.log;
    // The log holds no passwords: those of the target stay as they are.
    for (const char* code : {"syPW", "pePW"}) EXPECT_EQ(String(target.ref, code, true), "<none>") << c.log << code;
    EXPECT_EQ(String(target.ref, "pePW"), "ppp-secret");
    BaseStation::RawAccess raw(*target.ref->model);
    EXPECT_EQ(String(target.ref, "WiFi.radios.[1].raCr"), "radio-pass") << c.log;
  }
}

TEST(BSRefConfigFile, ChangeLogImportRefusals) {
  Handle target;
  DualBand(&target);
  EXPECT_EQ(BSImportFromConfigFile(target.ref, Testdata("change_log_v2.plist").c_str(), 1), kMXPStatus_OnMainThread);
  bool dirty = true;
  ASSERT_EQ(BSIsDirty(target.ref, &dirty), 0);
  EXPECT_FALSE(dirty);
  EXPECT_EQ(ImportOnWorker(nullptr, Testdata("change_log_v2.plist")), kMXPStatus_BadArgument);
  EXPECT_EQ(BSImportFromConfigFile(target.ref, nullptr, 1), kMXPStatus_BadArgument);
  EXPECT_EQ(ImportOnWorker(target.ref, Testdata("no_such_log.plist")), ENOENT);
  // A property list that is no change log opens nothing.
  EXPECT_EQ(ImportOnWorker(target.ref, Testdata("../bsref_config_file.h")), kMXPStatus_NoMemory);
}

}  // namespace

namespace {

// Export, opening with a wrong and the right password, import and a
// change-log restore, every category at its chattiest: no password shows.
TEST(BSRefConfigFile, NoPasswordInTheLog) {
  ASSERT_EQ(LogUtils_ApplyConfigString(".*:level=all"), 0);
  std::vector<std::string> lines;
  {
    SystemLogCapture log;
    Handle source, target, opened;
    DualBand(&source);
    DualBand(&target);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(BSCopyConfigFileData(source.ref, true, &bytes), 0);
    BSRef refused = nullptr;
    EXPECT_EQ(BSCreateFromSecuredConfigFileData(&refused, bytes.data(), bytes.size(), "wrong"),
              kMXPStatus_AuthRequired);
    ASSERT_EQ(BSCreateFromSecuredConfigFileData(&opened.ref, bytes.data(), bytes.size(), kPassword), 0);
    wb::Ref<wb::Dictionary> settings;
    ASSERT_EQ(BSCopySupportedSettings(opened.ref, &settings), 0);
    ASSERT_EQ(BSImportFromDictionary(target.ref, settings.get(), settings.get(), 0), 0);
    ASSERT_EQ(ImportOnWorker(target.ref, Testdata("change_log_v2.plist")), 0);
    lines = log.texts();
  }
  LogUtils_ApplyConfigString(".*:level=off");
  EXPECT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    for (const char* secret : {kPassword, "ppp-secret", "radio-pass", "cmFkaW8tcGFzcw", "guest-pass", "Z3Vlc3QtcGFzcw"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

}  // namespace
