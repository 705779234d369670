#pragma once
// WBAccessControlEntry: one entry of the timed access control list (device
// setting "tACL"): one wireless client by its MAC address, or, as the
// default entry ("00:00:00:00:00:00"), every client not listed, with its
// timed-access rules (WBWirelessAccessTime, a record list of the entry).
// The access-control model makes one per stored entry dictionary and writes
// entryDictionary back over the stored one, so keys it does not know
// survive. `valid` follows the entry's name, address and rules, also when a
// rule's times change. Main thread only.
#include "document/records/wb_record_list_owner.h"
#include "document/records/wb_subproperty.h"

#include <QVariantMap>

class WBWirelessAccessTime;

inline constexpr char kAccessControlDefaultEntryMACAddress[] = "00:00:00:00:00:00";

// What a load reads into a new entry.
struct WBAccessControlEntryValues {
  QVariantMap rawTACLEntry;
  QString macAddress;
  bool isDefaultEntry = false;
  QString description;
  QVariant expiryTime;
  QList<WBWirelessAccessTime*> accessTimes;  // become the entry's children
  QString explanation;
};

class WBAccessControlEntry : public WBSubproperty, public WBRecordListOwner {
  Q_OBJECT
  Q_PROPERTY(bool isDefaultEntry READ isDefaultEntry WRITE setIsDefaultEntry NOTIFY isDefaultEntryChanged)
  Q_PROPERTY(QVariantMap rawTACLEntry READ rawTACLEntry WRITE setRawTACLEntry NOTIFY rawTACLEntryChanged)
  Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
  Q_PROPERTY(QVariant expiryTime READ expiryTime WRITE setExpiryTime NOTIFY expiryTimeChanged)
  Q_PROPERTY(QString macAddress READ macAddress WRITE setMacAddress NOTIFY macAddressChanged)
  Q_PROPERTY(QString explanation READ explanation WRITE setExplanation NOTIFY explanationChanged)
  Q_PROPERTY(QVariantList wirelessAccessTimes READ wirelessAccessTimes NOTIFY wirelessAccessTimesChanged)
  Q_PROPERTY(QString tableCellDescription READ tableCellDescription NOTIFY tableCellDescriptionChanged)
  Q_PROPERTY(bool beingObserved READ beingObserved WRITE setBeingObserved NOTIFY beingObservedChanged)
  Q_PROPERTY(bool showingAppliesToGuestNetwork READ showingAppliesToGuestNetwork WRITE
                 setShowingAppliesToGuestNetwork NOTIFY showingAppliesToGuestNetworkChanged)
  Q_PROPERTY(bool appliesToGuestNetwork READ appliesToGuestNetwork WRITE setAppliesToGuestNetwork NOTIFY
                 appliesToGuestNetworkChanged)

 public:
  // No address, no name, no stored dictionary and one rule: every day, all day.
  Q_INVOKABLE explicit WBAccessControlEntry(QObject* parent = nullptr);
  ~WBAccessControlEntry() override;

  // Takes a load's values at once, without announcing each: only for a
  // new entry that nothing observes yet. The table text and validity follow.
  void setLoadedValues(WBAccessControlEntryValues values);

  // A new entry with this one's values, the errors, the setup controller
  // and a copy of every rule.
  std::unique_ptr<WBAccessControlEntry> copy() const;
  std::unique_ptr<WBSubproperty> copySubproperty() const override { return copy(); }

  // A name; a 17-character address that reads as one; at least one rule;
  // every time window starting before it ends (hours and minutes).
  bool isValid() override;
  // The stored dictionary (empty for a new entry) with "description",
  // "macAddress", "wirelessAccessTimes" (the rule texts) and, when there is
  // one, "expiryTime" set over it.
  QVariantMap entryDictionary() const;

  bool isDefaultEntry() const { return m_isDefaultEntry; }
  void setIsDefaultEntry(bool isDefault);
  const QVariantMap& rawTACLEntry() const { return m_rawTACLEntry; }
  void setRawTACLEntry(const QVariantMap& entry);
  const QString& description() const { return m_description; }
  void setDescription(const QString& description);
  const QVariant& expiryTime() const { return m_expiryTime; }
  void setExpiryTime(const QVariant& expiryTime);
  const QString& macAddress() const { return m_macAddress; }
  void setMacAddress(const QString& address);
  const QString& explanation() const { return m_explanation; }
  void setExplanation(const QString& explanation);
  QVariantList wirelessAccessTimes() const { return m_wirelessAccessTimes; }
  QList<WBWirelessAccessTime*> accessTimes() const;
  // Replaces the rules (a setting change); each becomes the entry's child.
  void setAccessTimes(const QList<WBWirelessAccessTime*>& times);
  const QString& tableCellDescription() const { return m_tableCellDescription; }
  bool beingObserved() const { return m_beingObserved; }
  void setBeingObserved(bool observed);
  bool showingAppliesToGuestNetwork() const { return m_showingAppliesToGuestNetwork; }
  void setShowingAppliesToGuestNetwork(bool showing);
  bool appliesToGuestNetwork() const { return m_appliesToGuestNetwork; }
  void setAppliesToGuestNetwork(bool applies);

  // WBRecordListOwner: "wirelessAccessTimes".
  QVariantList* mutableRecordList(const QByteArray& key) override;
  QList<QByteArray> recordListKeys() const override { return {"wirelessAccessTimes"}; }

  void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                              void* context) override;

 signals:
  void isDefaultEntryChanged();
  void rawTACLEntryChanged();
  void descriptionChanged();
  void expiryTimeChanged();
  void macAddressChanged();
  void explanationChanged();
  void wirelessAccessTimesChanged();
  void tableCellDescriptionChanged();
  void beingObservedChanged();
  void showingAppliesToGuestNetworkChanged();
  void appliesToGuestNetworkChanged();

 private:
  void updateTableCellDescription();
  // valid := isValid, and each rule's changes lead here again.
  void revalidate();
  void followAccessTimes();

  bool m_isDefaultEntry = false;
  QVariantMap m_rawTACLEntry;
  QString m_description;
  QVariant m_expiryTime;
  QString m_macAddress;
  QString m_explanation;
  QVariantList m_wirelessAccessTimes;
  QString m_tableCellDescription;
  bool m_beingObserved = false;
  bool m_showingAppliesToGuestNetwork = false;
  bool m_appliesToGuestNetwork = false;
  QList<QMetaObject::Connection> m_timeConnections;
};
