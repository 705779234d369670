// The simulated base station's device functions beyond those of writes:
// scripted answers, and a remote browse whose answers come as monitoring
// events. Every call is recorded with its inputs (requests()).
#include "testing/basestation_sim/basestation_sim.h"

#include <algorithm>
#include <array>

namespace wb::testing {
namespace {

// The functions a base station knows without a script.
constexpr std::array<const char*, 10> kDeviceFunctions = {
    "mxpd.system.interfaces", "mxpd.checkConnection", "wsc.start",          "wsc.stop",
    "wsc.authorize",          "diskd.disconnectAll",  "diskd.eraseDisk",    "diskd.archiveDisk",
    "dhcp.client.lease.action", "remoteHailnet.browse"};

// What "mxpd.system.interfaces" answers unless scripted.
ValuePtr _SystemInterfaces() {
  auto wired = Dictionary::create();
  wired->set("name", MakeString("bridge0"));
  wired->set("iftype", MakeString("ethernet"));
  auto interfaces = Array::create();
  interfaces->append(wired);
  auto outputs = Dictionary::create();
  outputs->set("interfaces", interfaces);
  return outputs;
}

}  // namespace

// Nests the event as MXPRemoteHailnet, holding "eventUUID" and "eventData", with "txt" and
// "services" inside the latter. An empty `mac2` leaves "raM2" out altogether, while an empty type
// list still gives an empty "services" array.
Ref<Dictionary> SimRemoteBrowseEvent(const std::string& uuid, const std::string& mac, const std::string& mac2,
                                     const std::vector<std::string>& interfaceTypes) {
  auto txt = Dictionary::create();
  txt->set("raMA", MakeString(mac));
  if (!mac2.empty()) txt->set("raM2", MakeString(mac2));
  auto services = Array::create();
  for (const std::string& type : interfaceTypes) {
    auto service = Dictionary::create();
    service->set("iftype", MakeString(type));
    services->append(service);
  }
  auto data = Dictionary::create();
  data->set("txt", txt);
  data->set("services", services);
  auto hailnet = Dictionary::create();
  hailnet->set("eventUUID", MakeString(uuid));
  hailnet->set("eventData", data);
  auto event = Dictionary::create();
  event->set("MXPRemoteHailnet", hailnet);
  return event;
}

// A second script for the same function replaces the first. Scripts also override the built-in
// answers, because answerDeviceFunction looks here first.
void BaseStationSim::scriptRPC(const std::string& function, MXPStatus status, ValuePtr outputs) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_rpcScripts[function] = {status, std::move(outputs)};
}

void BaseStationSim::setRemoteBrowse(SimRemoteBrowse browse) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_remoteBrowse = std::move(browse);
}

// Counts events, not deliveries: an event for which pushEvent returns 3 adds 1, and one that
// returns 0 adds nothing.
int BaseStationSim::pushRemoteBrowseEvents() {
  std::vector<Ref<Dictionary>> events;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // The events are copied out so that pushEvent runs without m_lock held.
    events = m_remoteBrowse.events;
  }
  int pushed = 0;
  for (const Ref<Dictionary>& event : events) pushed += pushEvent(*event) > 0 ? 1 : 0;
  return pushed;
}

// Tries a script, then the built-in names, and refuses the rest as unsupported. Both out
// parameters are written on some paths only, so the caller must set them beforehand: a scripted
// browse, for one, leaves `outPushBrowse` alone.
MXPStatus BaseStationSim::answerDeviceFunction(const std::string& function, ValuePtr* outOutputs,
                                               bool* outPushBrowse) {
  std::lock_guard<std::mutex> lock(m_lock);
  const bool browse = function == "remoteHailnet.browse";
  if (auto scripted = m_rpcScripts.find(function); scripted != m_rpcScripts.end()) {
    *outOutputs = scripted->second.second;
    return scripted->second.first;
  }
  if (std::find(kDeviceFunctions.begin(), kDeviceFunctions.end(), function) == kDeviceFunctions.end()) {
    return kMXPStatus_Unsupported;
  }
  // The other built-in functions, apart from the browse below, succeed without touching
  // `outOutputs`.
  if (function == "mxpd.system.interfaces") *outOutputs = _SystemInterfaces();
  // The events are requested through the flag instead of being pushed here: m_lock is held, and
  // pushRemoteBrowseEvents takes the same non-recursive mutex. It also lets the caller send the
  // reply with the uuid first.
  if (browse) {
    auto outputs = Dictionary::create();
    outputs->set("uuid", MakeString(m_remoteBrowse.uuid));
    *outOutputs = outputs;
    *outPushBrowse = !m_remoteBrowse.holdEvents;
  }
  return kMXPStatus_NoError;
}

}  // namespace wb::testing
