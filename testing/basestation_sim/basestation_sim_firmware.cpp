// The simulated base station's firmware update and factory reset: "fuup"
// takes an image, "fust" starts an update whose progress "fugp" reports in
// scripted texts before the device restarts; "mxRF" puts back the factory
// properties and password.
#include "testing/basestation_sim/basestation_sim.h"

#include "core/log/log.h"
#include "device/mxp/mxp_login_constants.h"
#include "host/srp/srp6a.h"

WB_LOG_CATEGORY_EXTERN(basestation_sim);

namespace wb::testing {

bool BaseStationSim::applyFirmwareElement(const SimElement& element, MXPStatus* outStatus, bool* outRestart) {
  *outStatus = kMXPStatus_NoError;
  if (element.code == MXPCode("fuup")) {
    // Only recorded: the image itself is never kept.
    WB_LOG(basestation_sim, kLogLevelNotice, "firmware image of %zu bytes received\n", element.imageSize);
    return true;
  }
  if (element.code == MXPCode("fust")) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_updating = !m_config.firmwareProgress.empty();
    m_progressRead = 0;
    if (!m_updating) *outRestart = true;
    return true;
  }
  if (element.code == MXPCode("mxRF")) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_properties = m_factoryProperties;
    m_updating = false;
    setPasswordLocked(m_config.factoryPassword);
    WB_LOG(basestation_sim, kLogLevelNotice, "factory settings restored\n");
    return true;
  }
  return false;
}

bool BaseStationSim::nextProgressValue(std::vector<uint8_t>* outValue, bool* outRestart) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_updating) return false;
  const std::string& text = m_config.firmwareProgress[m_progressRead++];
  outValue->assign(text.begin(), text.end());
  if (m_progressRead == m_config.firmwareProgress.size()) {
    m_updating = false;
    *outRestart = true;  // the update is done: the device starts the new firmware
  }
  return true;
}

void BaseStationSim::setPasswordLocked(const std::string& password) {
  m_password = password;
  m_salt.clear();
  m_verifier.clear();
  if (auto srp = SRPServer::create(m_groupModulus, m_groupGenerator)) {
    if (srp->setPassword(kMXPLoginUserName, password) == kMXPStatus_NoError) {
      m_salt = srp->salt();
      m_verifier = srp->verifier();
    }
  }
}

}  // namespace wb::testing
