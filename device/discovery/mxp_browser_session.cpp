/*
 * Runs a base station browse on a private serial queue and posts a notification for each device
 * added, changed or removed. Browser events and Wi-Fi link changes meet on that queue: link
 * changes keep a table of network names by interface, and each event's record is copied, completed
 * from that table and the decoded TXT, and handed to the client's executor. Public calls mostly
 * just queue work, so their order on the queue is what counts. The handle is a bare pointer that
 * stays valid through the session's reference to itself until release drops it.
 */
#include "device/discovery/mxp_browser_session.h"

#include "core/log/log.h"
#include "core/wifi/wifi_utils_bridge.h"
#include "device/discovery/hailnet_browser.h"
#include "device/discovery/mxp_browse_record_txt.h"
#include "host/notify/notification_center.h"
#include "host/runtime/clock.h"
#include "host/runtime/executor.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

WB_LOG_CATEGORY_DEFINE(browser_session, "browser_session", kLogLevelOff, 0);

using wb::Dictionary;
using wb::NotificationCenter;
using wb::Ref;
using wb::String;

namespace {

constexpr int kStartAttempts = 30;
std::atomic<size_t> gLiveSessions{0};  // made and not yet freed

}  // namespace

// Shared by the handle and every piece of queued work, so that work queued
// before a release still finds it.
struct MXPBrowserSession {
  MXPBrowserSession() { gLiveSessions.fetch_add(1); }
  ~MXPBrowserSession() { gLiveSessions.fetch_sub(1); }
  MXPBrowserSession(const MXPBrowserSession&) = delete;
  MXPBrowserSession& operator=(const MXPBrowserSession&) = delete;

  // The session owns itself through this, which is what keeps the handle given to the caller
  // alive.
  std::shared_ptr<MXPBrowserSession> self;  // dropped on the session queue by release
  DispatchQueueRef queue;
  // Main thread until the client names a queue.
  Executor clientExecutor = MainThreadExecutor();  // session queue only
  std::string addedName;
  std::string removedName;
  // Atomic because link notifications read it outside the session queue.
  std::atomic<bool> released{false};
  // Stays 0 when the host lists no Wi-Fi interface, as no observer is added then.
  wb::NotificationObserverToken linkObserver = 0;
  HailnetBrowserRef browser = nullptr;  // owned; session queue only
  uint64_t browserGeneration = 0;       // session queue only; tells events of a stopped browser apart
  Ref<Dictionary> interfaceTable = Dictionary::create();  // interface name -> Wi-Fi network; session queue only
};

// Null when the dictionary is missing, the key is absent or the value is not a string, so callers
// need a single check.
static const String* _MXPBrowserSession_String(const Dictionary* dictionary, const char* key) {
  const wb::Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value ? value->asString() : nullptr;
}

// `*outHasWiFi` false when the host lists no Wi-Fi interface: the table stays
// empty and the session has no link changes to follow.
static MXPStatus _MXPBrowserSession_FillInterfaceTable(MXPBrowserSession* session, bool* outHasWiFi) {
  Ref<wb::Array> names;
  MXPStatus status = WiFiUtilsBridge_CopyIfList(&names);
  *outHasWiFi = status == kMXPStatus_NoError;
  // No Wi-Fi interface is a valid host, not an error, so creation goes on with an empty table.
  if (status == kMXPStatus_NotFound) return kMXPStatus_NoError;
  if (status != kMXPStatus_NoError) {
    WB_LOG(browser_session, kLogLevelError, "### %s: Wi-Fi interface list %d\n", __func__, (int)status);
    return status;
  }
  for (const wb::ValuePtr& item : names->items()) {
    const String* name = item->asString();
    if (!name) continue;
    NetworkLinkManagerRef monitor = _NetworkLinkManager_Create(name->str());
    Ref<Dictionary> linkStatus;
    // One interface whose status cannot be read fails the whole fill, and with it the creation of
    // the session.
    status = monitor ? NetworkLinkManager_CopyLinkStatusDictionary(monitor.get(), &linkStatus) : kMXPStatus_NoMemory;
    if (status != kMXPStatus_NoError) {
      WB_LOG(browser_session, kLogLevelError, "### %s: link status of %s %d\n", __func__, name->str().c_str(),
             (int)status);
      return status;
    }
    // An interface that reports no network name gets no entry.
    if (const String* networkName = _MXPBrowserSession_String(linkStatus.get(), kNetworkLinkManager_LinkChangeKey_WiFiName)) {
      session->interfaceTable->set(name->view(), String::create(networkName->view()));
    }
  }
  return kMXPStatus_NoError;
}

static void __MXPBrowserSession_LinkChanged(MXPBrowserSession* session, const Ref<Dictionary>& status) {
  const String* interfaceName = _MXPBrowserSession_String(status.get(), kNetworkLinkManager_LinkChangeKey_IfName);
  const wb::Value* networkName = status->get(kNetworkLinkManager_LinkChangeKey_WiFiName);
  // A missing network name is meaningful, since it clears the entry below, but one of the wrong
  // type makes the whole message unusable and the table is left as it was.
  if (!interfaceName || (networkName && !networkName->asString())) return;
  if (networkName) {
    session->interfaceTable->set(interfaceName->view(), String::create(networkName->asString()->view()));
  } else {
    session->interfaceTable->remove(interfaceName->view());
  }
}

static void _MXPBrowserSession_Notify(MXPBrowserSession* session, const std::string& name, Ref<Dictionary> record) {
  // The name and the record are captured by value because the block runs later on the client's
  // executor, when the session may already be gone.
  session->clientExecutor([name, record = std::move(record)] {
    WB_LOG(browser_session, kLogLevelNotice, "%s: notify service\n", __func__);
    NotificationCenter::Default().post(name, nullptr, record);
  });
}

// Adds the Wi-Fi network of each service and the decoded TXT. Null when the
// record lacks what every browse record has.
static Ref<Dictionary> _MXPBrowserSession_CreateBrowseRecord(MXPBrowserSession* session, const Dictionary& found) {
  // Copied with mutable containers because the services get a new key and "txt" is replaced below,
  // which must not show in the browser's own record.
  wb::ValuePtr copy = wb::ValueDeepCopy(&found, wb::Mutability::MutableContainers);
  Ref<Dictionary> record = Ref<Dictionary>::retain(copy ? copy->asDictionary() : nullptr);
  if (!record) return nullptr;
  const wb::Value* servicesValue = record->get("services");
  const wb::Array* services = servicesValue ? servicesValue->asArray() : nullptr;
  if (!services || services->empty()) return nullptr;
  for (const wb::ValuePtr& item : services->items()) {
    Dictionary* service = item->asDictionary();
    const String* interfaceName = _MXPBrowserSession_String(service, "ifname");
    // A single service without an interface name drops the whole record.
    if (!interfaceName) return nullptr;
    // The network is the one known when the event is handled; later link changes do not alter
    // records already posted.
    if (wb::Value* networkName = session->interfaceTable->get(interfaceName->view())) {
      service->set("wifiname", wb::ValuePtr::retain(networkName));
    }
  }
  const wb::Value* txtValue = record->get("txt");
  const wb::Data* txt = txtValue ? txtValue->asData() : nullptr;
  if (!txt) return nullptr;
  // Decoding comes before the next line, which replaces the raw bytes that `txt` points into.
  Ref<Dictionary> decoded = MXPBrowseRecord_CreateDecodedTXT(txt->bytes(), txt->size());
  record->set("txt", decoded);
  // Decoded values are reachable both under "txt" and at the top level, so "syVs" can be read
  // directly from the record.
  for (const Dictionary::Entry& entry : decoded->entries()) record->set(entry.key, entry.value);
  return record;
}

static void __MXPBrowserSession_BrowserEvent(MXPBrowserSession* session, uint64_t generation, uint32_t type,
                                             const Ref<Dictionary>& found) {
  // An event may have been queued before its browser was stopped. The generation catches it even
  // if another browse has started since.
  if (type == kHailnetEvent_Stopped || !found || !session->browser || generation != session->browserGeneration) {
    return;
  }
  Ref<Dictionary> record = _MXPBrowserSession_CreateBrowseRecord(session, *found);
  if (!record) {
    WB_LOG(browser_session, kLogLevelWarning, "### %s: record without services or TXT dropped\n", __func__);
    return;
  }
  const String* deviceName = _MXPBrowserSession_String(record.get(), "name");
  const char* name = deviceName ? deviceName->str().c_str() : "";
  if (type == kHailnetEvent_Removed) {
    WB_LOG(browser_session, kLogLevelNotice, "%s: removed service: %s\n", __func__, name);
    _MXPBrowserSession_Notify(session, session->removedName, record);
  } else {
    WB_LOG(browser_session, kLogLevelChatty, "%s: starting resolve for service: %s\n", __func__, name);
    // New and changed devices share this notification, so clients must expect it again for a
    // device they already know.
    _MXPBrowserSession_Notify(session, session->addedName, record);
  }
}

static void __MXPBrowserSession_Start(const std::shared_ptr<MXPBrowserSession>& session, const std::string* interfaceName,
                                      bool allDomains) {
  WB_LOG(browser_session, kLogLevelNotice, "%s: starting browse\n", __func__);
  // A start during a browse does nothing, so its interface and domain choice take effect only
  // after a stop.
  if (session->browser) return;
  if (HailnetBrowser_Create(&session->browser, "MXPBrowserSession") != kMXPStatus_NoError) return;
  // The number goes up on start and on stop: the first browse is 1, stopping makes it 2 and the
  // next browse is 3, so a late event carrying 1 matches neither.
  uint64_t generation = ++session->browserGeneration;
  // The browser keeps the handler and the session owns the browser; a strong reference here would
  // keep the session alive through its own browser.
  std::weak_ptr<MXPBrowserSession> weak = session;
  // Events come in on the session queue, which is why the handler can read the browser, the
  // generation and the table without a lock.
  HailnetBrowser_SetDispatchQueue(session->browser, session->queue);
  HailnetBrowser_SetEventHandler(session->browser, [weak, generation](uint32_t type, const Ref<Dictionary>& record) {
    if (std::shared_ptr<MXPBrowserSession> live = weak.lock()) {
      __MXPBrowserSession_BrowserEvent(live.get(), generation, type, record);
    }
  });
  // Retries run on the session queue, so a stop or release queued meanwhile waits until the loop
  // ends. Thirty attempts have 29 one-second pauses between them.
  for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
    MXPStatus status = HailnetBrowser_Start(session->browser, kMXPBrowserSession_ServiceType,
                                            allDomains ? nullptr : "local.",
                                            interfaceName ? interfaceName->c_str() : nullptr, 0);
    if (status == kMXPStatus_NoError) {
      WB_LOG(browser_session, kLogLevelNotice, "Wavebox discovery started\n");
      return;
    }
    WB_LOG(browser_session, kLogLevelWarning, "### waiting for hailnet to become ready (%d)\n", attempt);
    if (attempt < kStartAttempts) Clock_SleepFor(std::chrono::seconds(1));
  }
}

static void __MXPBrowserSession_Stop(MXPBrowserSession* session) {
  if (!session->browser) return;
  HailnetBrowser_Delete(session->browser);
  session->browser = nullptr;
  // Makes events of the deleted browser that are still queued fail the generation check.
  ++session->browserGeneration;
  WB_LOG(browser_session, kLogLevelNotice, "Wavebox discovery stopped\n");
}

MXPStatus MXPBrowserSession_Create(const char* addedName, const char* removedName, const char* queueLabel,
                                   MXPBrowserSessionRef* outSession) {
  if (!addedName || !removedName || !outSession) return kMXPStatus_BadArgument;
  auto session = std::make_shared<MXPBrowserSession>();
  session->self = session;
  session->addedName = addedName;
  session->removedName = removedName;
  session->queue = DispatchQueue_CreateSerial(queueLabel ? queueLabel : "MXPBrowserSession");
  bool hasWiFi = false;
  // Filled directly, without the queue, because nothing else can reach the session yet.
  MXPStatus status = _MXPBrowserSession_FillInterfaceTable(session.get(), &hasWiFi);
  if (status != kMXPStatus_NoError) {
    WB_LOG(browser_session, kLogLevelWarning, "### %s: Wi-Fi interfaces: %d\n", __func__, status);
    // Breaks the self-reference; without this the session would never be freed, as the caller gets
    // no handle to release.
    session->self.reset();
    return status;
  }
  if (hasWiFi) {
    // The observer must not keep the session alive, since it is removed only during release.
    std::weak_ptr<MXPBrowserSession> weak = session;
    session->linkObserver = NotificationCenter::Default().addObserver(
        kWiFiShim_LinkChangeNotification, nullptr, Executor(), [weak](const wb::Notification& note) {
          std::shared_ptr<MXPBrowserSession> live = weak.lock();
          // Covers the time between the release call and the removal of the observer on the
          // session queue.
          if (!live || live->released.load() || !note.userInfo) return;
          // Notifications are handled outside the session queue, and the table may be touched only
          // on it.
          DispatchQueue_Async(live->queue, [live, status = note.userInfo] { __MXPBrowserSession_LinkChanged(live.get(), status); });
        });
  }
  *outSession = session.get();
  return kMXPStatus_NoError;
}

void MXPBrowserSession_SetDispatchQueue(MXPBrowserSessionRef session, DispatchQueueRef queue) {
  if (!session) return;
  Executor executor = queue ? QueueExecutor(std::move(queue)) : MainThreadExecutor();
  // Queued so that the switch keeps its place among events: those handled before it still go to
  // the old executor. The bare pointer relies on the call coming before release, whose block then
  // runs later on the same serial queue.
  DispatchQueue_Async(session->queue, [session, executor] { session->clientExecutor = executor; });
}

MXPStatus MXPBrowserSession_StartBrowse(MXPBrowserSessionRef session, const char* interfaceName) {
  return MXPBrowserSession_StartBrowseEx(session, interfaceName, false);
}

MXPStatus MXPBrowserSession_StartBrowseEx(MXPBrowserSessionRef session, const char* interfaceName, bool allDomains) {
  if (!session) return kMXPStatus_BadArgument;
  // Copied because the caller's string may be gone by the time the block runs.
  std::shared_ptr<std::string> name = interfaceName ? std::make_shared<std::string>(interfaceName) : nullptr;
  std::shared_ptr<MXPBrowserSession> live = session->self;
  // The status tells only whether the work was queued, not whether the browse started.
  return DispatchQueue_Async(session->queue, [live, name, allDomains] { __MXPBrowserSession_Start(live, name.get(), allDomains); });
}

MXPStatus MXPBrowserSession_StopBrowse(MXPBrowserSessionRef session) {
  if (!session) return kMXPStatus_BadArgument;
  std::shared_ptr<MXPBrowserSession> live = session->self;
  return DispatchQueue_Async(session->queue, [live] { __MXPBrowserSession_Stop(live.get()); });
}

MXPStatus MXPBrowserSession_ReconfirmDevice(MXPBrowserSessionRef session, const wb::Dictionary* record) {
  if (!session || !record) return kMXPStatus_BadArgument;
  std::shared_ptr<MXPBrowserSession> live = session->self;
  MXPStatus status = kMXPStatus_NoError;
  // The cast serves only to take a reference; the record is not changed here.
  Ref<Dictionary> held = Ref<Dictionary>::retain(const_cast<Dictionary*>(record));
  // Synchronous, so the block can capture locals by reference and report through `status` that no
  // browser exists.
  MXPStatus queued = DispatchQueue_Sync(session->queue, [&] {
    if (!live->browser) {
      status = kMXPStatus_BadArgument;
      return;
    }
    HailnetBrowser_ReconfirmDevice(live->browser, held.get(), true);
  });
  // A block that could not be queued never set `status`, so the queue's own error comes first.
  return queued != kMXPStatus_NoError ? queued : status;
}

// A released session still counts until the last queued work that holds it has finished.
size_t MXPBrowserSession_LiveCount() { return gLiveSessions.load(); }

MXPStatus MXPBrowserSession_Release(MXPBrowserSessionRef session) {
  if (!session) return kMXPStatus_BadArgument;
  if (session->released.exchange(true)) return kMXPStatus_NoError;
  // Queued behind earlier starts and stops, so those finish first, and the call returns before the
  // teardown is done. The self-reference goes last because the two steps before it still use the
  // session.
  DispatchQueue_Async(session->queue, [session] {
    NotificationCenter::Default().removeObserver(session->linkObserver);
    __MXPBrowserSession_Stop(session);
    session->self.reset();  // the session goes with the last work that holds it
  });
  return kMXPStatus_NoError;
}
