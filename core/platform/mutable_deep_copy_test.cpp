/*
 * Builds a frozen tree of dictionary, array, string, data and number, then checks that its deep
 * copy is equal in content, separate in identity and mutable at the levels examined. A second test
 * covers sources that must be refused and the empty dictionary, which must not be.
 */
#include "core/platform/mutable_deep_copy.h"

#include <gtest/gtest.h>

using namespace wb;

TEST(MutableDeepCopy, CopiesEveryLevelAsMutable) {
  // Immutable at every level: each container is frozen once filled.
  auto inner = Dictionary::create();
  inner->set("name", MakeString("Home"));
  // Filling comes before freezing, and inner containers are finished before the outer ones take
  // them in.
  inner->freeze();
  auto list = Array::create();
  list->append(inner);
  list->append(MakeData("\x01\x02", 2));
  list->freeze();
  auto root = Dictionary::create();
  root->set("radios", list);
  root->set("count", MakeNumber(2));
  root->freeze();
  ASSERT_FALSE(inner->get("name")->isMutable());

  Ref<Dictionary> copy = mutableCopyDeep(root.get());
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->equals(*root));
  EXPECT_TRUE(copy->isMutable());
  ASSERT_NE(copy->get("radios"), nullptr);
  Array* copiedList = copy->get("radios")->asArray();
  ASSERT_NE(copiedList, nullptr);
  // Equality alone would also hold for a shared array, so this compares addresses to prove that a
  // new one was made.
  EXPECT_NE(copiedList, list.get());
  EXPECT_TRUE(copiedList->isMutable());
  Dictionary* copiedInner = copiedList->at(0)->asDictionary();
  EXPECT_TRUE(copiedInner->isMutable());
  EXPECT_TRUE(copiedInner->get("name")->isMutable());
  EXPECT_TRUE(copiedList->at(1)->isMutable());

  // Changing the copy leaves the source alone.
  copiedInner->get("name")->asString()->setText("Office");
  EXPECT_EQ(inner->get("name")->asString()->str(), "Home");
}

TEST(MutableDeepCopy, RefusesWhatAPropertyListCannotHold) {
  EXPECT_EQ(mutableCopyDeep(nullptr), nullptr);
  auto numberKeyed = Dictionary::create();
  numberKeyed->set(MakeNumber(1), MakeString("x"));
  auto root = Dictionary::create();
  auto list = Array::create();
  list->append(numberKeyed);
  root->set("list", list);
  // The number key sits two levels down, inside an array, so only a check that descends through
  // both container kinds finds it.
  EXPECT_EQ(mutableCopyDeep(root.get()), nullptr);
  EXPECT_TRUE(mutableCopyDeep(Dictionary::create().get()));
}
