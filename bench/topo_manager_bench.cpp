// The topology layer manager: a full synchronization of a 500-node tree
// whose layers exist (a change report), with the layout held back, and the
// same with the root layer's layout pass. The anchor walks the same tree
// and files each device node by depth through a hash map, as the
// synchronization does, without layers. Read the figures as ratios to the
// anchor, from one run.
#include "app/topoview/net_topo_layout_root_layer.h"
#include "app/topoview/net_topo_manager.h"
#include "host/prefs/preferences.h"
#include "testing/topo_render/topo_render.h"
#include "topology/nodes/topo_tree.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unordered_map>

namespace {

void _Bench_EnsureApplication() {
  static int argc = 1;
  static char name[] = "topo_manager_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

// The Internet, 20 base stations below it, 4 below each and 5 below each
// of those: 500 device nodes, every second link Wi-Fi.
struct BenchTree {
  std::shared_ptr<TopoInternetNode> internet = TopoInternetNode::create();
  std::vector<TopoNodePtr> stations;

  BenchTree() {
    std::vector<TopoNodePtr> level{internet};
    for (int fanOut : {20, 4, 5}) {
      std::vector<TopoNodePtr> next;
      for (const TopoNodePtr& parent : level) {
        for (int k = 0; k < fanOut; ++k) next.push_back(hang(parent));
      }
      level = std::move(next);
    }
  }
  TopoNodePtr hang(const TopoNodePtr& parent) {
    const int n = static_cast<int>(stations.size()) + 1;
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:00:00:00:%02x:%02x", n >> 8, n & 0xff);
    wb::Ref<wb::Dictionary> txt = wb::Dictionary::create();
    txt->set("syWV", wb::MakeNumber(120));
    txt->set("raMA", wb::MakeString(mac));
    wb::Ref<wb::Dictionary> record = wb::Dictionary::create();
    record->set("txt", txt);
    record->set("name", wb::MakeString(("Station " + std::to_string(n)).c_str()));
    auto node = TopoWaveboxDeviceNode::create();
    node->setInfo(record.get());
    attachChildDeviceToParentWithConnectionMedium(node, parent, n % 2 ? kTopoConnectionMedium_WiFi
                                                                       : kTopoConnectionMedium_Ethernet);
    stations.push_back(node);
    return node;
  }
};

// The picture of the tree under a root layer, built once.
struct BenchPicture {
  TopoRenderEnvironment environment;
  QTemporaryDir prefsFolder;
  wb::NotificationCenter center;
  wb::Preferences prefs{prefsFolder.path().toStdString(), wb::kPreferences_ApplicationDomain, &center};
  QGraphicsScene scene;
  NetTopoLayoutRootLayer* root = new NetTopoLayoutRootLayer;
  BenchTree tree;
  NetTopoManager manager{root, nullptr, nullptr, 0, &prefs};

  BenchPicture() {
    scene.addItem(root);
    manager.topologyNodeWasAddedTreeRoot(tree.internet, tree.internet);
  }
  ~BenchPicture() { root->setDeferLayout(true); }
};

BenchPicture& Picture() {
  _Bench_EnsureApplication();
  static BenchPicture* picture = new BenchPicture;
  return *picture;
}

void FileByDepth(const TopoNodePtr& node, size_t depth, std::vector<std::vector<const TopoNode*>>& rows,
                 std::unordered_map<const TopoNode*, size_t>& seen) {
  if (rows.size() <= depth) rows.emplace_back();
  rows[depth].push_back(node.get());
  seen[node.get()] = depth;
  for (const TopoNodePtr& link : node->children()) {
    if (TopoNodePtr device = link->childAtIndex(0)) FileByDepth(device, depth + 1, rows, seen);
  }
}

void BM_Anchor(benchmark::State& state) {
  BenchPicture& picture = Picture();
  for (auto _ : state) {
    std::vector<std::vector<const TopoNode*>> rows;
    std::unordered_map<const TopoNode*, size_t> seen;
    FileByDepth(picture.tree.internet, 0, rows, seen);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_Anchor)->Unit(benchmark::kMicrosecond);

void BM_FullSynchronization500(benchmark::State& state) {
  BenchPicture& picture = Picture();
  picture.root->setDeferLayout(state.range(0) == 0);
  const TopoNodePtr changed = picture.tree.stations.back();
  for (auto _ : state) picture.manager.topologyNodeWasChangedTreeRoot(changed, picture.tree.internet);
  state.counters["devices"] = static_cast<double>(picture.tree.stations.size() + 1);
  state.counters["lines"] = static_cast<double>(picture.manager.connectionLayers().size());
}
// 0: the layout held back (the manager's own work), 1: with the layout pass.
BENCHMARK(BM_FullSynchronization500)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What the synchronization asks of each existing base-station layer: the
// node set again, which refreshes its labels and picture.
void BM_RefreshOneDeviceLayer(benchmark::State& state) {
  BenchPicture& picture = Picture();
  const TopoNodePtr node = picture.tree.stations.back();
  NetTopoObjectLayer* layer = picture.manager.layerForNode(node.get());
  for (auto _ : state) layer->setAssociatedNode(node);
}
BENCHMARK(BM_RefreshOneDeviceLayer)->Unit(benchmark::kMicrosecond);

}  // namespace
