#pragma once
// The connection hover of the summary popover: the statistics of the
// device's link to its parent (as the connection node gives them: "medium",
// "rssi", "phyMode", "transmitSpeed", "capSpeed", "duplex"), in the Wi-Fi
// layout for medium 1 and the Ethernet layout for medium 2. Any other medium
// keeps the form's own view with no text filled. A value that is absent
// shows the placeholder "connectionStats.UnknownValue". Main thread only.
#include "host/values/value.h"

#include <QObject>
#include <QPointer>

#include <cstdint>

class QLabel;
class QWidget;

class WBConnectionInfoViewController : public QObject {
  Q_OBJECT
 public:
  explicit WBConnectionInfoViewController(QObject* parent = nullptr);
  ~WBConnectionInfoViewController() override;

  // Set before the view is first asked for.
  void setConnectionStats(wb::Ref<wb::Dictionary> stats);
  const wb::Ref<wb::Dictionary>& connectionStats() const { return m_stats; }
  int32_t connectionMedium() const { return m_medium; }

  // The form "WBConnectionInfoHover" loaded, filled and chosen on first use;
  // the controller owns it until a window takes it.
  QWidget* view();

  // Outlets, once the view is loaded.
  QLabel* wifiDataRate() const { return label("wifiDataRate"); }
  QLabel* wifiSignalStrength() const { return label("wifiSignalStrength"); }
  QLabel* wifiPHYMode() const { return label("wifiPHYMode"); }
  QLabel* ethernetDataRate() const { return label("ethernetDataRate"); }
  QLabel* ethernetMaxRate() const { return label("ethernetMaxRate"); }
  QLabel* ethernetDuplexMode() const { return label("ethernetDuplexMode"); }
  QWidget* wifiConnectionView() const;
  QWidget* ethernetConnectionView() const;

 private:
  void loadView();
  QLabel* label(const char* name) const;

  wb::Ref<wb::Dictionary> m_stats;
  int32_t m_medium = 0;
  QPointer<QWidget> m_form;  // the whole form: owns the two layouts until one is chosen
  QPointer<QWidget> m_wifiView;
  QPointer<QWidget> m_ethernetView;
  QPointer<QWidget> m_view;  // what view() answers
};
