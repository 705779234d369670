#pragma once
// What the device popovers of the topology view (Internet summary, password
// request, missing and unsupported device) and the problem sheet share: the
// actions they ask of the topology view controller, the one rule by which a
// view changes height with its top edge kept, and their mirrored layout.
// Main thread only.
#include "core/log/log.h"

#include <QString>

#include <initializer_list>

class NetTopoObjectLayer;
class QObject;
class QWidget;

WB_LOG_CATEGORY_EXTERN(topo_controller_misc);

// The largest float: the height limit of a text measured without one.
inline constexpr float kDevicePopover_UnboundedHeight = 3.4028235e38f;

// The topology view controller as the popovers see it; it outlives every
// popover it shows.
class WBDevicePopoverTarget {
 public:
  virtual ~WBDevicePopoverTarget() = default;
  // Enter Password of the password popover: the password sheet for the
  // device whose popover is shown.
  virtual void enterPassword() = 0;
  // Continue of the unsupported popover: the device of the base-station
  // layer may be edited with the firmware it has.
  virtual void okToUseOldSoftwareForNode(NetTopoObjectLayer* layer) = 0;
};

// Makes `view` `delta` points taller (shorter for a negative delta) with its
// top edge kept: `flexible` (may be null) changes height with it, the
// widgets of `belowFlexible` move with the bottom edge. The view's size is
// fixed at the result, so a popover or window laid out around it takes it.
void DevicePopover_ChangeViewHeight(QWidget* view, int delta, QWidget* flexible,
                                    std::initializer_list<QWidget*> belowFlexible = {});
// Fixes the view's size at its current size (the form's design size) and,
// when the user's language is written right to left, mirrors the view: its
// widgets change sides and their texts start on the right.
void DevicePopover_SetUpView(QWidget* view);
// The text of `key` in `table`, as a QString.
QString DevicePopover_Text(const char* key, const char* table);
