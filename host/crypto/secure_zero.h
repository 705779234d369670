#pragma once
// Zeroes memory that held key material in a way the compiler cannot drop as
// a dead store. Any thread.
#include <cstddef>

void HostSecureZero(void* bytes, size_t length);
