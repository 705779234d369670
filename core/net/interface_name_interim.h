#pragma once
// Interim: whether an interface name is one of the host's peer-to-peer Wi-Fi
// interfaces, until the socket address utilities provide it.
#include <string_view>

inline bool InterfaceName_IsPeerToPeer(std::string_view name) { return name.starts_with("p2p"); }
