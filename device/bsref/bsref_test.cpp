/*
 * Drives the handle interface over two kinds of handle: one that owns just a settings model,
 * filled from a device fixture, and one made from a browse record that owns a client as well. The
 * value and snapshot tests change settings by path, by code and by type, and check how pending
 * changes lie over the original values. The radio tests move settings between the top-level
 * properties and the "WiFi" dictionary; they synthesise "WiFi" first and then sync or switch
 * profiles. The last tests aim a device handle at a simulated base station, since monitoring and
 * cancelling need a peer that answers or stalls.
 */
#include "device/bsref/bsref.h"

#include "device/bsref/bsref_internal.h"
#include "device/mxp/mxp_client_requests.h"
#include "device/mxp/mxp_header.h"
#include "testing/basestation_sim/basestation_sim.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using wb::Dictionary;
using wb::Number;
using wb::Ref;
using wb::String;
using wb::ValuePtr;

// Owns one reference and gives it back at scope exit, so a test that an ASSERT ends early still
// releases its handle. BSRelease takes null, so a test may release by itself as long as it sets
// `ref` to null afterwards. Helpers take a pointer to this struct and fill `ref` in place.
struct Handle {
  BSRef ref = nullptr;
  ~Handle() { BSRelease(ref); }
};

// A settings handle (model only) filled from a device fixture.
void SettingsHandle(Handle* handle, const char* fixture, const std::set<MXPPropertyCode>& leaveOut = {}) {
  // An ASSERT macro returns from the function it stands in, which is why this helper returns void
  // and hands the handle back through the pointer.
  ASSERT_EQ(BSRefCreate(kBSRefFlag_OwnsModel, &handle->ref), kMXPStatus_NoError);
  // The codes in `leaveOut` are kept out of the model, which lets a test start from a device that
  // does not report them.
  ASSERT_EQ(wb::testing::LoadFixtureIntoModel(fixture, handle->ref->model, true, nullptr, leaveOut),
            kMXPStatus_NoError);
}

std::string Text(const ValuePtr& value) {
  return value && value->asString() ? value->asString()->str() : std::string("<none>");
}

// `dirty` starts as true, so a call that fails without writing its answer cannot satisfy the
// checks for a clean handle. EXPECT is used because ASSERT cannot stand in a function that returns
// a value.
bool Dirty(BSRef ref) {
  bool dirty = true;
  EXPECT_EQ(BSIsDirty(ref, &dirty), kMXPStatus_NoError);
  return dirty;
}

// A browse record as discovery builds it: TXT values under "txt" and at the top level.
Ref<Dictionary> BrowseRecord(bool withVersion, bool withProduct = true) {
  // The two flags leave out "syVs" or "syWV", the entries without which BSCreateWithRecord refuses
  // the record.
  Ref<Dictionary> txt = Dictionary::create();
  if (withVersion) txt->set("syVs", String::create("7.9.1"));
  if (withProduct) txt->set("syWV", Number::create(120));
  Ref<Dictionary> record = Dictionary::create();
  // Each TXT entry is repeated beside "txt", so "syWV" can be found both directly in the record
  // and one level down.
  for (const auto& entry : *txt) record->set(entry.key, entry.value);
  record->set("txt", txt);
  record->set("name", String::create("Box"));
  record->set("services", wb::Array::create());
  return record;
}

TEST(BSRefCreate, DeviceHandleFromABrowseRecord) {
  Handle device;
  ASSERT_EQ(BSCreateWithRecord(&device.ref, BrowseRecord(true).get()), kMXPStatus_NoError);
  ASSERT_NE(device.ref, nullptr);
  // Comparing the whole flag word, not single bits, makes an additional ownership flag fail here
  // too. SettingsHandle passes the model flag alone and therefore has no client.
  EXPECT_EQ(device.ref->flags, kBSRefFlag_OwnsModel | kBSRefFlag_OwnsClient);
  EXPECT_NE(device.ref->client, nullptr);
  int32_t product = 0;
  ValuePtr password;
  // The product number from the record is stored as an original value, as if read from the device,
  // and not as a change of the user's. The check for a clean handle below depends on this.
  ASSERT_EQ(device.ref->model->GetPropertyIntForCode(MXPCode("syWV"), &product, eWhichValue_Original), 0);
  EXPECT_EQ(product, 120);
  // A new device handle already carries the default password. It is an original value as well, so
  // it does not make the handle dirty.
  ASSERT_EQ(BSCopyPropertyCFOrigByCode(device.ref, MXPCode("bsDP"), &password), kMXPStatus_NoError);
  EXPECT_EQ(Text(password), MXPDefaultDevicePassword());
  EXPECT_FALSE(Dirty(device.ref));
  // `read` starts as true so that the false must have been written by the call. The values taken
  // from a browse record do not count as settings read from the device.
  bool read = true;
  ASSERT_EQ(BSHasReadSettings(device.ref, &read), kMXPStatus_NoError);
  EXPECT_FALSE(read);

  // Without "syVs" or "syWV" no handle is handed out.
  for (const Ref<Dictionary>& record : {BrowseRecord(false), BrowseRecord(true, false), Ref<Dictionary>()}) {
    // The output starts as a non-null dummy that is never dereferenced, so the null check below
    // proves that a failed creation clears it. The third record is an empty Ref and passes null to
    // the call.
    BSRef none = reinterpret_cast<BSRef>(0x1);
    EXPECT_NE(BSCreateWithRecord(&none, record.get()), kMXPStatus_NoError);
    EXPECT_EQ(none, nullptr);
  }
  // The record is complete here, so the status can come from the missing output pointer alone.
  EXPECT_EQ(BSCreateWithRecord(nullptr, BrowseRecord(true).get()), kMXPStatus_MissingOrWrongType);
}

// Current, pending and original values through the path, code and typed families.
TEST(BSRefValues, ThreeValueChoicesThroughEveryFamily) {
  // The steps share one handle. The name, integer and Boolean sections therefore set their
  // property back to its original value and check that the handle is clean before the next section
  // starts.
  Handle h;
  SettingsHandle(&h, "basestation_legacy");
  BSRef ref = h.ref;
  ValuePtr value;
  // The "New" getter answers for pending changes alone and reports Absent without one, while the
  // plain getter falls back to the original value.
  EXPECT_EQ(BSCopyPropertyCFNew(ref, "syNm", &value), kMXPStatus_Absent);
  ASSERT_EQ(BSCopyPropertyCF(ref, "syNm", &value), kMXPStatus_NoError);
  EXPECT_EQ(Text(value), "Legacy Base");

  // By path: the pending value is current, the original stays.
  ASSERT_EQ(BSSetPropertyCF(ref, "syNm", String::create("Attic").get()), kMXPStatus_NoError);
  EXPECT_TRUE(Dirty(ref));
  // With "Attic" pending, the "New" getter and the plain getter agree and the "Orig" getter still
  // gives "Legacy Base". The change was made by path and is read by code, so both address the same
  // entry.
  ASSERT_EQ(BSCopyPropertyCFNew(ref, "syNm", &value), 0);
  EXPECT_EQ(Text(value), "Attic");
  ASSERT_EQ(BSCopyPropertyCFByCode(ref, MXPCode("syNm"), &value), 0);
  EXPECT_EQ(Text(value), "Attic");
  ASSERT_EQ(BSCopyPropertyCFOrig(ref, "syNm", &value), 0);
  EXPECT_EQ(Text(value), "Legacy Base");
  bool changed = false;
  ASSERT_EQ(BSIsPropertyChangedByCode(ref, MXPCode("syNm"), &changed), 0);
  EXPECT_TRUE(changed);
  // Back to the original: nothing is pending.
  ASSERT_EQ(BSSetPropertyCFByCode(ref, MXPCode("syNm"), String::create("Legacy Base").get()), 0);
  // Setting a value equal to the original removes the pending entry instead of storing an equal
  // one, which is why the "New" getter is back to Absent.
  EXPECT_FALSE(Dirty(ref));
  EXPECT_EQ(BSCopyPropertyCFNew(ref, "syNm", &value), kMXPStatus_Absent);

  // Integers.
  int32_t channel = 0;
  // The fixture's channel is 6. Setting 11 by code makes the path getter read 11 while the
  // original stays 6, and setting 6 by path then clears the change that was made by code.
  ASSERT_EQ(BSGetPropertyIntByCode(ref, MXPCode("raCh"), &channel), 0);
  EXPECT_EQ(channel, 6);
  ASSERT_EQ(BSSetPropertyIntByCode(ref, MXPCode("raCh"), 11), 0);
  ASSERT_EQ(BSGetPropertyInt(ref, "raCh", &channel), 0);
  EXPECT_EQ(channel, 11);
  ASSERT_EQ(BSCopyPropertyCFOrigByCode(ref, MXPCode("raCh"), &value), 0);
  EXPECT_EQ(value->asNumber()->int64Value(), 6);
  ASSERT_EQ(BSSetPropertyInt(ref, "raCh", 6), 0);
  EXPECT_FALSE(Dirty(ref));
  EXPECT_EQ(BSGetPropertyInt(ref, "syNm", &channel), kMXPStatus_WrongSize);  // not a number

  // Booleans.
  bool flag = true;
  // `flag` starts as the opposite of the expected answer, so a getter that leaves it alone fails
  // the check.
  ASSERT_EQ(BSGetPropertyBoolByCode(ref, MXPCode("raCl"), &flag), 0);
  EXPECT_FALSE(flag);
  ASSERT_EQ(BSSetPropertyBoolByCode(ref, MXPCode("raCl"), true), 0);
  ASSERT_EQ(BSGetPropertyBool(ref, "raCl", &flag), 0);
  EXPECT_TRUE(flag);
  ASSERT_EQ(BSGetPropertyBoolOrigByCode(ref, MXPCode("raCl"), &flag), 0);
  EXPECT_FALSE(flag);
  ASSERT_EQ(BSSetPropertyBool(ref, "raCl", false), 0);
  EXPECT_FALSE(Dirty(ref));

  // The original setter replaces the original and leaves nothing pending.
  ASSERT_EQ(BSSetPropertyCFOrig(ref, "syNm", String::create("Cellar").get()), 0);
  // With nothing pending over it, the new original "Cellar" is also what the plain getter returns.
  EXPECT_FALSE(Dirty(ref));
  ASSERT_EQ(BSCopyPropertyCF(ref, "syNm", &value), 0);
  EXPECT_EQ(Text(value), "Cellar");
  // A missing value drops the pending change.
  ASSERT_EQ(BSSetPropertyCF(ref, "syNm", String::create("Attic").get()), 0);
  ASSERT_EQ(BSSetPropertyCF(ref, "syNm", nullptr), 0);
  EXPECT_FALSE(Dirty(ref));
}

// Revert and commit both leave the handle clean and differ in the value that survives: after the
// revert the name is "Legacy Base" again, after the commit "Attic" has become the original.
TEST(BSRefValues, CommitRevertAndCopies) {
  Handle h;
  SettingsHandle(&h, "basestation_legacy");
  BSRef ref = h.ref;
  ValuePtr value;
  ASSERT_EQ(BSSetPropertyCF(ref, "syNm", String::create("Attic").get()), 0);
  Ref<Dictionary> settings;
  // This copy shows the pending "Attic" laid over the originals; the copy of the original settings
  // taken next ignores it.
  ASSERT_EQ(BSCopySettingsDictionary(ref, &settings), 0);
  EXPECT_EQ(settings->get("syNm")->asString()->str(), "Attic");
  ASSERT_EQ(BSCopySupportedOriginalSettings(ref, &settings), 0);
  EXPECT_EQ(settings->get("syNm")->asString()->str(), "Legacy Base");
  ASSERT_EQ(BSRevertChanges(ref), 0);
  EXPECT_FALSE(Dirty(ref));
  ASSERT_EQ(BSCopyPropertyCF(ref, "syNm", &value), 0);
  EXPECT_EQ(Text(value), "Legacy Base");

  // The change has to be made again, because the revert above dropped it and the commit would have
  // nothing to take over.
  ASSERT_EQ(BSSetPropertyCF(ref, "syNm", String::create("Attic").get()), 0);
  ASSERT_EQ(BSCommitChanges(ref), 0);
  EXPECT_FALSE(Dirty(ref));
  ASSERT_EQ(BSCopyPropertyCFOrig(ref, "syNm", &value), 0);
  EXPECT_EQ(Text(value), "Attic");
}

// On the dual-band device (radios only in "WiFi") a per-radio setting
// changed by its code alone is refused and nothing is kept; the same
// settings at a radio's path, the device settings and the original values
// are taken as before, and so is a code alone on the legacy device, which
// keeps its radio settings as separate properties.
TEST(BSRefValues, ARadioSettingByItsCodeAloneIsRefusedWhereRadiosLiveInWiFi) {
  // `path` is either a bare code or a path into "WiFi", and `pending` tells whether the handle
  // must be dirty after the call. A refused row expects false, so a setter that stores the value
  // before it refuses it would fail.
  struct Case {
    const char* fixture;
    const char* path;
    ValuePtr value;
    MXPStatus status;
    bool pending;
  } cases[] = {
      {"basestation_dualband", "raCh", Number::create(11), kMXPStatus_Unsupported, false},
      {"basestation_dualband", "raNm", String::create("Net"), kMXPStatus_Unsupported, false},
      {"basestation_dualband", "bsSK", String::create("pass-phrase-1"), kMXPStatus_Unsupported, false},
      {"basestation_dualband", "bsSM", Number::create(9), kMXPStatus_Unsupported, false},
      {"basestation_dualband", "WiFi.radios.[0].raCh", Number::create(11), 0, true},
      {"basestation_dualband", "WiFi.radios.[*].bsSM", Number::create(9), 0, true},
      {"basestation_dualband", "bsRM", Number::create(3), 0, true},
      {"basestation_dualband", "syNm", String::create("Attic"), 0, true},
      {"basestation_legacy", "raCh", Number::create(11), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.path);
    // Each row gets its own handle; otherwise the change one row leaves pending would make the
    // following rows dirty.
    Handle h;
    SettingsHandle(&h, c.fixture);
    EXPECT_EQ(BSSetPropertyCF(h.ref, c.path, c.value.get()), c.status);
    EXPECT_EQ(Dirty(h.ref), c.pending);
  }
  Handle h;
  SettingsHandle(&h, "basestation_dualband");
  // The typed setter by code refuses the change just as the path setter does. The setter for
  // originals on the next line takes the same bare code, since it records a device value and not a
  // change to be kept pending.
  EXPECT_EQ(BSSetPropertyIntByCode(h.ref, MXPCode("raCh"), 11), kMXPStatus_Unsupported);
  EXPECT_EQ(BSSetPropertyCFOrig(h.ref, "raCh", Number::create(11).get()), 0);
}

TEST(BSRefSnapshots, PushPopAndChangedKeys) {
  Handle h;
  SettingsHandle(&h, "basestation_legacy");
  BSRef ref = h.ref;
  Ref<wb::Array> keys;
  // An empty stack: nothing to pop, no keys, nothing changes.
  ASSERT_EQ(BSSetPropertyCF(ref, "syNm", String::create("Attic").get()), 0);
  // With an empty stack the pop reports NotFound even though a restore is asked for, and the
  // pending "syNm" survives, as the check for a dirty handle below shows.
  EXPECT_EQ(BSSnapshotPop(ref, true), kMXPStatus_NotFound);
  EXPECT_EQ(BSSnapshotCopyChangedKeys(ref, &keys), kMXPStatus_NotFound);
  EXPECT_FALSE(BSSnapshotIsDirty(ref));
  EXPECT_TRUE(Dirty(ref));

  // "syNm" is pending when the snapshot is taken. The handle is therefore dirty against the
  // originals but not against the snapshot, and the two questions must not be mixed up.
  ASSERT_EQ(BSSnapshotPush(ref), 0);
  EXPECT_FALSE(BSSnapshotIsDirty(ref));
  EXPECT_EQ(BSSnapshotCopyChangedKeys(ref, &keys), kMXPStatus_NotFound);  // no difference
  ASSERT_EQ(BSSetPropertyIntByCode(ref, MXPCode("raCh"), 11), 0);
  EXPECT_TRUE(BSSnapshotIsDirty(ref));
  ASSERT_EQ(BSSnapshotCopyChangedKeys(ref, &keys), 0);
  // The present changes are compared with the snapshot, not with the original values: "syNm" was
  // pending at the push and is unchanged since, so "raCh" is the one key listed.
  ASSERT_EQ(keys->count(), 1u);
  EXPECT_EQ(keys->at(0)->asString()->str(), "raCh");
  // Restoring brings back the pushed changes: "syNm" pending, "raCh" not.
  ASSERT_EQ(BSSnapshotPop(ref, true), 0);
  ValuePtr value;
  EXPECT_EQ(BSCopyPropertyCFNew(ref, "raCh", &value), kMXPStatus_Absent);
  EXPECT_EQ(BSCopyPropertyCFNew(ref, "syNm", &value), 0);
  // Dropping keeps the present changes.
  ASSERT_EQ(BSSnapshotPush(ref), 0);
  // The restore above took the channel change away, so it is made again to show that a pop without
  // restore leaves it pending.
  ASSERT_EQ(BSSetPropertyIntByCode(ref, MXPCode("raCh"), 11), 0);
  ASSERT_EQ(BSSnapshotPop(ref, false), 0);
  EXPECT_EQ(BSCopyPropertyCFNew(ref, "raCh", &value), 0);
  // The push puts something on the stack for the reset to remove; without it the NotFound below
  // would prove nothing.
  ASSERT_EQ(BSSnapshotPush(ref), 0);
  BSSnapshotResetAll(ref);
  EXPECT_EQ(BSSnapshotPop(ref, false), kMXPStatus_NotFound);
}

// A missing handle has no single answer. Value getters and setters report BadArgument, state
// queries, revert and commit report MissingOrWrongType, and snapshot push and pop, the two radio
// conversions and adding or switching a profile succeed without effect. Callers may depend on
// these differences, so keep them when the argument checks are changed.
TEST(BSRefValues, MissingHandleAnswers) {
  ValuePtr value;
  int32_t number = 0;
  bool flag = true;
  Ref<Dictionary> settings;
  Ref<wb::Array> keys;
  const MXPStatus bad = kMXPStatus_BadArgument;
  const MXPStatus missing = kMXPStatus_MissingOrWrongType;
  // The calls run while the array is being initialised, and the loop afterwards merely compares
  // the stored statuses. The output variables are shared between rows because their contents are
  // not looked at.
  const struct {
    const char* name;
    MXPStatus status, expected;
  } cases[] = {
      {"SetCF", BSSetPropertyCF(nullptr, "syNm", nullptr), bad},
      {"SetCFOrig", BSSetPropertyCFOrig(nullptr, "syNm", nullptr), bad},
      {"SetInt", BSSetPropertyIntByCode(nullptr, MXPCode("raCh"), 1), bad},
      {"SetBool", BSSetPropertyBool(nullptr, "raCl", true), bad},
      {"CopyCF", BSCopyPropertyCF(nullptr, "syNm", &value), bad},
      {"CopyNew", BSCopyPropertyCFNew(nullptr, "syNm", &value), bad},
      {"CopyOrigByCode", BSCopyPropertyCFOrigByCode(nullptr, MXPCode("syNm"), &value), bad},
      {"GetInt", BSGetPropertyInt(nullptr, "raCh", &number), bad},
      {"GetBool", BSGetPropertyBoolOrigByCode(nullptr, MXPCode("raCl"), &flag), bad},
      {"IsDirty", BSIsDirty(nullptr, &flag), missing},
      {"IsChanged", BSIsPropertyChanged(nullptr, "syNm", &flag), missing},
      {"HasRead", BSHasReadSettings(nullptr, &flag), missing},
      {"Revert", BSRevertChanges(nullptr), missing},
      {"Commit", BSCommitChanges(nullptr), missing},
      {"Push", BSSnapshotPush(nullptr), 0},
      {"Pop", BSSnapshotPop(nullptr, true), 0},
      {"ChangedKeys", BSSnapshotCopyChangedKeys(nullptr, &keys), bad},
      {"CopySettings", BSCopySettingsDictionary(nullptr, &settings), bad},
      {"SetOriginal", BSSetOriginalSettingsFromDictionary(nullptr, Dictionary::create().get()), bad},
      {"SetBrowseRecord", BSSetBrowseRecord(nullptr, BrowseRecord(true).get()), bad},
      {"Synthesize", BSSynthesizeWiFiFromLegacyProperties(nullptr), 0},
      {"Sync", BSSyncLegacyPropertiesFromWiFi(nullptr), 0},
      {"AddProfile", BSAddProfile(nullptr, "x", &number), 0},
      {"DeleteProfile", BSDeleteProfile(nullptr, 0), bad},
      {"SwitchProfile", BSSwitchToProfile(nullptr, 0, false), 0},
  };
  // The calls have already run by now, so the row's name is what identifies the one that answered
  // wrongly.
  for (const auto& c : cases) EXPECT_EQ(c.status, c.expected) << c.name;
  EXPECT_FALSE(BSIsMonitoring(nullptr));
  EXPECT_FALSE(BSSnapshotIsDirty(nullptr));
  EXPECT_EQ(BSGetProfileCount(nullptr), 0);
  MXPClientRef client = nullptr;
  EXPECT_EQ(BSCopyClientForOperation(nullptr, &client), missing);
  // These two return no status; the test passes if they come back from a null handle.
  BSCancelIO(nullptr);
  BSRelease(nullptr);
}

// Keys of seven and two characters stand beside a proper code of four. They are passed over, and
// the import as a whole still reports success.
TEST(BSRefValues, OriginalSettingsSkipKeysThatAreNoCodes) {
  Handle h;
  SettingsHandle(&h, "basestation_legacy");
  Ref<Dictionary> settings = Dictionary::create();
  settings->set("syNm", String::create("Imported"));
  settings->set("toolong", String::create("x"));
  settings->set("ab", String::create("x"));
  ASSERT_EQ(BSSetOriginalSettingsFromDictionary(h.ref, settings.get()), kMXPStatus_NoError);
  ValuePtr value;
  ASSERT_EQ(BSCopyPropertyCFOrig(h.ref, "syNm", &value), 0);
  EXPECT_EQ(Text(value), "Imported");
  // The imported value is an original one; the normalisation's conformed
  // values are the only pending changes.
  bool changed = true;
  // The question is put for "syNm" alone and not for the whole handle, because the normalisation
  // may leave other properties pending.
  ASSERT_EQ(BSIsPropertyChanged(h.ref, "syNm", &changed), 0);
  EXPECT_FALSE(changed);
}

// The first radio of the synthesised "WiFi".
Ref<Dictionary> FirstRadio(BSRef ref) {
  // Reads the original "WiFi", so the result is what the synthesis stored and not a pending edit.
  // Anything but exactly one radio gives null, which the callers check with ASSERT_TRUE.
  ValuePtr wifi;
  EXPECT_EQ(BSCopyPropertyCFOrigByCode(ref, MXPCode("WiFi"), &wifi), 0);
  const Dictionary* settings = wifi ? wifi->asDictionary() : nullptr;
  const wb::Value* radios = settings ? settings->get("radios") : nullptr;
  if (!radios || !radios->asArray() || radios->asArray()->count() != 1) return nullptr;
  return Ref<Dictionary>::retain(radios->asArray()->at(0)->asDictionary());
}

TEST(BSLegacyRadios, SynthesizeWiFiFromTheTopLevelSettings) {
  Handle h;
  // These three codes are left out so that the synthesis has to deal with properties the device
  // does not have: "raF2" and "raSt" must still appear in the radio as 0, and "wdLs" must not
  // appear.
  SettingsHandle(&h, "basestation_legacy", {MXPCode("raF2"), MXPCode("raSt"), MXPCode("wdLs")});
  ASSERT_EQ(BSSynthesizeWiFiFromLegacyProperties(h.ref), kMXPStatus_NoError);
  Ref<Dictionary> radio = FirstRadio(h.ref);
  ASSERT_TRUE(radio);
  EXPECT_EQ(radio->get("raNm")->asString()->str(), "Legacy Net");
  EXPECT_EQ(radio->get("raCh")->asNumber()->int64Value(), 6);
  ASSERT_NE(radio->get("rTSN"), nullptr);
  // The type is checked before the value, so a number 0 cannot pass for a Boolean false.
  EXPECT_TRUE(radio->get("rTSN")->isBoolean());
  EXPECT_FALSE(radio->get("rTSN")->asBoolean()->value());
  for (const char* key : {"raF2", "raSt"}) {
    ASSERT_NE(radio->get(key), nullptr) << key;
    EXPECT_EQ(radio->get(key)->asNumber()->int64Value(), 0) << key;
  }
  EXPECT_NE(radio->get("legacywds"), nullptr);
  EXPECT_EQ(radio->get("wdLs"), nullptr);
  // Radio paths read the legacy values.
  ValuePtr name;
  // The path leads into the synthesised dictionary, so code written for devices with a "WiFi"
  // property can read a legacy device in the same way.
  ASSERT_EQ(BSCopyPropertyCF(h.ref, "WiFi.radios.[0].raNm", &name), 0);
  EXPECT_EQ(Text(name), "Legacy Net");

  // A device that keeps its radios in "WiFi" is left alone.
  Handle wipl;
  SettingsHandle(&wipl, "basestation_wipl");
  Ref<Dictionary> before;
  // The whole settings dictionary is compared before and after. Both conversions report success
  // here without changing an entry, so success does not tell a caller that something was
  // converted.
  ASSERT_EQ(BSCopySettingsDictionary(wipl.ref, &before), 0);
  ASSERT_EQ(BSSynthesizeWiFiFromLegacyProperties(wipl.ref), kMXPStatus_NoError);
  ASSERT_EQ(BSSyncLegacyPropertiesFromWiFi(wipl.ref), kMXPStatus_NoError);
  Ref<Dictionary> after;
  ASSERT_EQ(BSCopySettingsDictionary(wipl.ref, &after), 0);
  EXPECT_TRUE(before->equals(*after));
}

TEST(BSLegacyRadios, SyncTopLevelSettingsFromWiFi) {
  Handle h;
  SettingsHandle(&h, "basestation_legacy");
  ASSERT_EQ(BSSynthesizeWiFiFromLegacyProperties(h.ref), kMXPStatus_NoError);
  Ref<Dictionary> radio = FirstRadio(h.ref);
  ASSERT_TRUE(radio);
  // A radio edited in "WiFi", without "raCi".
  ValuePtr copy = wb::ValueDeepCopy(radio.get(), wb::Mutability::MutableContainers);
  // The edits go into a deep copy with mutable containers, which keeps them out of the original
  // "WiFi" that the radio was taken from.
  Ref<Dictionary> edited = Ref<Dictionary>::retain(copy->asDictionary());
  edited->set("raNm", String::create("Edited Net"));
  edited->set("raCh", Number::create(11));
  edited->remove("raCi");
  Ref<wb::Array> radios = wb::Array::create();
  radios->append(edited);
  Ref<Dictionary> wifi = Dictionary::create();
  wifi->set("radios", radios);
  // The edited radio becomes a pending "WiFi" while the top-level properties still hold the old
  // values. It is the sync that carries the differences over.
  ASSERT_EQ(BSSetPropertyCFByCode(h.ref, MXPCode("WiFi"), wifi.get()), 0);

  ASSERT_EQ(BSSyncLegacyPropertiesFromWiFi(h.ref), kMXPStatus_NoError);
  ValuePtr value;
  // The synced values arrive as pending changes at the top level, the name as "Edited Net" and the
  // channel as 11 in place of 6.
  ASSERT_EQ(BSCopyPropertyCFNew(h.ref, "raNm", &value), 0);
  EXPECT_EQ(Text(value), "Edited Net");
  int32_t channel = 0;
  ASSERT_EQ(BSGetPropertyIntByCode(h.ref, MXPCode("raCh"), &channel), 0);
  EXPECT_EQ(channel, 11);
  // A setting missing from the edited radio produces no pending change at the top level. `raCi`
  // starts as true, so the false below must come from the getter.
  EXPECT_EQ(BSCopyPropertyCFNew(h.ref, "raCi", &value), kMXPStatus_Absent);
  bool raCi = true;
  ASSERT_EQ(BSGetPropertyBoolByCode(h.ref, MXPCode("raCi"), &raCi), 0);
  EXPECT_FALSE(raCi);
  // Unchanged radio settings stay without a pending change.
  EXPECT_EQ(BSCopyPropertyCFNew(h.ref, "raPo", &value), kMXPStatus_Absent);

  // Without a radio there is nothing to synchronise from.
  Ref<Dictionary> empty = Dictionary::create();
  empty->set("radios", wb::Array::create());
  ASSERT_EQ(BSSetPropertyCFByCode(h.ref, MXPCode("WiFi"), empty.get()), 0);
  // An empty radio list is reported as NotFound, unlike a null handle or a device that is left
  // alone, which both give success.
  EXPECT_EQ(BSSyncLegacyPropertiesFromWiFi(h.ref), kMXPStatus_NotFound);
}

// Profiles of a device without "wiPL": the radio settings edited in "WiFi"
// go into the profile left, and "WiFi" follows the profile switched to.
TEST(BSLegacyRadios, ProfileSwitchesCarryTheRadioSettings) {
  // The default name has to be set before Prepare runs, because a model with profiles can be
  // prepared only once that name is known.
  BSSetDefaultProfileName("Profile 1");
  Handle h;
  SettingsHandle(&h, "basestation_legacy");
  // The feature is added to the loaded model, so Prepare must run again with it present before
  // profiles can be used.
  h.ref->model->AddFeature(MXPCode("Prof"));
  ASSERT_EQ(h.ref->model->Prepare(true), 0);
  ASSERT_EQ(BSSynthesizeWiFiFromLegacyProperties(h.ref), 0);
  // Profile 0 is the one the device starts with, so adding "Away" brings the count to 2. The index
  // starts at -1 so that one never written would not look like a valid profile.
  int32_t away = -1;
  ASSERT_EQ(BSAddProfile(h.ref, "Away", &away), 0);
  ASSERT_EQ(BSGetProfileCount(h.ref), 2);
  ASSERT_EQ(BSSwitchToProfile(h.ref, away, false), 0);
  // The edit is made in "WiFi" alone. When "raNm" reads "Away Net" further down, the value can
  // have come there only through the switches between the profiles.
  ASSERT_EQ(BSSetPropertyCF(h.ref, "WiFi.radios.[0].raNm", String::create("Away Net").get()), 0);

  // Leaving "Away" has to save its edit first and then load profile 0. Both the top-level name and
  // the one in "WiFi" must show "Legacy Net", or the two views have drifted apart.
  ASSERT_EQ(BSSwitchToProfile(h.ref, 0, false), 0);
  ValuePtr name;
  ASSERT_EQ(BSCopyPropertyCF(h.ref, "raNm", &name), 0);
  EXPECT_EQ(Text(name), "Legacy Net");
  ASSERT_EQ(BSCopyPropertyCF(h.ref, "WiFi.radios.[0].raNm", &name), 0);
  EXPECT_EQ(Text(name), "Legacy Net");
  // Going back shows that the edit was saved into the profile that was left and did not get lost
  // or end up in profile 0.
  ASSERT_EQ(BSSwitchToProfile(h.ref, away, false), 0);
  ASSERT_EQ(BSCopyPropertyCF(h.ref, "raNm", &name), 0);
  EXPECT_EQ(Text(name), "Away Net");
  ASSERT_EQ(BSCopyPropertyCF(h.ref, "WiFi.radios.[0].raNm", &name), 0);
  EXPECT_EQ(Text(name), "Away Net");
  Ref<String> profileName;
  ASSERT_EQ(BSCopyProfileName(h.ref, away, &profileName), 0);
  EXPECT_EQ(profileName->str(), "Away");
}

// A device handle aimed at a simulated base station.
void DeviceHandle(Handle* handle, const wb::testing::BaseStationSim& sim) {
  ASSERT_EQ(BSCreateWithRecord(&handle->ref, BrowseRecord(true).get()), kMXPStatus_NoError);
  // The browse record carries no address, so the simulator's is set by hand. The password is set
  // next because the handle starts out with the default one.
  handle->ref->model->SetHostAddress(sim.address());
  ASSERT_EQ(BSSetPropertyCFByCode(handle->ref, MXPCode("bsDP"), String::create("admin-password").get()), 0);
}

// The monitoring test judges by the connections the simulator counts, so the events themselves are
// dropped.
void _IgnoreEvent(MXPStatus, const Dictionary&, void*) {}

TEST(BSRefMonitoring, ReleaseAndCancelStopTheChannel) {
  wb::testing::BaseStationSim sim;
  ASSERT_EQ(sim.start(), 0);
  // Runs once with a release and once with a cancel. After the cancel the handle still exists and
  // can be asked whether it is monitoring; after the release it must not be touched again.
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    Handle h;
    DeviceHandle(&h, sim);
    ASSERT_EQ(BSStartMonitoring(h.ref, nullptr, _IgnoreEvent, nullptr), kMXPStatus_NoError);
    EXPECT_TRUE(BSIsMonitoring(h.ref));
    // The channel must have reached the simulator before it is stopped. Otherwise the later wait
    // for zero channels could succeed before one was ever opened.
    ASSERT_TRUE(sim.waitForMonitoring(1, 10000));
    if (cancel) {
      BSCancelIO(h.ref);
      EXPECT_FALSE(BSIsMonitoring(h.ref));
    } else {
      BSRelease(h.ref);
      // Without this the destructor would release the same handle a second time.
      h.ref = nullptr;
    }
    // The simulator learns of the closed channel on its own side and somewhat later, so the test
    // waits for the count instead of reading it once.
    EXPECT_TRUE(sim.waitForMonitoring(0, 10000));
  }
}

TEST(BSCancelIO, EndsAStalledRequestAndTheNextOperationTakesAFreshClient) {
  wb::testing::SimConfig stallConfig;
  stallConfig.faults = wb::testing::SimFault::Stall;
  // One simulator never completes the request and keeps the worker blocked, while the other
  // answers and shows that the client handed out after the cancel works.
  wb::testing::BaseStationSim stalled(stallConfig);
  ASSERT_EQ(stalled.start(), 0);
  wb::testing::BaseStationSim healthy;
  ASSERT_EQ(healthy.start(), 0);
  ASSERT_EQ(healthy.setProperty(MXPCode("syNm"), *String::create("Attic")), 0);

  Handle h;
  DeviceHandle(&h, stalled);
  MXPClientRef client = nullptr;
  ASSERT_EQ(BSCopyClientForOperation(h.ref, &client), kMXPStatus_NoError);
  // An option is added to the client so that the comparison further down shows that the options
  // carry over to the client handed out after a cancel.
  const MXPClientOptions options = MXPClientGetOptions(client) | kMXPClientOption_HeaderFlag20;
  MXPClientSetOptions(client, options);

  // Starts at 1 so that a status never written is not taken for success, which is 0. It is atomic
  // because the worker writes it and the test thread reads it.
  std::atomic<MXPStatus> blocked{1};
  std::thread worker([&] {
    std::vector<uint8_t> bytes;
    // The request has no timeout, so the cancel is what has to end it; a cancel that fails to
    // would leave the join below waiting.
    blocked = MXPClientGetProperty(client, kMXPClientOption_KeepOpen, kMXPNoTimeout, stalled.address().c_str(),
                                   "admin-password", MXPCode("syNm"), &bytes);
  });
  // Waits until the request has arrived, so that the cancel meets a call in progress and not one
  // that has yet to start.
  ASSERT_TRUE(stalled.waitForRequests(1, 10000));
  BSCancelIO(h.ref);
  worker.join();
  EXPECT_EQ(blocked.load(), kMXPStatus_Cancelled);

  MXPClientRef fresh = nullptr;
  ASSERT_EQ(BSCopyClientForOperation(h.ref, &fresh), kMXPStatus_NoError);
  EXPECT_EQ(MXPClientGetOptions(fresh), options);
  std::vector<uint8_t> bytes;
  // The address is passed with the request, so it goes to the healthy simulator although the
  // handle's model still names the stalled one.
  EXPECT_EQ(MXPClientGetProperty(fresh, 0, 60000, healthy.address().c_str(), "admin-password", MXPCode("syNm"),
                                 &bytes),
            kMXPStatus_NoError);
  EXPECT_FALSE(bytes.empty());
  // Without a further cancel the client stays the same.
  MXPClientRef again = nullptr;
  ASSERT_EQ(BSCopyClientForOperation(h.ref, &again), kMXPStatus_NoError);
  EXPECT_EQ(again, fresh);
  // A settings handle has no client to hand out.
  Handle settings;
  SettingsHandle(&settings, "basestation_legacy");
  // The handle exists but owns no client, which gives BadArgument; a null handle gives
  // MissingOrWrongType instead.
  EXPECT_EQ(BSCopyClientForOperation(settings.ref, &again), kMXPStatus_BadArgument);
}

}  // namespace
