#pragma once
// Test hooks of ReverseDNSQuery: the responder port (5353 unless a test's own
// loopback responder listens elsewhere).
#include <cstdint>

inline constexpr uint16_t kReverseDNSQueryPort = 5353;

void ReverseDNSQuery_SetPortForTesting(uint16_t port);
