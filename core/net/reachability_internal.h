#pragma once
// The update-host test with the host and the address block given, so that
// tests need not resolve the program's own update host.
#include <cstdint>

bool FeedHost_IsReachableAt(const char* hostName, uint8_t blockFirstOctet);
// The same for the block of `network` (host order) with `prefixLength` bits.
bool FeedHost_IsReachableInBlock(const char* hostName, uint32_t network, unsigned prefixLength);
// Parses "a.b.c.d/n" (n from 0 to 32); false for any other text.
bool FeedHost_ParseAddressBlock(const char* text, uint32_t* outNetwork, unsigned* outPrefixLength);
