/*
 * Moves the streaming speaker's settings between the device and the fields that a pane edits.
 * loadData reads the settings and passes them through the setters, so that bound controls hear the
 * change signals; saveData writes the members back. saveData does not run validateModel itself, so
 * a caller that wants mismatched passwords kept off the device has to validate first.
 */
#include "document/models/wb_sonacast_model.h"

#include "core/log/log.h"
#include "device/mxp/mxp_types.h"
#include "setup/controllers/wb_setup_controller.h"

WB_LOG_CATEGORY_DEFINE(model_sonacast, "model_sonacast", kLogLevelNotice, 0);

WBSonacastModel::WBSonacastModel(QObject* parent) : WBValidatingModel(parent) {
  WB_LOG(model_sonacast, kLogLevelTrace, "%s\n", __func__);
  startObservingModelChangePropertiesWithIgnoreList({});
}

WBSonacastModel::~WBSonacastModel() {
  WB_LOG(model_sonacast, kLogLevelTrace, "%s\n", __func__);
  stopObservingModelChangeProperties();
}

// Emits even when the value stays the same. Four derived properties notify through this signal, so
// a load that sets false over false still makes their bindings read "auHE" and "SC20" again.
void WBSonacastModel::setEnableSonacast(bool value) {
  m_enable = value;
  emit enableSonacastChanged();
}
void WBSonacastModel::setSonacastSpeakerName(const QString& value) {
  m_name = value;
  emit sonacastSpeakerNameChanged();
}
void WBSonacastModel::setSonacastSpeakerPassword(const QString& value) {
  m_password = value;
  emit sonacastSpeakerPasswordChanged();
}
void WBSonacastModel::setSonacastSpeakerPasswordVerify(const QString& value) {
  m_verify = value;
  emit sonacastSpeakerPasswordVerifyChanged();
}
void WBSonacastModel::setSonacastSpeakerPasswordRememberInKeychain(bool value) {
  m_remember = value;
  emit sonacastSpeakerPasswordRememberInKeychainChanged();
}
void WBSonacastModel::setEnableSonacastOverWAN(bool value) {
  m_overWAN = value;
  emit enableSonacastOverWANChanged();
}

bool WBSonacastModel::hasSonacast2Support() const {
  return setupController() && setupController()->hasMXPFeature(MXPCode("SC20"));
}

bool WBSonacastModel::domokitEnabled() const {
  // The capability is asked first: with "auHE" true but no "SC20", or with no controller at all,
  // the result is false and the controls stay unlocked.
  return hasSonacast2Support() && valueForBSSetting(MXPCode("auHE")).toBool();
}

void WBSonacastModel::loadData() {
  WB_LOG(model_sonacast, kLogLevelTrace, "%s\n", __func__);
  tellDelegate(WBModelDelegate::Operation::WillLoadData);
  setSonacastSpeakerName(valueForBSSetting(MXPCode("auNN")).toString());
  // One read fills both password fields, so a form nobody has touched passes validateModel.
  const QString password = valueForBSSetting(MXPCode("auNP")).toString();
  setSonacastSpeakerPassword(password);
  setSonacastSpeakerPasswordVerify(password);
  setEnableSonacastOverWAN(valueForBSSetting(MXPCode("aWan")).toBool());
  setEnableSonacast(valueForBSSetting(MXPCode("auRR")).toBool());
  // This choice has no device setting behind it: loading resets it to true and saveData leaves it
  // out.
  setSonacastSpeakerPasswordRememberInKeychain(true);
  tellDelegate(WBModelDelegate::Operation::DidLoadData);
}

bool WBSonacastModel::saveData() {
  WB_LOG(model_sonacast, kLogLevelTrace, "%s\n", __func__);
  const std::pair<uint32_t, QVariant> writes[] = {
      {MXPCode("auNN"), m_name.isNull() ? QStringLiteral("") : m_name},
      {MXPCode("auNP"), m_password.isNull() ? QStringLiteral("") : m_password},
      {MXPCode("aWan"), m_overWAN},
      {MXPCode("auRR"), m_enable},
  };
  for (const auto& [code, value] : writes) {
    // Writes made before a failure stay in place: if "aWan" fails, the new name and password are
    // already set while "auRR" keeps its old value.
    if (setValueForBSSetting(code, value) != kMXPStatus_NoError) return false;
  }
  return true;
}

bool WBSonacastModel::validateModel(wb::Array* errors) {
  if (!m_enable) return true;
  if (m_password.isEmpty() && m_verify.isEmpty()) return true;
  if (m_password == m_verify) return true;
  if (errors) errors->append(createErrorForSetting(MXPCode("gErJ"), MXPCode("auNP")));
  return false;
}
