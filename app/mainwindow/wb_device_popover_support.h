#pragma once
// What the device popovers of the topology view (Internet summary, password
// request, missing and unsupported device) and the problem sheet share: the
// actions they ask of the topology view controller, a model data source
// over a topology node, and the one rule by which a view changes height
// with its top edge kept. Main thread only.
#include "core/log/log.h"
#include "document/models/wb_data_model.h"
#include "topology/nodes/topo_node.h"

#include <initializer_list>

class NetTopoObjectLayer;
class QObject;
class QWidget;

WB_LOG_CATEGORY_EXTERN(topo_controller_misc);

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

// A model's values from a topology node's node-level settings (the Internet
// node's router, name servers, domain and "connected"). Holds the node; a
// node without settings answers nothing.
class TopoNodeModelDataSource final : public WBModelDataSource {
 public:
  explicit TopoNodeModelDataSource(const TopoNodePtr& node)
      : m_node(std::dynamic_pointer_cast<TopoNode_SettingsProtocol>(node)) {}
  // By the code's four-character text as the settings key.
  MXPStatus copyValueForBSSetting(wb::ValuePtr* outValue, uint32_t code) override;
  MXPStatus getValueForSettingKey(wb::ValuePtr* outValue, const char* key) override;

 private:
  std::shared_ptr<TopoNode_SettingsProtocol> m_node;
};

// Makes `view` `delta` points taller (shorter for a negative delta) with its
// top edge kept: `flexible` (may be null) changes height with it, the
// widgets of `belowFlexible` move with the bottom edge. The view's size is
// fixed at the result, so a popover or window laid out around it takes it.
void DevicePopover_ChangeViewHeight(QWidget* view, int delta, QWidget* flexible,
                                    std::initializer_list<QWidget*> belowFlexible = {});
// Fixes the view's size at its current size (the form's design size).
void DevicePopover_FixViewSize(QWidget* view);
// The text of `key` in `table`, as a QString.
QString DevicePopover_Text(const char* key, const char* table);
