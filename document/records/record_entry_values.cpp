/*
 * Reads tolerate a null entry, a missing key and a value of another type alike, all ending in the
 * same default; RecordEntry_SetText needs a real entry.
 */
#include "document/records/record_entry_values.h"

#include "core/platform/localized_strings.h"

QString RecordEntry_Text(const wb::Dictionary* entry, const char* key) {
  const wb::Value* value = entry ? entry->get(key) : nullptr;
  const wb::String* text = value ? value->asString() : nullptr;
  return text ? QString::fromStdString(text->str()) : QString();
}

bool RecordEntry_Flag(const wb::Dictionary* entry, const char* key) {
  const wb::Value* value = entry ? entry->get(key) : nullptr;
  const wb::Boolean* flag = value ? value->asBoolean() : nullptr;
  return flag && flag->value();
}

void RecordEntry_SetText(wb::Dictionary* entry, const char* key, const QString& text) {
  // A null text leaves a value already stored under the key; an empty, non-null one replaces it.
  if (!text.isNull()) entry->set(key, wb::MakeString(text.toStdString()));
}

QString RecordText_Localized(const QString& key) {
  auto text = LocString_FromTable(key.toUtf8().constData(), kStringTable_WaveboxSettings);
  return QString::fromStdString(text->str());
}
