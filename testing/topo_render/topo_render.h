#pragma once
// The topology renderer for tests and review: builds the node tree of a
// network fixture (topo_render_fixture.h), reports it to a layer manager
// over a topology view as the discovery engine would (the Internet, then
// each device, then the missing ones), sizes the picture as the view
// controller does, lets the layout's animations end and draws the scene
// over the grey of the view's background. Every frame is also written as numbers.
// Main thread, inside a QApplication; TopoRenderEnvironment first.
#include "testing/topo_render/topo_render_fixture.h"

#include <QColor>
#include <QImage>
#include <QSize>

#include <memory>
#include <string>

class QGraphicsScene;

// The program's resources and settings table and an in-memory keychain
// (the base stations' setup controllers ask it) while it lives.
class TopoRenderEnvironment {
 public:
  TopoRenderEnvironment();
  ~TopoRenderEnvironment();
  TopoRenderEnvironment(const TopoRenderEnvironment&) = delete;
  TopoRenderEnvironment& operator=(const TopoRenderEnvironment&) = delete;

 private:
  struct Keychain;
  std::unique_ptr<Keychain> m_keychain;
};

struct TopoRenderResult {
  QImage image;        // the scene, at its size
  QSize sceneSize;
  int deviceLayers = 0;      // base-station layers in the scene
  int internetLayers = 0;    // Internet layers in the scene
  int connectionLayers = 0;  // connection layers in the scene
  // One line per layer of the picture: "scene W H", then "internet",
  // "device" or "connection" lines with row, column, frame and the
  // connection's style, relationship, side and points.
  std::string frames;
};

// The grey of the view's background, under the whole scene.
inline const QColor kTopoRenderBackground(202, 202, 202);
// The visible area the picture is laid out for (the view's size).
inline constexpr QSize kTopoRenderVisibleSize(640, 400);

bool TopoRender_Run(const TopoRenderFixture& fixture, TopoRenderResult* out, std::string* error);

// The layout's frame animations in the scene run to their end, then the
// main loop's pending work (queued layout passes among it) runs once.
void TopoRender_FinishAnimations(QGraphicsScene* scene);
