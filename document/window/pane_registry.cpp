/*
 * Keeps a process-wide map from tab identifier to pane factory and builds a new pane on each
 * request.
 */
#include "document/window/pane_registry.h"

#include "core/log/log.h"

#include <map>

WB_LOG_CATEGORY_EXTERN(wb_document);

namespace {

// Built on first use, so a registration made during static initialization finds a constructed map.
std::map<std::string, PaneFactory>& _Factories() {
  static std::map<std::string, PaneFactory> factories;
  return factories;
}

}  // namespace

void PaneRegistry_Register(const std::string& tabIdentifier, PaneFactory factory) {
  if (factory) {
    _Factories()[tabIdentifier] = std::move(factory);
  } else {
    _Factories().erase(tabIdentifier);
  }
}

bool PaneRegistry_HasPane(const std::string& tabIdentifier) { return _Factories().count(tabIdentifier) != 0; }

std::unique_ptr<WBSettingsViewController> PaneRegistry_MakePane(const std::string& tabIdentifier) {
  const auto found = _Factories().find(tabIdentifier);
  if (found != _Factories().end()) {
    // A factory may return null; that ends in the same log line and null result as no
    // registration.
    if (std::unique_ptr<WBSettingsViewController> pane = found->second()) return pane;
  }
  WB_LOG(wb_document, kLogLevelError, "no pane for the tab %s: its page stays empty", tabIdentifier.c_str());
  return nullptr;
}
