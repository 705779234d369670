#pragma once
// The items of the pop-up menus the pane models build for numbered choices:
// one item per allowed value of a setting, titled with the value's localized
// name and tagged with the value; separators carry the tag -1. The panes
// turn them into their pop-ups' items. Also the Option key of the event
// being handled, which lets a menu show its hidden values: the widget layer
// installs the query; without one it reads as not held. Main thread only.
#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <functional>

inline constexpr int64_t kWBMenuSeparatorTag = -1;

struct WBMenuItem {
  QString title;
  int64_t tag = 0;
  bool isSeparator() const { return tag == kWBMenuSeparatorTag; }
  bool operator==(const WBMenuItem&) const = default;
};
using WBMenuItems = QList<WBMenuItem>;
Q_DECLARE_METATYPE(WBMenuItem)

inline WBMenuItem WBMenuItem_Separator() { return WBMenuItem{QString(), kWBMenuSeparatorTag}; }
// The index of the first item tagged `tag`, or -1.
int WBMenuItems_IndexOfTag(const WBMenuItems& items, int64_t tag);

// Whether the Option key is held in the current event; `query` null: never.
void WBMenuItems_SetOptionKeyQuery(std::function<bool()> query);
bool WBMenuItems_OptionKeyHeld();
