/*
 * Answers the engine's questions about a base station, such as whether it creates or joins a
 * network or could be replaced, from its browse record and its settings. Most questions go through
 * _Settings to the context's cache, which is keyed by radio MAC address; a miss reads the device
 * and stores the result, and an empty dictionary stands for a device that could not be read. The
 * questions about creating and joining fall back on the TXT record in that case.
 * _ShouldNewBaseStationReplaceExistingBaseStation combines the answers into one verdict, with the
 * tests that need no device first.
 */
#include "engines/autoguess/bs_autoguess_facts.h"

#include "core/log/log.h"
#include "core/net/socket_address.h"
#include "core/platform/localized_strings.h"
#include "core/text/hex_text.h"
#include "core/values/cf_typed_value.h"
#include "device/bsref/bs_settings.h"
#include "device/discovery/bs_utilities.h"
#include "device/mxp/mxp_product_table.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/autoguess/bs_autoguess_input.h"
#include "engines/autoguess/bs_autoguess_internal.h"
#include "host/byte_order.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include <arpa/inet.h>

using wb::Array;
using wb::Data;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;
using wb::ValuePtr;

namespace {

// What the engine reads of a configured base station, in this order.
constexpr MXPPropertyCode kNeededSettings[] = {
    MXPCode("raMA"), MXPCode("laMA"), MXPCode("waMA"), MXPCode("WiFi"), MXPCode("raNA"),
    MXPCode("raDS"), MXPCode("waCV"), MXPCode("Prof"), MXPCode("dhBg"), MXPCode("dhEn"),
    MXPCode("syLR"), MXPCode("waIP"), MXPCode("laIP"), MXPCode("ntSV"), MXPCode("tACL"),
    MXPCode("snAF"), MXPCode("seFl"), MXPCode("raSR"), MXPCode("usbF"), MXPCode("PHYS"),
    MXPCode("syPW"), MXPCode("syFl"), MXPCode("sySt"), MXPCode("syIg"), 0};

// A longer waIP text is not parsed at all, and its base station counts as having no public
// address.
constexpr size_t kMaxIPv4TextBytes = 255;

// Gives the device handle back on every return of the function that holds it. It must not be
// copied, since each copy would release the same handle.
struct HandleScope {
  BSRef ref = nullptr;
  ~HandleScope() { BSRelease(ref); }
};

Dictionary* _Cache(AutoGuessContextRef context) {
  return context ? context->settingsCache.get() : nullptr;
}

// The text is borrowed from the record and is valid only as long as the record keeps it. Null
// stands for no record, no such key and a value that is no text alike.
const String* _RecordText(const Dictionary* record, const char* key) {
  const Value* value = record ? record->get(key) : nullptr;
  return value ? value->asString() : nullptr;
}

// The cache key of a MAC address text: lower-case colon form, or the text
// itself when it is no hardware address.
Ref<String> _CacheKey(const String* mac) {
  if (!mac) return nullptr;
  Ref<String> normal = MACAddressString_Normalize(mac->str().c_str(), false);
  return normal ? normal : Ref<String>::retain(const_cast<String*>(mac));
}

// The address holds usable bytes only when this returns true; a null or empty text is refused
// before parsing.
bool _ParseMAC(const String* text, uint8_t address[6]) {
  return text && !text->empty() &&
         HardwareAddressFromString(text->str().c_str(), text->size(), 6, address) == kMXPStatus_NoError;
}

}  // namespace

// The first key of the cache that names each address, as of when it was
// read. Keys the engine adds later are normalised or name no address, so a
// look-up that misses here finds them by their normalised text.
struct AutoGuessCacheKeys {
  // Holding a reference keeps the dictionary's address from being reused, so comparing pointers is
  // enough to tell whether the cache has been replaced.
  Ref<Dictionary> cache;  // the dictionary read; null: read it (again)
  std::unordered_map<uint64_t, ValuePtr> firstKey;

  void read(Dictionary* current) {
    cache = Ref<Dictionary>::retain(current);
    firstKey.clear();
    uint8_t address[6];
    for (const auto& entry : *current) {
      // emplace keeps the entry already there, so of two keys that name the same address the first
      // one wins, as it does in the scan of _FindCacheKey without an index. Keys that are no
      // address are left out.
      if (_ParseMAC(entry.key->asString(), address)) firstKey.emplace(_AutoGuessAddressKey(address), entry.key);
    }
  }
  // With the reference gone, the pointer no longer matches the cache and the next look-up reads
  // all keys again.
  void forget() {
    cache.reset();
    firstKey.clear();
  }
};

// Looking up many base stations would otherwise parse every key of the cache each time; while this
// scope lives, _FindCacheKey uses the index instead. Scopes on one context must not nest, because
// the constructor overwrites the pointer of the one before.
AutoGuessSettingsCacheScope::AutoGuessSettingsCacheScope(AutoGuessContextRef context)
    : m_context(context) {
  if (m_context) m_context->cacheKeys = new AutoGuessCacheKeys;
}

AutoGuessSettingsCacheScope::~AutoGuessSettingsCacheScope() {
  if (!m_context) return;
  delete m_context->cacheKeys;
  // Cleared so that later look-ups go back to the plain scan and do not follow a deleted index.
  m_context->cacheKeys = nullptr;
}

namespace {

// The key of the cache entry for the address: the first entry whose key is
// the normalised key or names the same six bytes (a seed from the input may
// use another text form); null when none.
ValuePtr _FindCacheKey(AutoGuessContextRef context, const String* mac) {
  // Callers must use the key returned here to read or remove the entry: it is the key as stored,
  // whose text may differ from the normalised one.
  Dictionary* cache = _Cache(context);
  if (!cache || !mac) return nullptr;
  Ref<String> key = _CacheKey(mac);
  uint8_t address[6];
  const bool isAddress = _ParseMAC(mac, address);
  if (AutoGuessCacheKeys* keys = context->cacheKeys) {
    if (keys->cache.get() != cache) keys->read(cache);
    if (isAddress) {
      const auto found = keys->firstKey.find(_AutoGuessAddressKey(address));
      if (found != keys->firstKey.end()) return found->second;
    }
    // Reached for a text that is no address and for an entry added after the index was read; both
    // are found under the key that _CacheKey makes.
    return cache->get(*key) ? ValuePtr(std::move(key)) : nullptr;
  }
  for (const auto& entry : *cache) {
    const String* text = entry.key->asString();
    uint8_t other[6];
    if (text && (text->str() == key->str() ||
                 (isAddress && _ParseMAC(text, other) && memcmp(other, address, 6) == 0)))
      return entry.key;
  }
  return nullptr;
}

// Products 3 and 102 are read without a password and without a list of codes, as an unconfigured
// base station is, and the replacement verdict calls them unconfigurable before any device is
// read.
bool _IsProduct80211g(int32_t productID) { return productID == 3 || productID == 102; }

// The settings, or -6727 when they cannot be read.
MXPStatus _Settings(AutoGuessContextRef context, const Dictionary* record,
                    Ref<Dictionary>* outSettings) {
  // With prompt false, none of the questions below can make the user type a password; a base
  // station whose password is not in the keychain counts as unreadable.
  return _GetCachedSettingsForBaseStation(context, record, false, outSettings);
}

// The value is 0 when the TXT record lacks the code, so a caller that must tell a missing value
// from a real 0 has to look at outStatus.
int32_t _TXTInt(const Dictionary* record, const char* code, MXPStatus* outStatus) {
  int32_t value = 0;
  *outStatus = CFDictionaryGetTypedValue(record, &value, "txt.%ks:int", code);
  return value;
}

}  // namespace

// Reads the device itself, past the cache. The status matters to _GetCachedSettingsForBaseStation:
// kMXPStatus_NotFound makes it remember the base station as unreadable, while another error leaves
// the cache alone and lets a later call try again.
MXPStatus _CopyAllNeededSettingsFromBaseStation(AutoGuessContextRef context,
                                                const Dictionary* record, bool prompt,
                                                bool* outSecurityError,
                                                Ref<Dictionary>* outSettings) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  if (outSecurityError) *outSecurityError = false;
  if (!context || !record || !outSettings) return kMXPStatus_BadArgument;
  if (record->contains("connectionTypes")) return kMXPStatus_NotFound;
  const String* name = _RecordText(record, "name");
  if (!name) {
    WB_LOG(autoguess_misc, kLogLevelError, "### base station record without a name\n");
    return kMXPStatus_NotFound;
  }
  // Without this, codes stays null and the password step is skipped, so the device is read with no
  // password set and no list of needed settings.
  const bool configured = !BSUtilities_IsUnconfigured(record) &&
                          !_IsProduct80211g(BSUtilities_GetProductIDFromBaseStation(record));
  Ref<Array> codes;
  MXPStatus status =
      configured ? BSSettings_CreateCodeArray(kNeededSettings, &codes) : kMXPStatus_NoError;
  if (status != kMXPStatus_NoError) {
    WB_LOG(autoguess_misc, kLogLevelError, "### list of the needed settings not made: %#m\n",
           status);
    return status;
  }
  HandleScope device;
  status = BSCreateWithRecord(&device.ref, record);
  if (status != kMXPStatus_NoError) {
    WB_LOG(autoguess_misc, kLogLevelError, "### no device handle for %@: %#m\n", name, status);
    return status;
  }
  if (configured) {
    WB_LOG(autoguess_misc, kLogLevelTrace, "Calling back for password promptflag: %d\n", prompt);
    Ref<String> password;
    status = BSAssistant_CopyGetKeychainPassword(
        context->assistant, kBSAssistant_KeychainBaseStationType, record, &password);
    // The user is asked only when the keychain has no entry and the caller allows it; another
    // keychain error ends the attempt without a question.
    if (status == kMXPStatus_NotFound && prompt) {
      status = BSAssistant_CopyAskUserForPassword(
          context->assistant, kBSAssistant_KeychainBaseStationType, name, &password);
    }
    // The password has to be on the handle before the configuration is read. A failure to set it
    // is treated like a missing password and passed on as it is.
    if (status == kMXPStatus_NoError)
      status = BSSetPropertyCFByCode(device.ref, MXPCode("bsDP"), password.get());
    if (status != kMXPStatus_NoError) {
      WB_LOG(autoguess_misc, kLogLevelNotice, "### no password for %@: %#m\n", name, status);
      return status;
    }
  }
  status = BSReadConfiguration(device.ref, codes.get(), true);
  // Noted before the status is flattened to kMXPStatus_NotFound below, since after that the reason
  // can no longer be told from other read errors.
  if (status == kMXPStatus_SecureLoginUnavailable && outSecurityError) *outSecurityError = true;
  if (status != kMXPStatus_NoError) {
    WB_LOG(autoguess_misc, kLogLevelNotice, "### %@ cannot be read: %#m\n", name, status);
    return kMXPStatus_NotFound;
  }
  status = BSCopySupportedOriginalSettings(device.ref, outSettings);
  if (status != kMXPStatus_NoError) {
    WB_LOG(autoguess_misc, kLogLevelError, "### settings of %@ not copied: %#m\n", name, status);
  }
  return status;
}

bool _IsSecurityErrorWithBase(AutoGuessContextRef context, const Dictionary* record) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  bool securityError = false;
  Ref<Dictionary> settings;
  // The status is dropped on purpose of the question: only the flag counts, so a missing password
  // or a device that cannot be reached gives false. The cache is not used, so each call tries the
  // device again.
  _CopyAllNeededSettingsFromBaseStation(context, record, false, &securityError, &settings);
  return securityError;
}

// On success the caller gets the cache's own dictionary, not a copy, so a change made to it would
// show in later answers about this base station.
MXPStatus _GetCachedSettingsForBaseStation(AutoGuessContextRef context, const Dictionary* record,
                                           bool prompt, Ref<Dictionary>* outSettings) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  Dictionary* cache = _Cache(context);
  if (!cache || !record || !outSettings) return kMXPStatus_BadArgument;
  dlog_user__BaseStation("inBaseStation", record);
  const String* radio = _RecordText(record, "raMA");
  if (!radio) return kMXPStatus_NotFound;
  const String* radio2 = _RecordText(record, "raM2");
  if (radio2)
    WB_LOG(autoguess_misc, kLogLevelTrace, "inBaseStation has Radio MAC Address 2: %@\n", radio2);
  // A dual-radio base station may be filed under either address, so the second one is tried before
  // the device is read.
  ValuePtr key = _FindCacheKey(context, radio);
  if (!key && radio2) key = _FindCacheKey(context, radio2);
  if (key) {
    const Value* found = cache->get(*key);
    const Dictionary* settings = found ? found->asDictionary() : nullptr;
    // The empty dictionary is the mark of an earlier failed read. It answers from then on, even
    // for a caller that would allow a prompt, until _SetCachedSettingsForBaseStation puts real
    // settings in its place.
    if (!settings || settings->empty()) return kMXPStatus_NotFound;
    *outSettings = Ref<Dictionary>::retain(const_cast<Dictionary*>(settings));
    return kMXPStatus_NoError;
  }
  Ref<Dictionary> settings;
  MXPStatus status =
      _CopyAllNeededSettingsFromBaseStation(context, record, prompt, nullptr, &settings);
  // Storing a blank spares the engine another slow attempt for each further question about the
  // same base station.
  if (status == kMXPStatus_NotFound) {
    Ref<String> blankKey = _CacheKey(radio);
    if (!cache->set(blankKey, Dictionary::create())) return kMXPStatus_NoMemory;
    WB_LOG(autoguess_misc, kLogLevelTrace, "Added BLANK settings for %@ to cache.\n",
           blankKey.get());
    return kMXPStatus_NotFound;
  }
  // Other errors are not remembered, so the next question tries the device again.
  if (status != kMXPStatus_NoError) return status;
  const String* ownRadio = _RecordText(settings.get(), "raMA");
  // The address in the settings goes before the one in the browse record, which serves when the
  // settings have none. The new key is normalised, so an index in use finds it without being read
  // again.
  Ref<String> settingsKey = _CacheKey(ownRadio ? ownRadio : radio);
  if (!cache->set(settingsKey, settings)) return kMXPStatus_NoMemory;
  WB_LOG(autoguess_misc, kLogLevelTrace, "Added settings for %@ to cache.\n", settingsKey.get());
  *outSettings = settings;
  return kMXPStatus_NoError;
}

MXPStatus _SetCachedSettingsForBaseStation(AutoGuessContextRef context, const Dictionary* record,
                                           const Dictionary* settings, bool prompt) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  Dictionary* cache = _Cache(context);
  if (!cache || !record) return kMXPStatus_BadArgument;
  // Null settings mean "fill the cache if needed": an entry already there, blank or not, is kept,
  // and a miss reads the device.
  if (!settings) {
    Ref<Dictionary> filled;
    return _GetCachedSettingsForBaseStation(context, record, prompt, &filled);
  }
  const String* radio = _RecordText(record, "raMA");
  if (!radio) return kMXPStatus_NotFound;
  // The old entry may stand under another spelling or under the second radio's address. Left
  // there, it would be a second entry for the same base station and could be found first.
  ValuePtr old = _FindCacheKey(context, radio);
  if (!old) old = _FindCacheKey(context, _RecordText(record, "raM2"));
  if (old) {
    cache->remove(*old);
    // The index still names the removed key; a look-up through it would then find no settings and
    // report the base station as unreadable.
    if (context->cacheKeys) context->cacheKeys->forget();
  }
  Ref<String> key = _CacheKey(radio);
  if (!cache->set(key, ValuePtr::retain(const_cast<Dictionary*>(settings))))
    return kMXPStatus_NoMemory;
  WB_LOG(autoguess_misc, kLogLevelTrace, "Added settings for %@ to cache.\n", key.get());
  return kMXPStatus_NoError;
}

MXPStatus _CacheNeededSettingsForBaseStationList(AutoGuessContextRef context,
                                                 const Array* records) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  if (!context || !records) return kMXPStatus_BadArgument;
  for (const ValuePtr& item : *records) {
    const Dictionary* record = item ? item->asDictionary() : nullptr;
    if (!record) return kMXPStatus_NoMemory;
    const MXPStatus status = _SetCachedSettingsForBaseStation(context, record, nullptr, false);
    // One unreadable base station does not stop the rest, since it simply gets its blank entry.
    // Any other error ends the pass, and what was cached before it stays.
    if (status != kMXPStatus_NoError && status != kMXPStatus_NotFound) return status;
  }
  return kMXPStatus_NoError;
}

MXPStatus _NetworkInfoFromSettingsDictionary(const Dictionary* settings, uint32_t* outMode,
                                             Ref<String>* outName, bool* outGuest) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  if (!settings) return kMXPStatus_BadArgument;
  const Value* wifi = settings->get("WiFi");
  return BSAssistant_CopyRadioSummary(wifi ? wifi->asDictionary() : nullptr, outMode, outName,
                                      outGuest, nullptr);
}

// Asks the device handle and not the cache. The network mode and name are filled before the router
// mode is read, so they may already be set when an error comes back.
MXPStatus _NetworkAndRouterInfoFromInstance(BSRef ref, uint32_t* outMode, Ref<String>* outName,
                                            uint32_t* outRouterMode) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  if (!ref) return kMXPStatus_BadArgument;
  ValuePtr wifi;
  MXPStatus status = BSCopyPropertyCFByCode(ref, MXPCode("WiFi"), &wifi);
  if (status == kMXPStatus_NoError) {
    status = BSAssistant_CopyRadioSummary(wifi ? wifi->asDictionary() : nullptr, outMode, outName,
                                          nullptr, nullptr);
  }
  if (status != kMXPStatus_NoError) return status;
  ValuePtr routerMode;
  status = BSCopyPropertyCFByCode(ref, MXPCode("bsRM"), &routerMode);
  if (status != kMXPStatus_NoError) return status;
  int64_t mode = 0;
  // The range spans both signed and unsigned 32-bit numbers, and the cast keeps the bits: -1
  // becomes 4294967295, while 4294967296 is refused.
  if (!routerMode || !routerMode->asNumber() || !routerMode->asNumber()->exactInt64(&mode) ||
      mode < INT32_MIN || mode > UINT32_MAX) {
    WB_LOG(autoguess_misc, kLogLevelError, "### router mode is no 32-bit number\n");
    return kMXPStatus_WrongSize;
  }
  if (outRouterMode) *outRouterMode = static_cast<uint32_t>(mode);
  return kMXPStatus_NoError;
}

// Doubt counts as a conflict: a null handle or a WAN address that cannot be read again gives true.
// The address is refreshed first so that the range is not judged with an old one.
bool _ConflictingDHCPRange(BSRef ref) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  if (!ref) return true;
  const MXPStatus status = BSRefreshPropertyByCode(ref, MXPCode("waIP"));
  if (status != kMXPStatus_NoError) {
    WB_LOG(autoguess_misc, kLogLevelNotice, "### WAN address not read again: %#m\n", status);
    return true;
  }
  for (MXPPropertyCode code : {MXPCode("dhBg"), MXPCode("dhEn")}) {
    Ref<String> message;
    // A false return means that the property has a problem, and the first one found, at the start
    // or the end of the range, settles the answer. The message may be null and serves the log
    // only.
    if (!BSSettings_CopyFirstProblemOfProperty(ref, code, &message)) {
      WB_LOG(autoguess_misc, kLogLevelTrace, "errorString: %@\n",
             message ? message.get() : String::create("").get());
      return true;
    }
  }
  return false;
}

MXPStatus _BaseStationHasFeature(AutoGuessContextRef context, const Dictionary* record,
                                 MXPPropertyCode feature, bool* outHasFeature) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  if (!outHasFeature) return kMXPStatus_BadArgument;
  *outHasFeature = false;
  Ref<Dictionary> settings;
  MXPStatus status = _Settings(context, record, &settings);
  if (status != kMXPStatus_NoError) return status;
  // A missing feature list gives an error and not a plain "no", so that callers can tell a feature
  // that is absent from one that is unknown.
  const Value* list = settings->get("feat");
  if (!list || !list->asData()) return kMXPStatus_NotFound;
  *outHasFeature = BSAssistant_CodeListContainsCode(list->asData(), feature);
  return kMXPStatus_NoError;
}

MXPStatus _BaseStationCountOfLANPortsInUse(AutoGuessContextRef context, const Dictionary* record,
                                           uint32_t* outCount) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  if (!outCount) return kMXPStatus_BadArgument;
  *outCount = 0;
  Ref<Dictionary> settings;
  MXPStatus status = _Settings(context, record, &settings);
  if (status != kMXPStatus_NoError) return status;
  const Value* value = settings->get("PHYS");
  const Data* words = value ? value->asData() : nullptr;
  if (!words) return kMXPStatus_NoError;
  // The words are big-endian, one for each port, and the first is passed over. With the words 1,
  // 0, 5, 7 the loop reads 0, 5 and 7 and counts 2. Fewer than four bytes left at the end are
  // ignored, and a missing PHYS gives 0 without an error.
  for (size_t offset = 4; offset + 4 <= words->size(); offset += 4) {
    if (ByteOrder_ReadBig32(words->bytes() + offset) != 0) ++*outCount;
  }
  return kMXPStatus_NoError;
}

bool _BaseStationIsNATEnabled(AutoGuessContextRef context, const Dictionary* record) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  Ref<Dictionary> settings;
  bool enabled = false;
  // Unreadable settings and a missing raNA both give false, so false does not prove that NAT is
  // off.
  return _Settings(context, record, &settings) == kMXPStatus_NoError &&
         CFDictionaryGetTypedValue(settings.get(), &enabled, "raNA:bool") == kMXPStatus_NoError &&
         enabled;
}

bool _BaseStationIsCreatingGuestNetwork(AutoGuessContextRef context, const Dictionary* record) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  Ref<Dictionary> settings;
  bool guest = false;
  // False also stands for settings that could not be read or hold no usable radio summary.
  return _Settings(context, record, &settings) == kMXPStatus_NoError &&
         _NetworkInfoFromSettingsDictionary(settings.get(), nullptr, nullptr, &guest) ==
             kMXPStatus_NoError &&
         guest;
}

bool _BaseStationHasPublicRoutableIP(AutoGuessContextRef context, const Dictionary* record) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  Ref<Dictionary> settings;
  if (_Settings(context, record, &settings) != kMXPStatus_NoError) return false;
  const String* text = _RecordText(settings.get(), "waIP");
  uint32_t address = 0;
  // Unreadable settings and a missing, overlong or malformed address all count as not public.
  return text && text->size() <= kMaxIPv4TextBytes &&
         BSSettings_ParseIPv4Address(text, &address) == kMXPStatus_NoError &&
         IPv4Address_IsGlobalUnicast(
             htonl(address));  // parsed in host order, tested in network order
}

bool _BaseStationIsInCreateMode(AutoGuessContextRef context, const Dictionary* record) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  Ref<Dictionary> settings;
  const MXPStatus status = _Settings(context, record, &settings);
  // Only an unreadable base station is judged by its flags. A record without syFl gives flags 0
  // and so counts as creating a network; other errors fall through to false.
  if (status == kMXPStatus_NotFound) {
    MXPStatus flagsStatus = kMXPStatus_NoError;
    const uint32_t flags = static_cast<uint32_t>(_TXTInt(record, "syFl", &flagsStatus));
    return (flags & kBSAutoGuessTXTFlag_NotCreating) == 0;
  }
  uint32_t mode = 0;
  return status == kMXPStatus_NoError &&
         _NetworkInfoFromSettingsDictionary(settings.get(), &mode, nullptr, nullptr) ==
             kMXPStatus_NoError &&
         mode == kBSNetworkMode_Create;
}

bool _BaseStationIsInSTAMode(AutoGuessContextRef context, const Dictionary* record,
                             const Array* scanned, Ref<String>* outNetworkName) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  Ref<Dictionary> settings;
  const MXPStatus status = _Settings(context, record, &settings);
  // Readable settings decide alone: when they show another mode or no name, the TXT record is not
  // asked for a second opinion.
  if (status == kMXPStatus_NoError) {
    uint32_t mode = 0;
    Ref<String> name;
    if (_NetworkInfoFromSettingsDictionary(settings.get(), &mode, &name, nullptr) !=
            kMXPStatus_NoError ||
        !name || mode != kBSNetworkMode_Join) {
      return false;
    }
    if (outNetworkName) *outNetworkName = name;
    return true;
  }
  // Errors other than "unreadable" leave the question open and give false.
  if (status != kMXPStatus_NotFound) return false;
  // Unreadable: judged from the TXT record.
  const Value* radio = nullptr;
  const Value* radio2 = nullptr;
  if (CFDictionaryGetTypedValue(record, &radio, "txt.raMA") != kMXPStatus_NoError ||
      !radio->asString())
    return false;
  if (record->contains("raM2") ||
      CFDictionaryGetTypedValue(record, &radio2, "txt.raM2") != kMXPStatus_NotFound) {
    // A second radio's address must be readable from the TXT record too.
    if (CFDictionaryGetTypedValue(record, &radio2, "txt.raM2") != kMXPStatus_NoError ||
        !radio2->asString()) {
      return false;
    }
  }
  // A base station that joins a network should not appear as a network of its own, so a scanned
  // BSSID equal to either radio address rules joining out. Without a scan list the loop has
  // nothing to check and the flags decide.
  for (const ValuePtr& item : scanned ? scanned->items() : std::span<const ValuePtr>()) {
    const String* bssid = _RecordText(item ? item->asDictionary() : nullptr, "BSSID");
    if (!bssid) continue;
    if (BSSettings_MACAddressStringsEqual(bssid, radio->asString()) ||
        (radio2 && BSSettings_MACAddressStringsEqual(bssid, radio2->asString()))) {
      return false;  // its radio is seen creating a network
    }
  }
  MXPStatus flagsStatus = kMXPStatus_NoError;
  const uint32_t flags = static_cast<uint32_t>(_TXTInt(record, "syFl", &flagsStatus));
  // Here the flags must be present, unlike in _BaseStationIsInCreateMode, because a default of 0
  // would pass the test below as proof of joining.
  if (flagsStatus != kMXPStatus_NoError) return false;
  const Value* name = nullptr;
  if (CFDictionaryGetTypedValue(record, &name, "txt.raNm") != kMXPStatus_NoError) {
    name = BSUtilities_GetNetworkName(record);
  }
  if (!name || !name->asString()) return false;
  // Either flag is enough to say no. The name is handed out only after this test, so the caller's
  // variable is untouched when the answer is false.
  if (flags & (kBSAutoGuessTXTFlag_NotJoining | kBSAutoGuessTXTFlag_NotCreating)) return false;
  if (outNetworkName) *outNetworkName = Ref<String>::retain(const_cast<String*>(name->asString()));
  return true;
}

// Compares what the existing base station's first radio does with the feature list of the new one.
// Missing facts give true, so false means that a known setting cannot be carried over.
bool _NewBaseStationCanTakeOverRadioMode(AutoGuessContextRef context, const Dictionary* newRecord,
                                         const Dictionary* existingRecord) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  Ref<Dictionary> newSettings, existingSettings;
  const MXPStatus newStatus = _Settings(context, newRecord, &newSettings);
  const MXPStatus existingStatus = _Settings(context, existingRecord, &existingSettings);
  if (newStatus != kMXPStatus_NoError || existingStatus != kMXPStatus_NoError) return true;
  const Value* features = newSettings->get("feat");
  const Value* radio = nullptr;
  int32_t state = 0;
  if (!features || !features->asData() ||
      CFDictionaryGetTypedValue(existingSettings.get(), &radio, "WiFi.radios.[0]") !=
          kMXPStatus_NoError ||
      CFDictionaryGetTypedValue(radio, &state, "raSt:int") != kMXPStatus_NoError) {
    return true;
  }
  const bool station = BSAssistant_CodeListContainsCode(features->asData(), MXPCode("BSTA"));
  const bool noLS = BSAssistant_CodeListContainsCode(features->asData(), MXPCode("noLS"));
  const bool noMM = BSAssistant_CodeListContainsCode(features->asData(), MXPCode("noMM"));
  // An existing radio that joins a network needs BSTA in the new one's list, whatever its wireless
  // mode is.
  if (state == 1 && !station) return false;
  if (!noLS && !noMM) return true;
  int32_t wirelessMode = 0;
  if (CFDictionaryGetTypedValue(radio, &wirelessMode, "raWM:int") != kMXPStatus_NoError)
    return true;
  // Modes 1 to 3 depend on noLS alone: with raWM 2, a list holding noLS gives false and one
  // holding just noMM gives true.
  if (wirelessMode >= 1 && wirelessMode <= 3) return !noLS;
  if (wirelessMode != 4) return true;
  if (noMM) return false;
  bool turbo = false;
  // At this point the mode is 4 and the list has noLS but not noMM. Only rTSN set to true then
  // stands in the way; a missing or false rTSN gives true.
  return CFDictionaryGetTypedValue(radio, &turbo, "rTSN:bool") != kMXPStatus_NoError || !turbo;
}

// Most early returns leave outMode at eReplaceMode_NotInferior, the value set before any test, so
// a path that means something else has to set it. The caller must look at the status too, since an
// undecided question also leaves that default.
MXPStatus _ShouldNewBaseStationReplaceExistingBaseStation(AutoGuessContextRef context,
                                                          const Dictionary* newRecord,
                                                          const Dictionary* existingRecord,
                                                          eReplaceMode* outMode) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  if (!context || !newRecord || !existingRecord || !outMode) return kMXPStatus_BadArgument;
  *outMode = eReplaceMode_NotInferior;
  MXPStatus status = kMXPStatus_NoError;
  const int32_t existingProduct = _TXTInt(existingRecord, "syWV", &status);
  if (status != kMXPStatus_NoError) return status;
  // The old models and the firmware without the secure login are known from
  // the record: no device is read for them.
  if (_IsProduct80211g(existingProduct)) {
    *outMode = eReplaceMode_Unconfigurable;
    return kMXPStatus_NoError;
  }
  if (!BSUtilities_IsFirmware731OrLater(existingRecord)) {
    *outMode = eReplaceMode_OldFirmware;
    return kMXPStatus_NoError;
  }
  // Worked out here but used only at the end, where it can take back the result of the 11ac
  // comparison.
  const bool canTakeOver = _NewBaseStationCanTakeOverRadioMode(context, newRecord, existingRecord);
  bool counted = false;
  uint32_t portsInUse = 0;
  // For product 104 more than one LAN port in use settles the verdict. Otherwise the count is
  // kept, and counted spares the port test below from asking again.
  if (existingProduct == 104) {
    status = _BaseStationCountOfLANPortsInUse(context, existingRecord, &portsInUse);
    if (status != kMXPStatus_NoError) return status;
    counted = true;
    if (portsInUse > 1) {
      *outMode = eReplaceMode_Inferior;
      return kMXPStatus_NoError;
    }
  }
  if (_BaseStationIsAudioPortInUse(existingRecord)) {
    WB_LOG(autoguess_misc, kLogLevelTrace, "Existing base station has audio port in use:\n");
    bool audio = false;
    // The audio port in use must find a counterpart: without sOnc in the new one's list the
    // verdict stays at not inferior.
    status = _BaseStationHasFeature(context, newRecord, MXPCode("sOnc"), &audio);
    if (status != kMXPStatus_NoError) return status;
    if (!audio) {
      WB_LOG(autoguess_misc, kLogLevelTrace, "New base station does not have audio port:\n");
      return kMXPStatus_NoError;
    }
  }
  const int32_t newProduct = _TXTInt(newRecord, "syWV", &status);
  if (status != kMXPStatus_NoError) return status;
  const uint32_t newPorts = MXPProduct_GetEthernetPortCount(static_cast<uint32_t>(newProduct));
  if (MXPProduct_GetEthernetPortCount(static_cast<uint32_t>(existingProduct)) > newPorts) {
    WB_LOG(autoguess_misc, kLogLevelTrace,
           "Existing base station has more ethernet ports than the new base station\n");
    if (!counted) {
      // The count matters only when the new base station has fewer ports. If it has 2 and the old
      // one more, 1 LAN port in use passes the test below, while 2 end with not inferior.
      status = _BaseStationCountOfLANPortsInUse(context, existingRecord, &portsInUse);
      if (status != kMXPStatus_NoError) return status;
    }
    // The new base station takes the existing one's WAN cable on its first
    // port: the LAN cables in use must fit its other ports.
    if (portsInUse >= newPorts) return kMXPStatus_NoError;
  } else {
    WB_LOG(autoguess_misc, kLogLevelTrace,
           "Existing base station has less ethernet ports than the new base station\n");
  }
  // Gaining a second simultaneous band is enough by itself, and the 11ac features are then not
  // compared.
  if (_BaseStationIsSimultaneousDualBand(newRecord) &&
      !_BaseStationIsSimultaneousDualBand(existingRecord)) {
    *outMode = eReplaceMode_Inferior;
    return kMXPStatus_NoError;
  }
  bool newHas11ac = false;
  status = _BaseStationHasFeature(context, newRecord, MXPCode("11ac"), &newHas11ac);
  if (status != kMXPStatus_NoError) return status;
  // Kept apart from status because an unknown feature list of the existing base station does not
  // end the comparison; its product number can still decide.
  MXPStatus existingStatus = kMXPStatus_NoError;
  if (newHas11ac) {
    bool existingHas11ac = false;
    existingStatus =
        _BaseStationHasFeature(context, existingRecord, MXPCode("11ac"), &existingHas11ac);
    if (existingStatus == kMXPStatus_NoError) {
      if (!existingHas11ac) *outMode = eReplaceMode_Inferior;
    } else if (existingProduct >= 1 && existingProduct <= 118) {
      *outMode = eReplaceMode_Inferior;
    }
  }
  // A radio setting that the new base station cannot carry over outweighs its gain of 11ac.
  if (*outMode == eReplaceMode_Inferior && !canTakeOver) *outMode = eReplaceMode_NotInferior;
  // An error can come together with a verdict. If an existing product 114 gets this far with
  // unreadable settings and the new one has 11ac, outMode is eReplaceMode_Inferior and the status
  // is kMXPStatus_NotFound; for a product above 118 the mode stays not inferior.
  return existingStatus;
}
