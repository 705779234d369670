/*
 * Looks up texts in three named string tables through one shared helper and converts them to Qt
 * strings. A failed lookup yields the key itself, so a missing entry shows up as readable text.
 */
#include "document/window/document_texts.h"

#include "core/platform/localized_strings.h"

namespace {

QString _FromTable(const char* key, const char* table) {
  wb::Ref<wb::String> text = LocString_FromTable(key, table);
  return text ? QString::fromStdString(text->str()) : QString::fromUtf8(key);
}

}  // namespace

QString DocumentText_Settings(const char* key) { return _FromTable(key, kStringTable_WaveboxSettings); }
QString DocumentText_Deskel(const char* key) { return _FromTable(key, "WaveboxUtilityDeskel"); }
QString DocumentText_Recommendations(const char* key) { return _FromTable(key, "SetupRecommendations"); }

// When the fill yields nothing, the format comes back unchanged, with its placeholder still in it.
QString DocumentText_Fill(const QString& format, const QString& name) {
  const std::string nameText = name.toStdString();
  wb::Ref<wb::String> filled = LocString_FillFormat(format.toStdString(), {nameText});
  return filled ? QString::fromStdString(filled->str()) : format;
}
