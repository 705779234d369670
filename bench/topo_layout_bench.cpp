// The topology picture's layout and hit test over 500 devices, on the
// offscreen platform: a full pass of the root layer (tree walks, metrics,
// frames inside the animated transaction, connection layout) for a tree of
// fan-out 3 and for 500 devices side by side under the root, and the view's
// hit test at a label of the device searched last. The anchors do the same
// kind of work without the layout: moving 500 plain layers once (as the pass
// does at its end), and Qt's own indexed item look-up at a point of a scene
// with the same items. Read the figures as ratios to them, from one run.
#include "app/topoview/bubble_text_layer.h"
#include "app/topoview/net_topo_layout_test_support.h"
#include "app/topoview/net_topo_view.h"

#include <QApplication>
#include <QGraphicsScene>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kDevices = 500;

void _Bench_EnsureApplication() {
  static int argc = 1;
  static char name[] = "topo_layout_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

// The Internet and 500 labelled devices below it.
std::unique_ptr<TopoLayoutFixture> NewPicture(NetTopoLayoutRootLayer* root, int fanOut) {
  auto picture = std::make_unique<TopoLayoutFixture>(root);
  TopoLayoutFixture_AddTree(*picture, kDevices, fanOut);
  for (size_t i = 0; i < picture->devices.size(); ++i) {
    picture->devices[i]->setLabel(QStringLiteral("Device %1").arg(i));
  }
  return picture;
}

void BM_AnchorMove500Layers(benchmark::State& state) {
  _Bench_EnsureApplication();
  TopoLayer root;
  root.setGeometryFlipped(true);
  std::vector<TopoLayer*> layers;
  for (int i = 0; i < 2 * kDevices; ++i) {
    layers.push_back(new TopoLayer(&root));
    layers.back()->setFrame(QRectF(0, 0, 200, 200));
  }
  double offset = 0;
  for (auto _ : state) {
    offset = offset == 0 ? 1 : 0;
    for (size_t i = 0; i < layers.size(); ++i) layers[i]->setPosition(QPointF(300.0 * i + offset, 40));
    benchmark::DoNotOptimize(layers.back()->pos());
  }
}
BENCHMARK(BM_AnchorMove500Layers)->Unit(benchmark::kMicrosecond);

void BM_Layout500Devices(benchmark::State& state) {
  _Bench_EnsureApplication();
  NetTopoLayoutRootLayer root;
  root.setGeometryFlipped(true);
  root.setFrame(QRectF(0, 0, 1600, 1000));
  const auto picture = NewPicture(&root, static_cast<int>(state.range(0)));
  picture->layout();
  for (auto _ : state) {
    picture->layout();
    benchmark::DoNotOptimize(root.topoContentSize());
  }
  state.counters["content_width"] = root.topoContentSize().width();
}
BENCHMARK(BM_Layout500Devices)->Arg(3)->Arg(kDevices)->Unit(benchmark::kMillisecond);

// A shown view of the picture, laid out and settled.
struct ShownPicture {
  ShownPicture() {
    view.resize(1200, 800);
    view.topoViewDidLoad();
    picture = NewPicture(view.topoRootLayer(), 3);
    view.setTopoRootSize({1200, 800});
    picture->layout();
    picture->settle();
    view.setTopoRootSize(view.topoRootLayer()->topoContentSize());
    view.show();
  }
  // A label's centre in the window: the first device is the last one searched.
  QPointF target() const {
    const BubbleTextLayer* label = picture->devices[1]->labelLayer();
    const QPointF inView = view.viewportTransform().map(label->mapToScene(label->boundingRect().center()));
    return view.viewport()->mapTo(view.window(), inView);
  }
  NetTopoView view;
  std::unique_ptr<TopoLayoutFixture> picture;
};

void BM_AnchorSceneItemAt(benchmark::State& state) {
  _Bench_EnsureApplication();
  ShownPicture shown;
  QGraphicsScene* scene = shown.view.scene();
  const QPointF at = shown.view.viewportTransform().inverted().map(
      shown.view.viewport()->mapFrom(shown.view.window(), shown.target()));
  for (auto _ : state) benchmark::DoNotOptimize(scene->itemAt(at, QTransform()));
}
BENCHMARK(BM_AnchorSceneItemAt)->Unit(benchmark::kMicrosecond);

void BM_HitTest500Devices(benchmark::State& state) {
  _Bench_EnsureApplication();
  ShownPicture shown;
  const QPointF at = shown.target();
  if (shown.view.findHitLayerForPointInWindow(at) != shown.picture->devices[1]) {
    state.SkipWithError("the hit test missed the device");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(shown.view.findHitLayerForPointInWindow(at));
}
BENCHMARK(BM_HitTest500Devices)->Unit(benchmark::kMicrosecond);

}  // namespace
