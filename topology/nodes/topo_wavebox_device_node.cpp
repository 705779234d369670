/*
 * Keeps a base station's record and a setup controller in step with it, and answers settings from
 * the record, the read status, the clients and the connection above. setInfo stores a record and
 * then makes or retargets the controller on the main thread; a decoded node gets its record with
 * an idle controller instead. Other threads may read at any time, so shared references are copied
 * or swapped under nodeLock(), which is released before the controller, the owner or the
 * notification center is called. closeSetupController undoes the links to the controller, at the
 * latest in the destructor.
 */
#include "topology/nodes/topo_wavebox_device_node.h"

#include "core/log/log.h"
#include "core/platform/main_thread_notification.h"
#include "core/platform/mutable_deep_copy.h"
#include "core/text/number_text.h"
#include "device/bsref/bs_settings.h"
#include "device/discovery/bs_utilities.h"
#include "engines/configuration/bs_configuration_monitor.h"
#include "host/runtime/main_loop.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/nodes/topo_connection_node.h"

#include <cstdio>
#include <cstring>
#include <functional>

WB_LOG_CATEGORY_DEFINE(topo_node_device_wavebox, "topo_node_device_wavebox", kLogLevelNotice, 0);

namespace {

// A null value and one that is no string both give empty text, so callers can pass the result of a
// lookup straight in.
std::string _Text(const wb::Value* value) {
  return value && value->asString() ? value->asString()->str() : std::string();
}

// The keys a base station asks of the connection above it.
constexpr const char* kConnectionKeys[] = {
    "connectionStats",          "connectionType",          "connectionStats.XmitSpeed",
    "connectionStats.SignalStrength", "connectionStats.Quality", "connectionStats.PHYMode",
    "connectionStats.XmitSpeedMax",   "connectionStats.Duplex",
};

// The setup controller is used on the main thread only; the engine queue
// waits for it there (the main thread never waits for the engine).
void _OnMainThread(const std::function<void()>& work) {
  // Already on the main thread the work runs in place, rather than waiting for a loop that this
  // same thread has to turn.
  if (MainLoop_IsMainThread()) {
    work();
    return;
  }
  // Callers pass lambdas that capture their locals by reference, which relies on this call
  // waiting. A failure is logged here and not returned to them.
  const MXPStatus status = MainLoop_RunAndWait(work);
  if (status != kMXPStatus_NoError) {
    WB_LOG(topo_node_device_wavebox, kLogLevelError, "### setup controller work on the main thread: %d\n",
           (int)status);
  }
}

// Fills the result and reports success in one return statement. copyValueForSettingKey writes its
// out parameter only through this, so the other returns leave it untouched.
MXPStatus _Answer(wb::ValuePtr* out, wb::ValuePtr value) {
  *out = std::move(value);
  return kMXPStatus_NoError;
}

}  // namespace

bool IsUnsupportedProductID(int32_t productID) { return productID == 3 || productID == 102; }

bool IsSupportedFirmwareVersion(const wb::String* version) {
  if (!version) return false;
  NumVersion packed = 0;
  if (NumVersion_FromString(version->str().c_str(), version->size(), &packed) != kMXPStatus_NoError) return false;
  // The version is packed with the major number in the top byte, the next two numbers in one hex
  // digit each, and the release stage in the low bytes. 7.3.1 gives 0x0731 in the upper half and
  // passes at any stage; 7.3 gives 0x0730 and fails.
  return packed >= 0x7310000;
}

std::shared_ptr<TopoWaveboxDeviceNode> TopoWaveboxDeviceNode::create() {
  auto node = std::make_shared<TopoWaveboxDeviceNode>();
  // initWithCoder ends with these same two calls, so a new and a decoded node start with the same
  // read status and settings setup.
  node->setConfigReadStatus(kTopoConfigRead_NotAttempted);
  node->initTopoNodeSettingsProtocolCommon();
  return node;
}

// The controller holds plain pointers to this node as context and delegate, so they must be
// cleared before the node is gone. When the last reference ends on another thread, this waits for
// the main thread.
TopoWaveboxDeviceNode::~TopoWaveboxDeviceNode() { closeSetupController(); }

wb::Ref<wb::Dictionary> TopoWaveboxDeviceNode::info() const {
  // The lock covers just the copy of the reference. The caller's reference keeps its record alive
  // even if setInfo puts in another one meanwhile.
  std::lock_guard<std::mutex> hold(nodeLock());
  return m_info;
}

uint32_t TopoWaveboxDeviceNode::productID() const { return BSUtilities_GetProductIDFromBaseStation(info().get()); }

std::string TopoWaveboxDeviceNode::deviceIdentifier() const {
  // Fetched once, so the null test and the lookup see the same record.
  const wb::Ref<wb::Dictionary> record = info();
  return record ? _Text(record->get("raMA")) : std::string();
}

std::string TopoWaveboxDeviceNode::comparisonKey() const {
  const wb::Ref<wb::Dictionary> record = info();
  return record ? _Text(BSUtilities_GetName(record.get())) : std::string();
}

int TopoWaveboxDeviceNode::localizedCompareDeviceNode(const TopoNode& other) const {
  return TopoNode_LocalizedCompare(comparisonKey(), other.comparisonKey());
}

std::string TopoWaveboxDeviceNode::description() const {
  char line[160];
  // Only the class name and the pointer go through the fixed buffer; the station's name is
  // appended as a string, so a long one is not cut.
  std::snprintf(line, sizeof(line), "<%s: %p> ('", className(), static_cast<const void*>(this));
  return line + comparisonKey() + "')";
}

std::string TopoWaveboxDeviceNode::debugLine() const {
  return debugPrefix() + " ('" + comparisonKey() + "' " + deviceIdentifier() + statusDescription() + ")";
}

bool TopoWaveboxDeviceNode::hasWirelessConnection() const {
  // Read from the link each time and not stored, so moving the node changes the answer at once.
  // Without a parent, or below a node that is no connection, it is false.
  const auto connection = std::dynamic_pointer_cast<TopoDeviceConnectionNode>(parent());
  return connection && connection->medium() == kTopoConnectionMedium_WiFi;
}

std::shared_ptr<WBSetupController> TopoWaveboxDeviceNode::config() const {
  std::lock_guard<std::mutex> hold(nodeLock());
  return m_config;
}

std::shared_ptr<SetupUIDelegate> TopoWaveboxDeviceNode::asSetupDelegate() {
  // The aliasing constructor shares the node's reference count but points at its SetupUIDelegate
  // base, whose address can differ from the node's. shared_from_this needs a node held by a
  // shared_ptr, as create() makes it.
  return std::shared_ptr<SetupUIDelegate>(shared_from_this(), static_cast<SetupUIDelegate*>(this));
}

void TopoWaveboxDeviceNode::setInfo(const wb::Dictionary* record) {
  // Prepared before the lock is taken, which then covers only the swap.
  wb::Ref<wb::Dictionary> published = TopoNode_PublishedDictionary(record);
  {
    std::lock_guard<std::mutex> hold(nodeLock());
    m_info = std::move(published);
  }
  // The record has to be stored first, because the controller's setup reads it back through
  // info(). The lock must be free by now: the work takes it again, and this thread waits for that
  // work.
  _OnMainThread([&] {
    createSetupControllerIfNecessary(true);
    if (auto controller = config()) controller->updateRememberKeychainFlagsIfInitializing();
  });
}

void TopoWaveboxDeviceNode::createSetupControllerIfNecessary(bool live) {
  if (!MainLoop_IsMainThread()) {
    _OnMainThread([&] { createSetupControllerIfNecessary(live); });
    return;
  }
  const wb::Ref<wb::Dictionary> record = info();
  std::shared_ptr<WBSetupController> controller = config();
  // Made once and then kept: later records, even null or of another kind, only change what the
  // existing controller targets.
  if (!controller && BSUtilities_IsBrowseRecord(record.get())) {
    controller = WBSetupController::setupController();
    if (!controller) {
      WB_LOG(topo_node_device_wavebox, kLogLevelError, "### no setup controller for '%s'\n", comparisonKey().c_str());
      return;
    }
    // The links are set before the controller goes into m_config, so a thread calling config()
    // does not get one that lacks them.
    controller->setContext(this);
    controller->setSettingsValueDelegate(this);
    controller->setSettingsFunctionDelegate(this);
    std::lock_guard<std::mutex> hold(nodeLock());
    m_config = controller;
  }
  if (!controller) return;
  if (live) {
    // The record may be null here when a controller is left from an earlier one; its target is
    // then cleared and the node is taken off its setup delegates.
    controller->setHailnetRecord(record.get());
    if (record) controller->setupDelegates().add(asSetupDelegate());
    else controller->setupDelegates().remove(this);
  } else {
    // The state after decoding: the controller exists but has no target until setInfo calls again
    // with live set.
    controller->setHailnetRecord(nullptr);
  }
  controller->setMonitorForChanges(live);
}

void TopoWaveboxDeviceNode::closeSetupController() {
  std::shared_ptr<WBSetupController> controller;
  {
    std::lock_guard<std::mutex> hold(nodeLock());
    // Moving the reference out empties m_config, so a second call finds nothing and returns. The
    // controller is then closed without the lock.
    controller = std::move(m_config);
  }
  if (!controller) return;
  _OnMainThread([&] {
    // The links to the node are cut before the connections close, so that nothing reported during
    // closing goes through them to a node that may be in its destructor.
    controller->setContext(nullptr);
    controller->setupDelegates().remove(this);
    controller->setSettingsValueDelegate(nullptr);
    controller->setSettingsFunctionDelegate(nullptr);
    controller->closeAllConnections();
    controller.reset();  // the last reference ends on the main thread
  });
}

wb::Ref<wb::Dictionary> TopoWaveboxDeviceNode::systemInterfaces() const {
  std::lock_guard<std::mutex> hold(nodeLock());
  return m_systemInterfaces;
}

void TopoWaveboxDeviceNode::setSystemInterfaces(const wb::Dictionary* interfaces) {
  wb::Ref<wb::Dictionary> published = TopoNode_PublishedDictionary(interfaces);
  std::lock_guard<std::mutex> hold(nodeLock());
  m_systemInterfaces = std::move(published);
}

wb::Ref<wb::Dictionary> TopoWaveboxDeviceNode::connectedClients() const {
  std::lock_guard<std::mutex> hold(nodeLock());
  return m_connectedClients;
}

void TopoWaveboxDeviceNode::setConnectedClients(const wb::Dictionary* clients) {
  // Declared outside the block so that the notification goes out after the lock is released.
  wb::Ref<wb::Dictionary> userInfo;
  {
    std::lock_guard<std::mutex> hold(nodeLock());
    // Compares pointers with the dictionary last given, not contents: an equal but different
    // dictionary is stored and announced again, the same one is ignored even if changed since.
    // Null on a new node also returns here, as nothing was given yet.
    if (m_connectedClientsGiven.get() == clients) return;
    // The dictionary given is kept only to know it when it is offered again.
    m_connectedClientsGiven = wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(clients));
    m_connectedClients = TopoNode_PublishedDictionary(clients);
    userInfo = m_connectedClients;
  }
  // Uses the local reference, so observers get this call's clients even if another call has
  // replaced the member by then.
  postNotificationNameOnMainThread(wb::NotificationCenter::Default(), kTopoWaveboxDeviceClientsChangedNotification,
                                   this, std::move(userInfo), false);
}

std::shared_ptr<TopoDiskTask> TopoWaveboxDeviceNode::diskTask() const {
  std::lock_guard<std::mutex> hold(nodeLock());
  return m_diskTask;
}

void TopoWaveboxDeviceNode::setDiskTask(std::shared_ptr<TopoDiskTask> task) {
  std::lock_guard<std::mutex> hold(nodeLock());
  m_diskTask = std::move(task);
}

MXPStatus TopoWaveboxDeviceNode::copyValueForSettingKey(wb::ValuePtr* outValue, const char* key) {
  if (!outValue || !key) return kMXPStatus_BadArgument;
  const std::string_view name = key;
  // The status and the product are read once, so the tests below judge the same state even if
  // another thread changes it. A key whose condition does not hold falls through to the NotFound
  // at the end.
  const int32_t readStatus = configReadStatus();
  const bool unsupported = IsUnsupportedProductID(static_cast<int32_t>(productID()));

  if (name == "connectedClients") {
    const wb::Ref<wb::Dictionary> clients = connectedClients();
    // An empty client list counts as no value, just like a missing one.
    if (!clients || clients->empty()) return kMXPStatus_NotFound;
    // The caller gets its own deep copy to change, as the stored dictionary is shared with other
    // readers.
    return _Answer(outValue, mutableCopyDeep(clients.get()));
  }
  if (name == "enterBasePassword" &&
      (readStatus == kTopoConfigRead_NoStoredPassword || readStatus == kTopoConfigRead_Failed)) {
    // An unsupported model gets no password notice: product 102 with a failed read answers
    // NotFound, while a supported product gets a value.
    if (unsupported) return kMXPStatus_NotFound;
    return _Answer(outValue, wb::MakeString(""));
  }
  if (readStatus == kTopoConfigRead_NotFound) {
    if (name == "deviceNotFound.forget" || name == "deviceNotFound.moreinfo") {
      return _Answer(outValue, wb::MakeString(""));
    }
    if (name == "deviceNotFound") return _Answer(outValue, wb::MakeString(comparisonKey()));
  }
  for (const char* connectionKey : kConnectionKeys) {
    if (name != connectionKey) continue;
    // The node has no link data of its own, so it asks its parent. A root, or a parent that
    // answers no settings, gives NotFound.
    const auto connection = std::dynamic_pointer_cast<TopoNode_SettingsProtocol>(parent());
    if (!connection || !connection->adoptsSettingsValueDelegate()) return kMXPStatus_NotFound;
    wb::ValuePtr value;
    const MXPStatus status = connection->copyValueForSettingKey(&value, key);
    if (status != kMXPStatus_NoError) return status;
    // Turns a success without a value into NotFound, so the caller need not expect an empty result
    // from these keys.
    if (!value) return kMXPStatus_NotFound;
    return _Answer(outValue, std::move(value));
  }
  if (name == "unsupportedDevice" || name == "unsupported_waIP") {
    if (!unsupported) return kMXPStatus_NotFound;
    if (name == "unsupportedDevice") return _Answer(outValue, wb::MakeString(""));
    // An address of 0 counts as none and is not turned into text.
    wb::Ref<wb::String> address = ipv4Address() ? BSSettings_CopyIPv4String(ipv4Address()) : nullptr;
    if (!address) return kMXPStatus_NotFound;
    return _Answer(outValue, std::move(address));
  }
  return kMXPStatus_NotFound;
}

MXPStatus TopoWaveboxDeviceNode::callbackFunctionWithParamDict(const wb::Dictionary* params) {
  const wb::Value* selector = params ? params->get(kSettingsCallbackParamKey_FunctionSelector) : nullptr;
  if (!selector || !selector->asString()) return kMXPStatus_BadArgument;
  const std::string_view name = selector->asString()->view();
  // The topology view controller answers the password action as the
  // owner's delegate.
  if (name == "enterBasePassword" || name == "deviceNotFound.moreinfo") return kMXPStatus_NoError;
  // The owner can be null, so both uses below test it first.
  TopoNodeOwner* engine = owner();
  if (name == "deviceNotFound.forget") {
    if (engine) {
      // The shared pointer keeps the node alive through the call that takes it out of the tree.
      engine->removeDeviceFromTreeAndRebuild(std::static_pointer_cast<TopoWaveboxDeviceNode>(shared_from_this()));
    }
    return kMXPStatus_NoError;
  }
  // Selectors the node does not know go to the owner with the parameters unchanged, and its status
  // is returned as it is.
  if (!engine || !engine->implementsFunctionDelegate()) return kMXPStatus_Unsupported;
  return engine->callbackFunctionWithParamDict(params);
}

void TopoWaveboxDeviceNode::setupMonitoredSettingChangedParamDictForController(MXPStatus status,
                                                                               const wb::Dictionary* params,
                                                                               WBSetupController* controller) {
  const wb::Value* setting = params ? params->get(kBSConfigurationRefreshBSSettingKey_BSSetting) : nullptr;
  if (!setting || !setting->asString() || setting->asString()->view() != "sySt" || !controller) return;
  TopoNodeContext* layer = context();
  // The node's context may be another kind of layer, and only a base station layer has the light
  // set here.
  if (!layer || !layer->isWaveboxDeviceLayer()) return;
  // Ignored problems do not count: a station whose problems are all ignored shows green.
  const int32_t wanted =
      controller->unignoredProblemCount() > 0 ? kTopoStatusLight_BlinkingAmber : kTopoStatusLight_Green;
  // Set only on a difference, so repeated reports of the same state leave the light alone.
  if (layer->statusLightMode() != wanted) layer->setStatusLightMode(wanted);
}

void TopoWaveboxDeviceNode::encodeWithCoder(wb::KeyedArchiver& coder) const {
  // The base class goes first, as in initWithCoder, and the keys below must stay the same in both.
  // Clients, system interfaces, disk task and controller are not written here.
  TopoDeviceNode::encodeWithCoder(coder);
  coder.encodeValue("info", info().get());
  coder.encodeBool("isPrimary", isPrimary());
  coder.encodeBool("isNATRouter", isNATRouter());
  coder.encodeBool("isPrimaryNATRouter", isPrimaryNATRouter());
  coder.encodeBool("isDHCPServer", isDHCPServer());
  coder.encodeBool("hasEthernetConnection", hasEthernetConnection());
  coder.encodeInt64("wifiRole", wifiRole());
}

MXPStatus TopoWaveboxDeviceNode::initWithCoder(wb::KeyedUnarchiver& coder) {
  const MXPStatus status = TopoDeviceNode::initWithCoder(coder);
  if (status != kMXPStatus_NoError) return status;
  // The list names the kinds allowed, nested values included, so an array or a string could also
  // come back as the record itself. That is why its kind is tested separately below.
  const wb::ValuePtr record =
      coder.decodeValue("info", {wb::kArchiveClass_Dictionary, wb::kArchiveClass_Array, wb::kArchiveClass_String,
                                 wb::kArchiveClass_Number, wb::kArchiveClass_Date});
  if (coder.status() != kMXPStatus_NoError) return coder.status();
  // A missing record is accepted and leaves the node without one; only a record of the wrong kind
  // fails.
  if (record && !record->asDictionary()) {
    coder.fail(kMXPStatus_WrongKind, "a base station's record is no dictionary");
    return coder.status();
  }
  {
    std::lock_guard<std::mutex> hold(nodeLock());
    // Stored directly and not through setInfo, which would make a live controller that monitors
    // the device.
    m_info = record ? wb::Ref<wb::Dictionary>::retain(record->asDictionary()) : nullptr;
  }
  createSetupControllerIfNecessary(false);
  setIsPrimary(coder.decodeBool("isPrimary"));
  setIsNATRouter(coder.decodeBool("isNATRouter"));
  setIsPrimaryNATRouter(coder.decodeBool("isPrimaryNATRouter"));
  setIsDHCPServer(coder.decodeBool("isDHCPServer"));
  setHasEthernetConnection(coder.decodeBool("hasEthernetConnection"));
  setWifiRole(static_cast<int32_t>(coder.decodeInt64("wifiRole")));
  // Set after the base class has decoded, so the node starts as not attempted whatever was
  // restored before.
  setConfigReadStatus(kTopoConfigRead_NotAttempted);
  initTopoNodeSettingsProtocolCommon();
  return kMXPStatus_NoError;
}
