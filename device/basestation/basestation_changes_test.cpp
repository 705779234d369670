/*
 * Exercises the pending changes of a model through its public calls: what counts as a change, what
 * a write would send, and how commit, revert and snapshots move values between the pending and the
 * original side. Each test builds its own model from the dual-band fixture, edits it and reads it
 * back, so the tests share no model state. The default profile name is the exception: it is
 * process-wide and set once during static initialization, before a test adds a profile. Within a
 * test the steps build on each other, so their order matters.
 */
#include "device/basestation/basestation.h"

#include "core/values/cf_build_format.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wb::ValuePtr;

// Profiles are created under the process-wide default name.
const bool kDefaultProfileNamed = (BaseStation::SetDefaultProfileName("Profile 1"), true);

// A null array gives an empty list. The items have to be strings, since asString() is used without
// a check.
std::vector<std::string> Texts(const wb::Array* array) {
  std::vector<std::string> texts;
  if (array) {
    for (const ValuePtr& item : *array) texts.push_back(item->asString()->str());
  }
  return texts;
}

// Returns a fresh model per call, so one test can hold two independent ones. EXPECT is used
// because the ASSERT macros need a function that returns void.
std::unique_ptr<BaseStation> DualBand() {
  auto model = wb::testing::ModelFromFixture("basestation_dualband");
  EXPECT_TRUE(model);
  return model;
}

// A failing ASSERT in here ends only this helper; the calling test goes on.
void SetName(BaseStation& model, const char* name) {
  ASSERT_EQ(model.SetPropertyStringForCode(MXPCode("syNm"), name, eWhichValue_Current), 0);
}

TEST(BaseStationChanges, LoneProfileValueIsNoChange) {
  auto model = DualBand();
  model->AddFeature(MXPCode("Prof"));
  ASSERT_EQ(model->LoadProfiles(), 0);
  ASSERT_EQ(model->AddProfile("Second", nullptr), 0);
  // Clears the flag but leaves the "Prof" value that AddProfile made pending.
  model->SetProfilesChanged(false);
  // Shows that "Prof" is still pending, so the false below comes from the rule for a lone profile
  // value and not from an empty dictionary.
  ASSERT_EQ(model->CopyChangedSettings()->count(), 1u);
  EXPECT_FALSE(model->HasChanges());
  wb::Ref<wb::Array> codes = wb::Array::create();
  ASSERT_EQ(model->CopyChangedCodes(codes.get()), 0);
  EXPECT_TRUE(codes->empty());
  model->SetProfilesChanged(true);
  EXPECT_TRUE(model->HasChanges());
  ASSERT_EQ(model->CopyChangedCodes(codes.get()), 0);
  EXPECT_EQ(Texts(codes.get()), std::vector<std::string>{"Prof"});

  // The counterpart: a lone entry under another key counts without any flag.
  auto other = DualBand();
  EXPECT_FALSE(other->HasChanges());
  SetName(*other, "Changed");
  EXPECT_TRUE(other->HasChanges());
}

TEST(BaseStationChanges, CommitAndRevert) {
  auto model = DualBand();
  SetName(*model, "Committed");
  ASSERT_EQ(model->CommitChanges(), 0);
  EXPECT_FALSE(model->HasChanges());
  std::string name;
  // Reading the original side proves that the commit moved the value there and did not just drop
  // it.
  ASSERT_EQ(model->GetPropertyStringForCode(MXPCode("syNm"), &name, eWhichValue_Original), 0);
  EXPECT_EQ(name, "Committed");

  // A revert on a device with profiles reloads the list the device holds.
  model->AddFeature(MXPCode("Prof"));
  ValuePtr profiles;
  ASSERT_EQ(CFCreateWithFormat(&profiles, "{profiles=[{name=Home;}{name=Away;}]currentProfile=%i}", 1), 0);
  // Stored as an original value, so that the later revert has a list to return to. Its current
  // profile is index 1, "Away".
  ASSERT_EQ(model->SetPropertyForCode(MXPCode("Prof"), profiles.get(), eWhichValue_Original), 0);
  ASSERT_EQ(model->LoadProfiles(), 0);
  EXPECT_EQ(model->GetCurrentProfileIndex(), 1);
  // Makes index 0 current as a pending change. The revert has to bring back 1, which shows that
  // the profiles were loaded again and not just the changes emptied.
  ASSERT_EQ(model->SwitchToProfile(0, false), 0);
  EXPECT_EQ(model->GetCurrentProfileIndex(), 0);
  ASSERT_EQ(model->ClearChanges(), 0);
  EXPECT_EQ(model->GetCurrentProfileIndex(), 1);
  EXPECT_TRUE(model->CopyChangedSettings()->empty());
  EXPECT_FALSE(model->IsBlobLoaded());
}

TEST(BaseStationChanges, PathChanged) {
  auto model = DualBand();
  // Starts as true, so the first EXPECT_FALSE proves that the call wrote its result.
  bool changed = true;
  ASSERT_EQ(model->IsPathChanged("WiFi.radios.[1].raCh", &changed), 0);
  EXPECT_FALSE(changed);
  int32_t channel = 0;
  ASSERT_EQ(model->GetPropertyInt("WiFi.radios.[1].raCh", &channel, eWhichValue_Current), 0);
  // The new channel only has to differ from the stored one; the test does not rely on the
  // fixture's value.
  ASSERT_EQ(model->SetPropertyInt("WiFi.radios.[1].raCh", channel + 1, eWhichValue_Current), 0);
  ASSERT_EQ(model->IsPathChanged("WiFi.radios.[1].raCh", &changed), 0);
  EXPECT_TRUE(changed);
  // The sibling radio shares the pending "WiFi" but did not change.
  ASSERT_EQ(model->IsPathChanged("WiFi.radios.[0].raCh", &changed), 0);
  EXPECT_FALSE(changed);
}

TEST(BaseStationChanges, SnapshotsNest) {
  auto model = DualBand();
  wb::Ref<wb::Array> keys;
  EXPECT_EQ(model->CopySnapshotChangedKeys(&keys), kMXPStatus_NotFound);
  // Saves an empty set of changes at the bottom of the stack. The very last restore returns to it.
  ASSERT_EQ(model->PushSnapshot(), 0);
  SetName(*model, "First");
  EXPECT_TRUE(model->IsChangedSinceSnapshot());
  // The second snapshot holds "syNm" as "First". Comparisons go against the newest snapshot, so
  // nothing counts as changed right after the push.
  ASSERT_EQ(model->PushSnapshot(), 0);
  EXPECT_FALSE(model->IsChangedSinceSnapshot());
  EXPECT_EQ(model->CopySnapshotChangedKeys(&keys), kMXPStatus_NotFound);
  ASSERT_EQ(model->SetPropertyInt("WiFi.radios.[0].raCh", 11, eWhichValue_Current), 0);
  SetName(*model, "Second");
  ASSERT_EQ(model->CopySnapshotChangedKeys(&keys), 0);
  EXPECT_EQ(Texts(keys.get()), (std::vector<std::string>{"syNm", "WiFi"}));

  model->SetDiskPasswordEdited(true);
  ASSERT_EQ(model->PopSnapshot(true), 0);
  EXPECT_FALSE(model->IsDiskPasswordEdited());
  auto changes = model->CopyChangedSettings();
  // Restoring removed the "WiFi" edit and the name "Second" together, leaving the one entry the
  // snapshot had.
  EXPECT_EQ(changes->count(), 1u);
  EXPECT_EQ(changes->get("syNm")->asString()->str(), "First");

  // A setting edited back to its original value has changed as well.
  std::string original;
  ASSERT_EQ(model->GetPropertyStringForCode(MXPCode("syNm"), &original, eWhichValue_Original), 0);
  ASSERT_EQ(model->PushSnapshot(), 0);
  // Setting the original value takes "syNm" out of the pending changes. Only the snapshot still
  // has the key, so it is found by the comparison from the snapshot's side.
  SetName(*model, original.c_str());
  ASSERT_EQ(model->CopySnapshotChangedKeys(&keys), 0);
  EXPECT_EQ(Texts(keys.get()), std::vector<std::string>{"syNm"});
  model->SetDiskPasswordEdited(true);
  ASSERT_EQ(model->PopSnapshot(false), 0);  // keeps the edits
  EXPECT_TRUE(model->IsDiskPasswordEdited());
  EXPECT_TRUE(model->CopyChangedSettings()->empty());

  ASSERT_EQ(model->PopSnapshot(true), 0);
  EXPECT_TRUE(model->CopyChangedSettings()->empty());
  // Both snapshots left on the stack are used up by now, so either form of the call reports
  // NotFound.
  EXPECT_EQ(model->PopSnapshot(true), kMXPStatus_NotFound);
  EXPECT_EQ(model->PopSnapshot(false), kMXPStatus_NotFound);
}

TEST(BaseStationChanges, DirtyPropertiesForAWrite) {
  auto model = DualBand();
  SetName(*model, "Dirty");
  ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("time"), 5, eWhichValue_Current), 0);
  // "ctim" tells the two copies apart: the write sends it, the list of changed codes leaves it
  // out.
  ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("ctim"), 7, eWhichValue_Current), 0);
  ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("seFl"), 1, eWhichValue_Current), 0);
  wb::Ref<wb::Dictionary> zone = wb::Dictionary::create();
  zone->set("zoneName", wb::MakeString("Asia/Tokyo"));
  ASSERT_EQ(model->SetPropertyForCode(MXPCode("timz"), zone.get(), eWhichValue_Current), 0);
  // "timz" needs "RTCl": without it the pending value is not sent.
  model->RemoveFeature(MXPCode("RTCl"));
  model->AddFeature(MXPCode("Prof"));
  ASSERT_EQ(model->LoadProfiles(), 0);
  ASSERT_EQ(model->AddProfile("Second", nullptr), 0);
  model->SetProfilesChanged(false);

  wb::Ref<wb::Dictionary> dirty = wb::Dictionary::create();
  // A leftover entry, to show that the copy empties the dictionary it is given.
  dirty->set("stale", wb::MakeNumber(1));
  ASSERT_EQ(model->CopyDirtyProperties(dirty.get()), 0);
  std::vector<std::string> keys;
  for (const auto& entry : *dirty) keys.push_back(entry.key->asString()->str());
  // Of the six pending values two are left: "time" and "seFl" are excluded by code, "timz" lacks
  // its feature and "Prof" is not flagged. The version pair comes last.
  EXPECT_EQ(keys, (std::vector<std::string>{"syNm", "ctim", "lcVs", "lcVr"}));
  EXPECT_EQ(dirty->get("lcVs")->asString()->str(), "0.1-DskWB");
  EXPECT_EQ(dirty->get("lcVr")->asNumber()->int64Value(), 33554432);

  model->SetProfilesChanged(true);
  ASSERT_EQ(model->CopyDirtyProperties(dirty.get()), 0);
  EXPECT_TRUE(dirty->contains("Prof"));

  wb::Ref<wb::Array> codes = wb::Array::create();
  ASSERT_EQ(model->CopyChangedCodes(codes.get()), 0);
  // "timz" is listed although it was not sent, because this list does not ask whether the device
  // supports a code.
  EXPECT_EQ(Texts(codes.get()), (std::vector<std::string>{"syNm", "timz", "Prof"}));
  EXPECT_EQ(model->CopyDirtyProperties(nullptr), kMXPStatus_MissingOrWrongType);
}

// The profiles a write sends, as the device would read them back: they
// follow every change of the profiles, whether the list is replaced, edited
// at a path inside "Prof" or sent as the restore profile alone, and stay
// the same between changes.
TEST(BaseStationChanges, DirtyProfilesFollowEveryChangeOfTheProfiles) {
  auto model = DualBand();
  model->AddFeature(MXPCode("Prof"));
  model->AddFeature(MXPCode("rsPr"));
  ASSERT_EQ(model->LoadProfiles(), 0);
  ASSERT_EQ(model->AddProfile("Second", nullptr), 0);
  // The restore profile that the first check expects has to be in place before anything is read.
  ASSERT_EQ(model->PrepareSettingsForWrite(), 0);
  // The names of the listed profiles and whether the restore profile is
  // there, as the device decodes the sent value.
  auto sent = [&]() -> std::pair<std::vector<std::string>, bool> {
    wb::Ref<wb::Dictionary> dirty = wb::Dictionary::create();
    EXPECT_EQ(model->CopyDirtyProperties(dirty.get()), 0);
    const wb::Value* blob = dirty->get("Prof");
    wb::Ref<wb::Dictionary> decoded;
    // A separate, empty model decodes the value, so the result depends on the sent bytes and not
    // on the state of the model under test.
    BaseStation device;
    EXPECT_TRUE(blob && blob->asData());
    if (!blob || !blob->asData() || device.CopySettingsFromBlob(blob->asData(), &decoded) != 0) return {};
    std::vector<std::string> names;
    if (const wb::Value* list = decoded->get("profiles"); list && list->asArray()) {
      for (const ValuePtr& profile : *list->asArray()) {
        names.push_back(profile->asDictionary()->get("name")->asString()->str());
      }
    }
    return {names, decoded->contains("restoreProfile")};
  };
  using Sent = std::pair<std::vector<std::string>, bool>;
  EXPECT_EQ(sent(), (Sent{{"Profile 1", "Second"}, true}));
  // A repeated read without an edit in between has to give the same profiles.
  EXPECT_EQ(sent(), (Sent{{"Profile 1", "Second"}, true}));
  ASSERT_EQ(model->RenameProfile(1, "Renamed"), 0);
  EXPECT_EQ(sent(), (Sent{{"Profile 1", "Renamed"}, true}));
  // Edits inside the value by path, bypassing the profile methods; the sent bytes have to follow
  // all the same.
  ASSERT_EQ(model->SetPropertyCF("Prof.profiles.[1].name", wb::MakeString("Edited").get(), eWhichValue_Current), 0);
  EXPECT_EQ(sent(), (Sent{{"Profile 1", "Edited"}, true}));
  model->SetProfilesChanged(false);  // only the restore profile goes
  // "Prof" is still sent with the flag clear because a restore profile exists, but the list of
  // profiles is empty.
  EXPECT_EQ(sent(), (Sent{{}, true}));
  model->SetProfilesChanged(true);
  // The list was only held back, not lost: setting the flag again brings back both names, with the
  // last edit.
  EXPECT_EQ(sent(), (Sent{{"Profile 1", "Edited"}, true}));
}

TEST(BaseStationChanges, BulkCopies) {
  auto model = DualBand();
  SetName(*model, "Merged");
  wb::Ref<wb::Dictionary> merged;
  ASSERT_EQ(model->CopySettings(&merged), 0);
  EXPECT_EQ(merged->get("syNm")->asString()->str(), "Merged");
  EXPECT_TRUE(merged->contains("WiFi"));
  EXPECT_EQ(model->CopySettings(nullptr), kMXPStatus_BadArgument);

  wb::Ref<wb::Dictionary> supported;
  ASSERT_EQ(model->CopySupportedSettings(&supported), 0);
  EXPECT_EQ(supported->get("syNm")->asString()->str(), "Merged");
  EXPECT_TRUE(supported->contains("WiFi"));
  // Kept as an original default, but not a setting this device has.
  ASSERT_TRUE(merged->contains("moCC"));
  EXPECT_FALSE(model->IsCapabilitySupported(MXPCode("moCC")));
  EXPECT_FALSE(supported->contains("moCC"));
  ASSERT_EQ(model->CopySupportedOriginalSettings(&supported), 0);
  // The pending name must not show up in a copy of the original settings.
  EXPECT_NE(supported->get("syNm")->asString()->str(), "Merged");

  wb::Ref<wb::Dictionary> odd = wb::Dictionary::create();
  // Seven characters do not make a property code, so the whole copy fails instead of skipping the
  // entry.
  odd->set("toolong", wb::MakeNumber(1));
  EXPECT_EQ(model->_CopySupported(odd.get(), &supported), kMXPStatus_Absent);
}

}  // namespace
