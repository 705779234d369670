#pragma once
// The string-table texts the records and their models show, as QStrings.
// Main thread only, like the tables' loader.
#include "core/platform/localized_strings.h"

#include <QString>

// The text of `key` in `table`, or the key itself when the table has none.
inline QString RecordText_FromTable(const char* key, const char* table) {
  wb::Ref<wb::String> text = LocString_FromTable(key, table);
  return QString::fromStdString(text ? text->str() : std::string(key));
}

// The table's format `key` filled with the texts.
inline QString RecordText_Fill(const char* key, const char* table, std::initializer_list<QString> arguments) {
  std::vector<LocFormatArgument> filledWith;
  std::vector<std::string> texts;
  texts.reserve(arguments.size());
  for (const QString& argument : arguments) texts.push_back(argument.toStdString());
  for (const std::string& text : texts) filledWith.emplace_back(text);
  wb::Ref<wb::String> filled = LocString_FillFormat(RecordText_FromTable(key, table).toStdString(), filledWith);
  return filled ? QString::fromStdString(filled->str()) : QString();
}
