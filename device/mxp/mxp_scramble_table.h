#pragma once
// The protocol's fixed password-scramble table. The device side (the simulated
// base station among them) uses this same table: keep one copy.
#include <cstdint>

inline constexpr uint8_t kMXPScrambleTable[16] = {
    0x3A, 0x91, 0x5C, 0xE7, 0x08, 0xB4, 0x6F, 0x21, 0xD3, 0x4E, 0x97, 0x12, 0xAB, 0x60, 0xF5, 0x8C,
};
