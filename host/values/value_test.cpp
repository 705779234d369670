/*
 * Checks the value types through their public calls: equality and hashing, number conversion,
 * dictionary order and lookup, sharing, immutability and deep copies. Most tests build small
 * values in memory and look at them through borrowed pointers, so the owning Ref has to stay in
 * scope while the result is examined. The seeding test differs: it starts a helper executable,
 * reads that program's fingerprint through a pipe and compares it with the one computed here.
 */
#include "host/values/value.h"

#include "host/values/binary_plist.h"
#include "host/values/value_hash_fingerprint.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wb {
namespace {

// The table aims at places where a cast would mislead. -1 and UINT64_MAX share one 64-bit pattern,
// as do 2^63 and INT64_MIN, yet they are different numbers. NaN equals nothing, itself included.
TEST(NumberEquality, ComparesByValueAcrossRepresentations) {
  struct Case {
    ValuePtr a, b;
    bool equal;
  } cases[] = {
      {MakeNumber(5), MakeReal(5.0), true},
      {MakeNumber(5), MakeReal(5.5), false},
      {MakeNumber(-1), Number::createUnsigned(UINT64_MAX), false},
      {Number::createUnsigned(1ULL << 63), MakeReal(9223372036854775808.0), true},
      {Number::createUnsigned(1ULL << 63), MakeNumber(INT64_MIN), false},
      {MakeNumber(INT64_MAX), MakeReal(9223372036854775807.0), false},  // the real rounds to 2^63
      {MakeReal(NAN), MakeReal(NAN), false},
      {MakeReal(0.0), MakeReal(-0.0), true},
      {MakeNumber(1), MakeBoolean(true), false},
      {MakeString("5"), MakeNumber(5), false},
  };
  // Equality must hold in both directions, since either representation may be on the left. Hashes
  // are compared for equal pairs alone: unequal values are free to collide.
  for (const auto& c : cases) {
    EXPECT_EQ(c.a->equals(*c.b), c.equal);
    EXPECT_EQ(c.b->equals(*c.a), c.equal);
    if (c.equal) { EXPECT_EQ(c.a->hash(), c.b->hash()); }
  }
}

TEST(NumberConversion, ExactIntegerTest) {
  int64_t v = 0;
  EXPECT_TRUE(MakeReal(-42.0)->exactInt64(&v));
  EXPECT_EQ(v, -42);
  EXPECT_FALSE(MakeReal(0.5)->exactInt64(&v));
  EXPECT_FALSE(MakeReal(INFINITY)->exactInt64(&v));
  EXPECT_FALSE(MakeReal(NAN)->exactInt64(&v));
  // 2^63 is one more than INT64_MAX, so this real has no fraction but is still out of range.
  EXPECT_FALSE(MakeReal(9223372036854775808.0)->exactInt64(&v));
  EXPECT_FALSE(Number::createUnsigned(UINT64_MAX)->exactInt64(&v));
  EXPECT_EQ(Number::createUnsigned(7)->representation(), Number::Representation::Signed);
  EXPECT_EQ(MakeReal(NAN)->int64Value(), 0);
  EXPECT_EQ(MakeReal(1e300)->int64Value(), INT64_MAX);
  EXPECT_EQ(MakeReal(-1e300)->int64Value(), INT64_MIN);
}

TEST(DictionaryOrder, EnumeratesInInsertionOrderThroughReplaceAndRemove) {
  auto dict = Dictionary::create();
  for (const char* key : {"c", "a", "b", "d"}) dict->set(key, MakeString(key));
  // The order goes from c a b d to c a d: the new value for "a" stays in second place, and
  // removing "b" closes the gap.
  dict->set("a", MakeNumber(1));  // replacing keeps the place
  dict->remove("b");
  std::string order;
  for (const auto& entry : *dict) order += entry.key->asString()->str();
  EXPECT_EQ(order, "cad");
  EXPECT_TRUE(dict->get("a")->equals(*MakeNumber(1)));
  EXPECT_FALSE(dict->remove("b"));
}

// Removing entries shifts the later ones to lower positions, so lookups that go through stored
// positions must follow. Keys 0, 3, ... 1998 go, which is 1998 / 3 + 1 = 667 removals and leaves
// 1333 entries.
TEST(DictionaryLookup, LargeDictionaryFindsEveryKeyAfterRemovals) {
  auto dict = Dictionary::create();
  for (int i = 0; i < 2000; ++i) dict->set("key" + std::to_string(i), MakeNumber(i));
  for (int i = 0; i < 2000; i += 3) ASSERT_TRUE(dict->remove("key" + std::to_string(i)));
  for (int i = 0; i < 2000; ++i) {
    Value* v = dict->get("key" + std::to_string(i));
    if (i % 3 == 0) {
      EXPECT_EQ(v, nullptr);
    } else {
      // ASSERT rather than EXPECT, because the next line dereferences the pointer.
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->asNumber()->int64Value(), i);
    }
  }
  EXPECT_EQ(dict->count(), 2000u - 667u);
  EXPECT_EQ(dict->entries()[0].key->asString()->str(), "key1");
}

TEST(DictionaryLookup, NumberKeysMatchAcrossRepresentations) {
  auto dict = Dictionary::create();
  dict->set(MakeNumber(5), MakeString("five"));
  // 5.0 equals 5 and hashes alike, so this set replaces the value instead of adding a second
  // entry. The string "5" is another kind and finds nothing.
  dict->set(MakeReal(5.0), MakeString("FIVE"));
  EXPECT_EQ(dict->count(), 1u);
  EXPECT_EQ(dict->get(*MakeNumber(5))->asString()->str(), "FIVE");
  EXPECT_EQ(dict->get("5"), nullptr);
}

TEST(DictionaryKeys, MutableKeyIsCopiedSoLaterChangesDoNotMoveIt) {
  auto key = String::create("name", true);
  auto dict = Dictionary::create();
  dict->set(key, MakeNumber(1));
  key->setText("other");
  EXPECT_NE(dict->get("name"), nullptr);
  EXPECT_EQ(dict->get("other"), nullptr);
  EXPECT_FALSE(dict->entries()[0].key->isMutable());
}

TEST(SharedReferences, MutationInPlaceIsSeenByEveryHolder) {
  auto inner = Dictionary::create();
  auto outer = Dictionary::create();
  auto list = Array::create();
  outer->set("inner", inner);
  list->append(inner);
  inner->set("x", MakeNumber(1));
  EXPECT_EQ(outer->get("inner")->asDictionary()->count(), 1u);
  EXPECT_EQ(list->at(0)->asDictionary()->get("x")->asNumber()->int64Value(), 1);
  // The three references are the local variable, the entry in outer and the item in list. The
  // borrowed pointers from get and at add none.
  EXPECT_EQ(inner->refCount(), 3u);
}

TEST(Immutability, FrozenValuesRefuseEveryMutation) {
  auto dict = Dictionary::create(false);
  auto array = Array::create(false);
  auto text = String::create("a");
  auto data = Data::create("ab", 2);
  EXPECT_FALSE(dict->set("k", MakeNumber(1)));
  EXPECT_FALSE(dict->removeAll());
  EXPECT_FALSE(array->append(MakeNumber(1)));
  EXPECT_FALSE(text->append("b"));
  EXPECT_FALSE(data->append("c", 1));
  EXPECT_EQ(data->mutableBytes(), nullptr);
  // A mutable array still refuses bad arguments. The failed calls must leave it empty: index 0 is
  // then out of range for set, while insert accepts it because it equals count().
  auto arr = Array::create();
  EXPECT_FALSE(arr->append(nullptr));
  EXPECT_FALSE(arr->set(0, MakeNumber(1)));
  EXPECT_FALSE(arr->insert(1, MakeNumber(1)));
  EXPECT_TRUE(arr->insert(0, MakeNumber(1)));
}

ValuePtr _Sample() {
  auto root = Dictionary::create();
  auto list = Array::create();
  list->append(String::create("leaf"));
  // The size is passed explicitly because the first byte is zero, which would end a C string.
  list->append(Data::create("\0\xff", 2));
  root->set("list", list);
  root->set("n", MakeReal(2.5));
  // One day before the 2001 epoch, so a negative time is covered too.
  root->set("when", Date::create(-86400.0));
  return root;
}

TEST(DeepCopy, AppliesTheMutabilityAskedForAndStaysEqual) {
  // The sample has mutable containers around immutable leaves, so the leaf checks below show what
  // the copy made, not what it inherited.
  ValuePtr original = _Sample();
  for (Mutability m : {Mutability::Immutable, Mutability::MutableContainers,
                       Mutability::MutableContainersAndLeaves}) {
    ValuePtr copy = ValueDeepCopy(original.get(), m);
    ASSERT_TRUE(copy->equals(*original));
    EXPECT_EQ(copy->hash(), original->hash());
    EXPECT_NE(copy.get(), original.get());
    const Array* list = copy->asDictionary()->get("list")->asArray();
    EXPECT_EQ(copy->isMutable(), m != Mutability::Immutable);
    EXPECT_EQ(list->isMutable(), m != Mutability::Immutable);
    EXPECT_EQ(list->at(0)->isMutable(), m == Mutability::MutableContainersAndLeaves);
    EXPECT_EQ(list->at(1)->isMutable(), m == Mutability::MutableContainersAndLeaves);
  }
  // A change to the copy leaves the original alone.
  ValuePtr copy = ValueDeepCopy(original.get(), Mutability::MutableContainersAndLeaves);
  // setText works only because this copy has mutable leaves. The change lies two containers deep,
  // so the next check also needs equals to compare deeply.
  copy->asDictionary()->get("list")->asArray()->at(0)->asString()->setText("changed");
  EXPECT_FALSE(copy->equals(*original));
}

TEST(DictionaryEquality, IgnoresOrderAndHashesAlike) {
  auto a = Dictionary::create();
  auto b = Dictionary::create();
  a->set("x", MakeNumber(1));
  a->set("y", MakeNumber(2));
  // 2.0 here against 2 in the other dictionary: the hash must ignore both entry order and number
  // representation.
  b->set("y", MakeReal(2.0));
  b->set("x", MakeNumber(1));
  EXPECT_TRUE(a->equals(*b));
  EXPECT_EQ(a->hash(), b->hash());
  b->set("x", MakeNumber(3));
  EXPECT_FALSE(a->equals(*b));
}

// Hashes differ between processes, so keys cannot be chosen in advance to
// collide; nothing else does. The other process is a helper executable
// started by posix_spawn (an exec without a fork of this threaded process,
// which every sanitizer follows).
TEST(ValueHash, IsSeededPerProcess) {
  // Returns the helper's fingerprint without its prefix and newline, or an empty string when the
  // pipe cannot be made or the prefix is absent.
  auto fingerprintOfAnotherProcess = [] {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends close on exec; the duplicate made here does not, so the helper keeps the pipe
    // only as its standard output.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(WB_VALUE_HASH_FINGERPRINT), nullptr};
    pid_t helper = 0;
    const int spawned = posix_spawn(&helper, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // This process must drop its own write end first, or read would never report end of file and
    // the loop would hang.
    close(out[1]);
    std::string output;
    char buffer[4096];
    // Drains the pipe before waitpid: a helper blocked on a full pipe would never exit. An
    // interrupted read is retried.
    for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) != 0;) {
      if (n > 0) output.append(buffer, static_cast<size_t>(n));
      else if (errno != EINTR) break;
    }
    close(out[0]);
    int status = -1;
    // posix_spawn returns its error number directly, so that result, not errno, is turned into
    // text.
    EXPECT_EQ(spawned, 0) << std::strerror(spawned);
    if (spawned == 0) { EXPECT_EQ(waitpid(helper, &status, 0), helper); }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const size_t start = output.find("fingerprint: ");
    if (start == std::string::npos) return std::string();
    // 13 is the length of "fingerprint: ".
    return output.substr(start + 13, output.find('\n', start) - start - 13);
  };
  const std::string mine = ValueHashFingerprint();
  const std::string theirs = fingerprintOfAnotherProcess();
  // Stops here on an empty result, since restPart would throw on text without " order".
  ASSERT_FALSE(theirs.empty());
  auto hashPart = [](const std::string& text) { return text.substr(0, text.find(" order")); };
  auto restPart = [](const std::string& text) { return text.substr(text.find(" order")); };
  EXPECT_NE(hashPart(mine), hashPart(theirs));
  EXPECT_EQ(restPart(mine), restPart(theirs));
  // Two processes losing the same key would still match each other, so lost lookups are checked
  // separately.
  EXPECT_EQ(restPart(mine).find("(lost)"), std::string::npos);
}

TEST(Booleans, AreSharedSingletons) {
  // Compares addresses, not values: repeated calls must hand out the same object.
  EXPECT_EQ(MakeBoolean(true).get(), Boolean::trueValue());
  EXPECT_TRUE(MakeBoolean(true)->value());
  EXPECT_FALSE(MakeBoolean(false)->equals(*MakeBoolean(true)));
}

}  // namespace
}  // namespace wb
