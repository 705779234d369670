/*
 * Collects changes to keys under a lock and hands them to the base store as one batch on commit; a
 * later change to a key replaces the one already staged for it.
 */
#include "host/netconfig/netconfig_fake.h"

namespace wb {

void NetConfigFakeStore::setValue(std::string_view key, Ref<Dictionary> value) {
  std::lock_guard<std::mutex> lock(m_stageLock);
  m_staged[std::string(key)] = std::move(value);
}

void NetConfigFakeStore::removeValue(std::string_view key) { setValue(key, nullptr); }

void NetConfigFakeStore::commitChanges() {
  std::map<std::string, Ref<Dictionary>> batch;
  {
    std::lock_guard<std::mutex> lock(m_stageLock);
    // The swap empties the stage, so each staged change is committed once.
    batch.swap(m_staged);
  }
  commit(batch);
}

void NetConfigFakeStore::addService(std::string_view serviceID, std::string_view ifName,
                                    std::string_view type) {
  auto entity = Dictionary::create();
  entity->set(kNetConfigKey_DeviceName, MakeString(ifName));
  entity->set(kNetConfigKey_Type, MakeString(type));
  setValue(NetConfigKey_ServiceSetup(serviceID, kNetConfigEntity_Interface), entity);
}

}  // namespace wb
