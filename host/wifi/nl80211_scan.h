#pragma once
// The kernel's results of the last Wi-Fi scan of an interface, read through
// an nl80211 scan dump over generic netlink: for each access point (BSS) its
// BSSID and the information elements of its last probe response or beacon.
// NetworkManager hands out no elements; this is where they come from. Reading
// needs no privilege. Plain functions without shared state; any thread may
// call. Blocks for the dump, bounded by the program's clock.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace wb {

// Elements by BSSID ("aa:bb:cc:dd:ee:ff", lower case).
using Nl80211ScanElements = std::map<std::string, std::vector<uint8_t>>;

// Adds the BSSes of a received run of dump messages to `out`. The run starts
// 4-byte aligned, as a receive buffer does. A BSS without a BSSID, an
// attribute that runs past its message or its nest, and an element list that
// ends inside an element are skipped, each with one log line; a BSS keeps
// only its own elements. Returns true when the run holds the end of the dump
// (NLMSG_DONE) or an error reply, whose error number (0 for the end) goes to
// `outError`.
bool Nl80211Scan_ReadDumpRun(const uint8_t* bytes, size_t size, Nl80211ScanElements* out,
                             int* outError);

// Dumps the last scan of `ifName`. 0 with the BSSes found; ENODEV without
// such an interface; ENOENT when the kernel has no nl80211; the kernel's
// error (EOPNOTSUPP for an interface without an nl80211 driver, say);
// ETIMEDOUT when the dump does not end within a few seconds. The caller logs.
int Nl80211Scan_DumpInterface(const std::string& ifName, Nl80211ScanElements* out);

}  // namespace wb
