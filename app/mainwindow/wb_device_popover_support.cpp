/*
 * Resizes and mirrors views by plain geometry: set-up fixes a view at its current size and swaps
 * the sides of its direct children for a right-to-left language, and later height changes add to
 * that size.
 */
#include "app/mainwindow/wb_device_popover_support.h"

#include "app/uikit/toolkit_categories.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"

#include <algorithm>

#include <QWidget>

WB_LOG_CATEGORY_DEFINE(topo_controller_misc, "topo_controller_misc", kLogLevelOff, 0);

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

void DevicePopover_SetUpView(QWidget* view) {
  if (!view) return;
  view->setFixedSize(view->size());
  if (!UILayout_IsRightToLeft()) return;
  view->setLayoutDirection(Qt::RightToLeft);
  for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // The new x is the child's old distance from the right edge: in a view 300 wide, a child at 20
    // and 80 wide goes to 200.
    child->move(view->width() - child->x() - child->width(), child->y());
  }
}

QString DevicePopover_Text(const char* key, const char* table) {
  const wb::Ref<wb::String> text = LocString_FromTable(key, table);
  return QString::fromUtf8(text->view().data(), static_cast<qsizetype>(text->view().size()));
}
