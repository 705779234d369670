/*
 * Resolves text keys through the current string table, falling back to the key, and fills a key's
 * placeholder before lookup.
 */
#include "setup/controllers/assistant_texts.h"

#include "core/platform/localized_strings.h"

std::string AssistantText_Localized(const std::string& key) {
  wb::Ref<wb::String> table = LocString_CopyCurrentTable();
  wb::Ref<wb::String> text = LocString_FromTable(key.c_str(), table ? table->str().c_str() : nullptr);
  return text ? text->str() : key;
}

std::string AssistantText_KeyWithSuffix(std::string_view key, const char* suffix) {
  std::string filled(key);
  const size_t at = filled.find("%@");
  // A null suffix just removes the placeholder.
  if (at != std::string::npos) filled.replace(at, 2, suffix ? suffix : "");
  return filled;
}
