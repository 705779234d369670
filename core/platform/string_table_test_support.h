#pragma once
// Checks of the shipped string tables for the tests of every layer: a table
// parses as a flat dictionary of texts, has no duplicate key, no empty text
// and no text equal to its key (a lookup could not tell such an entry from a
// missing one), and each text carries exactly the placeholders its callers
// fill. Header-only, for test executables.
#include "core/values/property_list_file.h"
#include "host/values/value.h"

#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace wb::testing {

// The arguments a format text takes, one character each in argument order:
// '@' an object, 'd' a signed and 'u' an unsigned integer. Positional
// placeholders ("%2$@") count at their position. "%%" is a percent sign.
// "!" for a text that mixes positional and plain placeholders, leaves a
// position out or gives one two kinds.
inline std::string StringTable_Placeholders(std::string_view text) {
  std::map<int, char> positional;
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    size_t j = i + 1;
    if (j < text.size() && text[j] == '%') {
      i = j;
      continue;
    }
    int position = 0;
    size_t digits = j;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    if (digits > j && digits < text.size() && text[digits] == '$') {
      position = std::stoi(std::string(text.substr(j, digits - j)));
      j = digits + 1;
    }
    while (j < text.size() && (text[j] == 'l' || text[j] == 'q' || text[j] == 'h')) ++j;
    if (j >= text.size()) break;
    char kind = 0;
    switch (text[j]) {
      case '@': kind = '@'; break;
      case 'd': case 'i': kind = 'd'; break;
      case 'u': kind = 'u'; break;
      default: break;
    }
    if (!kind) continue;  // a percent sign that starts no placeholder
    if (position == 0) {
      plain += kind;
    } else if (!positional.emplace(position, kind).second && positional[position] != kind) {
      return "!";
    }
    i = j;
  }
  if (positional.empty()) return plain;
  if (!plain.empty()) return "!";
  std::string ordered;
  for (const auto& [position, kind] : positional) {
    if (position != static_cast<int>(ordered.size()) + 1) return "!";
    ordered += kind;
  }
  return ordered;
}

// The entries of a table file; empty when it does not parse (see the problems).
struct StringTableFile {
  std::string name;                          // the file name without ".plist"
  std::map<std::string, std::string> texts;  // key -> text
  std::vector<std::string> problems;         // one line each
};

inline StringTableFile StringTable_Read(const std::filesystem::path& path) {
  StringTableFile table;
  table.name = path.stem().string();
  // The reader refuses a key given twice: name such keys from the file's text.
  std::ifstream file(path);
  std::stringstream raw;
  raw << file.rdbuf();
  const std::string xml = raw.str();
  std::map<std::string, int> seen;
  for (size_t at = xml.find("<key>"); at != std::string::npos; at = xml.find("<key>", at + 1)) {
    const size_t end = xml.find("</key>", at);
    if (end == std::string::npos) break;
    const std::string key = xml.substr(at + 5, end - at - 5);
    if (++seen[key] == 2) table.problems.push_back(table.name + " " + key + ": duplicate key");
  }
  wb::ValuePtr value;
  const MXPStatus status = CFPropertyListReadFromFile(path.string().c_str(), wb::Mutability::Immutable, &value);
  const wb::Dictionary* entries = value ? value->asDictionary() : nullptr;
  if (status != 0 || !entries) {
    table.problems.push_back(table.name + ": does not parse as a dictionary (" + std::to_string(status) + ")");
    return table;
  }
  for (const wb::Dictionary::Entry& entry : entries->entries()) {
    const std::string key = entry.key->asString()->str();
    const wb::String* text = entry.value->asString();
    if (!text) {
      table.problems.push_back(table.name + " " + key + ": not a text");
      continue;
    }
    table.texts.emplace(key, text->str());
  }
  return table;
}

// `formats`: table -> key -> the placeholders its callers fill; a text not
// listed takes none.
using StringTableFormats = std::map<std::string, std::map<std::string, std::string>>;

inline std::vector<std::string> StringTable_Problems(const StringTableFile& table, const StringTableFormats& formats) {
  std::vector<std::string> problems = table.problems;
  const auto listed = formats.find(table.name);
  for (const auto& [key, text] : table.texts) {
    const std::string where = table.name + " " + key + ": ";
    if (text.empty()) problems.push_back(where + "empty text");
    if (text == key) problems.push_back(where + "text equal to its key");
    std::string expected;
    if (listed != formats.end()) {
      const auto format = listed->second.find(key);
      if (format != listed->second.end()) expected = format->second;
    }
    const std::string found = StringTable_Placeholders(text);
    if (found != expected) problems.push_back(where + "placeholders \"" + found + "\", callers fill \"" + expected + "\"");
  }
  if (listed != formats.end()) {
    for (const auto& [key, format] : listed->second) {
      if (!table.texts.count(key)) problems.push_back(table.name + " " + key + ": format listed but no entry");
    }
  }
  return problems;
}

// The key suffixes of the product families and device kinds (ProductName_GetKeySuffix), none included.
inline constexpr const char* kStringTable_ProductSuffixes[] = {"", ".WaveboxHub", ".WaveboxRoam", ".Vaultbox",
                                                               ".Sonacast", ".PaxAccessory"};

// The lines of a list file without blank lines and "#" comments, each split
// at tabs. A line whose key names "<product>" stands for one line per product
// suffix.
inline std::vector<std::vector<std::string>> StringTable_ReadList(const std::filesystem::path& path) {
  static constexpr std::string_view kProduct = "<product>";
  std::vector<std::vector<std::string>> rows;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
    const size_t key = fields.size() > 1 ? 1 : 0;
    const size_t at = fields[key].find(kProduct);
    if (at == std::string::npos) {
      rows.push_back(fields);
      continue;
    }
    for (const char* suffix : kStringTable_ProductSuffixes) {
      std::vector<std::string> expanded = fields;
      expanded[key].replace(at, kProduct.size(), suffix);
      rows.push_back(expanded);
    }
  }
  return rows;
}

// The placeholder list "<table> TAB <key> TAB <placeholders>".
inline StringTableFormats StringTable_ReadFormats(const std::filesystem::path& path) {
  StringTableFormats formats;
  for (const auto& row : StringTable_ReadList(path)) {
    if (row.size() == 3) formats[row[0]][row[1]] = row[2];
  }
  return formats;
}

// The shipped tables of the resource folder, by name.
inline std::map<std::string, StringTableFile> StringTable_ReadAll(const std::filesystem::path& resourceFolder) {
  std::map<std::string, StringTableFile> tables;
  for (const auto& file : std::filesystem::directory_iterator(resourceFolder / "strings")) {
    if (file.path().extension() != ".plist") continue;
    StringTableFile table = StringTable_Read(file.path());
    tables.emplace(table.name, std::move(table));
  }
  return tables;
}

}  // namespace wb::testing
