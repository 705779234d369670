/*
 * Exercises the typed setters and the merge on small dictionaries, comparing the final content as
 * text. The failure cases also check that a refused call stored nothing, for bad input as well as
 * for an immutable destination.
 */
#include "core/values/cf_dictionary_set.h"

#include "core/values/values_test_support.h"

#include <gtest/gtest.h>

using wb::testing::Describe;

namespace {

TEST(CFDictionarySet, StoresPlainValues) {
  auto dictionary = wb::Dictionary::create();
  const uint8_t bytes[] = {1, 2};
  EXPECT_EQ(CFDictionarySetCString(dictionary.get(), "a", "Gäste", -1), kMXPStatus_NoError);
  // An explicit length of 3 stops before the NUL and stores "abc".
  EXPECT_EQ(CFDictionarySetCString(dictionary.get(), "b", "abcdef", 3), kMXPStatus_NoError);
  EXPECT_EQ(CFDictionarySetData(dictionary.get(), "c", bytes, 2), kMXPStatus_NoError);
  EXPECT_EQ(CFDictionarySetData(dictionary.get(), "d", nullptr, 0), kMXPStatus_NoError);
  EXPECT_EQ(CFDictionarySetInt64(dictionary.get(), "e", 5000000000LL), kMXPStatus_NoError);
  // Reusing the key a replaces its earlier string with a number, so the result has five entries
  // from six calls. INT64_MIN checks that the lowest value survives exactly.
  EXPECT_EQ(CFDictionarySetInt64(dictionary.get(), "a", INT64_MIN), kMXPStatus_NoError);
  EXPECT_EQ(Describe(dictionary.get()),
            "{a=-9223372036854775808,b=\"abc\",c=<0102>,d=<>,e=5000000000}");
}

TEST(CFDictionarySet, Failures) {
  auto dictionary = wb::Dictionary::create();
  auto frozen = wb::Dictionary::create(false);
  // 0xC3 opens a two-byte UTF-8 sequence, and '(' is not a valid second byte.
  EXPECT_EQ(CFDictionarySetCString(dictionary.get(), "a", "\xC3(", -1), kMXPStatus_ConversionFailed);
  EXPECT_EQ(CFDictionarySetCString(dictionary.get(), "a", nullptr, -1), kMXPStatus_ConversionFailed);
  EXPECT_EQ(CFDictionarySetData(dictionary.get(), "a", nullptr, 1), kMXPStatus_ConversionFailed);
  // The three calls above failed on their input, so not even the key a may have been added.
  EXPECT_TRUE(dictionary->empty());
  EXPECT_EQ(CFDictionarySetCString(frozen.get(), "a", "x", -1), kMXPStatus_WrongKind);
  EXPECT_EQ(CFDictionarySetData(frozen.get(), "a", "x", 1), kMXPStatus_WrongKind);
  EXPECT_EQ(CFDictionarySetInt64(frozen.get(), "a", 1), kMXPStatus_WrongKind);
  // With no dictionary there is no mutability to test, hence a different status from the lines
  // above.
  EXPECT_EQ(CFDictionarySetInt64(nullptr, "a", 1), kMXPStatus_BadArgument);
  EXPECT_TRUE(frozen->empty());
}

TEST(CFDictionaryMergeDictionary, ReplacesAndAdds) {
  auto destination = wb::Dictionary::create();
  destination->set("a", wb::MakeNumber(1));
  destination->set("b", wb::MakeNumber(2));
  auto source = wb::Dictionary::create();
  source->set("b", wb::MakeNumber(20));
  source->set("c", wb::MakeNumber(30));
  EXPECT_EQ(CFDictionaryMergeDictionary(destination.get(), source.get()), kMXPStatus_NoError);
  // b is in both, so the source's 20 replaces 2; a is kept and c is added.
  EXPECT_EQ(Describe(destination.get()), "{a=1,b=20,c=30}");
  // Merging a dictionary into itself or merging nothing succeeds without changing a pair, which
  // the second comparison confirms.
  EXPECT_EQ(CFDictionaryMergeDictionary(destination.get(), destination.get()), kMXPStatus_NoError);
  EXPECT_EQ(CFDictionaryMergeDictionary(destination.get(), nullptr), kMXPStatus_NoError);
  EXPECT_EQ(Describe(destination.get()), "{a=1,b=20,c=30}");
  auto frozen = wb::Dictionary::create(false);
  // The source has pairs to give, so the empty result shows that the mutability check came before
  // any store.
  EXPECT_EQ(CFDictionaryMergeDictionary(frozen.get(), source.get()), kMXPStatus_WrongKind);
  EXPECT_TRUE(frozen->empty());
}

}  // namespace
