// The simulated base station's writes: set elements into its store, the
// encoded changed settings of a "drTY" element, the two device functions of
// a minimal-restart write, and restarts.
#include "testing/basestation_sim/basestation_sim.h"

#include "core/log/log.h"
#include "core/values/cfl_binary.h"
#include "device/mxp/mxp_property_table.h"
#include "device/mxp/mxp_value_codec.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

WB_LOG_CATEGORY_EXTERN(basestation_sim);

namespace wb::testing {
namespace {

// Per-radio settings: "WiFi", and the flat radio settings of older devices
// (flag 0x80 of the protocol table).
bool _IsRadioSetting(MXPPropertyCode code) {
  // "WiFi" counts whatever its table row says. For other codes the lookup status is tested first,
  // because `row` holds nothing usable when the code is unknown.
  if (code == MXPCode("WiFi")) return true;
  MXPPropertyInfo row;
  return MXPPropertyInfo_Lookup(code, &row) == kMXPStatus_NoError && (row.flags & 0x80);
}

// Zero stands for "no code": the key is not a string, is not four bytes long, or does not convert.
// applySettings reports such a key as malformed.
MXPPropertyCode _CodeOfKey(const Value& key) {
  const String* text = key.asString();
  MXPPropertyCode code = 0;
  if (!text || text->size() != 4 ||
      MXPPropertyCode_FromCString(text->view().data(), 4, &code) != kMXPStatus_NoError) {
    return 0;
  }
  return code;
}

bool _ChangesRadioSetting(const Dictionary& dirty) {
  for (const auto& entry : dirty) {
    if (_IsRadioSetting(_CodeOfKey(*entry.key))) return true;
  }
  return false;
}

}  // namespace

// Goes on after a failure and returns the first one: if the second and third of four settings
// fail, the first and fourth are still stored and the second's status is returned. A failed call
// can therefore have changed the store.
MXPStatus BaseStationSim::applySettings(const Dictionary& settings) {
  MXPStatus result = kMXPStatus_NoError;
  for (const auto& entry : settings) {
    const MXPPropertyCode code = _CodeOfKey(*entry.key);
    const MXPStatus status = code ? setProperty(code, *entry.value) : kMXPStatus_Malformed;
    if (status != kMXPStatus_NoError) {
      WB_LOG(basestation_sim, kLogLevelNotice, "### a changed setting cannot be stored: %d\n", status);
      if (result == kMXPStatus_NoError) result = status;
    }
    // A new device password is the one the next login takes, as on a device.
    const String* password = entry.value->asString();
    // The login password follows only a "syPW" that was stored; an empty one leaves the old
    // password in force. The lock is taken for this step alone, not around setProperty.
    if (status == kMXPStatus_NoError && code == MXPCode("syPW") && password && !password->empty()) {
      std::lock_guard<std::mutex> lock(m_lock);
      setPasswordLocked(password->str());
    }
  }
  return result;
}

// The order decides who handles an element: firmware first, then the restart codes, then "drTY",
// and plain storage for the rest. Apart from what the firmware step does, `outRestart` is only
// ever raised here, so the caller starts it at false and one element can't cancel another's
// restart.
MXPStatus BaseStationSim::applySetElement(const SimElement& element, bool* outRestart) {
  if (MXPStatus status; applyFirmwareElement(element, &status, outRestart)) return status;
  if (element.code == MXPCode("mxRB") || element.code == MXPCode("mxRI")) {
    *outRestart = true;
    return kMXPStatus_NoError;
  }
  if (element.code == MXPCode("drTY")) {
    // The device applies the changed settings and restarts as it sees fit.
    const Dictionary* settings = element.decoded ? element.decoded->asDictionary() : nullptr;
    if (!settings) return kMXPStatus_Malformed;
    *outRestart = true;
    // The restart is already requested at this point, so it stands even when a setting fails and
    // an error is returned.
    return applySettings(*settings);
  }
  MXPPropertyInfo row;
  const bool known = MXPPropertyInfo_Lookup(element.code, &row) == kMXPStatus_NoError;
  // Known commands, and unknown codes without a value, are acknowledged but not stored. A known
  // property with an empty value is stored as empty, and an unknown code with a value is stored as
  // it came.
  if (known ? row.type == kMXPPropertyType_Command : element.value.empty()) return kMXPStatus_NoError;
  std::lock_guard<std::mutex> lock(m_lock);
  m_properties[element.code] = element.value;
  return kMXPStatus_NoError;
}

// Judges the changed settings without storing them; setDirtyPlist does the writing. The configured
// answer picks the reply, including incomplete ones for the client to cope with. By rule, a change
// to "WiFi" gives "minimal" with the interruption "wifi", and a change to no radio setting gives
// "minimal" with an empty list.
MXPStatus BaseStationSim::parseDirtyPlist(const Dictionary& inputs, ValuePtr* outOutputs) {
  const Value* dirty = inputs.get("drTY");
  if (!dirty || !dirty->asDictionary()) return kMXPStatus_Malformed;
  auto outputs = Dictionary::create();
  switch (m_config.parseAnswer) {
    case SimParseAnswer::ByRule: {
      auto interruptions = Array::create();
      if (_ChangesRadioSetting(*dirty->asDictionary())) interruptions->append(MakeString("wifi"));
      outputs->set("result", MakeString("minimal"));
      outputs->set("interruptions", interruptions);
      break;
    }
    case SimParseAnswer::NotMinimal: outputs->set("result", MakeString("restart")); break;
    case SimParseAnswer::NoResult: outputs->set("interruptions", Array::create()); break;
    case SimParseAnswer::MinimalWithoutInterruptions: outputs->set("result", MakeString("minimal")); break;
  }
  *outOutputs = outputs;
  return kMXPStatus_NoError;
}

MXPStatus BaseStationSim::setDirtyPlist(const Dictionary& inputs, bool* outRestart) {
  const Value* dirty = inputs.get("drTY");
  if (!dirty || !dirty->asDictionary()) return kMXPStatus_Malformed;
  const Value* allow = inputs.get("allowMinimal");
  // A missing flag, or one that is not a boolean, counts as false and so leads to a full restart.
  const bool allowMinimal = allow && allow->asBoolean() && allow->asBoolean()->value();
  *outRestart = !allowMinimal || m_config.parseAnswer == SimParseAnswer::NotMinimal;
  if (!*outRestart) {
    const bool radios = _ChangesRadioSetting(*dirty->asDictionary());
    // This scope ends before applySettings, which can take m_lock itself; holding the
    // non-recursive mutex across that call would deadlock.
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_minimalWrites;
    // Counted under ByRule alone, the one answer in which parseDirtyPlist names "wifi" as an
    // interruption.
    if (radios && m_config.parseAnswer == SimParseAnswer::ByRule) ++m_wifiRestarts;
  }
  return applySettings(*dirty->asDictionary());
}

int BaseStationSim::minimalWriteCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_minimalWrites;
}

int BaseStationSim::wifiRestartCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_wifiRestarts;
}

// Begins a restart and returns without waiting for its end; waitOutRestart finishes it. The end
// time and the stopped flag change under one lock, so a waiter can't see the flag with an outdated
// time.
void BaseStationSim::restart() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_restarts;
    applyPendingFirmwareLocked();
    m_servingAgain = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_config.restartMs);
    // shutdown wakes threads blocked on these sockets but leaves the descriptors open, so their
    // numbers can't be reused while a thread still holds them.
    for (int s : m_sockets) shutdown(s, SHUT_RDWR);
    // Stops listening: connecting is refused until the accept loop listens again.
    m_listenerStopped = true;
    shutdown(m_listener, SHUT_RDWR);
  }
  WB_LOG(basestation_sim, kLogLevelNotice, "restarting for %d ms\n", m_config.restartMs);
  m_changed.notify_all();
}

// True means that a restart ended and the simulator listens again. False covers three cases: no
// restart was pending, the simulator is stopping, or the port could not be opened.
bool BaseStationSim::waitOutRestart() {
  std::unique_lock<std::mutex> lock(m_lock);
  if (!m_listenerStopped) return false;
  // A later restart may move the end further out.
  while (!m_stopping && std::chrono::steady_clock::now() < m_servingAgain) m_changed.wait_until(lock, m_servingAgain);
  if (m_stopping) return false;
  // A stopped listener may have lost its port: listen afresh on the same one.
  const int listener = openListener(m_port);
  if (listener < 0) {
    WB_LOG(basestation_sim, kLogLevelError, "### cannot listen again after the restart: %d\n", errno);
    return false;
  }
  // The old descriptor is given up only once its replacement exists. When opening fails,
  // m_listener still holds the old one and the restart stays pending.
  close(m_listener);
  m_listener = listener;
  m_listenerStopped = false;
  lock.unlock();
  // Wakes waitForRestart, whose condition also needs the stopped flag cleared.
  m_changed.notify_all();
  return true;
}

int BaseStationSim::restartCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_restarts;
}

// `count` is a total, not a number of further restarts: after two restarts, wait for 3 to catch
// the next. Returns false when the time runs out.
bool BaseStationSim::waitForRestart(int count, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(m_lock);
  // m_restarts goes up when a restart begins, so the listener flag is needed too; without it the
  // wait could end while connections are still refused.
  return m_changed.wait_until(lock, deadline, [&] { return m_restarts >= count && !m_listenerStopped; });
}

}  // namespace wb::testing
