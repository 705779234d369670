#pragma once
// Constants of the management login that devices share: the user name and
// the PBKDF2 salts and iteration counts that turn the SRP session key into
// the two AES-128-CTR keys.
#include <cstdint>

inline constexpr const char* kMXPLoginUserName = "admin";
inline constexpr int kMXPLoginStateStart = 1;     // request 1: {"state": 1, "username": ...}
inline constexpr int kMXPLoginStateResponse = 3;  // request 2: {"state": 3, "publicKey", "response", "iv"}

// Program to device.
inline constexpr uint8_t kMXPLoginSendKeySalt[16] = {0x9e, 0x1c, 0x47, 0xa0, 0x2b, 0x8d, 0x53, 0xf6,
                                                     0xe4, 0xa7, 0x19, 0x0c, 0x2d, 0x6b, 0x85, 0xe3};
inline constexpr uint32_t kMXPLoginSendKeyIterations = 5;
// Device to program.
inline constexpr uint8_t kMXPLoginReceiveKeySalt[16] = {0x4a, 0x8e, 0x2c, 0x61, 0xd7, 0xf0, 0x93, 0x5b,
                                                        0xe2, 0xc8, 0xa4, 0xf7, 0x16, 0x93, 0xd0, 0x5e};
inline constexpr uint32_t kMXPLoginReceiveKeyIterations = 7;
inline constexpr size_t kMXPLoginKeySize = 16;
