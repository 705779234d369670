#pragma once
// Interim popover contents of the topology view controller, until the
// device-popovers work (WBEnterPasswordPopoverViewController,
// WBMIAPopoverViewController, WBUnsupportedPopoverViewController,
// WBSmallInternetViewController) and the summary-popover work
// (WBSmallSummaryViewController) replace them. Each shows the device's name
// and the one action the controller answers (Edit on the summary, Enter
// Password on the password popover). Main thread only.
#include <QString>
#include <QWidget>

#include <cstdint>

class NetTopoObjectLayer;
class WBTopologyViewController;

class WBTopologyPopoverContent_interim : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { Summary, EnterPassword, Missing, Unsupported, Internet };
  // `reason` only for the unsupported popover.
  WBTopologyPopoverContent_interim(Kind kind, WBTopologyViewController* topoViewController, NetTopoObjectLayer* layer,
                                   const QString& name, int32_t reason = 0);
  Kind kind() const { return m_kind; }
  int32_t reason() const { return m_reason; }
  NetTopoObjectLayer* topoObjectLayer() const { return m_layer; }
  void loadData() { m_loaded = true; }
  void unloadData() { m_loaded = false; }
  bool loaded() const { return m_loaded; }

 private:
  Kind m_kind;
  WBTopologyViewController* m_topoViewController;  // not owned
  NetTopoObjectLayer* m_layer;                     // not owned
  int32_t m_reason;
  bool m_loaded = false;
};
