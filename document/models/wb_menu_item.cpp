/*
 * Finds a menu item by a linear scan for its tag, and answers the Option key question through one
 * process-wide query kept in a function-local static.
 */
#include "document/models/wb_menu_item.h"

#include <utility>

namespace {
std::function<bool()>& _OptionKeyQuery() {
  static std::function<bool()> query;
  return query;
}
}  // namespace

int WBMenuItems_IndexOfTag(const WBMenuItems& items, int64_t tag) {
  for (int i = 0; i < items.size(); ++i) {
    if (items[i].tag == tag) return i;
  }
  return -1;
}

void WBMenuItems_SetOptionKeyQuery(std::function<bool()> query) { _OptionKeyQuery() = std::move(query); }

bool WBMenuItems_OptionKeyHeld() {
  const auto& query = _OptionKeyQuery();
  return query && query();
}
