/*
 * Runs trees of TestNode through the archiver and the unarchiver and checks what comes back. Write
 * turns a tree into bytes; several tests damage those bytes as text or tighten the limits before
 * ReadRoot decodes them. ReadRoot gathers the outcome in a Read: the status, the root, the failure
 * lines from the log and the objects made. Nodes hold their children strongly and their parents
 * weakly, so a test has to keep the root alive while it follows parent links.
 */
#include "host/values/keyed_archive.h"

#include "host/syslog/system_log.h"
#include "host/values/keyed_archive_test_support.h"
#include "host/values/xml_plist.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using wb::ArchiveItem;
using wb::Dictionary;
using wb::KeyedArchiver;
using wb::KeyedUnarchiver;
using wb::MakeNumber;
using wb::MakeString;
using wb::Ref;
using wb::ValuePtr;
using wb::keyed_archive_testing::TestNode;
using wb::keyed_archive_testing::TestRegistry;

std::shared_ptr<TestNode> Node(const char* name) {
  auto node = std::make_shared<TestNode>();
  node->name = MakeString(name);
  return node;
}

std::vector<uint8_t> Write(const std::shared_ptr<TestNode>& root) {
  KeyedArchiver archiver;
  archiver.encodeObject("root", root);
  // The format has a "version" key of its own. The 9 here cannot be mistaken for it by the test
  // that looks for that key followed by a 1.
  archiver.encodeInt64("version", 9);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(archiver.finish(&bytes), kMXPStatus_NoError);
  return bytes;
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A decode of "root" as TestNode: its status, and the one failure line.
struct Read {
  MXPStatus status = kMXPStatus_NoError;
  std::shared_ptr<TestNode> root;
  std::vector<std::string> failures;
  std::vector<wb::KeyedCodablePtr> made;
  // Runs before the members are destroyed, so `made` still owns the nodes while their links are
  // cut. Without this, a damaged archive that makes a node its own descendant would leak. The cast
  // holds because ReadRoot uses TestRegistry.
  ~Read() {
    for (const auto& object : made) static_cast<TestNode&>(*object).children.clear();
  }
};

void ReadRoot(const std::vector<uint8_t>& bytes, Read* read, const wb::KeyedArchiveLimits& limits = {}) {
  // Has to exist before Create, which can refuse the bytes and log the reason itself.
  SystemLogCapture log;
  std::unique_ptr<KeyedUnarchiver> unarchiver;
  read->status = KeyedUnarchiver::Create(bytes, &TestRegistry(), &unarchiver, limits);
  if (read->status == kMXPStatus_NoError) {
    read->root = unarchiver->decodeItem("root", {TestNode::kClassName}).objectAs<TestNode>();
    // A failed decode shows up here and not in the item it returns, so the status is asked for
    // after decoding.
    read->status = unarchiver->status();
    read->made = unarchiver->decodedObjects();
  }
  // Failure lines are told from other log output by their prefix, so a test can count exactly the
  // refusals.
  for (const std::string& line : log.texts()) {
    if (line.starts_with("### ")) read->failures.push_back(line);
  }
}

// Two levels below a root, with a record of every property-list kind.
std::shared_ptr<TestNode> Tree() {
  auto root = Node("Internet");
  auto middle = Node("Attic");
  auto leaf = Node("Garage");
  root->addChild(middle);
  middle->addChild(leaf);
  Ref<Dictionary> info = Dictionary::create();
  info->set("raMA", MakeString("00:11:22:33:44:55"));
  info->set("syWV", MakeNumber(120));
  info->set("flag", wb::MakeBoolean(true));
  info->set("seen", wb::Date::create(100.0));
  Ref<wb::Array> services = wb::Array::create();
  services->append(MakeString("local."));
  info->set("services", services);
  leaf->info = info;
  return root;
}

TEST(KeyedArchive, RoundTripKeepsValuesAndTheLinksBetweenObjects) {
  const std::shared_ptr<TestNode> original = Tree();
  Read read;
  ReadRoot(Write(original), &read);
  ASSERT_EQ(read.status, kMXPStatus_NoError);
  ASSERT_TRUE(read.root);
  EXPECT_EQ(read.root->name->str(), "Internet");
  EXPECT_TRUE(read.root->parent.expired());
  ASSERT_EQ(read.root->children.size(), 1u);
  const auto middle = read.root->children[0];
  EXPECT_EQ(middle->parent.lock(), read.root);  // the same object, not a copy
  ASSERT_EQ(middle->children.size(), 1u);
  const auto leaf = middle->children[0];
  EXPECT_EQ(leaf->parent.lock(), middle);
  ASSERT_TRUE(leaf->info);
  // A deep comparison, so it covers the string, number, boolean, date and nested array in the
  // leaf's record at once.
  EXPECT_TRUE(leaf->info->equals(*original->children[0]->children[0]->info));
  EXPECT_TRUE(read.failures.empty());
}

// Each refusal gives a status and exactly one failure line, and makes no
// object of a class the key does not accept.
TEST(KeyedArchive, RefusesWhatItMustNotMake) {
  const std::string good = Text(Write(Tree()));
  // Changes the first match and leaves later ones alone, so a case damages one place in an
  // otherwise good archive. A pattern that is not found fails the test, which shows when the
  // writer's layout has changed and a case no longer damages anything.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const struct Case {
    const char* name;
    std::string text;
    MXPStatus status;
  } cases[] = {
      {"a class the key does not accept", replaced("<string>TestNode</string>", "<string>dictionary2</string>"),
       kMXPStatus_WrongKind},
      {"a leaf class the key does not accept", replaced("<string>Garage</string>", "<integer>7</integer>"),
       kMXPStatus_WrongKind},
      // Index 7 is the root's array of children, the last entry.
      {"a reference outside the table", replaced("<integer>7</integer>", "<integer>8</integer>"),
       kMXPStatus_Malformed},
      {"a negative reference", replaced("<integer>7</integer>", "<integer>-1</integer>"), kMXPStatus_Malformed},
      {"another format", replaced("WBKeyedArchive", "OtherArchive"), kMXPStatus_Malformed},
      {"a later format version", replaced("<key>version</key>\n\t\t<integer>1</integer>",
                                          "<key>version</key>\n\t\t<integer>2</integer>"),
       kMXPStatus_UnsupportedVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read read;
    ReadRoot(Bytes(c.text), &read);
    EXPECT_EQ(read.status, c.status);
    EXPECT_FALSE(read.root);
    EXPECT_EQ(read.failures.size(), 1u);
  }
}

TEST(KeyedArchive, RefusesEveryTruncatedPrefix) {
  const std::vector<uint8_t> bytes = Write(Tree());
  // Every prefix that ends before the closing tag's last character.
  const std::string text = Text(bytes);
  // The last '>' closes the document. If it is at index 499, the loop tries lengths 0 to 499, and
  // the longest prefix still lacks that character. Length 500 would hold the complete document
  // without what follows it, so it is not tried.
  const size_t end = text.rfind('>');
  for (size_t length = 0; length < end + 1; ++length) {
    Read read;
    ReadRoot({bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length)}, &read);
    // Stops at the first accepted prefix, where an EXPECT would go on and could report one failure
    // per length.
    ASSERT_NE(read.status, kMXPStatus_NoError) << length;
  }
}

// A container shared by two references could make the work grow with every
// level; only objects are shared.
TEST(KeyedArchive, RefusesAContainerReferredToTwice) {
  // Keys a and b both refer to entry 0, an empty array. Neither is decoded here, as ReadRoot asks
  // for "root".
  const char* text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      "<key>archiver</key><string>WBKeyedArchive</string><key>version</key><integer>1</integer>"
      "<key>top</key><dict><key>a</key><dict><key>ref</key><integer>0</integer></dict>"
      "<key>b</key><dict><key>ref</key><integer>0</integer></dict></dict>"
      "<key>objects</key><array><dict><key>class</key><string>array</string>"
      "<key>items</key><array/></dict></array></dict></plist>";
  Read read;
  ReadRoot(Bytes(text), &read);
  EXPECT_EQ(read.status, kMXPStatus_Malformed);
}

TEST(KeyedArchive, BoundsObjectsContainersAndDepthBeforeMakingAnything) {
  auto chain = Node("0");
  auto last = chain;
  for (int i = 1; i < 10; ++i) {
    auto next = Node(std::to_string(i).c_str());
    last->addChild(next);
    last = next;
  }
  // The exact size matters to the first case below, whose limit is one byte short of it. The
  // chain's ten nested nodes exceed the limits of 5 objects and depth 8, while the last case shows
  // that the default limits accept the same bytes.
  const std::vector<uint8_t> bytes = Write(chain);
  const struct Case {
    const char* name;
    wb::KeyedArchiveLimits limits;
    MXPStatus status;
  } cases[] = {
      {"bytes", {.maxBytes = bytes.size() - 1}, kMXPStatus_TooLarge},
      {"objects", {.maxObjects = 5}, kMXPStatus_TooLarge},
      {"entries of one container", {.maxContainerCount = 2}, kMXPStatus_Malformed},
      {"depth", {.maxDepth = 8}, kMXPStatus_TooLarge},
      {"all within", {}, kMXPStatus_NoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read read;
    ReadRoot(bytes, &read, c.limits);
    EXPECT_EQ(read.status, c.status);
    if (c.status != kMXPStatus_NoError) {
      EXPECT_EQ(read.failures.size(), 1u);
    }
    // Limits on bytes, objects and entries must stop the read before an object exists. For depth
    // the test leaves open whether some nodes were made first.
    if (c.status != kMXPStatus_NoError && std::string(c.name) != "depth") {
      EXPECT_TRUE(read.made.empty());
    }
  }
}

TEST(KeyedArchive, ClassesOutsideTheRegistryAreNeverMade) {
  wb::KeyedArchiveRegistry empty;
  std::unique_ptr<KeyedUnarchiver> unarchiver;
  // An empty registry does not stop Create; the refusal comes when the object is decoded. The
  // bytes are a temporary that is gone after this statement, so the later decodes must work
  // without them.
  ASSERT_EQ(KeyedUnarchiver::Create(Write(Tree()), &empty, &unarchiver), kMXPStatus_NoError);
  SystemLogCapture log;
  // The key accepts TestNode, yet nothing is made: a class has to be in the registry as well as in
  // the list given to the decode.
  EXPECT_EQ(unarchiver->decodeItem("root", {TestNode::kClassName}).kind, ArchiveItem::Kind::None);
  EXPECT_EQ(unarchiver->status(), kMXPStatus_Unsupported);
  EXPECT_TRUE(unarchiver->decodedObjects().empty());
  // The failure stays: later decodes give nothing.
  EXPECT_EQ(unarchiver->decodeInt64("version", -1), -1);
}

TEST(KeyedArchive, WritingRefusesWhatPropertyListsCannotHold) {
  Ref<Dictionary> info = Dictionary::create();
  info->set(MakeNumber(1), MakeString("a key that is no string"));
  auto node = Node("x");
  node->info = info;
  KeyedArchiver archiver;
  // The unsuitable key is two levels down, inside the node's record. The test expects the error
  // from finish, which must also leave `bytes` empty.
  archiver.encodeObject("root", node);
  std::vector<uint8_t> bytes;
  SystemLogCapture log;
  EXPECT_EQ(archiver.finish(&bytes), kMXPStatus_Unsupported);
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
