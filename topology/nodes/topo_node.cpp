/*
 * Keeps a tree of shared nodes that several threads may use, saves and restores it through a keyed
 * archive, and connects nodes to a settings context. The link methods copy or replace fields under
 * the node's own mutex and release it before they call into another node, so they do not nest two
 * node locks. Decoding runs from the base class outward, and a level goes on only if the one below
 * succeeded. Settings requests arrive from the context through a static callback and a small
 * binding record, while change notices go out to the delegates by way of the main loop.
 */
#include "topology/nodes/topo_node.h"

#include "core/log/log.h"
#include "host/runtime/main_loop.h"
#include "settings/settings_screens.h"
#include "settings/settings_values.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstdio>

WB_LOG_CATEGORY_DEFINE(topo_node, "topo_node", kLogLevelNotice, 0);
WB_LOG_CATEGORY_DEFINE(topo_node_settings, "topo_node_settings", kLogLevelNotice, 0);
WB_LOG_CATEGORY_DEFINE(topo_node_device, "topo_node_device", kLogLevelNotice, 0);

namespace {

constexpr int64_t kTopoNodeArchiveVersion = 1;

// What "parent" and "children" may hold.
wb::ArchiveItem _DecodeLink(wb::KeyedUnarchiver& coder, const char* key) {
  // The list is wider than what initWithCoder keeps: a string or a date passes here and is refused
  // there with kMXPStatus_WrongKind.
  return coder.decodeItem(key, {wb::kArchiveClass_Array, wb::kArchiveClass_Dictionary, kTopoNodeClass,
                                wb::kArchiveClass_String, wb::kArchiveClass_Date});
}

}  // namespace

// Names that differ only in case, such as "Attic" and "attic", compare as 0, so 0 does not mean
// equal strings, and a caller that needs a fixed order must break the tie itself.
int TopoNode_LocalizedCompare(const std::string& a, const std::string& b) {
  // The user's language's order, letters before case; one collator per
  // thread, since a tree sort compares many times.
  thread_local const QCollator collator = [] {
    QCollator made{QLocale()};
    made.setCaseSensitivity(Qt::CaseInsensitive);
    return made;
  }();
  return collator.compare(QString::fromStdString(a), QString::fromStdString(b));
}

// ---------------------------------------------------------------------------
// TopoNode

TopoNode::~TopoNode() = default;

TopoNodePtr TopoNode::parent() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_parent.lock();
}

void TopoNode::setParent(const TopoNodePtr& parent) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_parent = parent;
}

std::vector<TopoNodePtr> TopoNode::children() const {
  std::lock_guard<std::mutex> hold(m_lock);
  // The copy lets a caller walk the children, or change this node meanwhile, without holding the
  // non-recursive m_lock.
  return m_children;
}

size_t TopoNode::numberOfChildren() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_children.size();
}

TopoNodePtr TopoNode::childAtIndex(size_t index) const {
  std::lock_guard<std::mutex> hold(m_lock);
  return index < m_children.size() ? m_children[index] : nullptr;
}

// The child must not be in the list yet: nothing here looks for duplicates, and a node listed
// twice makes TopoNode_FinishDecoding refuse the saved tree.
void TopoNode::addChild(const TopoNodePtr& child) {
  if (!child) return;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_children.push_back(child);
  }
  // m_lock is free again here, so two threads that link nodes in opposite directions cannot block
  // each other. shared_from_this throws unless a shared_ptr already owns the node, so a
  // constructor must not call addChild.
  child->setParent(shared_from_this());
}

void TopoNode::removeChild(const TopoNodePtr& child) {
  if (!child) return;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (std::find(m_children.begin(), m_children.end(), child) == m_children.end()) return;
  }
  child->setParent(nullptr);
  std::lock_guard<std::mutex> hold(m_lock);
  // The list may have changed while the lock was free, so the child is searched for again. If
  // another thread has removed it by now, nothing is erased.
  std::erase(m_children, child);
}

// Parent links stay as they are, and the new list is not compared with the old one.
// TopoNode_FinishDecoding passes an empty list to cut a node off from its children.
void TopoNode::setChildrenOrder(std::vector<TopoNodePtr> children) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_children = std::move(children);
}

bool TopoNode::hasAncestorOrSelf(const TopoNode* node) const {
  // A parent chain never holds a cycle, but a bound keeps a broken one finite.
  size_t steps = 0;
  // The strong pointer keeps each ancestor alive while it is examined. A null `node` gives false,
  // because the loop ends before a null pointer is compared.
  for (TopoNodePtr current = std::const_pointer_cast<TopoNode>(shared_from_this()); current && steps < 100000;
       current = current->parent(), ++steps) {
    if (current.get() == node) return true;
  }
  return false;
}

std::string TopoNode::interface() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_interface;
}

void TopoNode::setInterface(std::string interface) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_interface = std::move(interface);
}

std::string TopoNode::debugPrefix() const {
  char line[160];
  std::snprintf(line, sizeof(line), "<%s: %p retains %d>", className(), static_cast<const void*>(this),
                static_cast<int>(weak_from_this().use_count()));
  return line;
}

std::string TopoNode::debugLine() const { return debugPrefix(); }

// Prints `node`, not the receiver, and calls itself one level deeper for each child, so the
// children must form no cycle. A leaf adds no line break. A root, its child and its grandchild
// give lines indented by 0, 4 and 8 spaces, then an empty line, as both upper levels end with a
// break.
std::string& TopoNode::describeOne(std::string& out, const TopoNode& node, unsigned indent) const {
  out += node.debugLine();
  const std::vector<TopoNodePtr> children = node.children();
  if (children.empty()) return out;
  out += '\n';
  for (const TopoNodePtr& child : children) {
    out.append(4 * (indent + 1), ' ');
    describeOne(out, *child, indent + 1);
    out += '\n';
  }
  return out;
}

std::string TopoNode::debugDescription() const {
  std::string out;
  return describeOne(out, *this, 0);
}

void TopoNode::encodeWithCoder(wb::KeyedArchiver& coder) const {
  coder.encodeInt64("version", kTopoNodeArchiveVersion);
  coder.encodeObject("parent", parent());
  std::vector<wb::ArchiveItem> items;
  for (const TopoNodePtr& child : children()) items.push_back(wb::ArchiveItem::FromObject(child));
  coder.encodeItem("children", wb::ArchiveItem::FromItems(std::move(items)));
  coder.encodeValue("interface", wb::MakeString(interface()).get());
  // A hash above 0x7FFFFFFF is stored as a negative number: 0xFFFFFFFF is written as -1, and the
  // cast to uint32_t in initWithCoder turns -1 back into 0xFFFFFFFF.
  coder.encodeInt64("lastArchiveFileHash", static_cast<int32_t>(lastArchiveFileHash()));
}

// The links and the interface are decoded into locals and set together once the coder reports no
// failure, so a refused archive leaves them as they were. Calls to fail do not leave the function;
// the status check below does.
MXPStatus TopoNode::initWithCoder(wb::KeyedUnarchiver& coder) {
  // The stored "version" is not read: every version decodes the same keys.
  const wb::ArchiveItem parentItem = _DecodeLink(coder, "parent");
  if (!parentItem.empty() && !parentItem.objectAs<TopoNode>()) {
    coder.fail(kMXPStatus_WrongKind, "a node's parent is no node");
  }
  const wb::ArchiveItem childItems = _DecodeLink(coder, "children");
  std::vector<TopoNodePtr> children;
  // An array with entries comes as a list of items, while an empty one may come as a plain value.
  // That value and an empty item both mean no children; anything else is refused.
  if (childItems.kind == wb::ArchiveItem::Kind::Array) {
    for (const wb::ArchiveItem& item : childItems.items) {
      TopoNodePtr child = item.objectAs<TopoNode>();
      if (!child) {
        coder.fail(kMXPStatus_WrongKind, "a node's child is no node");
        break;
      }
      children.push_back(std::move(child));
    }
  } else if (childItems.kind == wb::ArchiveItem::Kind::Value && childItems.value->asArray() &&
             childItems.value->asArray()->empty()) {
    // No children.
  } else if (!childItems.empty()) {
    coder.fail(kMXPStatus_WrongKind, "a node's children are no array of nodes");
  }
  const wb::ValuePtr interface = coder.decodeValue("interface", {wb::kArchiveClass_String});
  if (coder.status() != kMXPStatus_NoError) return coder.status();
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_parent = parentItem.objectAs<TopoNode>();
    m_children = std::move(children);
    m_interface = interface ? interface->asString()->str() : std::string();
  }
  setLastArchiveFileHash(static_cast<uint32_t>(coder.decodeInt64("lastArchiveFileHash")));
  return kMXPStatus_NoError;
}

// ---------------------------------------------------------------------------
// TopoNode_SettingsProtocol

TopoNode_SettingsProtocol::~TopoNode_SettingsProtocol() {
  // The destructor body runs before the members are destroyed, so the context, which was given a
  // raw pointer to the binding, is released while m_binding still exists.
  if (m_settingsContext) SettingsContext_Release(m_settingsContext);
}

// Must run once the concrete class is in place: from this class's own constructor the virtual call
// would reach the settingsDevice() that answers 0, and no context would be made. A call with a
// context already present does nothing.
void TopoNode_SettingsProtocol::initTopoNodeSettingsProtocolCommon() {
  const int32_t kind = settingsDevice();
  if (kind == 0 || m_settingsContext) return;
  const MXPStatus status = SettingsContext_Create(&m_settingsContext, static_cast<uint32_t>(kind));
  if (status != kMXPStatus_NoError) {
    m_settingsContext = nullptr;
    WB_LOG(topo_node_settings, kLogLevelError, "### settings context for device kind %d: %d\n", kind, (int)status);
    return;
  }
  if (adoptsSettingsValueDelegate()) setSettingsValueDelegate(this);
}

MXPStatus TopoNode_SettingsProtocol::refreshSettings() {
  // The weak pointer keeps a pending refresh from holding the node alive; if the node is gone when
  // the main loop gets there, nothing happens. While the handler runs, `self` owns the node.
  std::weak_ptr<TopoNode> weakSelf = weak_from_this();
  MainLoop_Post([weakSelf] {
    if (auto self = std::static_pointer_cast<TopoNode_SettingsProtocol>(weakSelf.lock())) self->handleSettingsUpdate();
  });
  return kMXPStatus_NoError;
}

MXPStatus TopoNode_SettingsProtocol::setSettingsLevel(int32_t level) {
  if (!m_settingsContext) return kMXPStatus_BadArgument;
  return SettingsContext_SetLevel(m_settingsContext, static_cast<uint32_t>(level));
}

bool TopoNode_SettingsProtocol::hasSettingsLevel(int32_t level) const {
  return m_settingsContext && SettingsContext_HasLevel(m_settingsContext, static_cast<uint32_t>(level));
}

int32_t TopoNode_SettingsProtocol::settingsLevel() const {
  return m_settingsContext ? static_cast<int32_t>(SettingsContext_GetLevel(m_settingsContext)) : 0;
}

bool TopoNode_SettingsProtocol::hasEditMode() const {
  return m_settingsContext && SettingsContext_HasEditMode(m_settingsContext);
}

MXPStatus TopoNode_SettingsProtocol::getValueForSettingKey(wb::ValuePtr* outValue, const char* key) const {
  if (!outValue || !key || !m_settingsContext) return kMXPStatus_BadArgument;
  wb::ValuePtr value;
  const MXPStatus status = SettingsContext_CopyValueForSettingKey(m_settingsContext, key, &value);
  if (status != kMXPStatus_NoError) return status;
  // Success without a value becomes an error, so a caller that sees kMXPStatus_NoError has a
  // non-null value. The failure paths here leave *outValue unchanged.
  if (!value) return kMXPStatus_NoMemory;
  *outValue = std::move(value);
  return kMXPStatus_NoError;
}

void TopoNode_SettingsProtocol::setSettingsValueDelegate(SettingsValueDelegate* delegate) {
  if (!m_settingsContext) return;
  if (!delegate) {
    SettingsContext_SetValueDelegate(m_settingsContext, nullptr, nullptr);
    m_binding.reset();
    return;
  }
  auto binding = std::make_unique<Binding>();
  binding->value = delegate;
  binding->function = dynamic_cast<SettingsFunctionDelegate*>(delegate);
  SettingsContext_SetValueDelegate(m_settingsContext, topoNodeSettingsCallback, binding.get());
  // Frees the former binding, so it must follow the registration of the new one; otherwise the
  // context would briefly hold a pointer to freed memory. Moving the unique_ptr keeps the
  // registered address.
  m_binding = std::move(binding);
}

MXPStatus TopoNode_SettingsProtocol::copyValueForSettingKey(wb::ValuePtr* outValue, const char* key) {
  return kMXPStatus_NotFound;
}

void TopoNode_SettingsProtocol::handleSettingsUpdate() {
  if (m_settingsDelegates.empty() || !adoptsSettingsValueDelegate() || !m_settingsContext) return;
  wb::Ref<wb::Dictionary> settings;
  const MXPStatus status = SettingsContext_CopyAllSettings(m_settingsContext, &settings);
  if (status != kMXPStatus_NoError || !settings) {
    WB_LOG(topo_node_settings, kLogLevelError, "### settings of %s: %d\n", className(), (int)status);
    return;
  }
  // A snapshot, so that a delegate may leave while it is told.
  for (const auto& member : m_settingsDelegates.snapshot()) {
    // Null for a delegate destroyed since it joined the set; otherwise the strong pointer keeps it
    // alive through the call.
    std::shared_ptr<SettingsUIDelegate> delegate = member.lock();
    if (delegate && delegate->implements(SettingsUIDelegate::Operation::SettingsChanged)) {
      delegate->settingsChangedStatus(settings.get(), kMXPStatus_NoError);
    }
  }
}

MXPStatus TopoNode_SettingsProtocol::topoNodeSettingsCallback(void* refcon, uint32_t selector,
                                                              const wb::Dictionary* params, wb::ValuePtr* outValue) {
  const Binding* binding = static_cast<const Binding*>(refcon);
  if (!params || !binding || !binding->value) return kMXPStatus_BadArgument;
  // Function requests are handled before outValue is checked, since they return a status and no
  // value.
  if (selector == kSettingsCallback_Function) {
    if (!binding->function) return kMXPStatus_Unsupported;
    return binding->function->callbackFunctionWithParamDict(params);
  }
  if (selector != kSettingsCallback_Value) return kMXPStatus_Unsupported;
  const wb::Value* key = params->get(kSettingsCallbackParamKey_SettingKey);
  if (!outValue || !key || !key->asString()) return kMXPStatus_BadArgument;
  return binding->value->copyValueForSettingKey(outValue, key->asString()->str().c_str());
}

// ---------------------------------------------------------------------------
// TopoDeviceNode

void TopoDeviceNode::recordPossiblePasswordIfUnconnected(const wb::String* password) {
  // A new node starts with kTopoConfigRead_OK, so it records nothing until its status changes.
  // kTopoConfigRead_Paused does not prevent recording.
  const int32_t status = configReadStatus();
  if (!password || status == kTopoConfigRead_OK || status == kTopoConfigRead_InProgress) return;
  std::lock_guard<std::mutex> hold(nodeLock());
  for (const auto& known : m_passwordAttemptList) {
    // Compares the text, not the pointer. A password already taken by getNextPossiblePassword is
    // no longer listed and can be recorded again.
    if (known->view() == password->view()) return;
  }
  m_passwordAttemptList.push_back(wb::Ref<wb::String>::retain(const_cast<wb::String*>(password)));
}

wb::Ref<wb::String> TopoDeviceNode::getNextPossiblePassword() {
  std::lock_guard<std::mutex> hold(nodeLock());
  if (m_passwordAttemptList.empty()) return nullptr;
  wb::Ref<wb::String> first = std::move(m_passwordAttemptList.front());
  m_passwordAttemptList.erase(m_passwordAttemptList.begin());
  return first;
}

size_t TopoDeviceNode::possiblePasswordCount() const {
  std::lock_guard<std::mutex> hold(nodeLock());
  return m_passwordAttemptList.size();
}

std::string TopoDeviceNode::statusDescription() const {
  // Both tables are indexed by enum value, so their order and the bounds 8 and 5 below must follow
  // TopoConfigReadStatus and TopoDiscoveryStatus.
  static const char* const kReadTexts[] = {
      " [cfg read ok", " [cfg read ok + paused", " [cfg read not attempted", " [cfg read in progress",
      " [cfg read no stored password", " [cfg read failed", " [cfg not found", " [cfg was unarchived",
  };
  static const char* const kDiscoveryTexts[] = {
      " - disc new]", " - disc processing]", " - disc updating]", " - disc complete]", " - disc failed]",
  };
  const int32_t read = configReadStatus();
  const int32_t discovery = discoveryStatus();
  std::string text;
  // The first text opens the bracket and the second closes it: read 5 with discovery 4 gives "
  // [cfg read failed - disc failed]". A value outside its table adds nothing.
  if (read >= 0 && read < 8) text += kReadTexts[read];
  if (discovery >= 0 && discovery < 5) text += kDiscoveryTexts[discovery];
  return text;
}

void TopoDeviceNode::encodeWithCoder(wb::KeyedArchiver& coder) const {
  TopoNode_SettingsProtocol::encodeWithCoder(coder);
  coder.encodeInt64("ipv4Address", static_cast<int32_t>(ipv4Address()));
  coder.encodeInt64("ipv4Mask", static_cast<int32_t>(ipv4Mask()));
}

MXPStatus TopoDeviceNode::initWithCoder(wb::KeyedUnarchiver& coder) {
  // On failure the addresses and statuses keep their earlier values. A subclass that needs other
  // statuses than those set below must set them after this call returns.
  const MXPStatus status = TopoNode_SettingsProtocol::initWithCoder(coder);
  if (status != kMXPStatus_NoError) return status;
  setIpv4Address(static_cast<uint32_t>(coder.decodeInt64("ipv4Address")));
  setIpv4Mask(static_cast<uint32_t>(coder.decodeInt64("ipv4Mask")));
  // Statuses are never stored.
  setConfigReadStatus(kTopoConfigRead_NotAttempted);
  setDiscoveryStatus(kTopoDiscovery_New);
  return kMXPStatus_NoError;
}
