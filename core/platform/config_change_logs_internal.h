#pragma once
// The making and reading of change-log file names, shared with the fuzz
// target.
#include <string>
#include <string_view>

struct ConfigChangeLogFileName {
  std::string device;
  std::string macAddress;  // upper case, colon-separated
};

// "<name> (<MAC address without colons>).xml", with each "/" and NUL of the
// two parts made "_".
std::string ConfigChangeLogs_FileName(std::string_view name, std::string_view macAddress);

// Whether a folder entry's name is a change log's: it ends in ".xml" and its
// first ")" stands 13 characters after its first "(". The device name is the
// text before the "(" less the one character (the blank) in front of it.
bool ConfigChangeLogs_ParseFileName(std::string_view fileName, ConfigChangeLogFileName* out);
