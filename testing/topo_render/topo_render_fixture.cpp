/*
 * Parses the line-based fixture text into devices. Each line is split into words, and a device
 * line gives an id followed by key=value words, which ApplyKey checks and stores one at a time.
 * The set of ids seen so far makes ids unique and lets a parent be named only after its own line,
 * so the devices come out with parents before children, the order TopoRender_Run relies on. The
 * first fault ends the parse with its line number.
 */
#include "testing/topo_render/topo_render_fixture.h"

#include <charconv>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

// The numbers in these tables go unchanged into the nodes, so they have to agree with the
// constants used there. The defaults in TopoRenderDevice are numbers too: 2 is ethernet, 0 is ok
// and 3 is complete.
const std::map<std::string, int32_t> kMedia = {{"none", 0}, {"wifi", 1}, {"ethernet", 2}};
const std::map<std::string, int32_t> kReadStatuses = {
    {"ok", 0},     {"paused", 1},    {"not-attempted", 2}, {"in-progress", 3}, {"no-stored-password", 4},
    {"failed", 5}, {"not-found", 6}, {"unarchived", 7}};
const std::map<std::string, int32_t> kDiscoveryStatuses = {
    {"new", 0}, {"processing", 1}, {"updating", 2}, {"complete", 3}, {"failed", 4}};

// Splits a line into words; a word may hold a quoted value (key="a b").
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error) {
  std::string word;
  bool quoted = false, inWord = false;
  for (char c : line) {
    // Quotes are dropped but still start a word, so "" gives an empty word, and name="A b" gives
    // the single word name=A b.
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words->push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) {
    *error = "unterminated quote";
    return false;
  }
  if (inWord) words->push_back(word);
  return true;
}

// The whole text has to be a number: "12x" stops before `end` and fails, as do an empty text and a
// value too large for the type. An unsigned `Number` such as the badge refuses a minus sign.
template <class Number>
bool ParseNumber(const std::string& text, Number* out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *out);
  return ec == std::errc() && ptr == end;
}

bool Lookup(const std::map<std::string, int32_t>& table, const std::string& text, int32_t* out) {
  auto it = table.find(text);
  if (it == table.end()) return false;
  *out = it->second;
  return true;
}

// One key of a device line; false with the reason on a fault.
bool ApplyKey(const std::string& key, const std::string& value, TopoRenderDevice* device, std::string* error) {
  bool ok = true;
  if (key == "name") {
    device->name = value;
  } else if (key == "mac") {
    device->mac = value;
  } else if (key == "parent") {
    device->parent = value;
  } else if (key == "product") {
    ok = ParseNumber(value, &device->productID) && device->productID >= 0;
  } else if (key == "medium") {
    ok = Lookup(kMedia, value, &device->medium);
  } else if (key == "read") {
    ok = Lookup(kReadStatuses, value, &device->readStatus);
  } else if (key == "discovery") {
    ok = Lookup(kDiscoveryStatuses, value, &device->discoveryStatus);
  } else if (key == "problem") {
    ok = value == "yes" || value == "no";
    device->problem = value == "yes";
  } else if (key == "badge") {
    ok = ParseNumber(value, &device->badge);
  } else if (key == "progress") {
    float progress = 0;
    std::istringstream in(value);
    // Reaching the end of the stream shows that nothing follows the number: "0.5" passes and
    // "0.5x" does not.
    ok = static_cast<bool>(in >> progress) && in.eof() && progress >= 0 && progress <= 1;
    if (ok) device->progress = progress;
  } else {
    *error = "unknown key \"" + key + "\"";
    return false;
  }
  if (!ok) *error = "bad value \"" + value + "\" for " + key;
  return ok;
}

}  // namespace

// Works on a local fixture and moves it to `*out` at the end, so a fault leaves the caller's
// fixture as it was.
bool TopoRenderFixture_Parse(const std::string& text, TopoRenderFixture* out, std::string* error) {
  TopoRenderFixture fixture;
  // "internet" is there from the start: it can be a parent at once, and no device can take it as
  // its id.
  std::set<std::string> ids{"internet"};
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& what) {
    *error = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    std::vector<std::string> words;
    std::string why;
    if (!SplitWords(line, &words, &why)) return fail(why);
    if (words.empty() || words[0][0] == '#') continue;
    if (words[0] != "device") return fail("expected \"device\", found \"" + words[0] + "\"");
    if (words.size() < 2 || words[1].find('=') != std::string::npos) return fail("device without an id");
    TopoRenderDevice device;
    device.id = words[1];
    if (!ids.insert(device.id).second) return fail("device \"" + device.id + "\" given twice");
    char mac[18];
    // Counts devices, not lines, and hides the outer `number`, which `fail` still uses. The first
    // device gets 1; the 300th, 0x12c, would get an address ending in 01:2c.
    const auto number = static_cast<unsigned>(fixture.devices.size() + 1);
    std::snprintf(mac, sizeof mac, "02:00:00:00:%02x:%02x", number >> 8 & 0xff, number & 0xff);
    device.mac = mac;
    for (size_t k = 2; k < words.size(); ++k) {
      // Split at the first '=', so a value may itself contain one.
      const size_t equals = words[k].find('=');
      if (equals == std::string::npos) return fail("\"" + words[k] + "\" is no key=value");
      if (!ApplyKey(words[k].substr(0, equals), words[k].substr(equals + 1), &device, &why)) return fail(why);
    }
    if (device.name.empty()) return fail("device \"" + device.id + "\" without a name");
    // The device's own id is already in `ids` by now, so naming itself as parent needs a test of
    // its own.
    if (device.parent == device.id || !ids.count(device.parent)) {
      return fail("parent \"" + device.parent + "\" is not an earlier device");
    }
    fixture.devices.push_back(std::move(device));
  }
  *out = std::move(fixture);
  return true;
}

bool TopoRenderFixture_Load(const std::string& path, TopoRenderFixture* out, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return TopoRenderFixture_Parse(text.str(), out, error);
}
