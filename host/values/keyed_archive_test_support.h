/*
 * A TestNode stores itself under four keys and reads the same four back, with the parent as a weak
 * link and the children as strong ones. The registry's factory makes an empty node, which
 * initWithCoder then fills.
 */
#pragma once
// Test code only: a small archivable class with a name, a weak parent link
// and children, and its registry, for the keyed archive's test and fuzz
// target.
#include "host/values/keyed_archive.h"

#include <memory>
#include <string>
#include <vector>

namespace wb::keyed_archive_testing {

class TestNode : public KeyedCodable, public std::enable_shared_from_this<TestNode> {
 public:
  static constexpr char kClassName[] = "TestNode";
  const char* archiveClassName() const override { return kClassName; }

  void encodeWithCoder(KeyedArchiver& coder) const override {
    coder.encodeValue("name", name.get());
    // A root's parent locks to null, so null is a normal value to encode here.
    coder.encodeObject("parent", parent.lock());
    std::vector<ArchiveItem> items;
    for (const auto& child : children) items.push_back(ArchiveItem::FromObject(child));
    coder.encodeItem("children", ArchiveItem::FromItems(std::move(items)));
    coder.encodeValue("info", info.get());
  }

  MXPStatus initWithCoder(KeyedUnarchiver& coder) override {
    ValuePtr decodedName = coder.decodeValue("name", {kArchiveClass_String});
    name = decodedName ? Ref<String>::retain(decodedName->asString()) : nullptr;
    // The weak link does not keep the parent alive; its owner must be elsewhere, such as a list of
    // the decoded objects.
    parent = coder.decodeItem("parent", {kClassName}).objectAs<TestNode>();
    // The accepted classes cover the array and also the nodes inside it.
    const ArchiveItem children = coder.decodeItem("children", {kArchiveClass_Array, kClassName});
    for (const ArchiveItem& child : children.items) {
      if (auto node = child.objectAs<TestNode>()) this->children.push_back(node);
    }
    info = coder.decodeValue("info", {kArchiveClass_Dictionary, kArchiveClass_Array, kArchiveClass_String,
                                      kArchiveClass_Number, kArchiveClass_Date});
    // The decodes above are not checked one by one; a failure in them is passed on here.
    return coder.status();
  }

  void addChild(const std::shared_ptr<TestNode>& child) {
    children.push_back(child);
    // The parent must already be owned by a shared_ptr, or shared_from_this throws.
    child->parent = shared_from_this();
  }

  Ref<String> name;
  std::weak_ptr<TestNode> parent;
  std::vector<std::shared_ptr<TestNode>> children;
  ValuePtr info;
};

inline const KeyedArchiveRegistry& TestRegistry() {
  static const KeyedArchiveRegistry registry = [] {
    KeyedArchiveRegistry made;
    made.add(TestNode::kClassName, {}, [] { return std::make_shared<TestNode>(); });
    return made;
  }();
  return registry;
}

}  // namespace wb::keyed_archive_testing
