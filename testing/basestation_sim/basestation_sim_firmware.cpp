// The simulated base station's firmware update and factory reset: "fuup"
// takes an image, "fust" starts an update whose progress "fugp" reports in
// scripted texts before the device restarts; after that restart the device
// runs the image's version ("syVs", and "srcv" made from it). The upload
// command of a device without that progress takes the image whole; the
// restart ("mxRB") that follows an image without "fust" starts it. "mxRF" puts
// back the factory properties and password.
#include "testing/basestation_sim/basestation_sim.h"

#include "core/log/log.h"
#include "device/mxp/mxp_value_codec.h"
#include "device/mxp/mxp_login_constants.h"
#include "host/srp/srp6a.h"

#include <cstring>
#include <string>

WB_LOG_CATEGORY_EXTERN(basestation_sim);

namespace wb::testing {

namespace {

// The version a headed image carries: its top byte at 15, the rest at 24 to
// 26 after the magic text; 0 for bytes that are no such header.
uint32_t _ImageVersion(const std::vector<uint8_t>& head) {
  static const char kMagic[] = "VANTO-FIRMWARE";
  if (head.size() < 28 || std::memcmp(head.data(), kMagic, sizeof(kMagic)) != 0) return 0;
  return uint32_t(head[15]) << 24 | uint32_t(head[24]) << 16 | uint32_t(head[25]) << 8 | head[26];
}

// The image's version number (major × 10,000 + minor × 100 + patch, as the
// device's minimum version compares) as the device reports it: "7.9.3", and
// its source version "79300.1".
std::string _VersionText(uint32_t version) {
  return std::to_string(version / 10000) + "." + std::to_string(version / 100 % 100) + "." +
         std::to_string(version % 100);
}

std::string _SourceVersionText(uint32_t version) {
  return std::to_string(version / 10000 * 10000 + version / 100 % 100 * 1000 + version % 100 * 100) + ".1";
}

std::vector<uint8_t> _StringBytes(MXPPropertyCode code, const std::string& text) {
  std::vector<uint8_t> bytes;
  if (MXPPropertyValue_CopyBytesFromCF(code, *MakeString(text), true, &bytes) != kMXPStatus_NoError) bytes.clear();
  return bytes;
}

}  // namespace

void BaseStationSim::receiveFirmwareImage(const std::vector<uint8_t>& head, size_t size) {
  // Only measured: the image itself is never kept, its version is.
  WB_LOG(basestation_sim, kLogLevelNotice, "firmware image of %zu bytes received\n", size);
  const uint32_t version = _ImageVersion(head);
  std::vector<uint8_t> text = version ? _StringBytes(MXPCode("syVs"), _VersionText(version)) : std::vector<uint8_t>();
  std::vector<uint8_t> source =
      version ? _StringBytes(MXPCode("srcv"), _SourceVersionText(version)) : std::vector<uint8_t>();
  std::lock_guard<std::mutex> lock(m_lock);
  m_pendingVersion = std::move(text);
  m_pendingSourceVersion = std::move(source);
  m_firmwareStarted = false;
}

bool BaseStationSim::applyFirmwareElement(const SimElement& element, MXPStatus* outStatus, bool* outRestart) {
  *outStatus = kMXPStatus_NoError;
  if (element.code == MXPCode("fuup")) {
    receiveFirmwareImage(element.imageHead, element.imageSize);
    return true;
  }
  if (element.code == MXPCode("fust")) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_firmwareStarted = true;
    m_updating = !m_config.firmwareProgress.empty();
    m_progressRead = 0;
    if (!m_updating) *outRestart = true;
    return true;
  }
  if (element.code == MXPCode("mxRB")) {
    // A device without the progress protocol takes the image and the
    // restart in one request: the restart starts the image it holds.
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_pendingVersion.empty()) m_firmwareStarted = true;
    *outRestart = true;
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

void BaseStationSim::applyPendingFirmwareLocked() {
  if (!m_firmwareStarted || m_pendingVersion.empty()) return;
  m_properties[MXPCode("syVs")] = std::move(m_pendingVersion);
  if (!m_pendingSourceVersion.empty()) m_properties[MXPCode("srcv")] = std::move(m_pendingSourceVersion);
  m_pendingVersion.clear();
  m_pendingSourceVersion.clear();
  m_firmwareStarted = false;
  WB_LOG(basestation_sim, kLogLevelNotice, "running the new firmware\n");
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
