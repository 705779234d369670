#include "core/values/cf_string_split.h"

#include <string_view>

wb::Ref<wb::Array> CFStringCreateArraySplitBy(const wb::String* string, const wb::String* separator) {
  auto pieces = wb::Array::create();
  if (!string) return pieces;
  const std::string_view text = string->view();
  const std::string_view by = separator ? separator->view() : std::string_view();
  // Nothing separates the pieces of an empty separator: the text is one.
  if (by.empty()) {
    pieces->append(wb::String::create(text));
    return pieces;
  }
  size_t start = 0;
  for (size_t at = text.find(by); at != std::string_view::npos; at = text.find(by, start)) {
    pieces->append(wb::String::create(text.substr(start, at - start)));
    start = at + by.size();
  }
  pieces->append(wb::String::create(text.substr(start)));
  return pieces;
}
