/*
 * Keeps each setting as a private field behind a Qt property with a setter and a change signal.
 * One setting is spelled out in several places that are joined only by name: the Q_PROPERTY entry,
 * the WB_MODEL_PROPERTY line, the signal and the field. copy() also assigns every field by hand,
 * so a new setting needs a line there too, or a copy silently falls back to the default. The
 * fields do not depend on each other here; whoever fills them keeps them consistent.
 */
#pragma once
// WBWirelessOptions: the less common wireless settings of the Wireless tab,
// which the Wireless Options sheet edits: the radio mode, each band's
// channel (automatic, fixed or off), a separate 5 GHz network name, the
// hidden ("closed") network flag and the regulatory region. The wireless
// model owns one, fills it as it loads and writes it as it saves
// (WBWirelessModel); it checks nothing itself. A cancelled sheet puts back a
// copy. Main thread only.
#include "document/models/wb_model_property.h"
#include "document/records/wb_subproperty.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <limits>

// The index of a value that a list does not hold.
inline constexpr int64_t kWBNotFound = std::numeric_limits<int64_t>::max();

// Channel values of "bsRC".
inline constexpr int kWBChannelAutomatic = 1000;
// Both special values lie far above real Wi-Fi channel numbers such as 11 or 149, so a single
// integer can carry either a channel or one of these two states.
inline constexpr int kWBChannelOff = 3000;

// For each band the automatic flag, the off flag and the channel number are three separate values.
// Nothing declared here clears one when another is set, so code that turns a band off or makes it
// automatic has to write the related values itself.
class WBWirelessOptions : public WBSubproperty {
  Q_OBJECT
  Q_PROPERTY(bool showRadioMode READ showRadioMode WRITE setShowRadioMode NOTIFY showRadioModeChanged)
  Q_PROPERTY(bool showChannels READ showChannels WRITE setShowChannels NOTIFY showChannelsChanged)
  Q_PROPERTY(bool networkName5GHzIsDifferent READ networkName5GHzIsDifferent WRITE setNetworkName5GHzIsDifferent
                 NOTIFY networkName5GHzIsDifferentChanged)
  Q_PROPERTY(QString networkName5GHz READ networkName5GHz WRITE setNetworkName5GHz NOTIFY networkName5GHzChanged)
  Q_PROPERTY(bool closedNetwork READ closedNetwork WRITE setClosedNetwork NOTIFY closedNetworkChanged)
  Q_PROPERTY(QStringList regulatoryRegions READ regulatoryRegions WRITE setRegulatoryRegions NOTIFY
                 regulatoryRegionsChanged)
  Q_PROPERTY(qint64 selectedRegulatoryRegion READ selectedRegulatoryRegion WRITE setSelectedRegulatoryRegion NOTIFY
                 selectedRegulatoryRegionChanged)
  Q_PROPERTY(int radioMode READ radioMode WRITE setRadioMode NOTIFY radioModeChanged)
  Q_PROPERTY(QList<qint64> radioModes READ radioModes WRITE setRadioModes NOTIFY radioModesChanged)
  Q_PROPERTY(QList<qint64> allRadioModes READ allRadioModes WRITE setAllRadioModes NOTIFY allRadioModesChanged)
  Q_PROPERTY(bool channelsManual READ channelsManual WRITE setChannelsManual NOTIFY channelsManualChanged)
  Q_PROPERTY(QStringList twoPointFourGigaherzChannels READ twoPointFourGigaherzChannels WRITE
                 setTwoPointFourGigaherzChannels NOTIFY twoPointFourGigaherzChannelsChanged)
  Q_PROPERTY(QStringList fiveGigaherzChannels READ fiveGigaherzChannels WRITE setFiveGigaherzChannels NOTIFY
                 fiveGigaherzChannelsChanged)
  Q_PROPERTY(bool twoPointFourGigaherzChannelAuto READ twoPointFourGigaherzChannelAuto WRITE
                 setTwoPointFourGigaherzChannelAuto NOTIFY twoPointFourGigaherzChannelAutoChanged)
  Q_PROPERTY(bool fiveGigaherzChannelAuto READ fiveGigaherzChannelAuto WRITE setFiveGigaherzChannelAuto NOTIFY
                 fiveGigaherzChannelAutoChanged)
  Q_PROPERTY(int twoPointFourGigaherzChannel READ twoPointFourGigaherzChannel WRITE setTwoPointFourGigaherzChannel
                 NOTIFY twoPointFourGigaherzChannelChanged)
  Q_PROPERTY(int fiveGigaherzChannel READ fiveGigaherzChannel WRITE setFiveGigaherzChannel NOTIFY
                 fiveGigaherzChannelChanged)
  Q_PROPERTY(bool twoPointFourGigaherzChannelOff READ twoPointFourGigaherzChannelOff WRITE
                 setTwoPointFourGigaherzChannelOff NOTIFY twoPointFourGigaherzChannelOffChanged)
  Q_PROPERTY(bool fiveGigaherzChannelOff READ fiveGigaherzChannelOff WRITE setFiveGigaherzChannelOff NOTIFY
                 fiveGigaherzChannelOffChanged)

 public:
  // Change tracking begins in the constructor, so later writes through the setters are already
  // observed, the first fill included.
  explicit WBWirelessOptions(QObject* parent = nullptr);
  ~WBWirelessOptions() override;

  // A new object with every value, the setup controller and the loaded flag
  // of this one (its lists copied, the region names shared).
  WBWirelessOptions* copy(QObject* parent = nullptr) const;
  // The unique_ptr must be the sole owner, so copy() is called without a parent; a Qt parent would
  // delete the object a second time.
  std::unique_ptr<WBSubproperty> copySubproperty() const override { return std::unique_ptr<WBSubproperty>(copy()); }

  // On a device with one radio, radio modes 4, 5, 8 and 10 run it at 5 GHz.
  static bool isFiveGigaherzRadioMode(int radioMode);

  // These lines provide the getters and setters that the READ and WRITE parts of the Q_PROPERTY
  // entries name; a spelling that differs between the two does not compile.
  WB_MODEL_PROPERTY(bool, showRadioMode, setShowRadioMode)
  WB_MODEL_PROPERTY(bool, showChannels, setShowChannels)
  WB_MODEL_PROPERTY(bool, networkName5GHzIsDifferent, setNetworkName5GHzIsDifferent)
  WB_MODEL_PROPERTY(QString, networkName5GHz, setNetworkName5GHz)
  WB_MODEL_PROPERTY(bool, closedNetwork, setClosedNetwork)
  WB_MODEL_PROPERTY(QStringList, regulatoryRegions, setRegulatoryRegions)
  WB_MODEL_PROPERTY(qint64, selectedRegulatoryRegion, setSelectedRegulatoryRegion)
  WB_MODEL_PROPERTY(int, radioMode, setRadioMode)
  WB_MODEL_PROPERTY(QList<qint64>, radioModes, setRadioModes)
  WB_MODEL_PROPERTY(QList<qint64>, allRadioModes, setAllRadioModes)
  WB_MODEL_PROPERTY(bool, channelsManual, setChannelsManual)
  WB_MODEL_PROPERTY(QStringList, twoPointFourGigaherzChannels, setTwoPointFourGigaherzChannels)
  WB_MODEL_PROPERTY(QStringList, fiveGigaherzChannels, setFiveGigaherzChannels)
  WB_MODEL_PROPERTY(bool, twoPointFourGigaherzChannelAuto, setTwoPointFourGigaherzChannelAuto)
  WB_MODEL_PROPERTY(bool, fiveGigaherzChannelAuto, setFiveGigaherzChannelAuto)
  WB_MODEL_PROPERTY(int, twoPointFourGigaherzChannel, setTwoPointFourGigaherzChannel)
  WB_MODEL_PROPERTY(int, fiveGigaherzChannel, setFiveGigaherzChannel)
  WB_MODEL_PROPERTY(bool, twoPointFourGigaherzChannelOff, setTwoPointFourGigaherzChannelOff)
  WB_MODEL_PROPERTY(bool, fiveGigaherzChannelOff, setFiveGigaherzChannelOff)

 signals:
  // The NOTIFY parts refer to these signals by name, so renaming one means changing its Q_PROPERTY
  // entry as well. They carry no value; a listener reads the getter.
  void showRadioModeChanged();
  void showChannelsChanged();
  void networkName5GHzIsDifferentChanged();
  void networkName5GHzChanged();
  void closedNetworkChanged();
  void regulatoryRegionsChanged();
  void selectedRegulatoryRegionChanged();
  void radioModeChanged();
  void radioModesChanged();
  void allRadioModesChanged();
  void channelsManualChanged();
  void twoPointFourGigaherzChannelsChanged();
  void fiveGigaherzChannelsChanged();
  void twoPointFourGigaherzChannelAutoChanged();
  void fiveGigaherzChannelAutoChanged();
  void twoPointFourGigaherzChannelChanged();
  void fiveGigaherzChannelChanged();
  void twoPointFourGigaherzChannelOffChanged();
  void fiveGigaherzChannelOffChanged();

 private:
  // The initial values below describe an object that has not been filled: nothing shown, no lists,
  // no choice made.
  bool m_showRadioMode = false;
  bool m_showChannels = false;
  bool m_networkName5GHzIsDifferent = false;
  // The name is stored apart from its flag, so a name can still be held here while
  // networkName5GHzIsDifferent is false.
  QString m_networkName5GHz;
  bool m_closedNetwork = false;
  QStringList m_regulatoryRegions;
  // Starts at the "not found" index and not at 0, because 0 would already mean the first entry of
  // m_regulatoryRegions. Check for kWBNotFound before using it as an index.
  qint64 m_selectedRegulatoryRegion = kWBNotFound;
  int m_radioMode = 0;
  QList<qint64> m_radioModes;
  QList<qint64> m_allRadioModes;
  bool m_channelsManual = false;
  QStringList m_twoPointFourGigaherzChannels;
  QStringList m_fiveGigaherzChannels;
  bool m_twoPointFourGigaherzChannelAuto = false;
  bool m_fiveGigaherzChannelAuto = false;
  // Zero is neither kWBChannelAutomatic nor kWBChannelOff. Together with the false flags it means
  // that no channel state has been set yet for the band.
  int m_twoPointFourGigaherzChannel = 0;
  int m_fiveGigaherzChannel = 0;
  bool m_twoPointFourGigaherzChannelOff = false;
  bool m_fiveGigaherzChannelOff = false;
};
