#pragma once
// Log forms of what the document and its models trace: an observed change
// ("keyPath: %@ change: %@") and a settings dictionary. Secrets never reach
// a line: a value at a key path that holds one (a property whose name says
// password, secret or passphrase, one a class lists under the class-info
// entry "secretProperties", or a setting the descriptor table marks as
// secure text) is replaced by the redaction mask, and dictionaries go
// through the engines' redaction. Main thread only (it reads objects).
#include "document/models/key_value_observing.h"
#include "host/values/value.h"

#include <QObject>
#include <QString>

// True when the value at `keyPath` from `object` is a secret.
bool ModelTrace_IsSecretKeyPath(const QObject* object, const QString& keyPath);
// {"kind", "new", "old", "indexes"} as the change has them, secrets masked.
wb::Ref<wb::Dictionary> ModelTrace_CopyChangeForLog(const QObject* object, const QString& keyPath,
                                                    const KeyValueChange& change);
// A settings dictionary (or any value keyed by setting keys), secrets masked.
wb::ValuePtr ModelTrace_CopySettingsForLog(const wb::Value* settings);
