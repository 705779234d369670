#pragma once
// WBDHCPReservation: one DHCP reservation of the base station, an address of
// the DHCP range held for one client named by its MAC address (type 2) or its
// DHCP client identifier (type 1). The network model keeps them in device
// order and reads and writes them as the "dhcpReservations" of setting
// "DRes"; the reservation sheet edits one. The record re-announces "valid"
// whenever its description, MAC address, address or client identifier
// changes, and is never counted as changed itself. Main thread only.
#include "document/records/wb_subproperty.h"
#include "host/values/value.h"

#include <QString>
#include <QStringList>

#include <memory>

// The keys of one reservation in "DRes".
inline constexpr char kDHCPReservationKey_Description[] = "description";
inline constexpr char kDHCPReservationKey_Type[] = "type";
inline constexpr char kDHCPReservationKey_ClientID[] = "clientID";
inline constexpr char kDHCPReservationKey_MACAddress[] = "macAddress";
inline constexpr char kDHCPReservationKey_IPv4Address[] = "ipv4Address";

class WBDHCPReservation : public WBSubproperty {
  Q_OBJECT
  Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
  Q_PROPERTY(qint64 reservationType READ reservationType WRITE setReservationType NOTIFY reservationTypeChanged)
  Q_PROPERTY(QStringList reservationTypeValues READ reservationTypeValues WRITE setReservationTypeValues NOTIFY
                 reservationTypeValuesChanged)
  Q_PROPERTY(QString clientID READ clientID WRITE setClientID NOTIFY clientIDChanged)
  Q_PROPERTY(QString macAddress READ macAddress WRITE setMacAddress NOTIFY macAddressChanged)
  Q_PROPERTY(QString ipAddress READ ipAddress WRITE setIpAddress NOTIFY ipAddressChanged)
  Q_PROPERTY(bool beingObserved READ beingObserved WRITE setBeingObserved NOTIFY beingObservedChanged)

 public:
  enum Type : qint64 { kTypeClientID = 1, kTypeMACAddress = 2 };

  // A reservation by MAC address proposing the first free address of the
  // current document's range (none without a document or a free address).
  explicit WBDHCPReservation(QObject* parent = nullptr);
  ~WBDHCPReservation() override;

  // A reservation from one "dhcpReservations" element.
  static std::unique_ptr<WBDHCPReservation> fromDictionary(const wb::Dictionary* entry);

  // A description, an address whose host octet is 2 to 254, and a 17-character
  // MAC address of six pairs (type 2) or a client identifier (other types).
  // Stores the answer as the record's valid flag.
  bool isValid() override;

  // The device form: "description", "type", "clientID" (type 1) or
  // "macAddress" (type 2), "ipv4Address"; a key whose value is missing is
  // left out. (saveData in the record protocol answers a Boolean.)
  wb::Ref<wb::Dictionary> saveDataDictionary() const;

  // The first address from the current document's range start (its
  // "networkOptions.dhcpStartRange", or that text followed by "2") to its end
  // (or the text followed by "200") that no reservation of its network model
  // holds; null when none is free, the range does not parse or there is no
  // document. The walk ends at the range's end.
  static QString findFirstAvailableDHCPReservation();

  // A new record with copies of the texts and this one's type, type titles
  // and beingObserved.
  std::unique_ptr<WBDHCPReservation> copy() const;
  std::unique_ptr<WBSubproperty> copySubproperty() const override { return copy(); }

  const QString& description() const { return m_description; }
  void setDescription(const QString& description);
  qint64 reservationType() const { return m_reservationType; }
  void setReservationType(qint64 type);
  const QStringList& reservationTypeValues() const { return m_reservationTypeValues; }
  void setReservationTypeValues(const QStringList& values);
  const QString& clientID() const { return m_clientID; }
  void setClientID(const QString& clientID);
  const QString& macAddress() const { return m_macAddress; }
  void setMacAddress(const QString& macAddress);
  const QString& ipAddress() const { return m_ipAddress; }
  void setIpAddress(const QString& ipAddress);
  bool beingObserved() const { return m_beingObserved; }
  void setBeingObserved(bool observed);

  // Only its own four key paths count: they re-announce "valid".
  void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                              void* context) override;

 signals:
  void descriptionChanged();
  void reservationTypeChanged();
  void reservationTypeValuesChanged();
  void clientIDChanged();
  void macAddressChanged();
  void ipAddressChanged();
  void beingObservedChanged();

 private:
  QString m_description;
  qint64 m_reservationType = kTypeMACAddress;
  QStringList m_reservationTypeValues;
  QString m_clientID;
  QString m_macAddress;
  QString m_ipAddress;
  bool m_beingObserved = false;
};
