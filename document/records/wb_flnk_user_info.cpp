/*
 * Keeps one account's sign-in values, announces their changes and turns the record into the
 * dictionary that is saved. Each setter stores first and emits second; the name and password
 * setters then run isValid(), which refreshes the stored valid flag. Saving writes the name and at
 * most one secret, the token bag or the password.
 */
#include "document/records/wb_flnk_user_info.h"

#include "core/log/log.h"
#include "document/models/model_values.h"

WB_LOG_CATEGORY_DEFINE(flnk_user_info, "flnk_user_info", kLogLevelNotice, 0);

WBFLNKUserInfo::WBFLNKUserInfo(QObject* parent) : WBSubproperty(parent) {
  WB_LOG(flnk_user_info, kLogLevelTrace, "%s\n", __func__);
  startObservingModelChangePropertiesWithIgnoreList({});
}

WBFLNKUserInfo::~WBFLNKUserInfo() {
  WB_LOG(flnk_user_info, kLogLevelTrace, "%s\n", __func__);
  stopObservingModelChangeProperties();
}

// Slots connected directly to vantoIDChanged run before credentialsChanged(), so during that
// signal the stored valid flag can still be the old one.
void WBFLNKUserInfo::setVantoID(const QString& vantoID) {
  m_vantoID = vantoID;
  emit vantoIDChanged();
  credentialsChanged();
}

void WBFLNKUserInfo::setPassword(const QString& password) {
  m_password = password;
  emit passwordChanged();
  credentialsChanged();
}

void WBFLNKUserInfo::setNcBagInfo(const QVariantMap& bag) {
  m_ncBagInfo = bag;
  emit ncBagInfoChanged();
}

void WBFLNKUserInfo::setStatus(const QVariant& status) {
  m_status = status;
  emit statusChanged();
}

void WBFLNKUserInfo::setStatusMessage(const QString& message) {
  m_statusMessage = message;
  emit statusMessageChanged();
}

// The bound "valid" follows the two credentials.
void WBFLNKUserInfo::credentialsChanged() { isValid(); }

// The token bag does not count here: a name with a bag but no password is not valid. An answer
// equal to the stored flag sets nothing.
bool WBFLNKUserInfo::isValid() {
  const bool valid = !m_vantoID.isEmpty() && !m_password.isEmpty();
  if (valid != storedValid()) {
    // The flag is not a tracked property of this class: storing it marks nothing.
    setValid(valid);
  }
  return valid;
}

QString WBFLNKUserInfo::description() const { return m_vantoID.isEmpty() ? QString() : m_vantoID; }

wb::Ref<wb::Dictionary> WBFLNKUserInfo::copySavedDictionary(bool withTokenBag) const {
  auto entry = wb::Dictionary::create(true, 2);
  if (!m_vantoID.isEmpty()) entry->set(kFLNKUserKey_VantoID, wb::MakeString(m_vantoID.toStdString()));
  if (withTokenBag && !m_ncBagInfo.isEmpty()) {
    entry->set(kFLNKUserKey_NCBag, ModelValue_FromVariant(m_ncBagInfo));
  } else if (!m_password.isEmpty()) {
    entry->set(kFLNKUserKey_Password, wb::MakeString(m_password.toStdString()));
  }
  return entry;
}
