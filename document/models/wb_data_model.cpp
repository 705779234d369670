/*
 * Gives pane models their change tracking and their access to device values. The document's
 * "dataIsLoaded" and the model's own property changes both arrive in observeValueForKeyPath: the
 * first is mirrored into dataLoaded, the others mark the model changed once that is true. Reads
 * and writes go through the setup controller, converting between QVariant and wb values on the way
 * and reporting failures as a status. Without a controller they answer kMXPStatus_NotInitialized,
 * so a model can exist before it is wired up.
 */
#include "document/models/wb_data_model.h"

#include "core/log/log.h"
#include "document/models/model_trace.h"
#include "document/models/model_values.h"
#include "document/models/wb_base_model.h"
#include "setup/controllers/wb_setup_controller.h"

#include <QMetaProperty>

WB_LOG_CATEGORY_DEFINE(model_data, "model_data", kLogLevelNotice, 0);

namespace {
constexpr char kDocumentDataIsLoadedKey[] = "dataIsLoaded";
}

QString WBDataModel_CodeText(uint32_t code) {
  // Each cast keeps the low eight bits of the shifted code: 0x73795057 gives 0x73, 0x79, 0x50,
  // 0x57, which reads "syPW".
  const char text[4] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                        static_cast<char>(code)};
  // The length must be given, as the array has no terminating zero.
  return QString::fromLatin1(text, 4);
}

WBDataModel::WBDataModel(QObject* parent) : QObject(parent) {}

WBDataModel::~WBDataModel() {
  WB_LOG(model_data, kLogLevelTrace, "%s\n", __func__);
  // Tracking has to end while m_observedProperties still exists, because that list says which
  // observations to remove.
  stopObservingModelChangeProperties();
  m_flatSettingsDict = nullptr;
  m_setupController.reset();
}

WBBaseModel* WBDataModel::base() const { return m_base.data(); }

void WBDataModel::setBase(WBBaseModel* base) {
  // Unlike the other setters here, this one is silent when nothing changes.
  if (m_base == base) return;
  m_base = base;
  emit baseChanged();
}

void WBDataModel::setDocument(QObject* document) {
  m_document = document;
  emit documentChanged();
}

void WBDataModel::setSetupController(std::shared_ptr<WBSetupController> controller) {
  m_setupController = std::move(controller);
  emit setupControllerChanged();
}

void WBDataModel::setFlatSettingsDict(wb::Ref<wb::Dictionary> settings) {
  m_flatSettingsDict = std::move(settings);
  emit flatSettingsDictChanged();
}

void WBDataModel::setModelChanged(bool changed) {
  m_modelChanged = changed;
  emit modelChangedChanged();
}

void WBDataModel::setDataLoaded(bool loaded) {
  m_dataLoaded = loaded;
  emit dataLoadedChanged();
}

void WBDataModel::setLoadedOnceFlag(bool loaded) {
  m_loadedOnceFlag = loaded;
  emit loadedOnceFlagChanged();
}

void WBDataModel::startObservingModelChangePropertiesWithIgnoreList(const QStringList& ignoredProperties) {
  if (m_observedProperties) return;
  // The optional's presence is the on switch, so tracking counts as on even when every property is
  // ignored and the list stays empty.
  m_observedProperties.emplace();
  m_ignoredProperties = ignoredProperties;
  // setModelChanged emits on every set; if its own notification counted as a change, marking the
  // model would trigger marking it again without end.
  m_ignoredProperties << QStringLiteral("modelChanged") << QStringLiteral("self.modelChanged");
  // metaObject() is virtual, so a call from a constructor sees the class being constructed.
  // Tracking must therefore start in the most derived constructor or later, or that class's
  // properties are missed.
  const QMetaObject* meta = metaObject();
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    const QString name = QString::fromLatin1(meta->property(i).name());
    if (m_ignoredProperties.contains(name)) {
      WB_LOG(model_data, kLogLevelTrace, "%s - skipping ignore property '%s'\n", __func__, qPrintable(name));
      continue;
    }
    KeyValue_AddObserver(this, this, name, kKeyValueObservingOption_New);
    m_observedProperties->append(name);
    WB_LOG(model_data, kLogLevelTrace, "%s - adding observer for property '%s'\n", __func__, qPrintable(name));
  }
}

void WBDataModel::stopObservingModelChangeProperties() {
  if (!m_observedProperties) return;
  // Just the names that tracking registered are removed; a subclass's further observations, such
  // as one on a "self." path, stay and are its own to end.
  for (const QString& name : *m_observedProperties) KeyValue_RemoveObserver(this, this, name);
  m_observedProperties.reset();
  m_ignoredProperties.clear();
}

void WBDataModel::observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change, void*) {
  if (WB_LOG_ENABLED(model_data, kLogLevelTrace)) {
    auto path = wb::MakeString(keyPath.toStdString());
    // Values can be passwords, so the log gets the copy made for it and not the change itself.
    auto logged = ModelTrace_CopyChangeForLog(object, keyPath, change);
    WB_LOG(model_data, kLogLevelTrace, "keyPath: %@ change: %@\n", path.get(), logged.get());
  }
  if (keyPath == QLatin1String(kDocumentDataIsLoadedKey)) {
    // A change that carries no new value is resolved by reading the key from the observed object.
    setDataLoaded(change.hasNew ? change.newValue.toBool() : KeyValue_ValueForKeyPath(object, keyPath).toBool());
  } else if (m_dataLoaded && !m_ignoreModelChanged && !m_ignoredProperties.contains(keyPath) &&
             !keyPath.contains(u'.')) {
    setModelChanged(true);
  }
  // This runs for ignored, dotted and "dataIsLoaded" paths too, so m_ignoreModelChanged has to be
  // set directly before the change it should hide; a notification in between would use it up.
  m_ignoreModelChanged = false;
}

bool WBDataModel::validateValueForKeyPath(QVariant*, const QString&, WBError*) { return true; }

namespace {

// Shared end of the three reads: the status is passed out if the caller wants it, and `value` is
// converted only on success, so a failed read never yields a half-filled result.
QVariant _Read(MXPStatus found, const wb::ValuePtr& value, MXPStatus* status) {
  if (status) *status = found;
  return found == kMXPStatus_NoError ? ModelValue_ToVariant(value.get()) : QVariant();
}

}  // namespace

QVariant WBDataModel::valueForBSSetting(uint32_t code, MXPStatus* status) const {
  wb::ValuePtr value;
  const MXPStatus found =
      m_setupController ? m_setupController->copyValueForBSSetting(&value, code) : kMXPStatus_NotInitialized;
  return _Read(found, value, status);
}

QVariant WBDataModel::valueForSettingPath(const char* path, MXPStatus* status) const {
  wb::ValuePtr value;
  const MXPStatus found =
      m_setupController ? m_setupController->copyValueForSettingPath(&value, path) : kMXPStatus_NotInitialized;
  return _Read(found, value, status);
}

QVariant WBDataModel::valueForSettingKey(const char* key, MXPStatus* status) const {
  wb::ValuePtr value;
  const MXPStatus found =
      m_setupController ? m_setupController->getValueForSettingKey(&value, key) : kMXPStatus_NotInitialized;
  return _Read(found, value, status);
}

MXPStatus WBDataModel::setValueForBSSetting(uint32_t code, const QVariant& value) {
  if (!m_setupController) return kMXPStatus_NotInitialized;
  // The controller receives a bare pointer; `converted` keeps the value alive for the length of
  // the call.
  wb::ValuePtr converted = ModelValue_FromVariant(value);
  const MXPStatus status = m_setupController->setValueForBSSetting(converted.get(), code);
  if (status != kMXPStatus_NoError) {
    // The message names the setting and the status but not the value, which for a code like "syPW"
    // would put a password in the log.
    WB_LOG(model_data, kLogLevelError, "### set %s: %#m\n", qPrintable(WBDataModel_CodeText(code)), status);
  }
  return status;
}

MXPStatus WBDataModel::setValueForSettingPath(const char* path, const QVariant& value) {
  if (!m_setupController) return kMXPStatus_NotInitialized;
  wb::ValuePtr converted = ModelValue_FromVariant(value);
  const MXPStatus status = m_setupController->setValueForSettingPath(converted.get(), path);
  if (status != kMXPStatus_NoError) WB_LOG(model_data, kLogLevelError, "### set %s: %#m\n", path, status);
  return status;
}

MXPStatus WBDataModel::setValueForSettingKey(const char* key, const QVariant& value) {
  if (!m_setupController) return kMXPStatus_NotInitialized;
  wb::ValuePtr converted = ModelValue_FromVariant(value);
  const MXPStatus status = m_setupController->setValueForSettingKey(converted.get(), key);
  // This test has to come before the error check, or an applied value would be logged and returned
  // as a failure.
  if (status == kMXPStatus_SettingsChanged) return kMXPStatus_NoError;
  if (status != kMXPStatus_NoError) WB_LOG(model_data, kLogLevelError, "### set %s: %#m\n", key, status);
  return status;
}

// Both codes have the same type, so swapped arguments compile unnoticed: the error comes first,
// the setting second.
wb::Ref<wb::Dictionary> WBDataModel::createErrorForSetting(uint32_t errorCode, uint32_t settingCode) {
  auto error = wb::Dictionary::create(true, 2);
  error->set(kValidationErrorKey_BSSetting, wb::MakeString(WBDataModel_CodeText(settingCode).toStdString()));
  error->set(kValidationErrorKey_ErrFormat, wb::MakeString(WBDataModel_CodeText(errorCode).toStdString()));
  return error;
}

void WBDataModel::tellDelegate(WBModelDelegate::Operation operation) {
  // The delegate is a raw pointer that is not cleared by itself, so its owner has to reset it
  // before going away.
  if (!m_delegate || !m_delegate->implements(operation)) return;
  switch (operation) {
    case WBModelDelegate::Operation::WillLoadData:
      m_delegate->dataModelWillLoadData(this);
      break;
    case WBModelDelegate::Operation::DidLoadData:
      m_delegate->dataModelDidLoadData(this);
      break;
    case WBModelDelegate::Operation::WillSaveData:
      m_delegate->dataModelWillSaveData(this);
      break;
    case WBModelDelegate::Operation::DidSaveData:
      m_delegate->dataModelDidSaveData(this);
      break;
  }
}

wb::Ref<wb::Array> WBValidatingModel::errors() {
  auto found = wb::Array::create(true);
  // The result is dropped because the array carries the answer. A validateModel that returns false
  // must also append an entry, or valid and errors contradict each other.
  validateModel(found.get());
  return found;
}
