// The application delegate's URL events, the auto-quit after a URL launch,
// the check-for-updates command and the setup assistant's start and end.
#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"

#include "app/mainwindow/wb_topology_view_controller.h"
#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/text/number_text.h"
#include "core/values/cf_typed_value.h"
#include "core/wifi/wifi_utils.h"
#include "device/bsref/bs_settings.h"
#include "device/discovery/bs_utilities.h"
#include "host/runtime/main_loop.h"
#include "host/syslog/system_log.h"
#include "topology/engine/topo_discovery.h"
#include "update/software_update_feed.h"

#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

// Turns an incoming URL into an update check, a topology selection or a run of the setup
// assistant. getUrl also remembers the listed base stations whose flags show a problem;
// deviceWasChanged strikes them off as their records come back without one, and may then quit the
// program. An assistant start passes a row of checks that drop it, put it off or let it through; a
// start pauses discovery and the assistant's end restarts it. Where a callback in m_urlSteps is
// set, it replaces the direct call to the discovery engine, the assistant factory or Qt.
WB_LOG_CATEGORY_DEFINE(app_delegate_urls, "app_delegate_urls", kLogLevelNotice, 0);

using wb::Dictionary;
using wb::Ref;
using wb::Value;

namespace {

// Either bit alone marks a problem. The same mask reads the URL's flags and a device record's
// flags, so an entry is remembered and struck off by one rule.
constexpr uint32_t kURLProblemFlags = 0x10 | 0x20;
constexpr auto kAssistantViewRetryDelay = std::chrono::milliseconds(100);

// A missing dictionary, a missing key and a value that is not a string all give "", so callers
// test only for empty.
std::string _Text(const Dictionary* dictionary, const char* key) {
  const Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value && value->asString() ? value->asString()->str() : std::string();
}

// Text from another program, made safe for one log line: control bytes and
// backslashes are escaped.
std::string _ForLog(const std::string& text) {
  std::string out;
  // The unsigned type matters: as a signed char, a byte of 0x80 or more would be negative, pass
  // the test for < 0x20 and be escaped. As it is, UTF-8 text goes through unchanged.
  for (const unsigned char c : text) {
    if (c < 0x20 || c == 0x7F || c == '\\') {
      // Four characters and the terminating null: a newline becomes \x0A, a backslash \x5C.
      // Because backslashes are escaped too, a literal "\x0A" in the input can't be mistaken for
      // an escaped newline.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool _EqualsIgnoringCase(const std::string& a, const char* b) {
  const std::string_view other(b);
  return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The text is read as hexadecimal: "10" gives 0x10 and counts as a problem, where a decimal
// reading would give 0x0A and miss both bits. Missing flags mean no problem.
bool _HasProblemFlags(const Dictionary* entry) {
  const std::string flags = _Text(entry, "flags");
  return !flags.empty() && (static_cast<uint32_t>(StringToInt32(flags.c_str(), flags.size(), 16)) & kURLProblemFlags) != 0;
}

// Six hexadecimal pairs joined by ':', '-' or ' ', and nothing more: the
// address parser alone stops reading after the sixth pair.
bool _IsMACAddressText(const std::string& text) {
  // 17 characters are six pairs and five separators. The separators then sit at indexes 2, 5, 8,
  // 11 and 14, which are those with i % 3 == 2; they need not all be the same character.
  if (text.size() != 17 || MACAddressString_Check(text.c_str()) != kMXPStatus_NoError) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool ok = i % 3 == 2 ? (text[i] == ':' || text[i] == '-' || text[i] == ' ')
                               : std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    if (!ok) return false;
  }
  return true;
}

// "<long product name> [<short id>]".
std::string _NamedDevice(uint32_t productID, int32_t deviceKind, const std::string& shortID) {
  Ref<wb::String> name = ProductName_CopyLocalized(productID, deviceKind, true);
  return (name ? name->str() : std::string()) + " [" + shortID + "]";
}

}  // namespace

// Handles "wvupdate" and "wvconfig" URLs and ignores others, as well as those that don't parse or
// lack a scheme or host. For "wvconfig" the problem entries of the whole list are remembered
// first, but only the first entry is acted on: "assist" selects it or starts the assistant for it,
// "manual" just selects it.
void WaveboxUtilityDeskelAppDelegate::getUrl(const std::string& url) {
  Ref<Dictionary> parsed;
  if (BSCreateDictionaryFromURL(url, &parsed) != kMXPStatus_NoError || !parsed) return;
  const std::string scheme = _Text(parsed.get(), "scheme");
  const std::string host = _Text(parsed.get(), "host");
  if (scheme.empty() || host.empty()) return;
  if (_EqualsIgnoringCase(scheme, "wvupdate")) {
    m_isURLAction = true;
    checkForUpdates();
    return;
  }
  if (!_EqualsIgnoringCase(scheme, "wvconfig")) return;
  m_isURLAction = true;
  const Value* list = parsed->get("baseStations");
  const wb::Array* bases = list ? list->asArray() : nullptr;
  // The early return for an empty list also keeps the front() calls below valid.
  if (!bases || bases->count() == 0) return;
  for (const wb::ValuePtr& item : bases->items()) {
    const Dictionary* entry = item ? item->asDictionary() : nullptr;
    // Retained because the entry belongs to the parsed URL, which is released when this method
    // returns, while deviceWasChanged needs it later.
    if (entry && _HasProblemFlags(entry)) m_urlActionBases.push_back(Ref<Dictionary>::retain(const_cast<Dictionary*>(entry)));
  }
  const Dictionary* first = bases->items().front() ? bases->items().front()->asDictionary() : nullptr;
  if (!first) return;
  if (host == "assist") {
    const std::string mac = _Text(first, "macaddr");
    if (mac.empty()) return;
    // The last pair of the address: "02:00:00:00:01:01" gives "01".
    const std::string shortID = mac.size() >= 2 ? mac.substr(mac.size() - 2) : mac;
    // An entry with more than the address in it is logged as coming from the agent and is selected
    // in the topology. One with the address alone is logged as coming from Wi-Fi and starts the
    // assistant.
    if (first->count() > 1) {
      std::string record;
      for (const char* key : {"wvid", "flags", "fv", "prob"}) {
        if (first->get(key)) record += std::string(record.empty() ? "" : ", ") + key + "=" + _ForLog(_Text(first, key));
      }
      const std::string wvid = _Text(first, "wvid");
      const uint32_t productID = wvid.empty() ? 0 : static_cast<uint32_t>(StringToInt32(wvid.c_str(), wvid.size(), 10));
      record += std::string(record.empty() ? "" : ", ") + "name=" + _ForLog(_NamedDevice(productID, 1, shortID));
      SystemLog_Write(SystemLogType::Default,
                      "Wavebox Utility was launched/notified by the Wavebox Base Station Agent about {" + record + "}");
      selectBaseStationInTopology(first);
      return;
    }
    Ref<wb::String> address = wb::MakeString(mac);
    Ref<Dictionary> scan = wifi()->scanInfoForMACAddress(address.get());
    if (scan) {
      SystemLog_Write(SystemLogType::Default,
                      "Wavebox Utility was launched/notified by Wi-Fi about " +
                          _ForLog(_NamedDevice(static_cast<uint32_t>(WiFiUtils::scanInfoVantoProductID(scan.get())),
                                               WiFiUtils::scanInfoDeviceKind(scan.get()), shortID)));
    } else {
      SystemLog_Write(SystemLogType::Default, "Wavebox Utility was launched/notified by Wi-Fi about [" + _ForLog(shortID) + "]");
    }
    startAssistantWithMAC(mac);
  } else if (host == "manual") {
    selectBaseStationInTopology(first);
    m_isURLAction = true;
  }
}

// Strikes the changed device off the remembered problems and quits once the last is gone. With two
// remembered, the first to recover leaves one and nothing more happens; the second empties the
// list and leads on to the quit checks.
void WaveboxUtilityDeskelAppDelegate::deviceWasChanged(const Dictionary* record) {
  if (!record || m_urlActionBases.empty()) return;
  int64_t flags = 0;
  // A record without readable flags counts as one without problems.
  if (CFDictionaryGetTypedValue(record, &flags, "%ks.%ks:int64", "txt", "syFl") != kMXPStatus_NoError) flags = 0;
  if ((static_cast<uint32_t>(flags) & kURLProblemFlags) != 0) return;
  const size_t before = m_urlActionBases.size();
  std::erase_if(m_urlActionBases, [record](const Ref<Dictionary>& entry) {
    const std::string mac = _Text(entry.get(), "macaddr");
    // An entry without an address matches no record, so it stays in the list and holds the
    // automatic quit off.
    return !mac.empty() && BSUtilities_RecordHasMACAddress(record, mac.c_str());
  });
  // The size comparison ties the quit to a call that struck something off; changes to unrelated
  // devices end here.
  if (m_urlActionBases.size() == before || !m_checkForURLActionAutoQuit || !m_urlActionBases.empty()) return;
  if (m_urlSteps.canQuit && !m_urlSteps.canQuit()) return;
  if (m_userInteractedWithApp) return;
  SystemLog_Write(SystemLogType::Default, "Autoquitting as device problems have resolved themselves.");
  if (m_urlSteps.quit) {
    m_urlSteps.quit();
  } else {
    QCoreApplication::quit();
  }
}

// The update plist is invalidated before the check is asked for. With no callback and no topology
// to reach the discovery engine through, only the invalidation happens.
void WaveboxUtilityDeskelAppDelegate::checkForUpdates() {
  SoftwareUpdateUtilities_InvalidateUpdatePlist(SoftwareUpdateUtilities_GetFeedFlags(true));
  if (m_urlSteps.checkAllFirmware) {
    m_urlSteps.checkAllFirmware();
  } else if (TopoDiscovery* discovery = urlTopoDiscovery()) {
    discovery->checkAllFirmwareUpdateAvailability();
  }
}

void WaveboxUtilityDeskelAppDelegate::setMainWindow(QWidget* window, WBTopologyViewController* topology) {
  m_mainWindow = window;
  m_topology = topology;
  m_topologyAlive = topology;
}

TopoDiscovery* WaveboxUtilityDeskelAppDelegate::urlTopoDiscovery() const {
  if (!m_topologyAlive || m_topology == nullptr || m_topology->topoManager() == nullptr) return nullptr;
  return m_topology->topoManager()->topoDiscoverer();
}

// Tries the start again, either on a later pass of the event loop or after the delay. Both ways
// re-enter startAssistantWithMAC from the top, so every check is made afresh, and both do nothing
// if the delegate is gone by then.
void WaveboxUtilityDeskelAppDelegate::retryAssistantStart(const std::string& mac, bool afterDelay) {
  QPointer<WaveboxUtilityDeskelAppDelegate> self(this);
  if (!afterDelay) {
    QMetaObject::invokeMethod(
        this, [self, mac] { if (self) self->startAssistantWithMAC(mac); }, Qt::QueuedConnection);
    return;
  }
  // Delayed retries share one timer, so a newer request replaces the address still waiting.
  if (m_assistantRetryTimer) DispatchTimer_Cancel(m_assistantRetryTimer);
  m_assistantRetryTimer = MainLoop_CreateTimer(kAssistantViewRetryDelay, ClockDuration::zero(), [self, mac] {
    if (self) self->startAssistantWithMAC(mac);
  });
}

// The order of the checks decides a request's fate: a bad address is dropped, a missing window
// retried, a running assistant or open sheet drops it, and a topology view not yet loaded means
// another try in 100 ms. A postponed request can therefore still be dropped if a sheet has opened
// meanwhile.
void WaveboxUtilityDeskelAppDelegate::startAssistantWithMAC(const std::string& mac) {
  if (mac.empty()) return;
  if (!_IsMACAddressText(mac)) {
    WB_LOG(app_delegate_urls, kLogLevelNotice, "### no setup assistant for \"%s\": not a MAC address\n",
           _ForLog(mac).c_str());
    return;
  }
  if (!m_mainWindow) {
    retryAssistantStart(mac, false);
    return;
  }
  if (m_assistantController || NSWindowModalSheetCompat::attachedSheet(m_mainWindow) != nullptr) {
    WB_LOG(app_delegate_urls, kLogLevelNotice, "setup assistant for %s not started: %s\n", mac.c_str(),
           m_assistantController ? "an assistant runs" : "the main window shows a sheet");
    return;
  }
  if (!m_topologyAlive || m_topology == nullptr || !m_topology->topoViewDidLoad()) {
    retryAssistantStart(mac, true);
    return;
  }
  m_topology->dismissPopoverIfVisible();
  // From here on deviceWasChanged no longer quits the program by itself, which would close the
  // assistant under the user.
  m_userInteractedWithApp = true;
  if (m_urlSteps.pauseDiscovery) {
    m_urlSteps.pauseDiscovery();
  } else if (TopoDiscovery* discovery = urlTopoDiscovery()) {
    discovery->pauseDiscovery();
  }
  Ref<Dictionary> parameters = Dictionary::create();
  parameters->set(kWaveboxAssistantParam_DeviceMACAddr, wb::MakeString(mac));
  m_assistantController =
      m_urlSteps.makeAssistant
          ? m_urlSteps.makeAssistant(parameters.get(), &m_assistantEnd, m_mainWindow)
          : WaveboxAssistantController::controllerWithParametersDelegate(parameters.get(), &m_assistantEnd, m_mainWindow);
  if (m_assistantController) {
    m_runningAssistant = true;
    m_assistantMAC = mac;
    WB_LOG(app_delegate_urls, kLogLevelNotice, "setup assistant started for %s\n", mac.c_str());
  }
}

void WaveboxUtilityDeskelAppDelegate::waveboxAssistantCompleteResult(WaveboxAssistantController* controller,
                                                                     MXPStatus result) {
  // Taken and retained before the controller is let go, since the record is read from it and is
  // needed further down.
  Ref<Dictionary> removed;
  if (controller != nullptr && controller->removedBaseStation() != nullptr) {
    removed = Ref<Dictionary>::retain(const_cast<Dictionary*>(controller->removedBaseStation()));
  }
  // The controller is the sender of this call: it goes at the end of the pass.
  if (m_assistantController && m_assistantController.get() == controller) m_assistantController.release()->deleteLater();
  if (result == kMXPStatus_NoError && m_topologyAlive && m_topology != nullptr) {
    m_topology->removeUnconfiguredNetworkOnSuccess();
  }
  m_runningAssistant = false;
  m_assistantMAC.clear();
  WB_LOG(app_delegate_urls, kLogLevelNotice, "setup assistant ended: %#m\n", result);
  // The replaced base station is reported before discovery restarts, whatever the result was. A
  // successful run that replaced one gives pause, removed, restart; a cancelled run that replaced
  // none gives pause, restart.
  if (removed) {
    if (m_urlSteps.deviceRemovedDuringConfiguration) {
      m_urlSteps.deviceRemovedDuringConfiguration(removed.get());
    } else if (TopoDiscovery* discovery = urlTopoDiscovery()) {
      discovery->deviceRemovedDuringConfiguration(removed.get());
    }
  }
  if (m_urlSteps.restartDiscovery) {
    m_urlSteps.restartDiscovery();
  } else if (TopoDiscovery* discovery = urlTopoDiscovery()) {
    discovery->restartDiscovery();
  }
}
