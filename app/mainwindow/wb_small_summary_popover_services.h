#pragma once
// How the topology view controller makes and holds the summary popover of a
// base station. The popover's controller (WBSmallSummaryViewController)
// reads the summary model and starts firmware tasks of the document layer,
// which sits above the main window, so the main window reaches it through
// this factory, registered at start-up (WBSmallSummaryPopover_Register).
// Without a registration nothing is made. Main thread only.
#include "host/values/value.h"

#include <QPoint>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>

class NetTopoObjectLayer;
class NetTopoWaveboxDeviceLayer;
class QObject;
class QWidget;
class WBPopover;

// What the summary popover asks of the topology view controller that shows
// it (not retained by the popover).
class WBSmallSummaryViewControllerHost {
 public:
  virtual ~WBSmallSummaryViewControllerHost() = default;
  // The object whose end ends the popover's use of the host.
  virtual QObject* summaryHostObject() = 0;
  // The main window: documents open as sheets on it, firmware sheets attach to it.
  virtual QWidget* summaryHostWindow() = 0;
  // The popover shown with the summary's view, or null.
  virtual WBPopover* popover() const = 0;
  // Closes a shown popover (as if the user closed it); whether one was shown.
  virtual bool dismissPopoverIfVisible() = 0;
  // The more-information sheet of a problem of the base station.
  virtual void startProblemMoreInfoSheetForBaseStationProblemCode(const wb::Dictionary* record, uint32_t code) = 0;
  // A firmware task changed the device's layer.
  virtual void deviceWasChanged(NetTopoObjectLayer* layer) = 0;
};

// The summary popover's controller as its maker holds it.
class WBSmallSummaryPopoverContent {
 public:
  virtual ~WBSmallSummaryPopoverContent() = default;
  // The popover's content, loaded and laid out on first use.
  virtual QWidget* view() = 0;
  virtual NetTopoObjectLayer* topoObjectLayer() const = 0;
  // Sent when the popover goes away, before the controller is released.
  virtual void unloadData() = 0;
  virtual void closeAllHovers() = 0;
  // The application delegate's enablePopoverEditButton: NO while a restore
  // waits for its confirmation (the Edit button disabled and not offered),
  // YES when the confirmation is cancelled.
  virtual void setEditButtonEnabled(bool enable) = 0;
};

struct WBSmallSummaryPopoverServices {
  // The controller for the device's layer, made as the summary is shown:
  // its model gets the layer's node and the node's setup controller,
  // `needsPassword` NO, loaded, with `host` and the layer. Null for a layer
  // without a node or setup controller.
  std::function<std::unique_ptr<WBSmallSummaryPopoverContent>(NetTopoWaveboxDeviceLayer* layer,
                                                              WBSmallSummaryViewControllerHost* host)>
      make;
};

// Implemented by the summary popover's library: registers the factory.
void WBSmallSummaryPopover_Register();

inline WBSmallSummaryPopoverServices& WBSmallSummaryPopoverServices_Shared() {
  static WBSmallSummaryPopoverServices services;
  return services;
}
