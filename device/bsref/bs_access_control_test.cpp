/*
 * Runs the timed access-control functions on small settings built from text and compares both the
 * status and what is left in the dictionary. AccessControl() builds a new three-entry setting on
 * each call, which matters because BSSettings_SetAccessTimes edits in place. Schedules() and
 * Text() turn entries back into plain strings, so that expectations read as text. The conversion
 * test goes the other way, from legacy records to a finished setting, and reads it with the same
 * helpers.
 */
#include "device/bsref/bs_access_control.h"

#include "device/bsref/bs_settings_records.h"
#include "device/bsref/bs_settings_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kWeekdays = "days=mtwtf--;t=8:00-17:30";

// {"entries" = [default rule, laptop with three schedules, phone]}.
wb::Ref<wb::Dictionary> AccessControl() {
  // The arguments must follow the order of the placeholders: the schedules of an entry, then its
  // expiry time, entry by entry. Tests rely on the positions: default rule 0, laptop 1 with three
  // schedules, phone 2, so an appended entry lands at 3.
  wb::ValuePtr value = Build(
      "{entries=["
      "{macAddress=00:00:00:00:00:00;wirelessAccessTimes=[%s]expiryTime=%idescription=FullAccess;}"
      "{macAddress=AA:BB:CC:00:11:22;wirelessAccessTimes=[%s%s%s]expiryTime=%idescription=Laptop;}"
      "{macAddress=00:11:22:33:44:55;wirelessAccessTimes=[%s]expiryTime=%idescription=Phone;}"
      "]}",
      kBSAccessTimeAlways, -1, kWeekdays, "days=-----ss;t=10-12", kBSAccessTimeNever, -1,
      kBSAccessTimeNever, -1);
  // The retained reference keeps the dictionary alive after value goes out of scope.
  return wb::Ref<wb::Dictionary>::retain(value ? value->asDictionary() : nullptr);
}

// Expects the entry and its schedule list to exist; nothing on the way is tested for null.
std::vector<std::string> Schedules(const wb::Dictionary* accessControl, size_t index) {
  std::vector<std::string> texts;
  const wb::Array* entries = accessControl->get("entries")->asArray();
  const wb::Dictionary* entry = entries->at(index)->asDictionary();
  for (const wb::ValuePtr& item : entry->get("wirelessAccessTimes")->asArray()->items()) {
    texts.push_back(item->asString()->str());
  }
  return texts;
}

std::string Text(const wb::Value* dictionary, const char* key) {
  const wb::Value* value = dictionary ? dictionary->asDictionary()->get(key) : nullptr;
  return value && value->isString() ? value->asString()->str() : "<none>";
}

TEST(BSAccessControl, EntriesAreFoundByAddressInAnyCaseAndCopied) {
  auto accessControl = AccessControl();
  wb::Ref<wb::Dictionary> entry;
  // The stored address is "AA:BB:CC:00:11:22"; the one asked for differs in both case and
  // separator.
  ASSERT_EQ(BSSettings_CopyAccessControlEntry(accessControl.get(),
                                              wb::MakeString("aa-bb-cc-00-11-22").get(), &entry),
            0);
  EXPECT_EQ(Text(entry.get(), "description"), "Laptop");
  // A deep copy: changing it leaves the setting alone.
  entry->get("wirelessAccessTimes")->asArray()->removeAll();
  // The list emptied above belonged to the copy, so the laptop still has its three schedules.
  EXPECT_EQ(Schedules(accessControl.get(), 1).size(), 3u);

  // An unknown address does not fall back to the default rule in the first entry.
  EXPECT_EQ(BSSettings_CopyAccessControlEntry(accessControl.get(),
                                              wb::MakeString("02:00:00:00:00:01").get(), &entry),
            kMXPStatus_NotFound);
  EXPECT_EQ(
      BSSettings_CopyAccessControlEntry(nullptr, wb::MakeString("02:00:00:00:00:01").get(), &entry),
      kMXPStatus_BadArgument);
}

TEST(BSAccessControl, SettingAccessTimesByIndex) {
  const std::string added = "days=------s;t=9-10";
  // The field entry is the position whose schedules are read after the call, including after a
  // call that fails.
  struct Case {
    const char* mac;
    int index;
    MXPStatus status;
    size_t entry;
    std::vector<std::string> schedules;
  } cases[] = {
      {"aa:bb:cc:00:11:22", -2, 0, 1, {added}},
      {"aa:bb:cc:00:11:22",
       -1,
       0,
       1,
       {kWeekdays, "days=-----ss;t=10-12", kBSAccessTimeNever, added}},
      {"AA:BB:CC:00:11:22", 1, 0, 1, {kWeekdays, added, kBSAccessTimeNever}},
      {"AA:BB:CC:00:11:22",
       3,
       kMXPStatus_OutOfRange,
       1,
       {kWeekdays, "days=-----ss;t=10-12", kBSAccessTimeNever}},
      // A new client starts with the unrestricted schedule, whatever the schedule given.
      {"02:00:00:00:00:01", 0, 0, 3, {kBSAccessTimeAlways}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mac) + " " + std::to_string(c.index));
    // A new setting for each case, or the edits of one case would show in the next.
    auto accessControl = AccessControl();
    EXPECT_EQ(
        BSSettings_SetAccessTimes(accessControl.get(), wb::MakeString(added).get(), c.index,
                                  wb::MakeString("Tablet").get(), wb::MakeString(c.mac).get()),
        c.status);
    // Also compared after kMXPStatus_OutOfRange: index 3 with three schedules must leave the list
    // as it was.
    EXPECT_EQ(Schedules(accessControl.get(), c.entry), c.schedules);
  }
  auto accessControl = AccessControl();
  BSSettings_SetAccessTimes(accessControl.get(), wb::MakeString(added).get(), 0,
                            wb::MakeString("Tablet").get(),
                            wb::MakeString("02:00:00:00:00:01").get());
  // The appended entry follows the three of the fixture.
  const wb::Value* entry = accessControl->get("entries")->asArray()->at(3);
  EXPECT_EQ(Text(entry, "macAddress"), "02:00:00:00:00:01");
  EXPECT_EQ(Text(entry, "description"), "Tablet");
  EXPECT_EQ(entry->asDictionary()->get("expiryTime")->asNumber()->int64Value(), -1);
}

TEST(BSAccessControl, SearchFailures) {
  auto mac = wb::MakeString("aa:bb:cc:00:11:22");
  auto schedule = wb::MakeString(kBSAccessTimeAlways);
  struct Case {
    const char* format;
    MXPStatus status;
  } cases[] = {
      {"{entries=[]}", kMXPStatus_WrongSize},
      {"{other=1;}", kMXPStatus_NoMemory},
      {"{entries=[{description=none;}{macAddress=AA:BB:CC:00:11:22;}]}", kMXPStatus_NoMemory},
      {"{entries=x;}", kMXPStatus_WrongKind},
  };
  // Both functions must report the same status, as they share the search rules. In the third case
  // the first entry has no address, which ends the search although the second entry would match.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    wb::ValuePtr value = Build(c.format);
    wb::Ref<wb::Dictionary> entry;
    EXPECT_EQ(BSSettings_CopyAccessControlEntry(value->asDictionary(), mac.get(), &entry),
              c.status);
    EXPECT_EQ(
        BSSettings_SetAccessTimes(value->asDictionary(), schedule.get(), -1, mac.get(), mac.get()),
        c.status);
  }
  // The setting and address are good here, so the status can only come from the null schedule.
  auto accessControl = AccessControl();
  EXPECT_EQ(BSSettings_SetAccessTimes(accessControl.get(), nullptr, -1, mac.get(), mac.get()),
            kMXPStatus_BadArgument);
}

TEST(BSAccessControl, SchedulesCompareByMeaning) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"days=mtwtfss;t=0-0", "t=0:00-0:00", true},  // no days field is every day
      {"days=mtwtf--;t=8-17:30", "days=mtwtf--;t=08:00-17:30:00", true},
      {"days=mtwtf--;t=8-17", "days=mtwtf-s;t=8-17", false},
      {"days=mtwtfss;t=0-0", "days=mtwtfss;t=0-1", false},
      {"days=mtwtfss;t=0-0", "days=mtwtfss", false},  // no time range does not parse
      {"days=xyz;t=0-0", "days=xyz;t=0-0", false},
  };
  // Texts may differ and still be equal: "8-17:30" and "08:00-17:30:00" are the same times.
  // Identical texts that do not parse, such as "days=xyz;t=0-0", are not equal.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(BSSettings_AccessTimesEqual(wb::MakeString(c.a).get(), wb::MakeString(c.b).get()),
              c.equal);
  }
  EXPECT_FALSE(BSSettings_AccessTimesEqual(nullptr, wb::MakeString(kBSAccessTimeAlways).get()));

  auto accessControl = AccessControl();
  const wb::Array* entries = accessControl->get("entries")->asArray();
  // Only the default rule holds the always schedule. An entry without schedules and a null entry
  // both count as restricted.
  EXPECT_TRUE(BSSettings_HasUnrestrictedAccessTime(entries->at(0)->asDictionary()));
  EXPECT_FALSE(BSSettings_HasUnrestrictedAccessTime(entries->at(1)->asDictionary()));
  EXPECT_FALSE(BSSettings_HasUnrestrictedAccessTime(wb::Dictionary::create().get()));
  EXPECT_FALSE(BSSettings_HasUnrestrictedAccessTime(nullptr));
}

TEST(BSAccessControl, LegacyListConvertsBehindANoAccessRule) {
  const uint8_t macs[2][6] = {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55},
                              {0xAA, 0xBB, 0xCC, 0x00, 0x11, 0x22}};
  auto legacy = wb::Array::create();
  wb::Ref<wb::Dictionary> record;
  ASSERT_TRUE(BSSettings_CreatePeerMACRecord(macs[0], "Phone", &record));
  legacy->append(record);
  ASSERT_TRUE(BSSettings_CreatePeerMACRecord(macs[1], "A description of thirty chars", &record));
  // The variable record still refers to this second element, which the removal further down relies
  // on.
  legacy->append(record);

  wb::Ref<wb::Dictionary> accessControl;
  ASSERT_EQ(BSSettings_CreateAccessControlFromLegacy(legacy.get(), &accessControl), 0);
  const wb::Array* entries = accessControl->get("entries")->asArray();
  ASSERT_EQ(entries->count(), 3u);
  EXPECT_EQ(Text(entries->at(0), "description"), "NoAccess");
  EXPECT_EQ(Text(entries->at(0), "macAddress"), "00:00:00:00:00:00");
  EXPECT_EQ(Schedules(accessControl.get(), 0), std::vector<std::string>{kBSAccessTimeNever});
  EXPECT_EQ(Text(entries->at(1), "macAddress"), "00:11:22:33:44:55");
  // The longer description comes back as its first 20 characters.
  EXPECT_EQ(Text(entries->at(2), "description"), "A description of thi");
  EXPECT_EQ(Schedules(accessControl.get(), 2), std::vector<std::string>{kBSAccessTimeAlways});
  EXPECT_TRUE(BSSettings_HasUnrestrictedAccessTime(entries->at(2)->asDictionary()));

  // A record without a description ends the conversion.
  record->remove("Description");
  // The first record is still complete, yet one bad record fails the whole conversion.
  EXPECT_EQ(BSSettings_CreateAccessControlFromLegacy(legacy.get(), &accessControl),
            kMXPStatus_NotFound);
  EXPECT_EQ(BSSettings_CreateAccessControlFromLegacy(nullptr, &accessControl),
            kMXPStatus_MissingOrWrongType);
}

}  // namespace
