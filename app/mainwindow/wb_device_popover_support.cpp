#include "app/mainwindow/wb_device_popover_support.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"

#include <QWidget>

WB_LOG_CATEGORY_DEFINE(topo_controller_misc, "topo_controller_misc", kLogLevelOff, 0);

MXPStatus TopoNodeModelDataSource::copyValueForBSSetting(wb::ValuePtr* outValue, uint32_t code) {
  return getValueForSettingKey(outValue, FourCCToNSString(code)->str().c_str());
}

MXPStatus TopoNodeModelDataSource::getValueForSettingKey(wb::ValuePtr* outValue, const char* key) {
  if (!outValue || !key) return kMXPStatus_BadArgument;
  if (!m_node) return kMXPStatus_NotFound;
  // The node's own keys, as the node answers its settings context.
  return m_node->copyValueForSettingKey(outValue, key);
}

void DevicePopover_ChangeViewHeight(QWidget* view, int delta, QWidget* flexible,
                                    std::initializer_list<QWidget*> belowFlexible) {
  if (!view) return;
  const QSize size(view->width(), std::max(0, view->height() + delta));
  view->setFixedSize(size);
  if (flexible) flexible->resize(flexible->width(), std::max(0, flexible->height() + delta));
  for (QWidget* below : belowFlexible) {
    if (below) below->move(below->x(), below->y() + delta);
  }
}

void DevicePopover_FixViewSize(QWidget* view) {
  if (view) view->setFixedSize(view->size());
}

QString DevicePopover_Text(const char* key, const char* table) {
  const wb::Ref<wb::String> text = LocString_FromTable(key, table);
  return QString::fromUtf8(text->view().data(), static_cast<qsizetype>(text->view().size()));
}
