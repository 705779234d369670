// Fuzz target of the keyed archive reader: whatever it accepts must write
// again and read back to the same archive.
#include "host/values/keyed_archive_test_support.h"

#include <cstdio>
#include <cstdlib>

namespace {

using wb::keyed_archive_testing::TestNode;

// Aborting is what makes the fuzzer record the input as a finding; a plain return would pass for
// success.
[[noreturn]] void _Fail(const char* what, MXPStatus status) {
  std::fprintf(stderr, "### keyed archive round trip: %s (%d)\n", what, status);
  std::abort();
}

std::vector<uint8_t> _Write(const wb::ArchiveItem& root, const wb::Value* extra) {
  wb::KeyedArchiver archiver;
  archiver.encodeItem("root", root);
  archiver.encodeValue("extra", extra);
  std::vector<uint8_t> bytes;
  const MXPStatus status = archiver.finish(&bytes);
  if (status != kMXPStatus_NoError) _Fail("an accepted archive does not write", status);
  return bytes;
}

// A damaged archive may link children in a cycle; `made` breaks it at the end.
bool _Read(std::span<const uint8_t> bytes, wb::ArchiveItem* root, wb::ValuePtr* extra,
           std::vector<wb::KeyedCodablePtr>* made) {
  // Stays null if Create refuses the bytes, in which case nothing is added to `made`.
  std::unique_ptr<wb::KeyedUnarchiver> unarchiver;
  if (wb::KeyedUnarchiver::Create(bytes, &wb::keyed_archive_testing::TestRegistry(), &unarchiver) !=
      kMXPStatus_NoError) {
    return false;
  }
  *root = unarchiver->decodeItem("root", {TestNode::kClassName, wb::kArchiveClass_Array});
  *extra = unarchiver->decodeValue("extra", {wb::kArchiveClass_Dictionary, wb::kArchiveClass_String});
  // Collected before the status is looked at, so that nodes from a read that fails halfway also
  // reach the cycle breaker.
  made->insert(made->end(), unarchiver->decodedObjects().begin(), unarchiver->decodedObjects().end());
  return unarchiver->status() == kMXPStatus_NoError;
}

// Parent links are weak, so `children` holds the strong links of a cycle. The destructor empties
// it while `made` still owns the nodes, and its cast relies on TestRegistry making nothing but
// TestNode.
struct _CycleBreaker {
  std::vector<wb::KeyedCodablePtr> made;
  ~_CycleBreaker() {
    for (const auto& object : made) static_cast<TestNode&>(*object).children.clear();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  _CycleBreaker breaker;
  wb::ArchiveItem root;
  wb::ValuePtr extra;
  if (!_Read({data, size}, &root, &extra, &breaker.made)) return 0;
  const std::vector<uint8_t> written = _Write(root, extra.get());
  wb::ArchiveItem again;
  wb::ValuePtr extraAgain;
  if (!_Read(written, &again, &extraAgain, &breaker.made)) _Fail("written archive does not read", 0);
  // The input may be laid out differently from what the archiver writes, so two writings are
  // compared byte for byte, and not a writing with `data`.
  if (_Write(again, extraAgain.get()) != written) _Fail("second writing differs", 0);
  return 0;
}
