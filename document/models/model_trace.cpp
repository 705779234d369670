/*
 * Turns an observed change or a settings value into a form for the log, with secrets masked.
 * Whether a change is secret is decided once from its key path, and old and new values are then
 * treated alike. Values that are not masked outright still pass through the assistant's redaction.
 */
#include "document/models/model_trace.h"

#include "document/models/key_value_coding.h"
#include "document/models/model_values.h"
#include "engines/assistant/assistant_redaction.h"

#include <QMetaClassInfo>
#include <QMetaObject>

namespace {

// Matches anywhere in the name and in any case, so "wifiPassword" and "passwordHint" both count.
bool _NameSaysSecret(const QString& name) {
  return name.contains(u"password", Qt::CaseInsensitive) || name.contains(u"secret", Qt::CaseInsensitive) ||
         name.contains(u"passphrase", Qt::CaseInsensitive);
}

bool _ClassListsSecret(const QObject* holder, const QString& name) {
  if (!holder) return false;
  const QMetaObject* meta = holder->metaObject();
  // The search goes from the object's class up through its bases and stops at the first entry, so
  // a subclass that declares its own list must repeat the inherited names.
  const int index = meta->indexOfClassInfo("secretProperties");
  if (index < 0) return false;
  const QStringList listed = QString::fromUtf8(meta->classInfo(index).value()).split(u',', Qt::SkipEmptyParts);
  for (const QString& entry : listed) {
    if (entry.trimmed() == name) return true;
  }
  return false;
}

// A Boolean (a remember-in-keychain flag) tells nothing about the secret.
wb::ValuePtr _ValueForLog(const QVariant& value, bool secret) {
  // Null makes the caller leave the key out of the log.
  if (!value.isValid()) return nullptr;
  if (secret && value.typeId() != QMetaType::Bool) return wb::MakeString(kAssistantRedaction_Mask);
  return AssistantRedaction_CopyForLog(ModelValue_FromVariant(value).get(), kAssistantRedaction_Default);
}

}  // namespace

bool ModelTrace_IsSecretKeyPath(const QObject* object, const QString& keyPath) {
  const QList<QByteArray> keys = KeyValue_KeysOfPath(keyPath);
  if (keys.isEmpty()) return false;
  const QString name = QString::fromUtf8(keys.last());
  if (_NameSaysSecret(name)) return true;
  auto key = wb::MakeString(keys.last().toStdString());
  if (AssistantRedaction_IsSecretKey(key.get(), kAssistantRedaction_Default)) return true;
  QString holderPath;
  // Joins all keys but the last: "self.wireless.networkMode" gives the holder path "wireless",
  // whose object's class is then asked about "networkMode". A single key leaves the path empty,
  // and the object itself is the holder.
  for (qsizetype i = 0; i + 1 < keys.size(); ++i) {
    if (i) holderPath += u'.';
    holderPath += QString::fromUtf8(keys[i]);
  }
  const QObject* holder =
      holderPath.isEmpty() ? object : KeyValue_ObjectOfValue(KeyValue_ValueForKeyPath(object, holderPath));
  return _ClassListsSecret(holder, name);
}

wb::Ref<wb::Dictionary> ModelTrace_CopyChangeForLog(const QObject* object, const QString& keyPath,
                                                    const KeyValueChange& change) {
  const bool secret = ModelTrace_IsSecretKeyPath(object, keyPath);
  auto log = wb::Dictionary::create(true, 4);
  log->set("kind", wb::MakeNumber(static_cast<int64_t>(change.kind)));
  if (change.hasNew) {
    wb::ValuePtr value = _ValueForLog(change.newValue, secret);
    if (value) log->set("new", std::move(value));
  }
  if (change.hasOld) {
    wb::ValuePtr value = _ValueForLog(change.oldValue, secret);
    if (value) log->set("old", std::move(value));
  }
  if (!change.indexes.isEmpty()) {
    auto indexes = wb::Array::create(true, static_cast<size_t>(change.indexes.size()));
    for (int index : change.indexes) indexes->append(wb::MakeNumber(index));
    log->set("indexes", std::move(indexes));
  }
  if (change.isPrior) log->set("notificationIsPrior", wb::MakeBoolean(true));
  return log;
}

// There is no key path to judge here, so masking rests on the redaction call alone.
wb::ValuePtr ModelTrace_CopySettingsForLog(const wb::Value* settings) {
  return AssistantRedaction_CopyForLog(settings, kAssistantRedaction_Default);
}
