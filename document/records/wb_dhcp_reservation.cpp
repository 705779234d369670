/*
 * Holds one DHCP reservation and decides whether it is complete enough to use. A new record starts
 * as a MAC type, takes a proposed address from the current document's range and observes four of
 * its own properties, so a change to one of them leads back to isValid, which keeps the base's
 * valid flag up to date. Reading from a dictionary and copying both build such a record first and
 * then overwrite its values through the setters. Construction and destruction must register and
 * remove the same key paths with the same tag.
 */
#include "document/records/wb_dhcp_reservation.h"

#include "core/log/log.h"
#include "device/bsref/bs_settings.h"
#include "document/models/ipv4_prefix_text.h"
#include "document/models/key_value_coding.h"
#include "document/records/current_document_network.h"
#include "document/records/record_entry_values.h"

#include <QSet>

WB_LOG_CATEGORY_DEFINE(dhcp_reservation, "dhcp_reservation", kLogLevelNotice, 0);

namespace {

// The key paths whose change re-announces "valid"; the tag tells them from
// the base's change tracking.
const char* const kValidityPaths[] = {"self.description", "self.macAddress", "self.ipAddress", "self.clientID"};
int kValidityTag;
constexpr qsizetype kMACAddressTextLength = 17;

}  // namespace

WBDHCPReservation::WBDHCPReservation(QObject* parent) : WBSubproperty(parent) {
  // The titles stand in type order, so type n has its title at index n - 1.
  m_reservationTypeValues = {RecordText_Localized(QStringLiteral("DRes.type.1")),
                             RecordText_Localized(QStringLiteral("DRes.type.2"))};
  m_reservationType = kTypeMACAddress;
  // Written straight to the field, before the observers exist, so the proposal announces nothing.
  // The isValid call at the end takes it into account.
  m_ipAddress = findFirstAvailableDHCPReservation();
  for (const char* path : kValidityPaths) {
    KeyValue_AddObserver(this, this, QString::fromLatin1(path), kKeyValueObservingOption_New, &kValidityTag);
  }
  // No change tracking: a reservation never counts as changed itself (its
  // list's owner does), so its notifications would all be dropped.
  isValid();
}

WBDHCPReservation::~WBDHCPReservation() {
  WB_LOG(dhcp_reservation, kLogLevelTrace, "%s\n", __func__);
  for (const char* path : kValidityPaths) KeyValue_RemoveObserver(this, this, QString::fromLatin1(path), &kValidityTag);
}

// Construction has already searched the document's range for a free address; setIpAddress below
// replaces that proposal with the entry's own text.
std::unique_ptr<WBDHCPReservation> WBDHCPReservation::fromDictionary(const wb::Dictionary* entry) {
  auto reservation = std::make_unique<WBDHCPReservation>();
  reservation->setDescription(RecordEntry_Text(entry, kDHCPReservationKey_Description));
  const wb::Value* type = entry ? entry->get(kDHCPReservationKey_Type) : nullptr;
  // A missing or non-numeric type becomes 0, which is neither of the two named types. isValid then
  // asks for a client identifier, and saving writes neither identifier key.
  reservation->setReservationType(type && type->asNumber() ? type->asNumber()->int64Value() : 0);
  reservation->setMacAddress(RecordEntry_Text(entry, kDHCPReservationKey_MACAddress));
  reservation->setClientID(RecordEntry_Text(entry, kDHCPReservationKey_ClientID));
  reservation->setIpAddress(RecordEntry_Text(entry, kDHCPReservationKey_IPv4Address));
  return reservation;
}

bool WBDHCPReservation::isValid() {
  uint32_t address = 0;
  bool valid = !m_description.isEmpty() && IPv4Text_Parse(m_ipAddress, &address) && (address & 0xFF) >= 2 &&
               (address & 0xFF) <= 254;
  if (valid && m_reservationType == kTypeMACAddress) {
    // Six pairs of digits and five separators make the 17 characters. The length is tested first,
    // so a half-typed address never reaches the settings check.
    valid = m_macAddress.size() == kMACAddressTextLength &&
            BSSettings_IsValidMACAddress(wb::MakeString(m_macAddress.toStdString()).get());
  } else if (valid) {
    valid = !m_clientID.isEmpty();
  }
  // Stored without a second announcement when it has not changed, so that an
  // observer of "valid" that asks again ends the round.
  if (valid != storedValid()) setValid(valid);
  return valid;
}

wb::Ref<wb::Dictionary> WBDHCPReservation::saveDataDictionary() const {
  auto entry = wb::Dictionary::create(true, 4);
  RecordEntry_SetText(entry.get(), kDHCPReservationKey_Description, m_description);
  entry->set(kDHCPReservationKey_Type, wb::MakeNumber(m_reservationType));
  // The record may still hold text for the other type after a switch; only the identifier matching
  // the current type goes into the entry.
  if (m_reservationType == kTypeClientID) RecordEntry_SetText(entry.get(), kDHCPReservationKey_ClientID, m_clientID);
  if (m_reservationType == kTypeMACAddress) RecordEntry_SetText(entry.get(), kDHCPReservationKey_MACAddress, m_macAddress);
  RecordEntry_SetText(entry.get(), kDHCPReservationKey_IPv4Address, m_ipAddress);
  entry->freeze();
  return entry;
}

QString WBDHCPReservation::findFirstAvailableDHCPReservation() {
  const QVariant options = CurrentDocument_NetworkValue(QStringLiteral("networkOptions"));
  // Without a document or its options there is no range to search, and the null result leaves a
  // new record without an address.
  QObject* networkOptions = KeyValue_ObjectOfValue(options);
  if (networkOptions == nullptr) return QString();
  QString start = networkOptions->property("dhcpStartRange").toString();
  QString end = networkOptions->property("dhcpEndRange").toString();
  // The options may hold only the network part while the host part is blank.
  if (!IPv4Text_IsValid(start)) start += QStringLiteral("2");
  if (!IPv4Text_IsValid(end)) end += QStringLiteral("200");
  uint32_t first = 0;
  uint32_t last = 0;
  if (!IPv4Text_Parse(start, &first) || !IPv4Text_Parse(end, &last)) return QString();

  // Addresses are compared as numbers, so the spelling of a reservation's text does not matter.
  // Entries that do not parse hold nothing back. Only reservations already in the document count,
  // so two new records made before either is added propose the same address.
  QSet<uint32_t> reserved;
  const QVariantList reservations = CurrentDocument_NetworkValue(QStringLiteral("dhcpReservations")).toList();
  for (const QVariant& item : reservations) {
    QObject* reservation = KeyValue_ObjectOfValue(item);
    uint32_t address = 0;
    if (reservation && IPv4Text_Parse(reservation->property("ipAddress").toString(), &address)) reserved.insert(address);
  }
  // 64 bits, so that an end of 255.255.255.255 ends the walk.
  for (uint64_t address = first; address <= last; ++address) {
    // With .2 and .3 taken in a range starting at .2, this returns .4. A start above the end skips
    // the loop and gives null.
    if (!reserved.contains(static_cast<uint32_t>(address))) return IPv4Text_FromAddress(static_cast<uint32_t>(address));
  }
  return QString();
}

// The setters replace everything the constructor chose, including its proposed address. The copy
// has no parent and observes itself, not this record.
std::unique_ptr<WBDHCPReservation> WBDHCPReservation::copy() const {
  auto copy = std::make_unique<WBDHCPReservation>();
  copy->setDescription(m_description);
  copy->setReservationType(m_reservationType);
  copy->setReservationTypeValues(m_reservationTypeValues);
  copy->setClientID(m_clientID);
  copy->setMacAddress(m_macAddress);
  copy->setIpAddress(m_ipAddress);
  copy->setBeingObserved(m_beingObserved);
  return copy;
}

void WBDHCPReservation::observeValueForKeyPath(const QString&, QObject*, const KeyValueChange&, void* context) {
  // The tag is compared by address; its value is never read. Notifications with another context
  // end here and are not handed to the base.
  if (context != &kValidityTag) return;
  isValid();
}

// This setter and the ones below emit even when the value is unchanged, so a caller that reacts to
// a signal by setting the same property again must break the loop itself.
void WBDHCPReservation::setDescription(const QString& description) {
  m_description = description;
  emit descriptionChanged();
}
void WBDHCPReservation::setReservationType(qint64 type) {
  m_reservationType = type;
  emit reservationTypeChanged();
}
void WBDHCPReservation::setReservationTypeValues(const QStringList& values) {
  m_reservationTypeValues = values;
  emit reservationTypeValuesChanged();
}
void WBDHCPReservation::setClientID(const QString& clientID) {
  m_clientID = clientID;
  emit clientIDChanged();
}
void WBDHCPReservation::setMacAddress(const QString& macAddress) {
  m_macAddress = macAddress;
  emit macAddressChanged();
}
void WBDHCPReservation::setIpAddress(const QString& ipAddress) {
  m_ipAddress = ipAddress;
  emit ipAddressChanged();
}
void WBDHCPReservation::setBeingObserved(bool observed) {
  m_beingObserved = observed;
  emit beingObservedChanged();
}
