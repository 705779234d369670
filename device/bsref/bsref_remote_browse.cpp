// Remote browse: the base station browses for DNS-SD services on its own
// networks and sends each answer as a "MXPRemoteHailnet" event on a
// monitoring channel, while the worker that asked waits.
//
// Answers are delivered on the main thread, and a delivery that began before
// the worker stopped the channel may still be running afterwards. So the
// monitoring context is not the browse itself but a number looked up in a
// registry, under the registry's lock for the whole delivery: the worker
// takes its browse out of the registry (waiting for a delivery under way)
// before it reads the results, and a later delivery finds nothing.
#include "device/bsref/bsref_internal.h"

#include "core/values/cf_build_format.h"
#include "core/values/cf_typed_value.h"
#include "device/bsref/bs_settings.h"
#include "host/runtime/clock.h"
#include "host/runtime/main_loop.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// One remote browse, from the worker's start to its end.
struct RemoteBrowseContext {
  std::string uuid;  // empty until the device has answered the browse call
  std::string interfaceType;
  bool filtersInterfaceType = false;
  wb::Ref<wb::String> ownMAC;  // the browsing device's, left out of the results; may be null
  wb::Ref<wb::Dictionary> results = wb::Dictionary::create();  // MAC text -> event data
  // Events that came before the device's answer named the UUID: the channel
  // and the call are two connections, so an answer can overtake the reply.
  std::vector<wb::Ref<wb::Dictionary>> early;
};

constexpr size_t kMaxEarlyEvents = 256;

void _KeepAnswer(RemoteBrowseContext& browse, const wb::Dictionary& event);

class RemoteBrowseRegistry {
 public:
  static RemoteBrowseRegistry& shared() {
    static RemoteBrowseRegistry registry;
    return registry;
  }
  std::mutex lock;  // held while a browse is looked up and used
  std::map<uintptr_t, RemoteBrowseContext*> live;

  uintptr_t add(RemoteBrowseContext* context) {
    std::lock_guard<std::mutex> guard(lock);
    const uintptr_t number = m_next++;  // never reused
    live[number] = context;
    return number;
  }
  // Once this returns no delivery uses the browse, and none will.
  void remove(uintptr_t number) {
    std::lock_guard<std::mutex> guard(lock);
    live.erase(number);
  }

 private:
  uintptr_t m_next = 1;
};

// Takes the browse out of the registry when the worker leaves it, on every path.
class RegisteredBrowse {
 public:
  explicit RegisteredBrowse(std::unique_ptr<RemoteBrowseContext> context)
      : m_context(std::move(context)), m_number(RemoteBrowseRegistry::shared().add(m_context.get())) {}
  ~RegisteredBrowse() { end(); }
  RegisteredBrowse(const RegisteredBrowse&) = delete;
  RegisteredBrowse& operator=(const RegisteredBrowse&) = delete;

  void* monitoringContext() const { return reinterpret_cast<void*>(m_number); }
  void setUUID(const std::string& uuid) {
    std::lock_guard<std::mutex> guard(RemoteBrowseRegistry::shared().lock);
    m_context->uuid = uuid;
    std::vector<wb::Ref<wb::Dictionary>> early;
    early.swap(m_context->early);
    for (const wb::Ref<wb::Dictionary>& event : early) _KeepAnswer(*m_context, *event);
  }
  // Ends the browse for deliveries; the results are the worker's from here on.
  wb::Ref<wb::Dictionary> end() {
    if (m_number) RemoteBrowseRegistry::shared().remove(m_number);
    m_number = 0;
    return m_context->results;
  }

 private:
  std::unique_ptr<RemoteBrowseContext> m_context;
  uintptr_t m_number;
};

const wb::String* _Text(const wb::Dictionary* dictionary, const char* key) {
  const wb::Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value ? value->asString() : nullptr;
}

bool _HasInterfaceType(const wb::Dictionary& data, const std::string& interfaceType) {
  const wb::Value* services = data.get("services");
  if (!services || !services->asArray()) return false;
  for (const wb::ValuePtr& service : *services->asArray()) {
    const wb::String* type = _Text(service ? service->asDictionary() : nullptr, "iftype");
    if (type && type->view() == interfaceType) return true;
  }
  return false;
}

// Why an answer does not go into the results, or null when it does.
const char* _Refusal(const RemoteBrowseContext& browse, const wb::Dictionary& data, const wb::String& mac) {
  if (browse.ownMAC) {
    const wb::Value* txt = data.get("txt");
    const wb::String* mac2 = _Text(txt ? txt->asDictionary() : nullptr, "raM2");
    if (BSSettings_MACAddressStringsEqual(&mac, browse.ownMAC.get()) ||
        (mac2 && BSSettings_MACAddressStringsEqual(mac2, browse.ownMAC.get()))) {
      return "the browsing device itself";
    }
  }
  if (browse.filtersInterfaceType && !_HasInterfaceType(data, browse.interfaceType)) return "no such interface type";
  return nullptr;
}

// Puts one answer of the browse's UUID into the results, unless it is refused.
// Called with the registry's lock held.
void _KeepAnswer(RemoteBrowseContext& browse, const wb::Dictionary& event) {
  if (!browse.results) return;
  const wb::Value* answer = event.get("MXPRemoteHailnet");
  const wb::Dictionary* hailnet = answer ? answer->asDictionary() : nullptr;
  const wb::String* uuid = _Text(hailnet, "eventUUID");
  if (!uuid || uuid->view() != browse.uuid) return;
  const wb::Value* dataValue = hailnet->get("eventData");
  const wb::Dictionary* data = dataValue ? dataValue->asDictionary() : nullptr;
  const wb::Value* txt = data ? data->get("txt") : nullptr;
  const wb::String* mac = _Text(txt ? txt->asDictionary() : nullptr, "raMA");
  if (!mac) return;
  if (const char* refusal = _Refusal(browse, *data, *mac)) {
    WB_LOG(basestation_api, kLogLevelVerbose, "remote browse %s: answer of %s left out: %s\n", browse.uuid.c_str(),
           mac->str().c_str(), refusal);
    return;
  }
  if (!browse.results->set(wb::MakeString(mac->str()), wb::ValuePtr::retain(const_cast<wb::Dictionary*>(data)))) {
    WB_LOG(basestation_api, kLogLevelError, "### remote browse %s: answer of %s not kept: no memory\n",
           browse.uuid.c_str(), mac->str().c_str());
    return;
  }
  WB_LOG(basestation_api, kLogLevelVerbose, "remote browse %s: answer of %s kept\n", browse.uuid.c_str(),
         mac->str().c_str());
}

}  // namespace

void BSRemoteBrowseEventCallback(MXPStatus status, const wb::Dictionary& event, void* context) {
  if (status != kMXPStatus_NoError) return;
  RemoteBrowseRegistry& registry = RemoteBrowseRegistry::shared();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto found = registry.live.find(reinterpret_cast<uintptr_t>(context));
  if (found == registry.live.end()) return;  // the browse has ended
  RemoteBrowseContext& browse = *found->second;
  if (browse.uuid.empty()) {
    // Sorted out once the reply names the UUID.
    if (browse.early.size() < kMaxEarlyEvents)
      browse.early.push_back(wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(&event)));
    return;
  }
  _KeepAnswer(browse, event);
}

MXPStatus BSRemoteBrowseAndWait(BSRef ref, const char* domain, const char* serviceType, const char* interfaceType,
                                uint32_t seconds, bool excludeOwnDevice, wb::Ref<wb::Dictionary>* outResults) {
  if (!ref || !ref->model || !domain || !serviceType || !outResults) return kMXPStatus_BadArgument;
  if (!BSHasFeature(ref, MXPCode("rbjr"))) return kMXPStatus_Unsupported;
  if (MainLoop_IsMainThread()) return kMXPStatus_OnMainThread;
  auto context = std::make_unique<RemoteBrowseContext>();
  if (excludeOwnDevice) {
    wb::ValuePtr own;
    const MXPStatus status = BSCopyPropertyCFByCode(ref, MXPCode("bs2M"), &own);
    if (status != kMXPStatus_NoError) {
      WB_LOG(basestation_api, kLogLevelError, "### remote browse: no MAC address of the device: %#m\n", status);
      return status;
    }
    if (own && own->asString()) context->ownMAC = wb::Ref<wb::String>::retain(own->asString());
  }
  if (interfaceType) {
    context->interfaceType = interfaceType;
    context->filtersInterfaceType = true;
  }
  RegisteredBrowse browse(std::move(context));

  wb::ValuePtr filter;
  MXPStatus status = CFCreateWithFormat(&filter, "{filters={MXPRemoteHailnet={}}}");
  if (status == kMXPStatus_NoError) {
    status = BSStartMonitoring(ref, filter->asDictionary(), BSRemoteBrowseEventCallback, browse.monitoringContext());
  }
  if (status != kMXPStatus_NoError) return status;
  wb::ValuePtr outputs;
  status = BSRemoteBrowse(ref, domain, serviceType, &outputs);
  wb::String* uuid = nullptr;
  if (status == kMXPStatus_NoError && !outputs) status = kMXPStatus_NotFound;
  if (status == kMXPStatus_NoError) status = CFDictionaryGetTypedValue(outputs.get(), &uuid, "uuid:CFString");
  if (status == kMXPStatus_NoError && (!uuid || uuid->size() == 0)) status = kMXPStatus_NoMemory;
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_api, kLogLevelError, "### remote browse for %s in %s did not start: %#m\n", serviceType, domain,
           status);
    BSStopMonitoring(ref);
    return status;
  }
  browse.setUUID(uuid->str());
  WB_LOG(basestation_api, kLogLevelVerbose, "remote browse %s: waiting %u s for answers\n", uuid->str().c_str(),
         seconds);
  Clock_SleepFor(std::chrono::seconds(seconds));
  BSStopMonitoring(ref);
  *outResults = browse.end();
  return kMXPStatus_NoError;
}

MXPStatus BSCopyRemoteBrowseResults(const wb::Dictionary* record, const char* domain, const char* serviceType,
                                    const char* interfaceType, uint32_t seconds, bool excludeOwnDevice,
                                    wb::Ref<wb::Dictionary>* outResults) {
  if (!record || !domain || !serviceType || !outResults) return kMXPStatus_BadArgument;
  if (MainLoop_IsMainThread()) return kMXPStatus_OnMainThread;
  BSRef temporary = nullptr;
  MXPStatus status = BSCreateWithRecord(&temporary, record);
  if (status != kMXPStatus_NoError) return status;
  std::unique_ptr<BSRefRecord, void (*)(BSRef)> release(temporary, BSRelease);
  wb::ValuePtr codes;
  status = CFCreateWithFormat(&codes, "[WiFi;raMA;waMA;]");
  if (status == kMXPStatus_NoError) status = BSReadConfiguration(temporary, codes->asArray(), true);
  if (status == kMXPStatus_NoError && !BSHasFeature(temporary, MXPCode("rbjr"))) status = kMXPStatus_Unsupported;
  wb::Ref<wb::Dictionary> results;
  if (status == kMXPStatus_NoError) {
    status = BSRemoteBrowseAndWait(temporary, domain, serviceType, interfaceType, seconds, excludeOwnDevice, &results);
  }
  if (status == kMXPStatus_NoError && !results) status = kMXPStatus_NoMemory;
  if (status != kMXPStatus_NoError) return status;
  *outResults = std::move(results);
  return kMXPStatus_NoError;
}
