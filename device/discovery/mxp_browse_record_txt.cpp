/*
 * Turns a base station's standard TXT items into a dictionary of typed values. Each item with a
 * four-character key is decoded by its property code, and a "prob" string is also split into a
 * list. The version taken from the description is added after all items are in, because it depends
 * on whether "syVs" was among them.
 */
#include "device/discovery/mxp_browse_record_txt.h"

#include "core/log/log.h"
#include "core/text/escaped_token.h"
#include "core/text/number_text.h"
#include "device/mxp/mxp_value_codec.h"
#include "host/dnssd/txt_record.h"

#include <cstring>
#include <string>

WB_LOG_CATEGORY_DEFINE(browse_record_txt, "browse_record_txt", kLogLevelOff, 0);

using wb::Array;
using wb::Boolean;
using wb::Dictionary;
using wb::Ref;
using wb::String;

static void _MXPBrowseRecord_AddProblems(Dictionary* decoded, const String& problems) {
  Ref<Array> problemArray = Array::create();
  const char* position = problems.str().data();
  const char* end = position + problems.size();
  while (position < end) {
    char token[16];  // problem codes are four characters; longer tokens are cut
    size_t stored = 0;
    if (EscapedToken_Parse(position, end, ';', token, sizeof(token), &stored, nullptr, &position) != 0) {
      WB_LOG(browse_record_txt, kLogLevelWarning, "### prob ends inside an escape\n");
      // Tokens read before the broken escape are kept, and the array is still set below.
      break;
    }
    problemArray->append(String::create(std::string_view(token, stored)));
    // A lone "+" sets the flag and also stays in the array: "abcd;+" gives two entries.
    if (strcmp(token, "+") == 0) decoded->set("hasMoreProblems", Boolean::get(true));
  }
  decoded->set("problemArray", problemArray);
}

// "Base Station V7.9.1" gives 7.9.1; a text without " V" is taken whole.
static void _MXPBrowseRecord_AddVersionFromDescription(Dictionary* decoded) {
  if (decoded->contains("syVs")) return;
  const wb::Value* description = decoded->get("syDs");
  if (!description || !description->asString()) return;
  std::string_view text = description->asString()->view();
  size_t marker = text.find(" V");
  if (marker != std::string_view::npos) text.remove_prefix(marker + 2);
  NumVersion version = 0;
  // The text is parsed only to prove that it is a version; the string itself is what gets stored.
  if (text.empty() || NumVersion_FromString(text.data(), text.size(), &version) != kMXPStatus_NoError) return;
  decoded->set("syVs", String::create(text));
}

Ref<Dictionary> MXPBrowseRecord_CreateDecodedTXT(const uint8_t* txt, size_t length) {
  Ref<Dictionary> decoded = Dictionary::create();
  size_t offset = 0;
  TXTRecordItem item;
  while (TXTRecord_NextItem(txt, length, &offset, &item)) {
    const std::string_view key = item.key;
    // The property code is built from exactly four characters, so other lengths and keys with a
    // zero byte cannot be looked up. Items without a value have nothing to decode.
    if (key.size() != 4 || key.find('\0') != std::string_view::npos || !item.value) continue;
    MXPPropertyCode code = MXPCode({key[0], key[1], key[2], key[3], 0});
    wb::ValuePtr decodedValue;
    MXPStatus status = MXPPropertyValue_CreateCFFromText(code, reinterpret_cast<const char*>(item.value),
                                                         item.valueLength, &decodedValue);
    if (status != kMXPStatus_NoError || !decodedValue) {
      WB_LOG(browse_record_txt, kLogLevelVerbose, "### TXT item %.4s skipped: %d\n", key.data(), status);
      continue;
    }
    decoded->set(key, decodedValue);
    // The undecoded list stays under "prob" next to the array made from it.
    if (code == MXPCode("prob") && decodedValue->asString()) _MXPBrowseRecord_AddProblems(decoded.get(), *decodedValue->asString());
  }
  _MXPBrowseRecord_AddVersionFromDescription(decoded.get());
  return decoded;
}
