/*
 * Exercises the topology view's hit testing, the placing and scrolling of its root layer, its
 * background and its mouse and key handling, then the selection handler by itself. The view tests
 * share a fixture with a laid out picture, send events straight to the viewport or the view, and
 * read what a recording delegate has collected. Most checks run from tables. In the mouse and
 * selection tables each step builds on the state left by the one before, so their order is part of
 * the test.
 */
#include "app/topoview/net_topo_view.h"

#include "app/topoview/bubble_text_layer.h"
#include "app/topoview/net_topo_layout_test_support.h"
#include "app/topoview/topo_badges.h"
#include "app/topoview/topoview_test_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Keeps mouse downs and keys apart, each in order of arrival. The layer in a Down is a plain
// pointer, good for comparing while the picture lives.
struct RecordingGestureDelegate : NetTopoViewGestureDelegate {
  struct Down {
    int clickCount;
    UIModifiers modifiers;
    TopoLayer* layer;
  };
  void mouseDownInTopoView(NetTopoView*, const NetTopoMouseEvent& event, TopoLayer* layer) override {
    downs.push_back({event.clickCount, event.modifiers, layer});
  }
  bool handleKeyEquivalent(NetTopoView*, const QKeyEvent& event) override {
    keys.push_back(event.key());
    // Only Ctrl+R is claimed, though other keys are recorded as well, so a test can tell "asked
    // and refused" from "not asked".
    return event.key() == Qt::Key_R && (event.modifiers() & Qt::ControlModifier);
  }
  std::vector<Down> downs;
  std::vector<int> keys;
};

// An 800 × 600 view without scroll bars over a picture of the Internet and
// two labelled devices, one with a badge and a progress bar.
class NetTopoViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With both bars off nothing is taken from the viewport, and the placement test can pass its
    // viewport sizes to resize() as they are.
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(800, 600);
    view.topoViewDidLoad();
    picture = std::make_unique<TopoLayoutFixture>(view.topoRootLayer());
    internet = picture->add(-1);
    office = picture->add(internet);
    attic = picture->add(internet);
    picture->device(internet)->setLabel(QStringLiteral("Internet"));
    picture->device(office)->setLabel(QStringLiteral("Office"));
    picture->device(attic)->setLabel(QStringLiteral("Attic"));
    picture->device(attic)->setTopoBadgeNumber(3);
    picture->device(attic)->setTopoProgressValue(0.5f);
    view.setTopoRootSize({700, 500});
    picture->layout();
    picture->settle();
    view.show();
  }
  // Where a point of a layer's item (y downward) lies in the window.
  QPointF InWindow(const TopoLayer* layer, QPointF itemPoint) const {
    const QPointF inView = view.viewportTransform().map(layer->mapToScene(itemPoint));
    return view.viewport()->mapTo(view.window(), inView);
  }
  // Aims at the middle of a layer's own item, so the hit tests need no knowledge of where the
  // layout has put it.
  QPointF CentreInWindow(const TopoLayer* layer) const { return InWindow(layer, layer->boundingRect().center()); }

  FixedTextMetrics metrics;
  NetTopoView view;
  std::unique_ptr<TopoLayoutFixture> picture;
  int internet = 0, office = 0, attic = 0;
};

TEST_F(NetTopoViewTest, HitTestsNameTheDeviceTheBackgroundOrNothing) {
  NetTopoObjectLayer* a = picture->device(attic);
  // The table below maps the centres of both layers and would go through a null pointer, so a
  // missing one has to end the test here.
  ASSERT_NE(a->topoNumberBadge(), nullptr);
  ASSERT_NE(a->topoProgressBar(), nullptr);
  struct Case {
    const char* what;
    QPointF point;
    TopoLayer* expected;
  };
  const TopoLayer* root = view.topoRootLayer();
  // Parts of a device must answer with the device that carries them, not with themselves. The
  // background point is at y = 497, three points above the lower edge of the 500 high root and
  // three from its left edge; x = -20 lies outside the root, where the answer is null and not the
  // root.
  const Case cases[] = {
      {"the label", CentreInWindow(a->labelLayer()), a},
      {"the badge", CentreInWindow(a->topoNumberBadge()), a},
      {"the progress bar", CentreInWindow(a->topoProgressBar()), a},
      {"another device's label", CentreInWindow(picture->device(office)->labelLayer()), picture->device(office)},
      {"the empty background", InWindow(root, {3, 597 - 100}), view.topoRootLayer()},
      {"left of the picture", InWindow(root, {-20, 50}), nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(view.findHitLayerForPointInWindow(c.point), c.expected) << c.what;
}

TEST_F(NetTopoViewTest, TheRootIsPlacedInTheVisibleArea) {
  struct Case {
    const char* what;
    QSize viewport;
    QSizeF root;
    QRectF frame;  // in the hosting layer, y upward
    QPointF shown;  // the item's top-left in the scene
  };
  // The frame counts y upward and the item downward. In the first case 600 - 400 = 200 points stay
  // free below the root, so its frame starts at y = 200 while its item starts at 0, at the top.
  // The scene takes the larger extent in each direction: a 700 by 600 viewport with an 800 by 400
  // root gives 800 by 600.
  const Case cases[] = {
      {"1 point wider", {801, 600}, {800, 400}, {1, 200, 800, 400}, {1, 0}},
      {"narrower", {700, 600}, {800, 400}, {0, 200, 800, 400}, {0, 0}},
      {"taller", {800, 600}, {800, 900}, {0, 0, 800, 900}, {0, 0}},
  };
  for (const Case& c : cases) {
    view.resize(c.viewport);
    view.setTopoRootSize(c.root);
    EXPECT_EQ(view.topoRootLayer()->frame(), c.frame) << c.what;
    EXPECT_EQ(view.topoRootLayer()->scenePos(), c.shown) << c.what;
    EXPECT_EQ(view.sceneRect().size(), QSizeF(c.viewport.expandedTo(c.root.toSize()))) << c.what;
  }
}

TEST_F(NetTopoViewTest, ScrollBarsFollowThePicturesSize) {
  view.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  view.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  view.setTopoRootSize({700, 500});
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
  view.setTopoRootSize({2000, 1500});
  // The range is what does not fit: at least 2000 - 800 = 1200 across and 1500 - 600 = 900 down.
  // The bounds are set lower so that they do not depend on how thick the style draws its bars.
  EXPECT_GT(view.horizontalScrollBar()->maximum(), 1000);
  EXPECT_GT(view.verticalScrollBar()->maximum(), 800);
}

TEST_F(NetTopoViewTest, TheBackgroundIsTheFlatGrey) {
  const QImage shot = view.grab().toImage();
  EXPECT_EQ(shot.pixelColor(2, 2), QColor(202, 202, 202));
  SaveTopoScreenshot(QStringLiteral("view"), shot);
}

// Builds presses, double clicks and releases alike. A release reports no button as held, as Qt
// does once the last one is up. The same point serves as local, scene and global position, so only
// the local one means anything here, and the caller owns the event.
QMouseEvent* Press(QEvent::Type type, QPointF at, quint64 time, Qt::KeyboardModifiers modifiers = {}) {
  auto* event = new QMouseEvent(type, at, at, at, Qt::LeftButton,
                                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
  // Times are set by hand, so the click count depends on the table and not on how fast the test
  // runs.
  event->setTimestamp(time);
  return event;
}

TEST_F(NetTopoViewTest, EveryMouseDownReachesTheDelegateWithItsClickCount) {
  RecordingGestureDelegate delegate;
  view.setDelegate(&delegate);
  const QPointF at = view.viewport()->mapFrom(view.window(), CentreInWindow(picture->device(office)->labelLayer()));
  // One millisecond past the platform's double click interval. With an interval of 400 the last
  // press comes at 1200 + 401 = 1601, too late to continue the series.
  const quint64 later = static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval()) + 1;
  struct Step {
    QEvent::Type type;
    quint64 time;
    Qt::KeyboardModifiers modifiers;
  };
  // Qt delivers the second press of a quick pair as MouseButtonDblClick, so the table does too.
  // The third press follows 100 ms after it and is an ordinary press again, which the view itself
  // must count as the third.
  const Step steps[] = {
      {QEvent::MouseButtonPress, 1000, {}},   {QEvent::MouseButtonRelease, 1010, {}},
      {QEvent::MouseButtonDblClick, 1100, {}}, {QEvent::MouseButtonRelease, 1110, {}},
      {QEvent::MouseButtonPress, 1200, Qt::AltModifier}, {QEvent::MouseButtonRelease, 1210, {}},
      {QEvent::MouseButtonPress, 1200 + later, Qt::ControlModifier},
  };
  for (const Step& s : steps) {
    std::unique_ptr<QMouseEvent> event(Press(s.type, at, s.time, s.modifiers));
    QApplication::sendEvent(view.viewport(), event.get());
  }
  // Seven events go in and four come out, as releases are not reported.
  ASSERT_EQ(delegate.downs.size(), 4u);
  EXPECT_EQ(delegate.downs[0].clickCount, 1);
  EXPECT_EQ(delegate.downs[1].clickCount, 2);  // Qt's double click, folded into a press
  EXPECT_EQ(delegate.downs[2].clickCount, 3);
  // Alt arrives as the option modifier and Ctrl as command.
  EXPECT_TRUE(delegate.downs[2].modifiers.option);
  EXPECT_FALSE(delegate.downs[2].modifiers.command);
  EXPECT_EQ(delegate.downs[3].clickCount, 1);  // too late for a fourth
  EXPECT_TRUE(delegate.downs[3].modifiers.command);
  for (const auto& down : delegate.downs) EXPECT_EQ(down.layer, picture->device(office));
}

TEST_F(NetTopoViewTest, KeyEquivalentsGoToTheDelegate) {
  RecordingGestureDelegate delegate;
  view.setDelegate(&delegate);
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  view.setFocus();
  QTest::keyClick(&view, Qt::Key_R, Qt::ControlModifier);
  // A key click is a press and a release, yet the delegate must be asked about R just once.
  EXPECT_EQ(delegate.keys, (std::vector<int>{Qt::Key_R}));
  const QKeyEvent other(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
  // performKeyEquivalent() hands back the delegate's answer: false for Ctrl+Q, true for Ctrl+R.
  EXPECT_FALSE(view.performKeyEquivalent(other));
  QKeyEvent refresh(QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(view.performKeyEquivalent(refresh));
}

TEST_F(NetTopoViewTest, WithoutADelegateNothingHappens) {
  const QPointF at = view.viewport()->mapFrom(view.window(), CentreInWindow(picture->device(office)->labelLayer()));
  std::unique_ptr<QMouseEvent> press(Press(QEvent::MouseButtonPress, at, 1000));
  QApplication::sendEvent(view.viewport(), press.get());
  EXPECT_TRUE(press->isAccepted());  // dropped, not handed on
  const QKeyEvent refresh(QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier);
  // This is the key the recording delegate claims, so the refusal can only come from there being
  // no delegate.
  EXPECT_FALSE(view.performKeyEquivalent(refresh));
}

// Records each change of its selected look with the transaction's duration.
class RecordingSelectionLayer : public NetTopoObjectLayer {
 public:
  // The log is held by reference and must outlive the layer; the test declares its vectors before
  // its layers for that reason.
  explicit RecordingSelectionLayer(std::vector<std::pair<bool, double>>& log) : NetTopoObjectLayer(0), changes(log) {}
  void setSelected(bool selected) override {
    // The duration has to be read during the call, while the handler's transaction is in force;
    // afterwards it could no longer be seen.
    changes.push_back({selected, TopoTransaction::currentDuration()});
    NetTopoObjectLayer::setSelected(selected);
  }
  std::vector<std::pair<bool, double>>& changes;
};

TEST(NetTopoObjectSelection, TransitionsAndTheirDurations) {
  std::vector<std::pair<bool, double>> a, b, c;
  RecordingSelectionLayer A(a), B(b), C(c);
  C.setSelectable(false);
  NetTopoObjectSelectionHandler handler;
  using Changes = std::vector<std::pair<bool, double>>;
  struct Step {
    const char* what;
    NetTopoObjectLayer* layer;
    bool changed;
    NetTopoObjectLayer* selected;
    Changes a, b;  // what A and B saw in this step
  };
  // Each step starts from the selection the previous one left. Moving from A to B switches both at
  // duration 0, while clearing with null lets B fade for 0.2. Choosing A again or the unselectable
  // C returns false and leaves the selection as it was.
  const Step steps[] = {
      {"nothing to clear", nullptr, false, nullptr, {}, {}},
      {"select A", &A, true, &A, {{true, 0.0}}, {}},
      {"A again", &A, false, &A, {}, {}},
      {"move to B at once", &B, true, &B, {{false, 0.0}}, {{true, 0.0}}},
      {"not selectable", &C, false, &B, {}, {}},
      {"clear, fading", nullptr, true, nullptr, {}, {{false, 0.2}}},
  };
  for (const Step& s : steps) {
    // Emptied before each step, so the comparison covers that step's changes alone.
    a.clear(), b.clear();
    EXPECT_EQ(handler.handleObjectVisualSelection(s.layer), s.changed) << s.what;
    EXPECT_EQ(handler.selectedUIObject(), s.selected) << s.what;
    EXPECT_EQ(a, s.a) << s.what;
    EXPECT_EQ(b, s.b) << s.what;
  }
  // This log is not emptied in the loop, so it shows that C's look was not touched in the whole
  // run.
  EXPECT_TRUE(c.empty());
  EXPECT_FALSE(B.isSelected());
}

TEST(NetTopoObjectSelection, TheBestTouchedSuperlayerIsTheContainersChild) {
  TopoLayer container;
  auto* device = new TopoLayer(&container);
  auto* label = new TopoLayer(device);
  auto* text = new TopoLayer(label);
  // The search climbs from text over label to device and stops there, because the device's
  // superlayer is the container. A layer directly below the container is its own answer.
  EXPECT_EQ(NetTopoObjectSelectionHandler::findBestTouchedSuperlayer(text, &container), device);
  EXPECT_EQ(NetTopoObjectSelectionHandler::findBestTouchedSuperlayer(device, &container), device);
}

}  // namespace
