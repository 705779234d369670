#include "host/wifi/wifi_service.h"

#include <mutex>

namespace wb {

namespace {
std::mutex gSharedLock;
std::shared_ptr<WiFiService> gShared;  // guarded by gSharedLock
}  // namespace

std::shared_ptr<WiFiService> WiFiService_Shared() {
  std::lock_guard<std::mutex> lock(gSharedLock);
  return gShared;
}

void WiFiService_SetShared(std::shared_ptr<WiFiService> service) {
  std::lock_guard<std::mutex> lock(gSharedLock);
  gShared = std::move(service);
}

}  // namespace wb
