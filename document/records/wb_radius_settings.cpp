/*
 * Checks a pair of RADIUS server entries and copies them. validateModel holds the rules; errors()
 * runs it with an array to collect the problems, while isValid() runs it with null and uses only
 * the result. The primary server is required, the secondary optional.
 */
#include "document/records/wb_radius_settings.h"

#include "core/log/log.h"
#include "core/text/ip_address_text.h"

WB_LOG_CATEGORY_DEFINE(radius_settings, "radius_settings", kLogLevelNotice, 0);

namespace {

constexpr uint32_t kErrEmpty = 'gErE';
constexpr uint32_t kErrMismatch = 'gErJ';

// A null array is allowed: the caller then learns of the failure only through validateModel's
// result.
void _Fail(wb::Array* errors, uint32_t errorCode, uint32_t settingCode) {
  if (errors) errors->append(WBDataModel::createErrorForSetting(errorCode, settingCode));
}

}  // namespace

bool WBRadiusSettings_IsServerAddress(const QString& text) {
  // Held in a named variable so that the bytes behind constData() outlive the call that parses
  // them.
  const QByteArray utf8 = text.toUtf8();
  uint32_t address = 0;
  return StringToIPv4Address(utf8.constData(), 0, &address, nullptr, nullptr, nullptr, nullptr) == kMXPStatus_NoError;
}

WBRadiusSettings::WBRadiusSettings(QObject* parent) : WBSubproperty(parent) {
  startObservingModelChangePropertiesWithIgnoreList({});
}

WBRadiusSettings::~WBRadiusSettings() { WB_LOG(radius_settings, kLogLevelTrace, "%s\n", __func__); }

WBRadiusSettings* WBRadiusSettings::copy(QObject* parent) const {
  // Fields are assigned directly instead of through the setters, so no change signals fire on the
  // new record. A field added to the class must be added here too.
  auto* record = new WBRadiusSettings(parent);
  record->m_primaryRadiusServerIP = m_primaryRadiusServerIP;
  record->m_primaryRadiusSharedSecret = m_primaryRadiusSharedSecret;
  record->m_primaryRadiusSharedSecretVerify = m_primaryRadiusSharedSecretVerify;
  record->m_primaryRadiusServerPort = m_primaryRadiusServerPort;
  record->m_secondaryRadiusServerIP = m_secondaryRadiusServerIP;
  record->m_secondaryRadiusSharedSecret = m_secondaryRadiusSharedSecret;
  record->m_secondaryRadiusSharedSecretVerify = m_secondaryRadiusSharedSecretVerify;
  record->m_secondaryRadiusServerPort = m_secondaryRadiusServerPort;
  return record;
}

bool WBRadiusSettings::validateModel(wb::Array* errors) const {
  bool valid = true;
  // Records a failure without returning, so one pass reports the problems of both servers in the
  // order of the checks below.
  auto fail = [&](uint32_t errorCode, uint32_t settingCode) {
    valid = false;
    _Fail(errors, errorCode, settingCode);
  };
  if (m_primaryRadiusServerIP.isEmpty() || !WBRadiusSettings_IsServerAddress(m_primaryRadiusServerIP)) {
    fail(kErrEmpty, 'raI1');
  }
  // Only two empty fields count as a missing secret. With "s3cret" and an empty confirmation the
  // next branch reports a mismatch instead.
  if (m_primaryRadiusSharedSecret.isEmpty() && m_primaryRadiusSharedSecretVerify.isEmpty()) {
    fail(kErrEmpty, 'raSe');
  } else if (m_primaryRadiusSharedSecret != m_primaryRadiusSharedSecretVerify) {
    fail(kErrMismatch, 'raSe');
  }
  if (!m_secondaryRadiusServerIP.isEmpty() && !WBRadiusSettings_IsServerAddress(m_secondaryRadiusServerIP)) {
    fail(kErrEmpty, 'raI2');
  }
  // Compared even when the secondary address is empty: "a" against "b" fails, while two empty
  // fields are equal and pass.
  if (m_secondaryRadiusSharedSecret != m_secondaryRadiusSharedSecretVerify) fail(kErrMismatch, 'raS2');
  return valid;
}

wb::Ref<wb::Array> WBRadiusSettings::errors() {
  auto found = wb::Array::create(true);
  validateModel(found.get());
  return found;
}
