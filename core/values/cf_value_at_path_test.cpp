/*
 * Builds small trees from format text, changes them with CFSetValueAtPath and compares the whole
 * tree as Describe prints it, so an unwanted change elsewhere would show too. Within a test the
 * calls share one tree, and later expectations depend on earlier changes. The failure cases also
 * check what a refused call leaves behind.
 */
#include "core/values/cf_value_at_path.h"

#include "core/values/cf_build_format.h"
#include "core/values/values_test_support.h"

#include <gtest/gtest.h>

using wb::testing::Describe;
using wb::ValuePtr;

namespace {

// Uses EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
ValuePtr Build(const char* format) {
  ValuePtr value;
  EXPECT_EQ(CFCreateWithFormat(&value, format), kMXPStatus_NoError);
  return value;
}

TEST(CFSetValueAtPath, CreatesIntermediateDictionariesAndRemoves) {
  ValuePtr root = Build("{");
  auto one = wb::MakeNumber(1);
  ASSERT_EQ(CFSetValueAtPath(root.get(), "a.b.c", one.get()), kMXPStatus_NoError);
  EXPECT_EQ(Describe(root.get()), "{a={b={c=1}}}");
  EXPECT_TRUE(root->asDictionary()->get("a")->isMutable());
  ASSERT_EQ(CFSetValueAtPath(root.get(), "a.b.c", nullptr), kMXPStatus_NoError);
  // Only the last key is removed; the dictionaries made on the way stay, even when empty.
  EXPECT_EQ(Describe(root.get()), "{a={b={}}}");
  // Removing what is not there is no error.
  EXPECT_EQ(CFSetValueAtPath(root.get(), "a.b.c", nullptr), kMXPStatus_NoError);
}

TEST(CFSetValueAtPath, ArraysByIndexAndAppend) {
  ValuePtr root = Build("{list=[1;{x=1;}[a;b;c;]]}");
  auto value = wb::MakeString("v");
  // This append gives the list a fourth element, which the removal of [3] below takes away again.
  ASSERT_EQ(CFSetValueAtPath(root.get(), "list.", value.get()), kMXPStatus_NoError);
  ASSERT_EQ(CFSetValueAtPath(root.get(), "list.[1].x", value.get()), kMXPStatus_NoError);
  ASSERT_EQ(CFSetValueAtPath(root.get(), "list.[0]", value.get()), kMXPStatus_NoError);
  EXPECT_EQ(Describe(root.get()), "{list=[\"v\",{x=\"v\"},[\"a\",\"b\",\"c\"],\"v\"]}");
  ASSERT_EQ(CFSetValueAtPath(root.get(), "list.[3]", nullptr), kMXPStatus_NoError);
  EXPECT_EQ(Describe(root.get()), "{list=[\"v\",{x=\"v\"},[\"a\",\"b\",\"c\"]]}");
  // A path ending in '.' with no value removes the element at the last
  // index from the array that index reached.
  ASSERT_EQ(CFSetValueAtPath(root.get(), "list.[2].", nullptr), kMXPStatus_NoError);
  EXPECT_EQ(Describe(root.get()), "{list=[\"v\",{x=\"v\"},[\"a\",\"b\"]]}");
  // The same path fails the second time because the inner array now holds only a and b, so index 2
  // is past its end.
  EXPECT_EQ(CFSetValueAtPath(root.get(), "list.[2].", nullptr), kMXPStatus_OutOfRange);
  EXPECT_EQ(CFSetValueAtPath(root.get(), "list.", nullptr), kMXPStatus_UnsupportedFormat);
}

TEST(CFSetValueAtPath, Failures) {
  ValuePtr root = Build("{list=[1;]n=%i}");
  auto value = wb::MakeNumber(2);
  // One tree serves all the rows, so a row that changes it affects the final comparison. An index
  // is refused whether it is in the middle or at the end of the path.
  struct {
    const char* path;
    MXPStatus status;
  } cases[] = {
      {"list.[1].x", kMXPStatus_OutOfRange},
      {"list.[-1].x", kMXPStatus_OutOfRange},
      {"list.[5]", kMXPStatus_OutOfRange},
      {"list.[x].y", kMXPStatus_UnsupportedFormat},
      {"list.[1]z.y", kMXPStatus_UnsupportedFormat},
      {"list.x", kMXPStatus_UnsupportedFormat},
      {"a.", kMXPStatus_UnsupportedFormat},
      {"", kMXPStatus_UnsupportedFormat},
      {"n.x", kMXPStatus_WrongKind},
      {"n.x.y", kMXPStatus_WrongKind},
      {"[0].x", kMXPStatus_WrongKind},
      {"\xFF", kMXPStatus_ConversionFailed},
  };
  const std::string before = Describe(root.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CFSetValueAtPath(root.get(), c.path, value.get()), c.status);
  }
  // "a." made its dictionary before failing, and keeps it.
  EXPECT_EQ(Describe(root.get()), before.substr(0, before.size() - 1) + ",a={}}");
  EXPECT_EQ(CFSetValueAtPath(nullptr, "a", value.get()), kMXPStatus_BadArgument);
  EXPECT_EQ(CFSetValueAtPath(root.get(), nullptr, value.get()), kMXPStatus_BadArgument);
}

TEST(CFSetValueAtPath, ImmutableContainersAreRefused) {
  // Passing false creates an immutable container.
  auto frozenInner = wb::Dictionary::create(false);
  auto frozenArray = wb::Array::create(false);
  auto root = wb::Dictionary::create();
  root->set("inner", frozenInner);
  root->set("list", frozenArray);
  auto frozenRoot = wb::Dictionary::create(false);
  auto value = wb::MakeNumber(1);
  // The paths reach different refusals: setting a last key, creating a missing dictionary on the
  // way, and appending to an array.
  struct {
    wb::Value* root;
    const char* path;
  } cases[] = {
      {root.get(), "inner.x"},  {root.get(), "inner.x.y"}, {root.get(), "list."},
      {frozenRoot.get(), "x"},  {frozenRoot.get(), "x.y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CFSetValueAtPath(c.root, c.path, value.get()), kMXPStatus_WrongKind);
  }
  // The status alone would not show a partial change, so the containers are checked as well.
  EXPECT_TRUE(frozenInner->empty());
  EXPECT_TRUE(frozenArray->empty());
  EXPECT_TRUE(frozenRoot->empty());
}

}  // namespace
