#pragma once
// The values of a record's device form (an entry dictionary) as the records
// hold them, and the texts they show: a text that is absent reads as a null
// string and is left out when null; a flag that is absent reads as false.
// Any thread.
#include "host/values/value.h"

#include <QString>

QString RecordEntry_Text(const wb::Dictionary* entry, const char* key);
bool RecordEntry_Flag(const wb::Dictionary* entry, const char* key);
// Sets the text unless it is null.
void RecordEntry_SetText(wb::Dictionary* entry, const char* key, const QString& text);
// The text of `key` in "WaveboxSettings", or the key.
QString RecordText_Localized(const QString& key);
