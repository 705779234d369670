#pragma once
// WBSmallSummaryModel: everything the summary of one base station shows
// (identity, addresses, serial number, firmware versions and the versions
// the update feed offers, Wi-Fi channels and network name, the problems the
// device reports and its connected clients), read through the device's
// setup controller and, for the link quality, its topology node. It only
// reads: saveData answers false, errors none, valid true. The summary
// popover uses it as it is; the Summary tab uses WBSummaryModel, which adds
// the clients as an outline.
//
// WBConnectedClient is one connected client as the settings protocol lists
// it. Main thread only.
#include "document/models/wb_data_model.h"
#include "document/records/wb_problem_code.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class TopoWaveboxDeviceNode;

// The index answered when no problem matches.
inline constexpr int64_t kWBSummaryNotFound = std::numeric_limits<int64_t>::max();

struct WBConnectedClient {
  QString name;      // the reported name, else the IP address, else the MAC address
  QString hostname;  // the name as reported
  QString quality;
  QString speed;
  QString ipAddress;
  QString macAddress;
  QString signalStrength;
  QString phyMode;
  bool guest = false;  // the list entry's own value is a non-empty text
};

// One item of the firmware menu, in menu order.
struct WBFirmwareMenuItem {
  enum class Action { None, UpdateFirmware, UpdateFirmwareOther, Separator };
  QString title;
  Action action = Action::None;
  bool enabled = true;
};

class WBSmallSummaryModel : public WBDataModel {
  Q_OBJECT
  Q_PROPERTY(QVariant baseStationProductID MEMBER m_baseStationProductID NOTIFY baseStationProductIDChanged)
  Q_PROPERTY(QString fullProductName MEMBER m_fullProductName NOTIFY fullProductNameChanged)
  Q_PROPERTY(QString baseStationName MEMBER m_baseStationName NOTIFY baseStationNameChanged)
  Q_PROPERTY(QString ipAddress MEMBER m_ipAddress NOTIFY ipAddressChanged)
  Q_PROPERTY(QString lanIpAddress MEMBER m_lanIpAddress NOTIFY lanIpAddressChanged)
  Q_PROPERTY(QString connectionQuality MEMBER m_connectionQuality NOTIFY connectionQualityChanged)
  Q_PROPERTY(QString serialNumber MEMBER m_serialNumber NOTIFY serialNumberChanged)
  Q_PROPERTY(QString firmwareVersion MEMBER m_firmwareVersion NOTIFY firmwareVersionChanged)
  Q_PROPERTY(QString newestFirmwareVersion MEMBER m_newestFirmwareVersion NOTIFY newestFirmwareVersionChanged)
  Q_PROPERTY(QString firmwareSourceVersion MEMBER m_firmwareSourceVersion NOTIFY firmwareSourceVersionChanged)
  Q_PROPERTY(QString status MEMBER m_status NOTIFY statusChanged)
  Q_PROPERTY(QString networkName MEMBER m_networkName NOTIFY networkNameChanged)
  Q_PROPERTY(QString wanMacAddress MEMBER m_wanMacAddress NOTIFY wanMacAddressChanged)
  Q_PROPERTY(QString fiveGHzMacAddress MEMBER m_fiveGHzMacAddress NOTIFY fiveGHzMacAddressChanged)
  Q_PROPERTY(QString twoPointFourGHzMacAddress MEMBER m_twoPointFourGHzMacAddress NOTIFY
                 twoPointFourGHzMacAddressChanged)
  Q_PROPERTY(bool itsADuelly MEMBER m_itsADuelly NOTIFY itsADuellyChanged)
  Q_PROPERTY(QString connectedDevicesSummary MEMBER m_connectedDevicesSummary NOTIFY connectedDevicesSummaryChanged)
  Q_PROPERTY(bool wirelessInfoPresent MEMBER m_wirelessInfoPresent NOTIFY wirelessInfoPresentChanged)
  Q_PROPERTY(QString twoDotFourChannel MEMBER m_twoDotFourChannel NOTIFY twoDotFourChannelChanged)
  Q_PROPERTY(QString fiveChannel MEMBER m_fiveChannel NOTIFY fiveChannelChanged)

 public:
  explicit WBSmallSummaryModel(QObject* parent = nullptr);
  ~WBSmallSummaryModel() override;

  // Reloads every value; the problem list and the status survive a load
  // that started while a task other than a disk task ran.
  void loadData() override;
  bool saveData() override { return false; }
  wb::Ref<wb::Array> errors() override { return nullptr; }
  bool valid() override { return true; }

  // The node described (not retained; may be unset).
  void setNode(const std::shared_ptr<TopoWaveboxDeviceNode>& node) { m_node = node; }
  std::shared_ptr<TopoWaveboxDeviceNode> node() const { return m_node.lock(); }

  // The index of the first listed problem with `code`; kWBSummaryNotFound
  // for code 0, an empty list or no match.
  int64_t indexOfProblemWithProblemCode(uint32_t code) const;
  // The firmware menu: one item per offered version (updateFirmwareButtonClicked),
  // or a disabled "NoUpdatesAvailable"; a separator; "Other..."
  // (updateFirmwareOtherButtonClicked). An item's index is its entry's.
  std::vector<WBFirmwareMenuItem> firmwareMenuItems() const;
  // Sent by every load once the clients are listed; nothing here.
  virtual void loadConnectedClientsIntoTree() {}

  // --- What the loads fill ---
  QString fullProductName() const { return m_fullProductName; }
  QString baseStationName() const { return m_baseStationName; }
  QString ipAddress() const { return m_ipAddress; }
  QString serialNumber() const { return m_serialNumber; }
  QString firmwareVersion() const { return m_firmwareVersion; }
  QString firmwareSourceVersion() const { return m_firmwareSourceVersion; }
  // Null when no newer firmware applies.
  QString newestFirmwareVersion() const { return m_newestFirmwareVersion; }
  QString status() const { return m_status; }
  QString networkName() const { return m_networkName; }
  bool itsADuelly() const { return m_itsADuelly; }
  bool wirelessInfoPresent() const { return m_wirelessInfoPresent; }
  QString twoDotFourChannel() const { return m_twoDotFourChannel; }
  QString fiveChannel() const { return m_fiveChannel; }
  QString connectedDevicesSummary() const { return m_connectedDevicesSummary; }
  // The feed's firmware entries for the device, newest first (each with "version").
  const wb::Ref<wb::Array>& firmwareVersions() const { return m_firmwareVersions; }
  // The problems, in the device's order (owned by the model).
  const QList<WBProblemCode*>& arrangedProblems() const { return m_problems; }
  const QList<int>& problemSelection() const { return m_problemSelection; }
  void setProblemSelection(const QList<int>& rows) { m_problemSelection = rows; }
  const std::vector<WBConnectedClient>& arrangedClients() const { return m_clients; }

 signals:
  void baseStationProductIDChanged();
  void fullProductNameChanged();
  void baseStationNameChanged();
  void ipAddressChanged();
  void lanIpAddressChanged();
  void connectionQualityChanged();
  void serialNumberChanged();
  void firmwareVersionChanged();
  void newestFirmwareVersionChanged();
  void firmwareSourceVersionChanged();
  void statusChanged();
  void networkNameChanged();
  void wanMacAddressChanged();
  void fiveGHzMacAddressChanged();
  void twoPointFourGHzMacAddressChanged();
  void itsADuellyChanged();
  void connectedDevicesSummaryChanged();
  void wirelessInfoPresentChanged();
  void twoDotFourChannelChanged();
  void fiveChannelChanged();
  // The problem list or the client list was replaced.
  void problemsChanged();
  void connectedClientsChanged();

 private:
  void loadDeviceValues(wb::Ref<wb::Array>* problems, wb::Ref<wb::Array>* ignoredProblems);
  void loadRecordValues();
  void loadFirmwareOffers();
  // "WiFiChannelDetailFormat" / "WiFiChannelOffDetailFormat" for one radio.
  QString channelText(int radioIndex, const char* channelKey);
  void loadNetworkName(int radioIndex);
  void rebuildProblems(const wb::Array* problems, const wb::Array* ignoredProblems);
  void addProblems(const wb::Array* entries);
  void loadClients();
  // Sets the property by name, with its change signal only when it differs.
  void setValue(const char* property, const QVariant& value);

  std::weak_ptr<TopoWaveboxDeviceNode> m_node;
  QVariant m_baseStationProductID;
  QString m_fullProductName;
  QString m_baseStationName;
  QString m_ipAddress;
  QString m_lanIpAddress;
  QString m_connectionQuality;
  QString m_serialNumber;
  QString m_firmwareVersion;
  QString m_newestFirmwareVersion;
  QString m_firmwareSourceVersion;
  QString m_status;
  QString m_networkName;
  QString m_wanMacAddress;
  QString m_fiveGHzMacAddress;
  QString m_twoPointFourGHzMacAddress;
  bool m_itsADuelly = false;
  QString m_connectedDevicesSummary;
  bool m_wirelessInfoPresent = false;
  QString m_twoDotFourChannel;
  QString m_fiveChannel;
  wb::Ref<wb::Array> m_firmwareVersions;
  QList<WBProblemCode*> m_problems;  // children of the model
  QList<int> m_problemSelection;
  std::vector<WBConnectedClient> m_clients;
};
