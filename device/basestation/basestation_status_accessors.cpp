// The top-level derived settings of IPv6, the firewall rules of both IP
// versions as one list, the online-account users, the built-in disk, the
// "cloC" switch, the device's current problems, "PHYS" as numbers and the
// product family.
#include "device/basestation/basestation.h"

#include "core/text/ip_address_text.h"
#include "core/values/cf_build_format.h"
#include "device/basestation/basestation_internal.h"
#include "device/bsref/bs_settings.h"
#include "device/mxp/mxp_product_table.h"
#include "host/crypto/secure_zero.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace {

// An integer for a setter that answers -3 to a value that is not a number.
MXPStatus _NumberOrMinus3(const wb::Value* value, int32_t* outNumber) {
  // Whatever status BSValueInt32 fails with, the caller sees this one. SetBSDiskPassword calls
  // BSValueInt32 directly and passes on its own status instead.
  return BSValueInt32(value, outNumber) == kMXPStatus_NoError ? kMXPStatus_NoError : kMXPStatus_DeviceNoMemory;
}

// One IPv6 address with its prefix length.
struct IPv6AddressRow {
  MXPPropertyCode code;
  const char* address;
  const char* prefix;
  bool prefixAlwaysShown;  // else left out for 0 and 64
  int defaultPrefix;       // 0 and shown: this length; written when the text has none
};

// A row that leaves out 64 on reading must also have 64 as its default, because a write without a
// length stores the default: "2001:db8::1" then keeps the length it was shown without. The rows
// with 48 show each length, so a stored 64 reads as "/64" there and a stored 0 as "/48".
constexpr IPv6AddressRow kIPv6Addresses[] = {
    {MXPCode("bs6A"), "6Wad", "6Wfx", false, 64},
    {MXPCode("bsCA"), "6CWa", "6CWp", false, 64},
    {MXPCode("bs6P"), "6PDa", "6PDl", true, 48},
    {MXPCode("bsCP"), "6CPa", "6CPl", true, 48},
};

// The result points into the constant table and needs no release. Null means a code without a row,
// which both the getter and the setter refuse.
const IPv6AddressRow* _IPv6AddressRow(const char* path) {
  const MXPPropertyCode code = BaseStation::CodeFromPath(path);
  for (const auto& row : kIPv6Addresses) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

// The rules of one IP version: the stored code, the device feature and
// whether rules the read hides ("entryEnabled" false) exist.
struct FirewallSide {
  const char* stored;
  MXPPropertyCode feature;
  bool isIPv6;
};
// The order is fixed: SetBSFirewallEntries picks index 1 for an IPv6 rule and 0 for the rest, and
// the read lists the rules in this order, IPv4 first.
constexpr FirewallSide kFirewallSides[] = {{"fire", MXPCode("FrWl"), false}, {"6fwl", MXPCode("ip6F"), true}};
// Marks a rule in the joined list. The read adds it to its copies and the write takes it off
// before comparing, or no rule would equal its stored form.
constexpr const char* kFirewallIPv6Key = "firewallEntryIsIPv6";

// Only a boolean false hides a rule. A missing "entryEnabled", one of another type or an entry
// that is no dictionary gives false here, so {name=c} stays visible.
bool _IsHiddenRule(const wb::Value* entry) {
  const wb::Dictionary* rule = entry ? entry->asDictionary() : nullptr;
  const wb::Value* enabled = rule ? rule->get("entryEnabled") : nullptr;
  return enabled && enabled->asBoolean() && !enabled->asBoolean()->value();
}

// Borrows the array from inside the stored value, so it is valid only while that value lives. Null
// covers a missing value, a missing key and a wrong type alike; the callers decide whether that
// means an empty list or a failure.
const wb::Array* _EntriesOf(const wb::Value* stored, const char* key) {
  const wb::Dictionary* dictionary = stored ? stored->asDictionary() : nullptr;
  const wb::Value* entries = dictionary ? dictionary->get(key) : nullptr;
  return entries ? entries->asArray() : nullptr;
}

// A copy of the stored dictionary with `key` replaced by `value`.
MXPStatus _CopyReplacing(const wb::Value* stored, const char* key, wb::ValuePtr value, wb::ValuePtr* outCopy) {
  wb::ValuePtr copy = wb::ValueDeepCopy(stored, wb::Mutability::MutableContainers);
  wb::Dictionary* dictionary = copy ? copy->asDictionary() : nullptr;
  // A stored value that is no dictionary, such as an array, ends here too and gets the same status
  // as a failed copy.
  if (!dictionary) return kMXPStatus_NoMemory;
  const bool done = value ? dictionary->set(key, std::move(value)) : (dictionary->remove(key), true);
  if (!done) return kMXPStatus_NoMemory;
  *outCopy = std::move(copy);
  return kMXPStatus_NoError;
}

const wb::String* _TextAt(const wb::Dictionary* dictionary, const char* key) {
  const wb::Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value ? value->asString() : nullptr;
}

}  // namespace

// Derives one of three modes from two stored settings: 0 when "6cfg" is not 1, 3 or 5, else 1 with
// "6aut" on and 2 with it off. So 5 and off give 2, while 7 gives 0 whatever "6aut" says.
MXPStatus BaseStation::GetBSIPv6Mode(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  *outValue = nullptr;
  Locker lock(*this);
  int32_t config = 0;
  bool automatic = false;
  MXPStatus status = GetPropertyInt(BSSibling(path, "6cfg").c_str(), &config, which);
  if (status == kMXPStatus_NoError) {
    status = GetPropertyBool(BSSibling(path, "6aut").c_str(), &automatic, eWhichValue_Current);
  }
  if (status != kMXPStatus_NoError) return status;
  const bool configured = config == 1 || config == 3 || config == 5;
  return _StoreComputedInt(path, configured ? (automatic ? 1 : 2) : 0, outValue);
}

// Splits the mode back into the two settings. Modes 1 and 2 set "6aut" to on and off; mode 0
// writes "6aut" back with the value it had and clears "6cfg", so the earlier choice stays stored.
MXPStatus BaseStation::SetBSIPv6Mode(const char* path, wb::Value* value, int which) {
  if (!value) return kMXPStatus_MissingOrWrongType;
  int32_t mode = 0;
  MXPStatus status = _NumberOrMinus3(value, &mode);
  if (status != kMXPStatus_NoError) return status;
  Locker lock(*this);
  const std::string automaticPath = BSSibling(path, "6aut");
  const std::string configPath = BSSibling(path, "6cfg");
  bool automatic = false;
  int32_t config = 0;
  status = GetPropertyBool(automaticPath.c_str(), &automatic, which);
  if (status == kMXPStatus_NoError) status = GetPropertyInt(configPath.c_str(), &config, which);
  if (status != kMXPStatus_NoError) return status;
  // Checked after the two reads, so a failed read is reported first even for a mode of 3, but
  // before either write, so a refused mode changes nothing.
  if (mode < 0 || mode > 2) return kMXPStatus_MissingOrWrongType;
  status = SetPropertyBool(automaticPath.c_str(), mode == 0 ? automatic : mode == 1, which);
  if (status != kMXPStatus_NoError) return status;
  // A "6cfg" that is already set keeps its value: mode 1 over 5 leaves 5. Only 0 is raised, to 1,
  // which GetBSIPv6Mode takes as configured.
  return SetPropertyInt(configPath.c_str(), mode == 0 ? 0 : (config == 0 ? 1 : config), which);
}

MXPStatus BaseStation::GetBSIPv6Config(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  *outValue = nullptr;
  Locker lock(*this);
  int32_t config = 0;
  MXPStatus status = GetPropertyInt(BSSibling(path, "6cfg").c_str(), &config, which);
  if (status != kMXPStatus_NoError) return status;
  // A stored 3 is tested first and gives 1 even in wireless client mode. The 2 comes from that
  // mode alone, not from "6cfg".
  return _StoreComputedInt(path, config == 3 ? 1 : IsWirelessClientMode() ? 2 : 0, outValue);
}

MXPStatus BaseStation::SetBSIPv6Config(const char* path, wb::Value* value, int which) {
  if (!value) return kMXPStatus_MissingOrWrongType;
  int32_t choice = 0;
  MXPStatus status = _NumberOrMinus3(value, &choice);
  if (status != kMXPStatus_NoError) return status;
  if (choice < 0 || choice > 2) return kMXPStatus_MissingOrWrongType;
  // Choices 0 and 2 both store 1; which of them GetBSIPv6Config reports afterwards depends on
  // IsWirelessClientMode.
  return SetPropertyInt(BSSibling(path, "6cfg").c_str(), choice == 1 ? 3 : 1, which);
}

MXPStatus BaseStation::GetBSIPv6Config2(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  *outValue = nullptr;
  int32_t config = 0;
  MXPStatus status = GetPropertyInt(BSSibling(path, "6cfg").c_str(), &config, which);
  if (status != kMXPStatus_NoError) return status;
  *outValue = BSBooleanValue(config == 3 || config == 5);
  return kMXPStatus_NoError;
}

MXPStatus BaseStation::SetBSIPv6Config2(const char* path, wb::Value* value, int which) {
  if (!value) return kMXPStatus_MissingOrWrongType;
  // Off is stored as 1 rather than 0, so GetBSIPv6Mode still reports 1 or 2. On is stored as 5
  // even over a 3, and GetBSIPv6Config then no longer answers 1.
  return SetPropertyInt(BSSibling(path, "6cfg").c_str(), BSIsTrue(value) ? 5 : 1, which);
}

MXPStatus BaseStation::GetBSIPv6Address(const char* path, wb::Value** outValue, int which) {
  const IPv6AddressRow* row = _IPv6AddressRow(path);
  if (!row || !outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  std::string text;
  int32_t prefix = 0;
  MXPStatus status = GetPropertyString(BSSibling(path, row->address).c_str(), &text, which);
  if (status == kMXPStatus_NoError) status = GetPropertyInt(BSSibling(path, row->prefix).c_str(), &prefix, which);
  if (status != kMXPStatus_NoError) return status;
  if (text.empty()) return _StoreComputedText(path, "", outValue);
  uint8_t address[16];
  status = StringToIPv6Address(text.c_str(), 0, address, nullptr, nullptr, nullptr, nullptr);
  if (status != kMXPStatus_NoError) return status;
  // The length handed to the formatter, where -1 means none. In a row that leaves lengths out, 0
  // and 64 become -1 and 56 stays; in the others only 0 changes, to the row's 48.
  int shown = prefix;
  if (row->prefixAlwaysShown) {
    if (prefix == 0) shown = row->defaultPrefix;
  } else if (prefix == 0 || prefix == 64) {
    shown = -1;
  }
  char formatted[kIPv6AddressTextSize];
  return _StoreComputedText(path, IPv6AddressToCString(address, 0, 0, shown, formatted), outValue);
}

// Takes the text apart into two stored settings. It is parsed in full before the first write, so
// text that does not parse leaves both as they were.
MXPStatus BaseStation::SetBSIPv6Address(const char* path, wb::Value* value, int which) {
  const IPv6AddressRow* row = _IPv6AddressRow(path);
  if (!row || !value) return kMXPStatus_MissingOrWrongType;
  std::string text;
  MXPStatus status = BSValueText(value, false, &text);
  if (status != kMXPStatus_NoError) return status;
  Locker lock(*this);
  const std::string addressPath = BSSibling(path, row->address);
  const std::string prefixPath = BSSibling(path, row->prefix);
  if (text.empty()) {
    status = SetPropertyString(addressPath.c_str(), "", which);
    if (status != kMXPStatus_NoError) return status;
    return SetPropertyInt(prefixPath.c_str(), 0, which);
  }
  uint8_t address[16];
  // Filled in before the parse, which replaces it only when the text names a length: for "bs6A",
  // "2001:db8::5/48" stores 48 and "2001:db8::7" stores 64.
  int prefix = row->defaultPrefix;
  status = StringToIPv6Address(text.c_str(), kStringToIPFlag_NoPort | kStringToIPFlag_NoScope, address, nullptr,
                               nullptr, &prefix, nullptr);
  if (status != kMXPStatus_NoError) return status;
  char formatted[kIPv6AddressTextSize];
  status = SetPropertyString(addressPath.c_str(), IPv6AddressToCString(address, 0, 0, -1, formatted), which);
  if (status != kMXPStatus_NoError) return status;
  return SetPropertyInt(prefixPath.c_str(), prefix, which);
}

// Walks the sides in table order and joins their rules into one new list. A side without its
// feature or without a readable stored value adds nothing, so a device with neither gives an empty
// list and not a failure.
MXPStatus BaseStation::GetBSFirewallEntries(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  wb::Ref<wb::Array> list = wb::Array::create();
  if (!list) return kMXPStatus_DeviceNoMemory;
  for (const FirewallSide& side : kFirewallSides) {
    if (!HasFeature(side.feature)) continue;
    wb::Value* stored = nullptr;
    if (GetPropertyCFInternal(BSSibling(path, side.stored).c_str(), &stored, which) != kMXPStatus_NoError) continue;
    const wb::Array* entries = _EntriesOf(stored, "entries");
    for (size_t i = 0; entries && i < entries->count(); ++i) {
      const wb::Value* entry = entries->at(i);
      if (!entry || !entry->asDictionary()) return kMXPStatus_Absent;
      if (!side.isIPv6 && _IsHiddenRule(entry)) continue;
      wb::ValuePtr copy = wb::ValueDeepCopy(entry, wb::Mutability::MutableContainers);
      if (!copy || !copy->asDictionary()->set(kFirewallIPv6Key, wb::MakeBoolean(side.isIPv6)) ||
          !list->append(std::move(copy))) {
        return kMXPStatus_DeviceNoMemory;
      }
    }
  }
  return _StoreDefault(path, std::move(list), outValue);
}

// Works in three passes: fetch what is stored for each side, sort the given rules into the sides,
// then write the sides that differ. The first two only read and build, so a malformed list returns
// before anything is written.
MXPStatus BaseStation::SetBSFirewallEntries(const char* path, wb::Value* value, int which) {
  const wb::Array* shown = value ? value->asArray() : nullptr;
  if (!shown) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  struct Side {
    wb::ValuePtr stored;        // the stored dictionary, when it could be read
    wb::Ref<wb::Array> edited;  // the new rules, when the device has the feature
  } sides[std::size(kFirewallSides)];
  for (size_t n = 0; n < std::size(kFirewallSides); ++n) {
    const FirewallSide& side = kFirewallSides[n];
    if (!HasFeature(side.feature)) continue;
    wb::Value* stored = nullptr;
    if (GetPropertyCFInternal(BSSibling(path, side.stored).c_str(), &stored, which) == kMXPStatus_NoError && stored) {
      if (!_EntriesOf(stored, "entries")) return kMXPStatus_Absent;
      // Holds a reference, as the value is needed again in the last pass, after further reads and
      // possibly a write.
      sides[n].stored = wb::ValuePtr::retain(stored);
    }
    sides[n].edited = wb::Array::create();
    if (!sides[n].edited) return kMXPStatus_DeviceNoMemory;
  }
  for (size_t i = 0; i < shown->count(); ++i) {
    const wb::Value* entry = shown->at(i);
    if (!entry || !entry->asDictionary()) return kMXPStatus_Absent;
    wb::ValuePtr copy = wb::ValueDeepCopy(entry, wb::Mutability::MutableContainers);
    if (!copy) return kMXPStatus_DeviceNoMemory;
    wb::Dictionary* rule = copy->asDictionary();
    const bool isIPv6 = BSIsTrue(rule->get(kFirewallIPv6Key));
    rule->remove(kFirewallIPv6Key);
    // The index follows the order of kFirewallSides. A side without its feature has no array, and
    // its rules are dropped without an error.
    wb::Ref<wb::Array>& edited = sides[isIPv6 ? 1 : 0].edited;
    if (edited && !edited->append(std::move(copy))) return kMXPStatus_DeviceNoMemory;
  }
  MXPStatus status = kMXPStatus_NoError;
  for (size_t n = 0; n < std::size(kFirewallSides); ++n) {
    const FirewallSide& side = kFirewallSides[n];
    if (!sides[n].edited || !sides[n].stored) continue;
    const wb::Array* storedEntries = _EntriesOf(sides[n].stored.get(), "entries");
    // The rules the read showed, and those it hid, which the write keeps
    // after the ones shown.
    wb::Ref<wb::Array> storedShown = wb::Array::create();
    wb::Ref<wb::Array> hidden = wb::Array::create();
    if (!storedShown || !hidden) return kMXPStatus_DeviceNoMemory;
    // Splits the stored rules by the same test as GetBSFirewallEntries, so storedShown holds what
    // a caller was shown, in the same order and without the mark.
    for (const wb::ValuePtr& entry : *storedEntries) {
      const bool hide = !side.isIPv6 && _IsHiddenRule(entry.get());
      if (!(hide ? hidden : storedShown)->append(entry)) return kMXPStatus_DeviceNoMemory;
    }
    // Compared before the hidden rules are added, so a list written back as it was read makes no
    // change.
    if (ValueEquals(storedShown.get(), sides[n].edited.get())) continue;
    // With a, hidden b and c stored, a given list without a is written as c, b.
    for (const wb::ValuePtr& entry : *hidden) {
      if (!sides[n].edited->append(entry)) return kMXPStatus_DeviceNoMemory;
    }
    wb::ValuePtr written;
    status = _CopyReplacing(sides[n].stored.get(), "entries", std::move(sides[n].edited), &written);
    if (status == kMXPStatus_NoError) status = SetPropertyCF(BSSibling(path, side.stored).c_str(), written.get(), which);
    if (status != kMXPStatus_NoError) return status;
  }
  return status;
}

MXPStatus BaseStation::GetBSNimbraUsers(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  *outValue = nullptr;
  Locker lock(*this);
  wb::Ref<wb::Array> list = wb::Array::create();
  if (!list) return kMXPStatus_DeviceNoMemory;
  wb::Value* stored = nullptr;
  const wb::Array* users = nullptr;
  // Without the feature, or without a readable value, the list stays empty and is returned as a
  // success.
  if (HasFeature(MXPCode("nMBR")) &&
      GetPropertyCFInternal(BSSibling(path, "nMbr").c_str(), &stored, which) == kMXPStatus_NoError) {
    users = _EntriesOf(stored, "users");
  }
  for (size_t i = 0; users && i < users->count(); ++i) {
    const wb::Dictionary* user = users->at(i) ? users->at(i)->asDictionary() : nullptr;
    const wb::Value* identity = user ? user->get("vantoID") : nullptr;
    if (!identity) return kMXPStatus_NoError;  // a malformed user: nothing to report
    wb::Ref<wb::Dictionary> shown = wb::Dictionary::create();
    if (!shown || !shown->set("vantoID", wb::ValuePtr::retain(const_cast<wb::Value*>(identity)))) {
      return kMXPStatus_DeviceNoMemory;
    }
    if (const wb::Value* bag = user->get("ncBag")) shown->set("ncBag", wb::ValuePtr::retain(const_cast<wb::Value*>(bag)));
    // The key changes its name on the way out, and a user without "accountStatus" gets 0.
    const wb::Value* accountStatus = user->get("accountStatus");
    shown->set("status", accountStatus ? wb::ValuePtr::retain(const_cast<wb::Value*>(accountStatus))
                                       : wb::ValuePtr(wb::MakeNumber(0)));
    if (!list->append(std::move(shown))) return kMXPStatus_DeviceNoMemory;
  }
  return _StoreDefault(path, std::move(list), outValue);
}

// Answers success without writing for a value that is no array, for a device without the feature
// and for a malformed user. Of each user only "vantoID" and "ncBag" are taken over, so the
// "status" that GetBSNimbraUsers adds is not stored.
MXPStatus BaseStation::SetBSNimbraUsers(const char* path, wb::Value* value, int which) {
  Locker lock(*this);
  const wb::Array* given = value ? value->asArray() : nullptr;
  if (!given || !HasFeature(MXPCode("nMBR"))) return kMXPStatus_NoError;
  wb::Ref<wb::Array> users = wb::Array::create();
  if (!users) return kMXPStatus_NoMemory;
  for (const wb::ValuePtr& entry : *given) {
    const wb::Dictionary* user = entry ? entry->asDictionary() : nullptr;
    const wb::Value* identity = user ? user->get("vantoID") : nullptr;
    const wb::Value* bag = user ? user->get("ncBag") : nullptr;
    if (!identity || !bag) return kMXPStatus_NoError;  // a malformed user: nothing written
    wb::Ref<wb::Dictionary> kept = wb::Dictionary::create();
    if (!kept || !kept->set("vantoID", wb::ValuePtr::retain(const_cast<wb::Value*>(identity))) ||
        !kept->set("ncBag", wb::ValuePtr::retain(const_cast<wb::Value*>(bag))) || !users->append(std::move(kept))) {
      return kMXPStatus_NoMemory;
    }
  }
  const std::string storedPath = BSSibling(path, "nMbr");
  wb::Value* stored = nullptr;
  MXPStatus status = GetPropertyCFInternal(storedPath.c_str(), &stored, which);
  if (status != kMXPStatus_NoError) return status;
  if (!stored) return kMXPStatus_Absent;
  const wb::Array* storedUsers = _EntriesOf(stored, "users");
  // Compares the identity text and "ncBag" in order and leaves "accountStatus" out, since the
  // users built above do not carry it; a list written back as read is thus the same. A missing
  // stored "users" counts as different.
  bool same = storedUsers && storedUsers->count() == users->count();
  for (size_t i = 0; same && i < users->count(); ++i) {
    const wb::Dictionary* old = storedUsers->at(i) ? storedUsers->at(i)->asDictionary() : nullptr;
    const wb::Dictionary* now = users->at(i)->asDictionary();
    const wb::String* oldIdentity = _TextAt(old, "vantoID");
    const wb::String* newIdentity = _TextAt(now, "vantoID");
    same = oldIdentity && newIdentity && oldIdentity->str() == newIdentity->str() && old &&
           ValueEquals(old->get("ncBag"), now->get("ncBag"));
  }
  if (same) return kMXPStatus_NoError;
  wb::ValuePtr written;
  status = _CopyReplacing(stored, "users", std::move(users), &written);
  if (status != kMXPStatus_NoError) return status;
  return SetPropertyCF(storedPath.c_str(), written.get(), which);
}

MXPStatus BaseStation::GetBSDiskSpace(const char* path, wb::Value** outValue, int which) {
  (void)which;
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  wb::Value* disks = nullptr;
  MXPStatus status = GetPropertyForCode(MXPCode("MaSt"), &disks, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  if (!disks) return kMXPStatus_Absent;
  int64_t size = 0;
  int64_t used = 0;
  int64_t free = 0;
  status = BSSettings_GetBuiltinDiskUsage(disks, nullptr, &size, &used, &free);
  if (status != kMXPStatus_NoError) return status;
  wb::ValuePtr space;
  // %lli takes a long long, while int64_t is a plain long on some platforms. A variadic call does
  // not convert between them, hence the casts.
  if (CFCreateWithFormat(&space, "{mbsize=%llimbused=%llimbfree=%lli}", static_cast<long long>(size),
                         static_cast<long long>(used), static_cast<long long>(free)) != kMXPStatus_NoError ||
      !space) {
    return kMXPStatus_NoMemory;
  }
  return _StoreDefault(path, std::move(space), outValue);
}

MXPStatus BaseStation::GetBSIDNm(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  *outValue = nullptr;
  Locker lock(*this);
  MXPStatus status = GetPropertyCFInternal(BSSibling(path, "IDNm").c_str(), outValue, which);
  const wb::String* name = *outValue ? (*outValue)->asString() : nullptr;
  // The device's own name wins if it is text and not empty. An absent, empty or non-text one falls
  // through to the disk, so writing "" brings the partition's name back.
  if (status != kMXPStatus_Absent && name && !name->empty()) return status;
  // No name of its own: the built-in disk's first partition's.
  *outValue = nullptr;
  wb::Value* disks = nullptr;
  status = GetPropertyForCode(MXPCode("MaSt"), &disks, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  if (!disks) return kMXPStatus_Absent;
  wb::ValuePtr partitionName;
  status = BSSettings_CopyBuiltinDiskPartitionInfo(disks, nullptr, nullptr, &partitionName);
  if (status != kMXPStatus_NoError) return status;
  if (!partitionName) return kMXPStatus_Absent;
  return _StoreDefault(path, std::move(partitionName), outValue);
}

MXPStatus BaseStation::SetBSIDNm(const char* path, wb::Value* value, int which) {
  return SetPropertyCF(BSSibling(path, "IDNm").c_str(), value, which);
}

// Answers 0 when bit 0x40 of "usbF" is clear, whatever password is stored. With the bit set it is
// 1 if there is a password or choice 1 was just made, else 2.
MXPStatus BaseStation::GetBSDiskPassword(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  int32_t flags = 0;
  MXPStatus status = GetPropertyInt(BSSibling(path, "usbF").c_str(), &flags, which);
  if (status != kMXPStatus_NoError) return status;
  int32_t choice = 0;
  if (flags & 0x40) {
    std::string password;
    status = GetPropertyString(BSSibling(path, "fssp").c_str(), &password, which);
    if (status != kMXPStatus_NoError && status != kMXPStatus_Absent) return status;
    // m_diskPasswordChosen bridges the time between choosing 1 and storing the password; without
    // it the choice would read back as 2 meanwhile.
    choice = (status == kMXPStatus_NoError && !password.empty()) || m_diskPasswordChosen ? 1 : 2;
    // Wipes the plain text before the string releases its memory.
    HostSecureZero(password.data(), password.size());
  }
  return _StoreComputedInt(path, choice, outValue);
}

// Changes only bit 0x40 of the flags: from 0x3, choices 1 and 2 give 0x43 and any other value
// gives 0x3. Choice 1 keeps the stored password; the others empty it before the flags are written.
MXPStatus BaseStation::SetBSDiskPassword(const char* path, wb::Value* value, int which) {
  if (!value) return kMXPStatus_BadArgument;
  int32_t choice = 0;
  MXPStatus status = BSValueInt32(value, &choice);
  if (status != kMXPStatus_NoError) return status;
  Locker lock(*this);
  const std::string flagsPath = BSSibling(path, "usbF");
  int32_t flags = 0;
  status = GetPropertyInt(flagsPath.c_str(), &flags, which);
  if (status != kMXPStatus_NoError) return status;
  // Cleared for each choice, so a later 0 or 2 withdraws an earlier 1.
  m_diskPasswordChosen = false;
  if (choice == 1) {
    // The password itself comes later, as "fssp".
    flags |= 0x40;
    m_diskPasswordChosen = true;
  } else {
    flags = choice == 2 ? (flags | 0x40) : (flags & ~0x40);
    status = SetPropertyString(BSSibling(path, "fssp").c_str(), "", which);
    if (status != kMXPStatus_NoError) return status;
  }
  return SetPropertyInt(flagsPath.c_str(), flags, which);
}

MXPStatus BaseStation::GetBSCloC(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  *outValue = nullptr;
  Locker lock(*this);
  wb::Value* stored = nullptr;
  const MXPStatus status = GetPropertyCFInternal(BSSibling(path, "cloC").c_str(), &stored, which);
  const wb::Dictionary* settings = stored ? stored->asDictionary() : nullptr;
  if (status == kMXPStatus_NoError && settings) *outValue = settings->get("enabled");
  // Nothing stored under "enabled" reads as on. The status is still that of the stored read.
  if (!*outValue) *outValue = BSBooleanValue(true);
  return status;
}

MXPStatus BaseStation::SetBSCloC(const char* path, wb::Value* value, int which) {
  Locker lock(*this);
  const std::string storedPath = BSSibling(path, "cloC");
  wb::Value* stored = nullptr;
  MXPStatus status = GetPropertyCFInternal(storedPath.c_str(), &stored, which);
  if (status != kMXPStatus_NoError) return status;
  // Needs a stored dictionary to copy: the switch cannot be written on its own.
  if (!stored || !stored->asDictionary()) return kMXPStatus_MissingOrWrongType;
  // A changed copy: the stored dictionary may be the original value itself.
  wb::ValuePtr written;
  status = _CopyReplacing(stored, "enabled", wb::ValuePtr::retain(value), &written);
  if (status != kMXPStatus_NoError) return status;
  return SetPropertyCF(storedPath.c_str(), written.get(), which);
}

MXPStatus BaseStation::GetBSProblems(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  *outValue = nullptr;
  Locker lock(*this);
  int32_t clock = 0;
  // A clock that cannot be read counts as not set.
  if (GetPropertyInt(BSSibling(path, "ctim").c_str(), &clock, which) != kMXPStatus_NoError) clock = 0;
  wb::Value* current = nullptr;
  MXPStatus status = GetPropertyCFInternal(BSSibling(path, "sySt").c_str(), &current, which);
  if (status != kMXPStatus_NoError) return status;
  if (!current) return kMXPStatus_Absent;
  const wb::Array* problems = _EntriesOf(current, "problems");
  // No problem list is a success with a null value, unlike a missing "sySt", which fails.
  if (!problems) return kMXPStatus_NoError;
  wb::Value* ignoredList = nullptr;
  const wb::Array* ignored = nullptr;
  if (GetPropertyCFInternal(BSSibling(path, "syIg").c_str(), &ignoredList, which) == kMXPStatus_NoError) {
    ignored = _EntriesOf(ignoredList, "problems");
  }
  // Problems the user can only act on once the device has the time.
  static constexpr MXPPropertyCode kNeedClock[] = {MXPCode("opNW"), MXPCode("pubP"), MXPCode("waCF"),
                                                   MXPCode("waSN")};
  wb::Ref<wb::Array> shown = wb::Array::create();
  if (!shown) return kMXPStatus_NoMemory;
  for (const wb::ValuePtr& entry : *problems) {
    uint32_t code = 0;
    // An entry without a readable code fails the whole read.
    status = CFDictionaryGetTypedValue(entry.get(), &code, "code:code");
    if (status != kMXPStatus_NoError) return status;
    if (ignored && BSProblems_IndexOf(ignored, code) >= 0) continue;
    if (clock == 0 && std::find(std::begin(kNeedClock), std::end(kNeedClock), code) != std::end(kNeedClock)) continue;
    // Each shown entry is built anew with its code alone, so other keys of the stored entry are
    // left out. At clock 0 the codes waCF and fsck give only fsck.
    status = CFSetWithFormat(shown.get(), "{code=%C}", code);
    if (status != kMXPStatus_NoError) return status;
  }
  wb::ValuePtr result;
  if (CFCreateWithFormat(&result, "{problems=%O}", shown.get()) != kMXPStatus_NoError || !result) {
    return kMXPStatus_NoMemory;
  }
  return _StoreDefault(path, std::move(result), outValue);
}

MXPStatus BaseStation::GetBSPHYS(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  wb::ValuePtr stored;
  MXPStatus status = GetPropertyCF(BSSibling(path, "PHYS").c_str(), &stored, which);
  if (status != kMXPStatus_NoError) return status;
  const wb::Data* data = stored ? stored->asData() : nullptr;
  if (!data) return kMXPStatus_MissingOrWrongType;
  wb::Ref<wb::Array> numbers = wb::Array::create(true, data->size() / 4);
  if (!numbers) return kMXPStatus_NoMemory;
  // Takes whole groups of four bytes: 9 bytes give two numbers and the last byte is left out, 3
  // bytes give an empty list.
  for (size_t i = 0; i + 4 <= data->size(); i += 4) {
    const uint8_t* p = data->bytes() + i;
    // Big-endian. The bytes are widened to uint32_t first, because 0xFF shifted by 24 does not fit
    // an int; the cast below then makes 0xFFFFFFFE a -2.
    const uint32_t word = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
    if (!numbers->append(wb::MakeNumber(static_cast<int32_t>(word)))) return kMXPStatus_NoMemory;
  }
  return _StoreDefault(path, std::move(numbers), outValue);
}

MXPStatus BaseStation::GetBSModelName(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  std::string model;
  int32_t family = 0;
  if (GetPropertyStringForCode(MXPCode("syAM"), &model, which) == kMXPStatus_NoError) {
    constexpr std::string_view kWord = "Wavebox";
    const size_t at = model.find(kWord);
    // Tested before the number, so "Vaultbox1,1" is 6 and its digits are not looked at.
    if (model.find("Vaultbox") != std::string::npos) {
      family = 6;
    } else if (at != std::string::npos) {
      const char* first = model.c_str() + at + kWord.size();
      const char* last = model.c_str() + model.size();
      // The number ends at the comma, or at the end of the text when there is none: "6" in
      // "Wavebox6,106".
      if (const char* comma = std::find(first, last, ','); comma != last) last = comma;
      int32_t number = 0;
      const auto parsed = std::from_chars(first, last, number);
      // Counts only if the number fills the whole stretch: "Wavebox" has no digits and
      // "Waveboxx4,1" starts with a letter, so both leave family at 0.
      if (parsed.ec == std::errc() && parsed.ptr == last) family = number;
    }
  }
  // 0 means the text gave no family, which includes a literal 0 as in "Wavebox0,1"; the product
  // number then decides.
  if (family == 0) {
    int32_t product = 0;
    MXPStatus status = GetPropertyIntForCode(MXPCode("syWV"), &product, eWhichValue_Current);
    if (status != kMXPStatus_NoError) return status;
    family = static_cast<int32_t>(MXPProduct_GetProductFamily(static_cast<uint32_t>(product)));
  }
  return _StoreComputedInt(path, family, outValue);
}
