/*
 * Scans the text once from left to right, appending the piece before each separator found and then
 * whatever remains, so there is one piece more than there are matches. The public function wraps
 * the scan and turns an allocation failure into a logged null.
 */
#include "core/values/cf_string_split.h"

#include "core/log/log.h"

#include <new>
#include <string_view>

WB_LOG_CATEGORY_DEFINE(cf_string_split, "CFStringSplit", kLogLevelOff, 0);

static wb::Ref<wb::Array> _Split(const wb::String* string, const wb::String* separator) {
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
  // "a::b:::c" at "::" matches at 1 and 4; the search resumes at 6, finds no further pair and
  // leaves ":c".
  for (size_t at = text.find(by); at != std::string_view::npos; at = text.find(by, start)) {
    pieces->append(wb::String::create(text.substr(start, at - start)));
    start = at + by.size();
  }
  // A trailing separator puts start at the text's end, where substr is still valid and gives the
  // empty last piece.
  pieces->append(wb::String::create(text.substr(start)));
  return pieces;
}

wb::Ref<wb::Array> CFStringCreateArraySplitBy(const wb::String* string, const wb::String* separator) {
  try {
    return _Split(string, separator);
  } catch (const std::bad_alloc&) {
    WB_LOG(cf_string_split, kLogLevelError, "### split of %zu bytes: no memory\n", string ? string->size() : 0);
    return nullptr;
  }
}
