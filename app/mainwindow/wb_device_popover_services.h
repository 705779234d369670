#pragma once
// How the topology view controller makes the device popovers whose models
// live in the document layer (the Internet summary over WBInternetModel,
// the password request and the missing-device notice over
// WBSmallSummaryModel). The document layer sits above the main window, so
// the popovers are a library above both (wb_device_popovers) that registers
// these makers at start-up (WBDevicePopovers_Register, called by the
// launch). Without a registration nothing is made. The unsupported-device
// popover, the problem sheet and the configure-other sheet need no model
// and are made directly (wb_unsupported_popover_view_controller.h,
// wb_problem_more_info_view_controller.h,
// wb_configure_other_sheet_controller.h). Main thread only.
#include <QWidget>

#include <functional>
#include <memory>

class NetTopoObjectLayer;
class NetTopoWaveboxDeviceLayer;
class WBDevicePopoverTarget;

struct WBDevicePopoverServices {
  // Each answers the popover's content, loaded and laid out, for the caller
  // to hand to its WBPopover; null for a layer without a node. `target`
  // (not owned) answers the buttons.

  // WBSmallInternetViewController: its model loaded from the Internet
  // layer's node (loadDataFromDataSource).
  std::function<std::unique_ptr<QWidget>(NetTopoObjectLayer* internetLayer)> makeInternetPopover;
  // WBEnterPasswordPopoverViewController: its model over the node's setup
  // controller. Its button is named "enterPasswordButton".
  std::function<std::unique_ptr<QWidget>(NetTopoWaveboxDeviceLayer* layer, WBDevicePopoverTarget* target)>
      makeEnterPasswordPopover;
  // WBMIAPopoverViewController: its model over the node's setup controller
  // and the node. Its button is named "forgetButton".
  std::function<std::unique_ptr<QWidget>(NetTopoWaveboxDeviceLayer* layer, WBDevicePopoverTarget* target)>
      makeMIAPopover;
};

// Implemented by the device popovers' library: registers the makers.
void WBDevicePopovers_Register();

inline WBDevicePopoverServices& WBDevicePopoverServices_Shared() {
  static WBDevicePopoverServices services;
  return services;
}
