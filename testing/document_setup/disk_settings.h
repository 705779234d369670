#pragma once
// Disk settings as a base station reports them, for the Disks pane's tests
// and benchmark: partitions and disks of "MaSt" and the accounts of "usrd",
// built by hand. Sizes in mebibytes, as the device gives them. Test code only.
#include "host/values/value.h"

#include <cstdint>
#include <vector>

namespace disk_settings {

// 16 bytes of `fill`: a partition's or account's identifier.
inline wb::Ref<wb::Data> Uuid(uint8_t fill) { return wb::Data::create(std::vector<uint8_t>(16, fill)); }

inline wb::Ref<wb::Dictionary> Partition(const char* name, int64_t size, int64_t used, uint8_t uuid) {
  auto partition = wb::Dictionary::create();
  partition->set("name", wb::MakeString(name));
  partition->set("deviceName", wb::MakeString("disk0s1"));
  partition->set("format", wb::MakeString("hfs"));
  partition->set("size", wb::MakeNumber(size));
  partition->set("sizeUsed", wb::MakeNumber(used));
  partition->set("sizeFree", wb::MakeNumber(size - used));
  partition->set("users", wb::MakeNumber(0));
  partition->set("uuid", Uuid(uuid));
  return partition;
}

inline wb::Ref<wb::Dictionary> Disk(bool builtIn, std::vector<wb::Ref<wb::Dictionary>> partitions,
                                    bool locked = false) {
  auto disk = wb::Dictionary::create();
  if (builtIn) disk->set("builtin", wb::MakeBoolean(true));
  disk->set("info", wb::MakeString(builtIn ? "Internal" : "Pocket Drive"));
  disk->set("locked", wb::MakeBoolean(locked));
  disk->set("softDisconnected", wb::MakeBoolean(false));
  auto list = wb::Array::create();
  for (auto& partition : partitions) list->append(partition);
  disk->set("partitions", list);
  return disk;
}

inline wb::Ref<wb::Array> Disks(std::vector<wb::Ref<wb::Dictionary>> disks) {
  auto list = wb::Array::create();
  for (auto& disk : disks) list->append(disk);
  return list;
}

// `password` null: the account is read without one.
inline wb::Ref<wb::Dictionary> Account(const char* name, const char* password, int access, bool withUuid) {
  auto account = wb::Dictionary::create();
  account->set("name", wb::MakeString(name));
  if (password) account->set("password", wb::MakeString(password));
  account->set("fileSharingAccess", wb::MakeNumber(access));
  if (withUuid) account->set("uuid", Uuid(0xA0));
  return account;
}

inline wb::Ref<wb::Dictionary> Users(std::vector<wb::Ref<wb::Dictionary>> accounts) {
  auto users = wb::Array::create();
  for (auto& account : accounts) users->append(account);
  auto usrd = wb::Dictionary::create();
  usrd->set("users", users);
  return usrd;
}

}  // namespace disk_settings
