#pragma once
// The formatters of addresses and names: dotted IPv4 addresses (with a
// prefix length, or with fixed leading octets), IPv6 addresses, host names
// (".local" names tested without the suffix) and domain names. Main thread
// only.
#include "document/formatters/wv_formatter.h"

// Dotted quads: at most four parts, each below 256 (empty parts and leading
// zeros pass while typing). A refusal suggests the text with the offending
// part cut to fit, or the first four parts.
class IPv4AddressFormatter : public WVFormatter {
 public:
  IPv4AddressFormatter(WVCharacterSet characterSet, uint64_t maxLength) : WVFormatter(std::move(characterSet), maxLength) {}

 protected:
  bool check(const QString& partial, Refusal* refusal) const override;
};

// An address and a prefix length of 0 to 32 after a "/"; without a slash
// the text stays below 16 characters.
class IPv4AddressWithPrefixFormatter : public IPv4AddressFormatter {
 public:
  using IPv4AddressFormatter::IPv4AddressFormatter;

 protected:
  bool check(const QString& partial, Refusal* refusal) const override;
};

// An address whose first N octets may not be edited; `maxLength` packs N
// (bits 16 to 31), a refused third octet X (bits 8 to 15) and the highest
// fourth octet Y (bits 0 to 7). Edits of the fixed octets are refused
// silently.
class IPv4AddressOctetFormatter : public IPv4AddressFormatter {
 public:
  explicit IPv4AddressOctetFormatter(uint64_t packed) : IPv4AddressFormatter(ipv4AddressSet(), packed) {}
  uint64_t fixedOctets() const { return (maxLength() >> 16) & 0xFFFF; }
  uint64_t refusedThirdOctet() const { return (maxLength() >> 8) & 0xFF; }
  uint64_t highestFourthOctet() const { return maxLength() & 0xFF; }

  bool isPartialStringValid(QString* partial, WVTextRange* proposedSelection, const QString& original,
                            WVTextRange originalSelection, QString* errorDescription) const override;
  using WVFormatter::isPartialStringValid;

 protected:
  bool check(const QString& partial, Refusal* refusal) const override;
};

// The base check over `ipv6AddressSet` only.
class IPv6AddressFormatter : public WVFormatter {
 public:
  IPv6AddressFormatter(WVCharacterSet characterSet, uint64_t maxLength) : WVFormatter(std::move(characterSet), maxLength) {}
};

// Host names: the part before the last ".local" over `hostnameSet`.
class HostnameFormatter : public WVFormatter {
 public:
  static std::unique_ptr<HostnameFormatter> hostnameFormatter(uint64_t n);
  // "-", the ASCII letters and all decimal digits.
  static WVCharacterSet hostnameSet();
  explicit HostnameFormatter(uint64_t maxLength) : WVFormatter(hostnameSet(), maxLength) {}

 protected:
  bool check(const QString& partial, Refusal* refusal) const override;
};

// Domain names over `domainNameSet`; 0 is no limit.
class DomainNameFormatter : public WVFormatter {
 public:
  static std::unique_ptr<DomainNameFormatter> domainNameFormatter(uint64_t n);
  // ".:-*/", the ASCII letters and all decimal digits.
  static WVCharacterSet domainNameSet();
  // initWithMaxLength:
  explicit DomainNameFormatter(uint64_t maxLength) : WVFormatter(domainNameSet(), maxLength) {}
};
