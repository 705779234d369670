// Wireless keys: a Wi-Fi password as the key bytes a radio stores. WEP keys
// come from one of the usual raw notations or from the devices' passphrase
// hash; WPA keys from the pre-shared key derivation. Key material never goes
// into a log line, and the buffers that held it are zeroed.
#include "device/basestation/basestation.h"

#include "core/crypto/md5.h"
#include "core/crypto/wpa_key.h"
#include "core/text/hex_text.h"
#include "host/crypto/secure_zero.h"

#include <new>

namespace {

constexpr size_t kWEP40KeyLength = 5;
constexpr size_t kWEP104KeyLength = 13;

// Appended to a WEP passphrase before hashing; the same for every device
// and every key, so that the program and the devices derive equal keys.
constexpr uint8_t kWEPPassphraseSuffix[16] = {0x7c, 0x39, 0xf0, 0xa2, 0xe8, 0x5b, 0x14, 0xd6,
                                              0xc0, 0xf2, 0x7a, 0x93, 0xb5, 0xe1, 0xd8, 0x4c};

bool _AssignKey(std::vector<uint8_t>* outKey, const void* bytes, size_t length) {
  try {
    const auto* begin = static_cast<const uint8_t*>(bytes);
    outKey->assign(begin, begin + length);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Exactly 2 × length hexadecimal digits, decoded into the key.
bool _DecodeHexKey(std::string_view hex, size_t length, std::vector<uint8_t>* outKey) {
  if (hex.size() != 2 * length) return false;
  for (char c : hex) {
    if (HexDigit_Value(c) < 0) return false;
  }
  uint8_t bytes[kWPAKeyLength];
  size_t count = 0;
  const bool decoded = HexStringToBytes(hex.data(), hex.size(), sizeof(bytes), bytes, &count) == kMXPStatus_NoError &&
                       count == length && _AssignKey(outKey, bytes, length);
  HostSecureZero(bytes, sizeof(bytes));
  return decoded;
}

// The devices' passphrase hash: MD5 of the passphrase and the suffix, then
// twice the MD5 padding and compression of the previous 16 bytes from an
// all-zero chaining state in place of the standard initial values.
bool _HashWEPPassphrase(std::string_view passphrase, size_t length, std::vector<uint8_t>* outKey) {
  MD5Context context;
  MD5_Init(&context);
  MD5_Update(&context, passphrase.data(), passphrase.size());
  MD5_Update(&context, kWEPPassphraseSuffix, sizeof(kWEPPassphraseSuffix));
  uint8_t digest[kMD5DigestLength];
  MD5_Final(digest, &context);
  for (int round = 0; round < 2; ++round) {
    context = MD5Context{};
    MD5_Update(&context, digest, sizeof(digest));
    MD5_Final(digest, &context);
  }
  const bool assigned = _AssignKey(outKey, digest, length);
  HostSecureZero(digest, sizeof(digest));
  return assigned;
}

}  // namespace

bool BaseStation::CreateWirelessKey(const char* radioKeyPath, std::string_view text, int kind,
                                    std::vector<uint8_t>* outKey) {
  if (kind == kWirelessKeyKind_WEP40 || kind == kWirelessKeyKind_WEP104) {
    return CreateWEPKey(text, kind, outKey, false);
  }
  return CreateWPAKeyForPath(radioKeyPath, text, outKey, nullptr);
}

bool BaseStation::CreateWEPKey(std::string_view text, int kind, std::vector<uint8_t>* outKey, bool noHash) {
  if (!outKey || text.empty()) return false;
  const size_t n = kind == kWirelessKeyKind_WEP104 ? kWEP104KeyLength : kWEP40KeyLength;
  const size_t length = text.size();
  if (length == n) return _AssignKey(outKey, text.data(), n);
  if (length == 2 * n && _DecodeHexKey(text, n, outKey)) return true;
  if (length == n + 2 && text.front() == '"' && text.back() == '"') return _AssignKey(outKey, text.data() + 1, n);
  if (length == 2 * n + 1 && text[0] == '$' && _DecodeHexKey(text.substr(1), n, outKey)) return true;
  if (length == 2 * n + 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
      _DecodeHexKey(text.substr(2), n, outKey)) {
    return true;
  }
  if (noHash) {
    outKey->clear();
    return false;
  }
  return _HashWEPPassphrase(text, n, outKey);
}

bool BaseStation::CreateWPAKeyForPath(const char* radioKeyPath, std::string_view passphrase,
                                      std::vector<uint8_t>* outKey, bool* outDerived) {
  std::string networkName;
  if (radioKeyPath &&
      GetPropertyString(ReplaceLastPathCode(radioKeyPath, MXPCode("raNm")).c_str(), &networkName,
                        eWhichValue_Current) != kMXPStatus_NoError) {
    networkName.clear();
  }
  return CreateWPAKey(passphrase, networkName, outKey, outDerived);
}

bool BaseStation::CreateWPAKey(std::string_view passphrase, std::string_view networkName,
                               std::vector<uint8_t>* outKey, bool* outDerived) {
  if (outDerived) *outDerived = false;
  if (!outKey || !WPA_IsValidPassphrase(passphrase.data(), passphrase.size())) return false;
  const bool derived = passphrase.size() < 2 * kWPAKeyLength;  // 64 hex digits are the key itself
  const std::string_view salt = networkName.substr(0, kWPANetworkNameMaxLength);
  uint8_t key[kWPAKeyLength];
  const bool made = WPA_DerivePSK(passphrase.data(), passphrase.size(), reinterpret_cast<const uint8_t*>(salt.data()),
                                  salt.size(), key) == kMXPStatus_NoError &&
                    _AssignKey(outKey, key, sizeof(key));
  HostSecureZero(key, sizeof(key));
  if (made && outDerived) *outDerived = derived;
  return made;
}
