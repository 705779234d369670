// The topology picture's layers: measuring a label bubble (building and
// truncating its line), and laying out and painting one device layer with
// its labels, light and badge, on the offscreen platform. The anchor does
// the same kind of raster work without the layers (one line of text laid
// out and drawn, an image drawn onto a layer-sized one); read the figures
// as ratios to it, from one run.
#include "app/topoview/bubble_text_layer.h"
#include "app/topoview/net_topo_object_layer.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void _Bench_EnsureGuiApplication() {
  static int argc = 1;
  static char name[] = "topo_layers_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

void BM_Anchor(benchmark::State& state) {
  _Bench_EnsureGuiApplication();
  QImage picture(100, 100, QImage::Format_ARGB32_Premultiplied);
  picture.fill(QColor(200, 200, 210));
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(17);
  for (auto _ : state) {
    QImage target(200, 200, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    QTextLayout layout(QStringLiteral("Office"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    layout.draw(&painter, QPointF(50, 150));
    painter.drawImage(QPointF(50, 30), picture);
    painter.end();
    benchmark::DoNotOptimize(target);
  }
}
BENCHMARK(BM_Anchor);

void BM_MeasureBubbleLabel(benchmark::State& state) {
  _Bench_EnsureGuiApplication();
  BubbleTextLayer bubble;
  bubble.setString(QStringLiteral("Living Room Wavebox Hub"));
  bubble.setBoundsSizeConstraint(QSizeF(state.range(0), 40));
  for (auto _ : state) benchmark::DoNotOptimize(bubble.calculatePreferredSubframeSizes());
}
BENCHMARK(BM_MeasureBubbleLabel)->Arg(0)->Arg(120);  // no limit, and truncated

void BM_LayOutAndPaintDeviceLayer(benchmark::State& state) {
  _Bench_EnsureGuiApplication();
  QImage picture(320, 320, QImage::Format_ARGB32_Premultiplied);
  picture.fill(QColor(200, 200, 210));
  NetTopoObjectLayer layer(0);
  layer.setObjectImage(picture);
  layer.setLabel(QStringLiteral("Office"));
  layer.setSecondaryLabel(QStringLiteral("Wavebox Hub"));
  layer.setStatusLightMode(4);
  layer.setTopoBadgeNumber(3);
  for (auto _ : state) {
    layer.layoutSublayers();
    for (TopoLayer* sub : layer.sublayers()) sub->layoutSublayers();
    layer.setNeedsDisplay();
    for (TopoLayer* sub : layer.sublayers()) sub->setNeedsDisplay();
    benchmark::DoNotOptimize(TopoLayer_RenderToImage(&layer));
  }
}
BENCHMARK(BM_LayOutAndPaintDeviceLayer);

}  // namespace
