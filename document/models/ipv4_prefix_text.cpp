/*
 * Cuts and changes dotted IPv4 text, either by searching for its dots or by way of the 32-bit
 * address. The prefix functions count dots from the right of a validated address, and the suffix
 * is what remains behind the prefix of the other octets. Parsing and formatting are left to the
 * BSSettings functions. Failure shows as an empty text, false or a range not found, except that
 * IPv4Text_ReplacingOctet gives back the address it was given.
 */
#include "document/models/ipv4_prefix_text.h"

#include "device/bsref/bs_dhcp_portmap.h"
#include "device/bsref/bs_settings.h"

namespace {

wb::Ref<wb::String> _String(const QString& text) { return wb::MakeString(text.toStdString()); }

}  // namespace

IPv4PrefixRange IPv4Prefix_GetRange(const QString& address, int n) {
  if (n < 1 || n > 3 || !IPv4Text_IsValid(address)) return {};
  // Each search covers the text before the dot found last; the first the
  // text without its last character.
  qsizetype end = address.size() - 1;
  qsizetype dot = kIPv4Prefix_NotFound;
  for (int searches = 4 - n; searches > 0; --searches) {
    // lastIndexOf takes a start of -1 as the last character, so an `end` of 0 has to stop here.
    if (end <= 0) return {};
    dot = address.lastIndexOf(u'.', end - 1);
    if (dot < 0) return {};
    end = dot;
  }
  return {0, dot + 1};
}

QString IPv4Prefix_CopySubstring(const QString& address, int n) {
  const IPv4PrefixRange range = IPv4Prefix_GetRange(address, n);
  if (range.location == kIPv4Prefix_NotFound || range.length == 0) return QStringLiteral("");
  return address.mid(range.location, range.length);
}

QString IPv4Suffix_CopySubstring(const QString& address, int n) {
  // The last n octets begin where the first 4 - n end. An n outside 1 to 3 gives a count that
  // IPv4Prefix_GetRange refuses.
  const IPv4PrefixRange range = IPv4Prefix_GetRange(address, 4 - n);
  if (range.location != 0 || range.length == 0) return QStringLiteral("");
  return address.mid(range.length);
}

bool IPv4Text_IsValid(const QString& text) {
  if (text.isEmpty()) return false;
  return BSSettings_IsValidIPv4Address(_String(text).get());
}

bool IPv4Text_Parse(const QString& text, uint32_t* outAddress) {
  if (text.isEmpty()) return false;
  return BSSettings_ParseIPv4Address(_String(text).get(), outAddress) == kMXPStatus_NoError;
}

QString IPv4Text_FromAddress(uint32_t address) {
  auto text = BSSettings_CopyIPv4String(address);
  return text ? QString::fromStdString(text->str()) : QString();
}

QString IPv4Text_WithHostPart(const QString& network, const QString& host, int octets) {
  if (network.isEmpty() || host.isEmpty()) return QStringLiteral("");
  auto result = BSSettings_CopyIPv4WithHostPart(_String(network).get(), _String(host).get(), octets);
  return result ? QString::fromStdString(result->str()) : QStringLiteral("");
}

QString IPv4Text_ReplacingOctet(const QString& address, int index, const QString& octet) {
  uint32_t value = 0;
  bool isNumber = false;
  const uint32_t replacement = octet.toUInt(&isNumber);
  if (index < 1 || index > 4 || !isNumber || replacement > 255 || !IPv4Text_Parse(address, &value)) return address;
  const int shift = 8 * (4 - index);
  value = (value & ~(0xFFu << shift)) | (replacement << shift);
  return IPv4Text_FromAddress(value);
}

// The address is not validated, so unfinished text works too: "10.0.1" gives "10.0.".
QString IPv4Text_NetworkPart(const QString& address) {
  const qsizetype dot = address.lastIndexOf(u'.');
  return dot < 0 ? QStringLiteral("") : address.left(dot + 1);
}
