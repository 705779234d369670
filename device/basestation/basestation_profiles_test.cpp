/*
 * Drives the model's profile list from start to end: the first profile made by Prepare, snapshots,
 * adding, renaming, switching, deleting, and applying a restore profile. Models start from the
 * dual-band fixture and get the "Prof" feature before Prepare runs, because the tests expect the
 * list to be there as soon as it returns. Switching is judged by the text read back from "syNm",
 * and the current index is read both from the model and from the stored dictionary, since the two
 * have to move together.
 */
#include "device/basestation/basestation.h"

#include "core/values/cf_build_format.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using wb::ValuePtr;

// The comma expression runs the setter during static initialization, before any test body, so each
// Prepare in this file already finds the name "Profile 1".
const bool kDefaultProfileNamed = (BaseStation::SetDefaultProfileName("Profile 1"), true);

// The dual-band fixture as a device that keeps profiles.
std::unique_ptr<BaseStation> ProfileModel(bool restoreProfile = false) {
  auto model = wb::testing::ModelFromFixture("basestation_dualband", false);
  if (!model) return nullptr;
  model->AddFeature(MXPCode("Prof"));
  if (restoreProfile) model->AddFeature(MXPCode("rsPr"));
  if (model->Prepare(true) != kMXPStatus_NoError) return nullptr;
  return model;
}

std::string Name(BaseStation& model) {
  std::string name;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
  EXPECT_EQ(model.GetPropertyStringForCode(MXPCode("syNm"), &name, eWhichValue_Current), 0);
  return name;
}

// Reads the index from the "Prof" dictionary instead of the model's own counter. The result is -1,
// which no valid index equals, when no dictionary comes back.
int64_t StoredCurrentProfile(BaseStation& model) {
  wb::Ref<wb::Dictionary> profiles;
  EXPECT_EQ(model.CopyProfiles(&profiles), 0);
  return profiles ? profiles->get("currentProfile")->asNumber()->int64Value() : -1;
}

TEST(BaseStationProfiles, FirstProfileAndAdding) {
  auto model = ProfileModel();
  ASSERT_TRUE(model);
  ASSERT_EQ(model->GetProfileCount(), 1);
  std::string name;
  ASSERT_EQ(model->GetProfileName(0, &name), 0);
  EXPECT_EQ(name, "Profile 1");
  EXPECT_EQ(model->GetCurrentProfileIndex(), 0);
  EXPECT_EQ(StoredCurrentProfile(*model), 0);
  // A fresh list is the model's own making, not an edit.
  EXPECT_FALSE(model->AreProfilesChanged());

  // A profile keeps the settings in the device's form, never identity codes.
  wb::Ref<wb::Dictionary> profile;
  // The snapshot is only handed back. The list does not grow, as AddProfile below still gets index
  // 1.
  ASSERT_EQ(model->SaveProfile("Snapshot", &profile), 0);
  EXPECT_EQ(profile->get("name")->asString()->str(), "Snapshot");
  EXPECT_TRUE(profile->contains("syNm"));
  EXPECT_TRUE(profile->contains("WiFi"));
  EXPECT_FALSE(profile->contains("syWV"));
  EXPECT_FALSE(profile->contains("Prof"));
  EXPECT_EQ(model->SaveProfile("", &profile), kMXPStatus_BadArgument);

  int32_t index = -1;
  ASSERT_EQ(model->AddProfile("Away", &index), 0);
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(model->AreProfilesChanged());
  // A refused add must leave no entry behind: with a third entry, index 2 in the loop below would
  // be valid.
  EXPECT_EQ(model->AddProfile(nullptr, &index), kMXPStatus_BadArgument);

  // Indexes outside the list are refused.
  for (const int32_t bad : {-1, 2, 99}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(model->GetProfileName(bad, &name), kMXPStatus_OutOfRange);
    EXPECT_EQ(model->RenameProfile(bad, "X"), kMXPStatus_OutOfRange);
    EXPECT_EQ(model->DeleteProfile(bad), kMXPStatus_OutOfRange);
    EXPECT_EQ(model->SwitchToProfile(bad, true), kMXPStatus_OutOfRange);
    EXPECT_EQ(model->SwitchToProfile(bad, false), kMXPStatus_OutOfRange);
  }
  ASSERT_EQ(model->RenameProfile(1, "Office"), 0);
  ASSERT_EQ(model->GetProfileName(1, &name), 0);
  EXPECT_EQ(name, "Office");
  EXPECT_EQ(model->RenameProfile(1, ""), kMXPStatus_BadArgument);
}

TEST(BaseStationProfiles, SwitchingSavesAndApplies) {
  auto model = ProfileModel();
  ASSERT_TRUE(model);
  ASSERT_EQ(model->SetPropertyStringForCode(MXPCode("syNm"), "Home name", eWhichValue_Current), 0);
  ASSERT_EQ(model->AddProfile("Away", nullptr), 0);  // holds "Home name" too
  ASSERT_EQ(model->SwitchToProfile(1, false), 0);
  // Only the live settings change here. Profile 1 still holds "Home name" until the next switch
  // saves it.
  ASSERT_EQ(model->SetPropertyStringForCode(MXPCode("syNm"), "Away name", eWhichValue_Current), 0);

  // Switching back saves the profile being left first.
  ASSERT_EQ(model->SwitchToProfile(0, false), 0);
  EXPECT_EQ(Name(*model), "Home name");
  EXPECT_EQ(model->GetCurrentProfileIndex(), 0);
  EXPECT_EQ(StoredCurrentProfile(*model), 0);
  ASSERT_EQ(model->SwitchToProfile(1, false), 0);
  EXPECT_EQ(Name(*model), "Away name");

  // The current index without force does nothing; with force it applies again.
  ASSERT_EQ(model->SetPropertyStringForCode(MXPCode("syNm"), "Edited", eWhichValue_Current), 0);
  ASSERT_EQ(model->SwitchToProfile(1, false), 0);
  EXPECT_EQ(Name(*model), "Edited");
  // Forcing the current index does not save first: "Edited" is dropped and the name saved in
  // profile 1 returns.
  ASSERT_EQ(model->SwitchToProfile(1, true), 0);
  EXPECT_EQ(Name(*model), "Away name");
}

TEST(BaseStationProfiles, Deleting) {
  auto model = ProfileModel();
  ASSERT_TRUE(model);
  ASSERT_EQ(model->AddProfile("Second", nullptr), 0);
  ASSERT_EQ(model->AddProfile("Third", nullptr), 0);
  ASSERT_EQ(model->SwitchToProfile(2, true), 0);

  // The current profile cannot be deleted, so the count stays at 3.
  EXPECT_EQ(model->DeleteProfile(2), kMXPStatus_BadArgument);
  EXPECT_EQ(model->GetProfileCount(), 3);
  // Removing entry 0 moves "Third" from 2 to 1, and the current index has to follow it in the
  // model and in the stored dictionary.
  ASSERT_EQ(model->DeleteProfile(0), 0);
  EXPECT_EQ(model->GetProfileCount(), 2);
  EXPECT_EQ(model->GetCurrentProfileIndex(), 1);
  EXPECT_EQ(StoredCurrentProfile(*model), 1);
  std::string name;
  ASSERT_EQ(model->GetProfileName(1, &name), 0);
  EXPECT_EQ(name, "Third");
  // Deleting one after the current leaves the index.
  ASSERT_EQ(model->SwitchToProfile(0, true), 0);
  ASSERT_EQ(model->DeleteProfile(1), 0);
  EXPECT_EQ(model->GetCurrentProfileIndex(), 0);
}

TEST(BaseStationProfiles, DeviceListAndRestoreProfile) {
  auto model = wb::testing::ModelFromFixture("basestation_dualband", false);
  ASSERT_TRUE(model);
  model->AddFeature(MXPCode("Prof"));
  // The device's list without names or a current index.
  ValuePtr stored;
  ASSERT_EQ(CFCreateWithFormat(&stored, "{profiles=[{syNm=Old;}{name=B;}]}"), 0);
  // Stored as an original value before Prepare, so that Prepare meets it as the device's own list
  // and has to fill in the first name and the current index.
  ASSERT_EQ(model->SetPropertyForCode(MXPCode("Prof"), stored.get(), eWhichValue_Original), 0);
  ASSERT_EQ(model->Prepare(true), 0);
  std::string name;
  ASSERT_EQ(model->GetProfileName(0, &name), 0);
  EXPECT_EQ(name, "Profile 1");
  EXPECT_EQ(StoredCurrentProfile(*model), 0);
  EXPECT_TRUE(model->AreProfilesChanged());  // the device keeps a list

  wb::Ref<wb::Dictionary> restore;
  // Without the "rsPr" feature the answer is Unsupported; with the feature but no stored entry it
  // is NotFound.
  EXPECT_EQ(model->CopyRestoreProfile(&restore), kMXPStatus_Unsupported);
  model->AddFeature(MXPCode("rsPr"));
  EXPECT_EQ(model->CopyRestoreProfile(&restore), kMXPStatus_NotFound);
  EXPECT_FALSE(model->HasRestoreProfile());
  wb::Ref<wb::Dictionary> profiles;
  ASSERT_EQ(model->CopyProfiles(&profiles), 0);
  ASSERT_EQ(CFCreateWithFormat(&stored, "{syNm=Restored;name=restoreProfile;}"), 0);
  profiles->set("restoreProfile", stored);
  // The changed dictionary is written back as the current "Prof", which is where HasRestoreProfile
  // has to find the entry.
  ASSERT_EQ(model->SetPropertyForCode(MXPCode("Prof"), profiles.get(), eWhichValue_Current), 0);
  EXPECT_TRUE(model->HasRestoreProfile());
  ASSERT_EQ(model->ApplyRestoreProfile(), 0);
  EXPECT_EQ(Name(*model), "Restored");
}

}  // namespace
