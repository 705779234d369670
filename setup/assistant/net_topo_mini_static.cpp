/*
 * Passes requests for the topology picture on to whatever implementation is registered, through
 * one shared pointer to its table of functions. Both makers return null when they have nothing to
 * call, so callers must check the result.
 */
#include "setup/assistant/net_topo_mini_static.h"

#include "core/log/log.h"

#include <atomic>

// The picture's one log category; its implementation logs under it too.
WB_LOG_CATEGORY_DEFINE(net_topo_static, "net_topo_static", kLogLevelNotice, 0);

namespace {

std::atomic<const NetTopoMiniStaticServices*> gServices{nullptr};

}  // namespace

void NetTopoMiniStatic_Register(const NetTopoMiniStaticServices* services) { gServices.store(services); }

bool NetTopoMiniStatic_IsRegistered() { return gServices.load() != nullptr; }

std::unique_ptr<NetTopoMiniStaticLayout> NetTopoMiniStaticLayout_New(QObject* containerLayer, int32_t options) {
  // Loaded once into a local, so the checks and the call below use the same table even if the
  // registration changes in between.
  const NetTopoMiniStaticServices* services = gServices.load();
  if (services == nullptr || services->newLayout == nullptr) {
    WB_LOG(net_topo_static, kLogLevelNotice, "no topology picture registered: no layout made\n");
    return nullptr;
  }
  // A null container is answered quietly, without the log line above.
  if (containerLayer == nullptr) return nullptr;
  return services->newLayout(containerLayer, options);
}

NetTopoMiniStaticNSView* NetTopoMiniStaticNSView_New(QWidget* parent) {
  const NetTopoMiniStaticServices* services = gServices.load();
  // A table without newView counts as no view here, though NetTopoMiniStatic_IsRegistered still
  // returns true for it.
  if (services == nullptr || services->newView == nullptr) {
    WB_LOG(net_topo_static, kLogLevelNotice, "no topology picture registered: no view made\n");
    return nullptr;
  }
  return services->newView(parent);
}
