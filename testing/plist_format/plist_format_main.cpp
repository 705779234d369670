// wavebox-plist-format: writes XML property-list fixtures in the form the
// program's own writer gives them (no document type, tab indentation), so
// that no fixture carries another tool's lines.
//   wavebox-plist-format FILE...          rewrites each file in that form
//   wavebox-plist-format --check FILE...  names each file not in that form
// Exits 1 when a file does not read, cannot be written or (with --check) is
// not in the writer's form.
#include "host/values/xml_plist.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool ReadFile(const char* path, std::vector<uint8_t>* out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  out->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

bool WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file.flush());
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
  const int first = check ? 2 : 1;
  if (first >= argc) {
    std::fprintf(stderr, "usage: %s [--check] FILE...\n", argv[0]);
    return 2;
  }
  int result = 0;
  for (int i = first; i < argc; ++i) {
    std::vector<uint8_t> bytes, canonical;
    wb::ValuePtr value;
    if (!ReadFile(argv[i], &bytes)) {
      std::fprintf(stderr, "### %s: cannot be read\n", argv[i]);
      result = 1;
      continue;
    }
    const MXPStatus read = wb::PropertyList_ReadXML(bytes, wb::Mutability::Immutable, &value);
    const MXPStatus written = read == kMXPStatus_NoError ? wb::PropertyList_WriteXML(*value, &canonical) : read;
    if (written != kMXPStatus_NoError) {
      std::fprintf(stderr, "### %s: not a property list the writer can write (%d)\n", argv[i], int(written));
      result = 1;
    } else if (canonical != bytes) {
      if (check) {
        std::fprintf(stderr, "### %s: not in the writer's form (wavebox-plist-format rewrites it)\n", argv[i]);
        result = 1;
      } else if (!WriteFile(argv[i], canonical)) {
        std::fprintf(stderr, "### %s: cannot be written\n", argv[i]);
        result = 1;
      }
    }
  }
  return result;
}
