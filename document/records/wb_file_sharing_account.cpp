/*
 * Converts a file-sharing account between the device's dictionary and an editable record. Reading
 * and copying fill the fields directly, without signals, and the setters announce only real
 * differences. Null and empty texts are kept apart on purpose when saving: a null field leaves its
 * key out. The base's change observation runs from the end of construction to the start of
 * destruction.
 */
#include "document/records/wb_file_sharing_account.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "document/models/model_values.h"

WB_LOG_CATEGORY_DEFINE(model_fs_account, "model_fs_account", kLogLevelNotice, 0);

namespace {

QString _Text(const wb::String* text) { return text ? QString::fromStdString(text->str()) : QString(); }

}  // namespace

WBFileSharingAccount::WBFileSharingAccount(QObject* parent) : WBSubproperty(parent) {
  // The order matters: the name at index i belongs to access level i. A text that is not found is
  // still appended as a null string, so the later names keep their places.
  for (const char* key : {"usrd.fileSharingAccess.0", "usrd.fileSharingAccess.1", "usrd.fileSharingAccess.2"}) {
    m_fileSharingAccessValues << _Text(LocString_FromTable(key, "WaveboxSettings").get());
  }
  startObservingModelChangePropertiesWithIgnoreList({});
}

WBFileSharingAccount::~WBFileSharingAccount() {
  WB_LOG(model_fs_account, kLogLevelTrace, "%s\n", __func__);
  stopObservingModelChangeProperties();
}

std::unique_ptr<WBFileSharingAccount> WBFileSharingAccount::fromDictionary(const wb::Dictionary* account) {
  auto made = std::make_unique<WBFileSharingAccount>();
  // Without a dictionary the result is a blank account with access level 0.
  if (!account) return made;
  const wb::Value* name = account->get("name");
  const wb::Value* password = account->get("password");
  const wb::Value* uuid = account->get("uuid");
  if (name && name->isString()) made->m_accountName = _Text(name->asString());
  if (password && password->isString()) {
    made->m_accountPassword = _Text(password->asString());
    // Both fields start out equal, so an account that was just read does not look like one with a
    // mistyped confirmation.
    made->m_verifyPassword = made->m_accountPassword;
  }
  if (uuid && uuid->isData()) made->m_uuid = ModelValue_ToVariant(uuid).toByteArray();
  // A missing level converts to 0.
  made->m_fileSharingAccess = static_cast<int>(ModelValue_ToVariant(account->get("fileSharingAccess")).toLongLong());
  return made;
}

std::unique_ptr<WBFileSharingAccount> WBFileSharingAccount::copy() const {
  auto made = std::make_unique<WBFileSharingAccount>();
  made->m_accountName = m_accountName;
  made->m_accountPassword = m_accountPassword;
  made->m_verifyPassword = m_verifyPassword;
  made->m_fileSharingAccess = m_fileSharingAccess;
  made->m_uuid = m_uuid;
  // Assignment replaces the three names the constructor loaded; appending would leave six.
  made->m_fileSharingAccessValues = m_fileSharingAccessValues;
  return made;
}

// The confirmation text is not written. The tests use isNull, not isEmpty: an empty but non-null
// password is saved as an empty string, while an absent one leaves no key. The access level is
// written in every case.
wb::Ref<wb::Dictionary> WBFileSharingAccount::copySaveData() const {
  auto saved = wb::Dictionary::create(true, 4);
  if (!m_accountName.isNull()) saved->set("name", wb::MakeString(m_accountName.toStdString()));
  if (!m_accountPassword.isNull()) saved->set("password", wb::MakeString(m_accountPassword.toStdString()));
  saved->set("fileSharingAccess", wb::MakeNumber(m_fileSharingAccess));
  if (!m_uuid.isNull()) saved->set("uuid", wb::MakeData(m_uuid.constData(), static_cast<size_t>(m_uuid.size())));
  return saved;
}

namespace {

// Stores a differing value and tells the setter whether to emit, so the signal follows the store.
// An empty text set over a null one counts as equal, so the field stays null and copySaveData
// still omits its key.
template <class T>
bool _Changes(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

void WBFileSharingAccount::setAccountName(const QString& value) {
  if (_Changes(m_accountName, value)) emit accountNameChanged();
}
void WBFileSharingAccount::setAccountPassword(const QString& value) {
  if (_Changes(m_accountPassword, value)) emit accountPasswordChanged();
}
void WBFileSharingAccount::setVerifyPassword(const QString& value) {
  if (_Changes(m_verifyPassword, value)) emit verifyPasswordChanged();
}
void WBFileSharingAccount::setFileSharingAccess(int value) {
  if (_Changes(m_fileSharingAccess, value)) emit fileSharingAccessChanged();
}
void WBFileSharingAccount::setUuid(const QByteArray& value) {
  if (_Changes(m_uuid, value)) emit uuidChanged();
}
void WBFileSharingAccount::setFileSharingAccessValues(const QStringList& value) {
  if (_Changes(m_fileSharingAccessValues, value)) emit fileSharingAccessValuesChanged();
}
