#pragma once
// The making and reading of change-log file names, shared with the fuzz
// target.
#include <string>
#include <string_view>

struct ConfigChangeLogFileName {
  std::string device;
  std::string macAddress;  // upper case, colon-separated
};

// "<name> (<hex digits of the MAC address>).xml": each "/" and NUL of the
// name, and a leading ".", made "_"; every other character of the address
// left out; the name cut on a character boundary so that the whole stays
// within a file name's limit, with room for the atomic writer's temporary
// suffix. Empty unless the address has exactly 12 hex digits, the names
// the listing accepts.
std::string ConfigChangeLogs_FileName(std::string_view name, std::string_view macAddress);

// Whether a folder entry's name is a change log's: it ends in " (", 12 hex
// digits and ").xml", the last " (" of the name. The device name is the
// text before that " (", parentheses and all.
bool ConfigChangeLogs_ParseFileName(std::string_view fileName, ConfigChangeLogFileName* out);
