#pragma once
// A small topology picture for the layout, view and accessibility tests and
// the benchmark: device layers joined by connection layers (with media),
// each a direct sublayer of one root layer, grouped in rows by depth.
#include "app/topoview/net_topo_layout_root_layer.h"

#include <memory>
#include <vector>

struct TopoLayoutFixture {
  explicit TopoLayoutFixture(NetTopoLayoutRootLayer* root = nullptr);
  // The root layer (owned here unless one was handed in).
  NetTopoLayoutRootLayer* root;
  std::unique_ptr<NetTopoLayoutRootLayer> ownedRoot;
  std::vector<NetTopoObjectLayer*> devices;
  std::vector<NetTopoDeviceConnectionLayer*> connections;
  NetTopoLayoutRows rows;

  // A device of the size below `parent` (an index into devices; −1 for the
  // root), joined by a connection of the medium; answers its index. Plain
  // object layers unless `layer` is given (it then becomes the device).
  int add(int parent, QSizeF size = {200, 200}, int32_t medium = 2, NetTopoObjectLayer* layer = nullptr);
  void layout() { root->performFullLayoutUsingRows(rows, connections); }
  // Ends every frame's glide, so that the layers are shown where they were put.
  void settle();
  NetTopoObjectLayer* device(int index) const { return devices[static_cast<size_t>(index)]; }
  // The connection above a device.
  NetTopoDeviceConnectionLayer* connectionAbove(int index) const;
};

// A tree of `count` devices below the root, `fanOut` below each device, in
// breadth-first order.
void TopoLayoutFixture_AddTree(TopoLayoutFixture& fixture, int count, int fanOut);
