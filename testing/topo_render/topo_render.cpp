/*
 * Turns a parsed fixture into a picture, a count of layers and a text of frames. TopoRender_Run
 * makes its own preferences, view and layer manager on each call, hangs one node per device below
 * its parent and reports it to the manager. It then measures, lays out and ends the animations
 * twice before it paints. The counts and the text are taken from the same settled scene as the
 * image, and the text comes from the manager's layers, not from the fixture.
 */
#include "testing/topo_render/topo_render.h"

#include "app/topoview/net_topo_device_layers.h"
#include "app/topoview/net_topo_manager.h"
#include "app/topoview/net_topo_view.h"
#include "core/platform/localized_strings.h"
#include "host/keychain/keychain_fake.h"
#include "host/notify/notification_center.h"
#include "host/prefs/preferences.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/dispatch_queue.h"
#include "settings/settings_table.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/nodes/topo_tree.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QVariantAnimation>

#include <atomic>
#include <map>
#include <sstream>

// ---- environment

struct TopoRenderEnvironment::Keychain {
  wb::KeychainFake keychain;
};

TopoRenderEnvironment::TopoRenderEnvironment() : m_keychain(std::make_unique<Keychain>()) {
  LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
  SettingsProtocol_Finalize();
  SettingsProtocol_Initialize();
  wb::KeychainBackend_Install(&m_keychain->keychain);
}

TopoRenderEnvironment::~TopoRenderEnvironment() {
  // What the setup controllers queued on the keychain ends before it goes.
  std::atomic<bool> done{false};
  // A marker queued behind the keychain work already waiting: once `done` is set, the queue has
  // got as far as this block. The block refers to a local of this destructor, hence the wait on
  // the next line.
  DispatchQueue_Async(WBSetupController::keychainQueue(), [&] { done.store(true); });
  SpinMainLoopPollingUntil([&] { return done.load(); });
  QCoreApplication::processEvents();
  // Uninstalled here because the backend points into m_keychain, which is destroyed as a member
  // after this body ends.
  wb::KeychainBackend_Install(nullptr);
  SettingsProtocol_Finalize();
}

namespace {

// Builds the record a device would be discovered with. The fixture's one address serves as both
// "raMA" and "waMA".
wb::Ref<wb::Dictionary> BrowseRecordOf(const TopoRenderDevice& device) {
  wb::Ref<wb::Dictionary> txt = wb::Dictionary::create();
  txt->set("syWV", wb::MakeNumber(device.productID));
  txt->set("syVs", wb::MakeString("7.9.1"));
  txt->set("raMA", wb::MakeString(device.mac.c_str()));
  txt->set("waMA", wb::MakeString(device.mac.c_str()));
  txt->set("syFl", wb::MakeNumber(device.problem ? 0x20 : 0));
  wb::Ref<wb::Dictionary> record = wb::Dictionary::create();
  // The TXT values also stand at the top level of the record. The copy comes before "txt" and
  // "name" are set, so the top level holds the TXT keys plus those two.
  for (const auto& entry : *txt) record->set(entry.key, entry.value);
  record->set("txt", txt);
  record->set("name", wb::MakeString(device.name.c_str()));
  return record;
}

void PutRect(std::ostringstream& out, const QRectF& rect) {
  out << ' ' << rect.x() << ' ' << rect.y() << ' ' << rect.width() << ' ' << rect.height();
}

void PutPoint(std::ostringstream& out, const QPointF& point) { out << ' ' << point.x() << ' ' << point.y(); }

// Writes rows first, then connections. DeviceLines in the tests reads the "device" lines by
// position and takes the label from the first quote to the end of the line, so the order of the
// fields and the closing quoted label have to stay.
std::string FramesOf(const NetTopoManager& manager, const QSize& sceneSize) {
  std::ostringstream out;
  out << "scene " << sceneSize.width() << ' ' << sceneSize.height() << '\n';
  for (const auto& row : manager.rows()) {
    for (NetTopoObjectLayer* layer : row) {
      out << (qobject_cast<NetTopoInternetLayer*>(layer) != nullptr ? "internet" : "device") << ' ' << layer->row
          << ' ' << layer->column;
      PutRect(out, layer->frame());
      out << " light " << layer->statusLightMode() << " \"" << layer->label().toStdString() << "\"\n";
    }
  }
  for (NetTopoDeviceConnectionLayer* line : manager.connectionLayers()) {
    // A connection layer sits between its two ends: its parent is the upstream layer and its first
    // child the downstream one. An end that is null is written as an empty label.
    NetTopoObjectLayer* up = line->parent();
    NetTopoObjectLayer* down = line->firstChild();
    out << "connection";
    PutRect(out, line->frame());
    out << " medium " << line->connectionMedium() << " style " << line->connectionStyle << " relationship "
        << line->upstreamDeviceSpatialRelationship << " side " << line->upstreamConnectionSide << " up";
    PutPoint(out, line->upstreamConnectionPoint());
    out << " down";
    PutPoint(out, line->downstreamConnectionPoint());
    out << " merge";
    PutPoint(out, line->siblingMergePoint());
    out << " \"" << (up != nullptr ? up->label().toStdString() : std::string()) << "\" -> \""
        << (down != nullptr ? down->label().toStdString() : std::string()) << "\"\n";
  }
  return out.str();
}

}  // namespace

// Ends the animations without waiting for real time: setting the current time to the total
// duration makes each one take its end value at once. Items that are not graphics objects, or not
// a TopoLayer, give a null `layer` and are passed over.
void TopoRender_FinishAnimations(QGraphicsScene* scene) {
  for (QGraphicsItem* item : scene->items()) {
    auto* layer = qobject_cast<TopoLayer*>(item->toGraphicsObject());
    QVariantAnimation* animation = layer != nullptr ? TopoLayer_FrameAnimation(layer) : nullptr;
    if (animation != nullptr) animation->setCurrentTime(animation->totalDuration());
  }
  QCoreApplication::processEvents();
}

// Writes `*out` only on success; on failure `*error` has the reason. The locals are destroyed in
// reverse order, so the manager goes before the view whose root layer it was given, and the
// preferences go before the notification center they were given.
bool TopoRender_Run(const TopoRenderFixture& fixture, TopoRenderResult* out, std::string* error) {
  QTemporaryDir prefsFolder;
  if (!prefsFolder.isValid()) {
    *error = "no folder for the preferences";
    return false;
  }
  wb::NotificationCenter center;
  wb::Preferences prefs(prefsFolder.path().toStdString(), wb::kPreferences_ApplicationDomain, &center);

  NetTopoView view;
  view.resize(kTopoRenderVisibleSize);
  view.topoViewDidLoad();
  NetTopoLayoutRootLayer* root = view.topoRootLayer();
  NetTopoManager manager(root, nullptr, nullptr, 0, &prefs);

  // The tree, reported node by node as discovery finds it.
  auto internet = TopoInternetNode::create();
  // The Internet node is the top of the tree, so it is passed both as the node added and as the
  // root.
  manager.topologyNodeWasAddedTreeRoot(internet, internet);
  std::map<std::string, TopoNodePtr> nodes{{"internet", internet}};
  std::vector<TopoNodePtr> missing;
  for (const TopoRenderDevice& device : fixture.devices) {
    auto node = TopoWaveboxDeviceNode::create();
    // Record, states and parent are all in place before the manager hears of the node, so the
    // layer it makes can be built from them.
    node->setInfo(BrowseRecordOf(device).get());
    node->setConfigReadStatus(device.readStatus);
    node->setDiscoveryStatus(device.discoveryStatus);
    // `at` throws for an unknown parent. TopoRenderFixture_Parse accepts only "internet" or an
    // earlier device, so with a parsed fixture the parent is already in `nodes`.
    attachChildDeviceToParentWithConnectionMedium(node, nodes.at(device.parent), device.medium);
    if (device.readStatus == kTopoConfigRead_NotFound) {
      if (auto link = std::dynamic_pointer_cast<TopoDeviceConnectionNode>(node->parent())) {
        link->setDownstreamDeviceMissing(true);
      }
      // Only collected here: later devices may hang below this one, so it is reported missing
      // after the whole tree has been added.
      missing.push_back(node);
    }
    nodes[device.id] = node;
    manager.topologyNodeWasAddedTreeRoot(node, internet);
    NetTopoObjectLayer* layer = manager.layerForNode(node.get());
    if (layer == nullptr) {
      *error = "no layer for device \"" + device.id + "\"";
      return false;
    }
    // A badge of 0 means none. Progress is optional instead, because 0 is a value that can be set.
    if (device.badge > 0) layer->setTopoBadgeNumber(device.badge);
    if (device.progress) layer->setTopoProgressValue(*device.progress);
  }
  for (const TopoNodePtr& node : missing) manager.topologyNodeHasGoneMissingTreeRoot(node, internet);

  // Sized as the view controller sizes it, then laid out for that size.
  for (int pass = 0; pass < 2; ++pass) {
    const QRectF content =
        root->calculateContentBoundsRectForLayoutBounds(QRectF(QPointF(0, 0), view.visibleContentSize()));
    view.setTopoRootSize(content.size());
    root->layoutSublayers();
    TopoRender_FinishAnimations(view.scene());
  }

  const QRectF sceneRect = view.scene()->sceneRect();
  const QSize size = sceneRect.size().toSize();
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(kTopoRenderBackground);
  {
    // The inner block ends the painter before the image is copied into the result.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The target has the scene's exact size, not the rounded size of the image, so the scene's top
    // left corner moves to 0,0 and nothing is scaled.
    view.scene()->render(&painter, QRectF(QPointF(0, 0), sceneRect.size()), sceneRect);
  }

  TopoRenderResult result;
  result.image = image;
  result.sceneSize = size;
  for (QGraphicsItem* item : view.scene()->items()) {
    const QGraphicsObject* object = item->toGraphicsObject();
    if (object == nullptr) continue;
    // Comparing meta-objects counts exact classes only; a layer of a derived class would not be
    // counted, as it would be with qobject_cast.
    if (object->metaObject() == &NetTopoWaveboxDeviceLayer::staticMetaObject) ++result.deviceLayers;
    if (object->metaObject() == &NetTopoInternetLayer::staticMetaObject) ++result.internetLayers;
    if (object->metaObject() == &NetTopoDeviceConnectionLayer::staticMetaObject) ++result.connectionLayers;
  }
  result.frames = FramesOf(manager, size);
  *out = std::move(result);
  return true;
}
