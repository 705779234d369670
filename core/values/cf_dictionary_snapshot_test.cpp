/*
 * Checks that a snapshot still yields its pairs after its dictionary is emptied and released, ends
 * at once when there are no pairs, and refuses bad arguments. Each created snapshot moves from a
 * raw pointer into a CFDictionarySnapshotPtr, which frees it when the test ends.
 */
#include "core/values/cf_dictionary_snapshot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CFDictionarySnapshot, WalksThePairsAsTheyWere) {
  auto dictionary = wb::Dictionary::create();
  for (int i = 0; i < 20; ++i) dictionary->set("k" + std::to_string(i), wb::MakeString("v" + std::to_string(i)));
  CFDictionarySnapshotRef raw = nullptr;
  ASSERT_EQ(CFDictionarySnapshot_Create(dictionary.get(), &raw), kMXPStatus_NoError);
  // Owned from here, so a failed ASSERT below, which returns from the test at once, still frees
  // the snapshot.
  CFDictionarySnapshotPtr snapshot(raw);
  // The walk keeps its pairs though the dictionary changes and goes away.
  dictionary->removeAll();
  dictionary.reset();
  wb::Value* key = nullptr;
  wb::Value* value = nullptr;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(CFDictionarySnapshot_Next(snapshot.get(), &key, &value));
    EXPECT_EQ(key->asString()->str(), "k" + std::to_string(i));
    EXPECT_EQ(value->asString()->str(), "v" + std::to_string(i));
  }
  EXPECT_FALSE(CFDictionarySnapshot_Next(snapshot.get(), &key, nullptr));
}

TEST(CFDictionarySnapshot, EmptyAndWrongKinds) {
  CFDictionarySnapshotRef raw = nullptr;
  ASSERT_EQ(CFDictionarySnapshot_Create(wb::Dictionary::create(false).get(), &raw), kMXPStatus_NoError);
  CFDictionarySnapshotPtr snapshot(raw);
  EXPECT_FALSE(CFDictionarySnapshot_Next(snapshot.get(), nullptr, nullptr));
  // The first snapshot already belongs to the smart pointer; null here lets the check below show
  // that the refused calls store nothing.
  raw = nullptr;
  EXPECT_EQ(CFDictionarySnapshot_Create(wb::Array::create().get(), &raw), kMXPStatus_WrongKind);
  EXPECT_EQ(CFDictionarySnapshot_Create(nullptr, &raw), kMXPStatus_WrongKind);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(CFDictionarySnapshot_Create(wb::Dictionary::create().get(), nullptr), kMXPStatus_BadArgument);
  CFDictionarySnapshot_Free(nullptr);
}

}  // namespace
