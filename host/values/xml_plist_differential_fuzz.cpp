// Differential fuzz target: the byte reader and the reader over
// QXmlStreamReader it replaced must give every input the same status and,
// when they accept it, the same values. Two differences are meant: a
// processing instruction with data whose target holds a letter beyond U+00FF,
// which the byte reader refuses; a reference to an undeclared entity in an
// attribute of a document with a DOCTYPE, which QXmlStreamReader leaves
// unresolved (the external subset might declare it) and the byte reader
// refuses, as no entity can be declared for it; and an XML declaration that
// names a second encoding the reader cannot follow, which either reader may
// report as an unsupported format or as malformed, as it meets that or a
// later fault first.
#include "host/values/xml_plist.h"
#include "host/values/xml_plist_reference_reader.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// Whether some processing instruction has data after a target that holds a
// character beyond U+00FF (a UTF-8 lead byte from 0xC4).
bool _HasWideTargetWithData(std::string_view text) {
  for (size_t at = text.find("<?"); at != std::string_view::npos; at = text.find("<?", at + 2)) {
    const size_t end = text.find_first_of(" \t\r\n?", at + 2);
    if (end == std::string_view::npos || text[end] == '?') continue;
    for (size_t i = at + 2; i < end; ++i) {
      if (static_cast<uint8_t>(text[i]) >= 0xC4) return true;
    }
  }
  return false;
}

// Whether the document has a DOCTYPE and a reference to an entity other than
// the five predefined ones.
bool _HasDoctypeAndUndeclaredEntity(std::string_view text) {
  if (text.find("<!DOCTYPE") == std::string_view::npos) return false;
  for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
    const std::string_view name = text.substr(at + 1, text.find(';', at + 1) - at - 1);
    if (name.empty() || name.front() == '#') continue;
    if (name != "lt" && name != "gt" && name != "amp" && name != "quot" && name != "apos") return true;
  }
  return false;
}

// Whether the XML declaration names an encoding more than once.
bool _HasRepeatedEncoding(std::string_view text) {
  const std::string_view declaration = text.substr(0, text.find("?>"));
  const size_t first = declaration.find("encoding");
  return first != std::string_view::npos && declaration.find("encoding", first + 1) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wb::ValuePtr reference, read;
  const MXPStatus expected = wb::testing::XMLPlistReference_Read({data, size}, wb::Mutability::Immutable, &reference);
  const MXPStatus status = wb::PropertyList_ReadXML({data, size}, wb::Mutability::Immutable, &read);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Where the byte reader refuses at such a place, the reference may accept
  // the document or refuse it for a later fault, with another status.
  if (status == kMXPStatus_Malformed && (_HasWideTargetWithData(text) || _HasDoctypeAndUndeclaredEntity(text))) return 0;
  // With a second encoding, which of the declaration's encoding and a later
  // fault (bytes invalid in the first encoding, say) is judged first differs
  // too; both readers refuse the document.
  const auto refuses = [](MXPStatus s) { return s == kMXPStatus_UnsupportedFormat || s == kMXPStatus_Malformed; };
  if (refuses(status) && refuses(expected) && _HasRepeatedEncoding(text)) return 0;
  if (status != expected) {
    std::fprintf(stderr, "### xml plist readers differ: %d, the reference %d\n", status, expected);
    std::abort();
  }
  if (status == kMXPStatus_NoError && !wb::testing::XMLPlistReference_SameValue(*read, *reference)) {
    std::fprintf(stderr, "### xml plist readers read different values\n");
    std::abort();
  }
  return 0;
}
