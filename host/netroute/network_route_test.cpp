/*
 * Checks one routed address and the inputs that must give false: a link-local address without a
 * scope, another family and null.
 */
#include "host/netroute/network_route.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

TEST(NetworkRoute, LoopbackIsRoutedAndOtherFamiliesAreNot) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &v4.sin_addr);
  EXPECT_TRUE(NetworkRoute_Exists(reinterpret_cast<sockaddr*>(&v4)));
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  inet_pton(AF_INET6, "fe80::1", &v6.sin6_addr);  // link-local without a scope names no interface
  EXPECT_FALSE(NetworkRoute_Exists(reinterpret_cast<sockaddr*>(&v6)));
  // The family is tested before anything is copied, so a plain sockaddr is enough.
  sockaddr local{};
  local.sa_family = AF_UNIX;
  EXPECT_FALSE(NetworkRoute_Exists(&local));
  EXPECT_FALSE(NetworkRoute_Exists(nullptr));
}
