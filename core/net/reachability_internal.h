#pragma once
// The update-host test with the host and the address block given, so that
// tests need not resolve the program's own update host.
#include <cstdint>

bool FeedHost_IsReachableAt(const char* hostName, uint8_t blockFirstOctet);
