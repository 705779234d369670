/*
 * Builds a device and connection tree by hand, with no discovery engine behind it. Calls to add()
 * link layers parent to child and file devices by depth; layout() then places them, and settle()
 * finishes the animations so that frames can be read at once.
 */
#include "app/topoview/net_topo_layout_test_support.h"

#include "topology/nodes/topo_connection_node.h"

#include <QImage>
#include <QVariantAnimation>

namespace {

// A 260-point product picture: its 200-point body gives the layer its attachment points.
const QImage& DevicePicture() {
  static const QImage picture = [] {
    QImage image(260, 260, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(90, 120, 160));
    return image;
  }();
  return picture;
}

}  // namespace

TopoLayoutFixture::TopoLayoutFixture(NetTopoLayoutRootLayer* given) : root(given) {
  // A root handed in keeps its own frame and orientation and stays the caller's to delete.
  if (root == nullptr) {
    ownedRoot = std::make_unique<NetTopoLayoutRootLayer>();
    root = ownedRoot.get();
    root->setGeometryFlipped(true);
    root->setFrame(QRectF(0, 0, 1000, 1000));
  }
}

// A parent must already have been added, because its index is looked up in devices and its row
// gives the new device's row.
int TopoLayoutFixture::add(int parent, QSizeF size, int32_t medium, NetTopoObjectLayer* layer) {
  auto* device = layer != nullptr ? layer : new NetTopoObjectLayer(0);
  device->setFrame(QRectF(QPointF(0, 0), size));
  device->setObjectImage(DevicePicture());
  root->addSublayer(device);
  if (parent >= 0) {
    NetTopoObjectLayer* up = this->device(parent);
    auto* connection = new NetTopoDeviceConnectionLayer(0);
    auto node = TopoDeviceConnectionNode::create();
    node->setMedium(medium);
    connection->setAssociatedNode(node);
    root->addSublayer(connection);
    connection->setParent(up);
    up->addChild(connection);
    connection->addChild(device);
    device->setParent(connection);
    device->row = up->row + 1;
    connections.push_back(connection);
  }
  // Rows grow on demand: a device in row 2 while two rows exist resizes the list to three.
  if (rows.size() <= device->row) rows.resize(device->row + 1);
  rows[device->row].push_back(device);
  devices.push_back(device);
  return static_cast<int>(devices.size()) - 1;
}

NetTopoDeviceConnectionLayer* TopoLayoutFixture::connectionAbove(int index) const {
  return qobject_cast<NetTopoDeviceConnectionLayer*>(device(index)->parent());
}

void TopoLayoutFixture_AddTree(TopoLayoutFixture& fixture, int count, int fanOut) {
  if (fixture.devices.empty()) fixture.add(-1);
  // Integer division picks the parent. With only the root present and a fan-out of 2, i = 0 and 1
  // go below device 0, i = 2 and 3 below device 1. The fan-out must not be zero.
  for (int i = 0; i < count; ++i) fixture.add(i / fanOut);
}

void TopoLayoutFixture::settle() {
  std::vector<TopoLayer*> layers(devices.begin(), devices.end());
  layers.insert(layers.end(), connections.begin(), connections.end());
  while (!layers.empty()) {
    TopoLayer* layer = layers.back();
    layers.pop_back();
    // Jumping to the end of the animation applies its final frame without waiting for the event
    // loop.
    if (QVariantAnimation* glide = TopoLayer_FrameAnimation(layer)) glide->setCurrentTime(glide->duration());
    for (TopoLayer* sub : layer->sublayers()) layers.push_back(sub);
  }
}
