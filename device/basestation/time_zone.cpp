/*
 * Answers time zone questions through a table of functions, either the host's own or one set in
 * its place. Texts from callers go through _FindZone, which turns a name or an abbreviation into
 * an entry of the known-name list; only that entry is then used to read zone data or a display
 * name. The host table combines the zoneinfo folder, Qt and ICU, and builds its name list and
 * abbreviation index once, on first use. The legacy-name table and the client version text stand
 * apart from the database.
 */
#include "device/basestation/time_zone.h"

#include "device/basestation/basestation_log.h"
#include "host/runtime/clock.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/tznames.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <strings.h>

#ifndef WB_BUILD_VERSION
#define WB_BUILD_VERSION ""
#endif

namespace {

constexpr const char* kZoneFolder = "/usr/share/zoneinfo";

std::string _HostSystemName() { return QString::fromUtf8(QTimeZone::systemTimeZoneId()).toStdString(); }

// Takes the version from the first line only: "# version 2025b" gives "2025b". A missing file or
// another first line gives an empty text, which TimeZone_DeviceDataIsOlder takes as unknown.
std::string _HostDataVersion() {
  std::ifstream file(std::string(kZoneFolder) + "/tzdata.zi");
  std::string line;
  if (!file || !std::getline(file, line)) return std::string();
  static constexpr std::string_view kMarker = "# version ";
  if (line.compare(0, kMarker.size(), kMarker) != 0) return std::string();
  std::string version = line.substr(kMarker.size());
  while (!version.empty() && (version.back() == '\r' || version.back() == ' ')) version.pop_back();
  return version;
}

// Zone files start with the four bytes "TZif". A file shorter than that fails the read and is no
// zone file.
bool _IsZoneFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  char magic[4] = {};
  return file.read(magic, 4) && std::memcmp(magic, "TZif", 4) == 0;
}

// Every zone file under the folder, by its relative name, sorted; read once.
std::vector<std::string> _HostKnownNames() {
  // The static is initialised once even with several threads calling, so zone files added later
  // are not seen until the program restarts. A missing folder gives an empty list, and then no
  // zone can be found at all.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> found;
    std::error_code error;
    const std::filesystem::path root(kZoneFolder);
    // The error_code overloads keep the walk from throwing. A failed increment ends the loop, and
    // the names found so far stay.
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      const std::string name = it->path().lexically_relative(root).string();
      if (it->is_directory(error)) {
        // Copies of the whole database in other forms.
        if (name == "posix" || name == "right") it.disable_recursion_pending();
        continue;
      }
      // These can hold real zone data, so the content test alone would let them in.
      if (name == "posixrules" || name == "localtime" || name == "Factory") continue;
      // The dot test drops tables such as "zone.tab" and "tzdata.zi" without opening them; other
      // plain text files fail the "TZif" test.
      if (name.find('.') != std::string::npos || !_IsZoneFile(it->path())) continue;
      found.push_back(name);
    }
    // _AbbreviationIndex uses a binary search on this list, so the order must stay.
    std::sort(found.begin(), found.end());
    return found;
  }();
  return names;
}

// The name is joined to the folder as it stands, so it must come from the known-name list;
// _FindZone sees to that. An empty file counts as a failure.
bool _HostReadZoneFile(const std::string& name, std::vector<uint8_t>* outBytes) {
  std::ifstream file(std::string(kZoneFolder) + "/" + name, std::ios::binary);
  if (!file) return false;
  outBytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !outBytes->empty();
}

// Abbreviation -> the first zone that uses it as its standard, daylight or
// current abbreviation, the canonical zones of the zone table first. There is
// no look-up by abbreviation, so the zones are searched once.
const std::map<std::string, std::string>& _AbbreviationIndex() {
  static const std::map<std::string, std::string> index = [] {
    std::map<std::string, std::string> found;
    // The moment for the "current" abbreviation is that of the first look-up, and the index is not
    // rebuilt when daylight time begins or ends.
    const QDateTime now =
        QDateTime::fromSecsSinceEpoch(static_cast<qint64>(Clock_WallSecondsSinceUnix()), QTimeZone::utc());
    const std::vector<std::string> known = _HostKnownNames();
    const auto add = [&](const std::string& name) {
      const QTimeZone zone(QByteArray::fromStdString(name));
      if (!zone.isValid()) return;
      for (const QString& abbreviation : {zone.abbreviation(now), zone.displayName(QTimeZone::StandardTime, QTimeZone::ShortName),
                                          zone.hasDaylightTime() ? zone.displayName(QTimeZone::DaylightTime, QTimeZone::ShortName)
                                                                 : QString()}) {
        // emplace keeps an existing key, so the order in which zones are added decides who owns a
        // shared abbreviation such as "PST".
        if (!abbreviation.isEmpty()) found.emplace(abbreviation.toStdString(), name);  // the first one stays
      }
    };
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) {
      // An id that Qt offers but the folder lacks is left out, since _FindZone would reject it
      // later anyway.
      if (std::binary_search(known.begin(), known.end(), id.toStdString())) add(id.toStdString());
    }
    // The second pass meets the zones of the first again, which changes nothing, and adds
    // abbreviations that only the remaining names have.
    for (const std::string& name : known) add(name);
    return found;
  }();
  return index;
}

// The match is exact, case included: "JST" is found, "jst" is not.
std::string _HostNameForAbbreviation(const std::string& abbreviation) {
  const auto& index = _AbbreviationIndex();
  const auto it = index.find(abbreviation);
  return it == index.end() ? std::string() : it->second;
}

// Qt's time zones give no generic names ("Pacific Time"); ICU's zone names do.
std::string _HostLocalizedName(const std::string& name) {
  UErrorCode error = U_ZERO_ERROR;
  // The locale is read on every call, so a change of Qt's default locale shows at once.
  const icu::Locale locale(QLocale().name().toStdString().c_str());
  std::unique_ptr<icu::TimeZoneNames> names(icu::TimeZoneNames::createInstance(locale, error));
  if (U_FAILURE(error) || !names) return std::string();
  const icu::UnicodeString id = icu::UnicodeString::fromUTF8(name);
  icu::UnicodeString canonical;
  // ICU keeps its display names under canonical ids, so an alias has to be mapped first. If that
  // fails, the id is tried as it is.
  icu::TimeZone::getCanonicalID(id, canonical, error);
  if (U_FAILURE(error)) canonical = id;
  icu::UnicodeString display;
  // ICU counts time in milliseconds, hence the factor 1000. The date matters because a zone can
  // change its name over the years. Without a name, the text stays empty.
  names->getDisplayName(canonical, UTZNM_LONG_GENERIC, Clock_WallSecondsSinceUnix() * 1000.0, display);
  std::string text;
  display.toUTF8String(text);
  return text;
}

// The order must follow the fields of TimeZoneDatabase. Some neighbours share a signature, so
// swapping _HostSystemName with _HostDataVersion, or the last two, would still compile.
const TimeZoneDatabase kHostDatabase{_HostSystemName,  _HostDataVersion,         _HostKnownNames,
                                     _HostReadZoneFile, _HostNameForAbbreviation, _HostLocalizedName};

std::atomic<const TimeZoneDatabase*> gDatabase{nullptr};

// The acquire load pairs with the release store in TimeZone_SetDatabase, so a replacement table is
// seen fully filled in.
const TimeZoneDatabase& _Database() {
  const TimeZoneDatabase* database = gDatabase.load(std::memory_order_acquire);
  return database ? *database : kHostDatabase;
}

// The known zone the text names, by name or else by abbreviation; empty when none.
std::string _FindZone(const char* nameOrAbbreviation) {
  if (!nameOrAbbreviation || !*nameOrAbbreviation) return std::string();
  const std::string text(nameOrAbbreviation);
  const std::vector<std::string> known = _Database().knownNames();
  if (std::find(known.begin(), known.end(), text) != known.end()) return text;
  const std::string byAbbreviation = _Database().nameForAbbreviation(text);
  // The abbreviation's zone is checked against the list too, so a replaced database cannot bring
  // in a name that it does not itself list.
  if (std::find(known.begin(), known.end(), byAbbreviation) != known.end()) return byAbbreviation;
  return std::string();
}

struct LegacyZoneName {
  const char* legacy;
  const char* zone;
};

constexpr LegacyZoneName kTimeZoneAliasTable[] = {
    {"US/Samoa", "Pacific/Pago_Pago"},        {"US/Hawaii", "Pacific/Honolulu"},
    {"US/Aleutian", "America/Adak"},          {"US/Alaska", "America/Juneau"},
    {"US/Pacific", "America/Los_Angeles"},    {"Canada/Pacific", "America/Vancouver"},
    {"US/Mountain", "America/Denver"},        {"Canada/Mountain", "America/Edmonton"},
    {"US/Central", "America/Chicago"},        {"Canada/Central", "America/Winnipeg"},
    {"US/Eastern", "America/New_York"},       {"Canada/Eastern", "America/Toronto"},
    {"Canada/Atlantic", "America/Halifax"},   {"Canada/Newfoundland", "America/St_Johns"},
    {"Portugal", "Europe/Lisbon"},            {"Israel", "Asia/Jerusalem"},
    {"Turkey", "Europe/Istanbul"},            {"NZ", "Pacific/Auckland"},
};

}  // namespace

const TimeZoneDatabase& TimeZone_HostDatabase() { return kHostDatabase; }

void TimeZone_SetDatabase(const TimeZoneDatabase* database) { gDatabase.store(database, std::memory_order_release); }

bool TimeZone_MapLegacyName(const char* name, std::string* outZoneName) {
  if (!name || !*name || !outZoneName) return false;
  bool matched = false;
  for (const LegacyZoneName& row : kTimeZoneAliasTable) {
    // The loop runs on after a match, which is harmless while each legacy name appears once; with
    // a duplicate row the last one would win.
    if (strcasecmp(row.legacy, name) == 0) {
      *outZoneName = row.zone;
      matched = true;
    }
  }
  return matched;
}

std::string TimeZone_CopySystemName() {
  std::string name = _Database().systemName();
  return name.empty() ? std::string("GMT") : name;
}

std::string TimeZone_CopyDataVersion() { return _Database().dataVersion(); }

wb::Ref<wb::Array> TimeZone_CopyKnownNames() {
  const std::vector<std::string> known = _Database().knownNames();
  wb::Ref<wb::Array> names = wb::Array::create(true, known.size());
  for (const std::string& name : known) names->append(wb::MakeString(name));
  return names;
}

wb::Ref<wb::String> TimeZone_CopyLocalizedName(const char* nameOrAbbreviation) {
  const std::string zone = _FindZone(nameOrAbbreviation);
  if (zone.empty()) return nullptr;
  const std::string localized = _Database().localizedName(zone);
  if (localized.empty()) return nullptr;
  return wb::MakeString(localized);
}

// The out argument is assigned only after the zone is found, its data read and all three values
// set, so on any failure the caller's dictionary stays as it was.
MXPStatus TimeZone_CopyInfoDict(const char* nameOrAbbreviation, wb::Ref<wb::Dictionary>* outInfo) {
  if (!nameOrAbbreviation || !*nameOrAbbreviation || !outInfo) return kMXPStatus_BadArgument;
  const std::string zone = _FindZone(nameOrAbbreviation);
  if (zone.empty()) {
    WB_LOG(basestation_core, kLogLevelWarning, "### no time zone is named \"%s\"\n", nameOrAbbreviation);
    return kMXPStatus_NotFound;
  }
  std::vector<uint8_t> bytes;
  if (!_Database().readZoneFile(zone, &bytes)) {
    WB_LOG(basestation_core, kLogLevelError, "### the data of time zone %s cannot be read\n", zone.c_str());
    return kMXPStatus_NotFound;
  }
  wb::Ref<wb::Dictionary> info = wb::Dictionary::create(true, 3);
  if (!info->set("zoneName", wb::MakeString(zone)) || !info->set("zoneFile", wb::Data::create(std::move(bytes))) ||
      !info->set("zoneVersion", wb::MakeString(TimeZone_CopyDataVersion()))) {
    return kMXPStatus_NoMemory;
  }
  *outInfo = std::move(info);
  return kMXPStatus_NoError;
}

bool TimeZone_DeviceDataIsOlder(const wb::Dictionary* info) {
  const std::string host = TimeZone_CopyDataVersion();
  const wb::Value* version = info ? info->get("zoneVersion") : nullptr;
  if (host.empty() || !version || !version->asString()) return false;
  // Versions are a year and a letter, so text order is age order: host "2025b" against "2025a"
  // gives true, against "2025B" false, as case is ignored. An unknown version on either side also
  // gives false.
  return strcasecmp(host.c_str(), version->asString()->str().c_str()) > 0;
}

MXPStatus CopyClientVersionString(char* buffer, size_t size) {
  if (!buffer || size < 16) return kMXPStatus_BadArgument;
  const char* version = WB_BUILD_VERSION;
  const std::string text = std::string(*version ? version : "0") + "-DskWB";
  // The terminating NUL needs a byte as well, so a text exactly as long as the buffer is refused.
  // With 16 bytes the version may have up to 9 characters, since "-DskWB" takes 6.
  if (text.size() >= size) return kMXPStatus_BadArgument;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return kMXPStatus_NoError;
}
