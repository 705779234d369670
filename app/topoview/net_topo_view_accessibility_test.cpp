/*
 * Queries a shown topology view through Qt's QAccessibleInterface objects, as a screen reader
 * would, and checks the view's own element and those of its devices. The fixture builds a small
 * tree of four labelled devices, lays it out, shows the view and keeps the view's element for the
 * tests. Expected texts come from the string table or from the layers themselves, so the checks
 * hold whatever the wording. Points and rectangles go from layer to scene to viewport to screen,
 * the path the elements take too.
 */
#include "app/topoview/net_topo_view.h"

#include "app/topoview/bubble_text_layer.h"
#include "app/topoview/net_topo_device_layers.h"
#include "app/topoview/net_topo_layout_test_support.h"
#include "app/topoview/topoview_test_support.h"
#include "core/platform/localized_strings.h"
#include "topology/nodes/topo_nodes_test_support.h"

#include <QAccessible>

#include <gtest/gtest.h>

namespace {

// Reads the string table from which the view takes its description; a test names the key and never
// the translated text.
QString Deskel(const char* key) {
  return QString::fromStdString(LocString_FromTable(key, "WaveboxUtilityDeskel")->str());
}

// Answers yes to SelectedObjectChanged alone, the operation the press action asks about before it
// calls. Null arguments are recorded too, so a clearing call counts as an entry.
struct RecordingReceiver : NetTopoViewGestureDelegate {
  void mouseDownInTopoView(NetTopoView*, const NetTopoMouseEvent&, TopoLayer*) override {}
  bool handleKeyEquivalent(NetTopoView*, const QKeyEvent&) override { return false; }
  bool implements(Operation operation) const override { return operation == Operation::SelectedObjectChanged; }
  void selectedObjectChanged(NetTopoObjectLayer* layer) override { selected.push_back(layer); }
  std::vector<NetTopoObjectLayer*> selected;
};

// The Internet with two base stations below it, Office (with Attic below
// it) and Garage, in a shown view.
class ViewAccessibilityTest : public topo_testing::NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    view.resize(900, 800);
    view.topoViewDidLoad();
    picture = std::make_unique<TopoLayoutFixture>(view.topoRootLayer());
    internet = new NetTopoInternetLayer(0);
    office = new NetTopoWaveboxDeviceLayer(0);
    garage = new NetTopoWaveboxDeviceLayer(0);
    attic = new NetTopoWaveboxDeviceLayer(0);
    // The first argument is the parent's index in the order of adding, -1 for none: office and
    // garage hang from 0, the Internet, and attic from 1, Office.
    picture->add(-1, {200, 200}, 2, internet);
    picture->add(0, {200, 200}, 1, office);
    picture->add(0, {200, 200}, 2, garage);
    picture->add(1, {200, 200}, 1, attic);
    internet->setLabel(QStringLiteral("Internet"));
    office->setLabel(QStringLiteral("Office"));
    office->setSecondaryLabel(QStringLiteral("Upstairs"));
    garage->setLabel(QStringLiteral("Garage"));
    attic->setLabel(QStringLiteral("Attic"));
    view.setTopoRootSize({850, 750});
    picture->layout();
    picture->settle();
    view.show();
    // Qt keeps one interface per object in its cache and owns it. That is why the tests may
    // compare interface pointers and must not delete them.
    viewElement = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(viewElement, nullptr);
  }
  QAccessibleInterface* ElementOf(NetTopoObjectLayer* layer) const { return QAccessible::queryAccessibleInterface(layer); }
  // Gives the centre of a layer in global coordinates, which childAt() and the hit test expect.
  // The point is rounded to whole pixels in the viewport, before the step to the screen.
  QPoint OnScreen(const TopoLayer* layer) const {
    const QPointF inView = view.viewportTransform().map(layer->mapToScene(layer->boundingRect().center()));
    return view.viewport()->mapToGlobal(inView.toPoint());
  }

  // Members are destroyed from the last to the first, so the picture goes before the view whose
  // root layer it was given, and the metrics outlive both.
  FixedTextMetrics metrics;
  NetTopoView view;
  std::unique_ptr<TopoLayoutFixture> picture;
  NetTopoInternetLayer* internet = nullptr;
  NetTopoWaveboxDeviceLayer *office = nullptr, *garage = nullptr, *attic = nullptr;
  QAccessibleInterface* viewElement = nullptr;
};

TEST_F(ViewAccessibilityTest, TheViewIsAGroupOfDevicesWithoutLines) {
  EXPECT_EQ(viewElement->role(), QAccessible::Grouping);
  EXPECT_EQ(viewElement->text(QAccessible::Description), Deskel("NetworkTopology"));
  ASSERT_EQ(viewElement->childCount(), 4);  // no connection layer among them
  std::vector<QObject*> children;
  for (int i = 0; i < viewElement->childCount(); ++i) {
    QAccessibleInterface* child = viewElement->child(i);
    children.push_back(child->object());
    EXPECT_EQ(child->role(), QAccessible::Graphic);
    EXPECT_EQ(child->parent(), viewElement);
    EXPECT_EQ(viewElement->indexOfChild(child), i);
  }
  // The list is flat: Attic stands beside Office although it is linked below it. That link shows
  // only in the relations.
  EXPECT_EQ(children, (std::vector<QObject*>{internet, office, garage, attic}));
}

TEST_F(ViewAccessibilityTest, TitleDescriptionAndHelpByLight) {
  QAccessibleInterface* element = ElementOf(office);
  struct Light {
    uint32_t mode;
    const char* status;  // appended to the title; null for none
  };
  // The element is fetched once, before the loop, and reads its layer anew on each call, so every
  // new light must show without another query. Mode 4 gives "Office Upstairs", a space and the
  // WorkingNormally text; modes 1, 5 and 9 add nothing.
  for (const Light& light : {Light{0, "Unlit"}, Light{1, nullptr}, Light{2, "StartingUp"}, Light{3, "ProblemCode"},
                             Light{4, "WorkingNormally"}, Light{5, nullptr}, Light{6, "AddWPSClient"}, Light{9, nullptr}}) {
    SCOPED_TRACE(light.mode);
    office->setStatusLightMode(light.mode);
    const QString title = QStringLiteral("Office Upstairs");
    EXPECT_EQ(element->text(QAccessible::Name), light.status != nullptr ? title + QLatin1Char(' ') + Deskel(light.status) : title);
    EXPECT_TRUE(element->text(QAccessible::Description).isEmpty());  // there is a title
    EXPECT_EQ(element->text(QAccessible::Help), office->axHelp());
  }
  // The light is still at 9, which adds no status text, so with both labels empty nothing is left
  // for a title and the description names the kind of device instead.
  office->setLabel(QString());
  office->setSecondaryLabel(QString());
  EXPECT_EQ(element->text(QAccessible::Description), Deskel("Wavebox Device"));
  EXPECT_EQ(ElementOf(internet)->text(QAccessible::Help), internet->axHelp());
}

TEST_F(ViewAccessibilityTest, LinkedElementsAreTheDevicesAboveAndBelow) {
  const auto linked = [](QAccessibleInterface* element, QAccessible::Relation relation) {
    std::vector<QObject*> out;
    for (const auto& [other, kind] : element->relations(relation)) out.push_back(other->object());
    return out;
  };
  // Office has a neighbour on either side, so each filter has to drop the other one. The Internet
  // and Attic, at the ends of the tree, can be asked for all relations at once.
  EXPECT_EQ(linked(ElementOf(office), QAccessible::Controller), (std::vector<QObject*>{internet}));
  EXPECT_EQ(linked(ElementOf(office), QAccessible::Controlled), (std::vector<QObject*>{attic}));
  EXPECT_EQ(linked(ElementOf(internet), QAccessible::AllRelations), (std::vector<QObject*>{office, garage}));
  EXPECT_EQ(linked(ElementOf(attic), QAccessible::AllRelations), (std::vector<QObject*>{office}));
}

TEST_F(ViewAccessibilityTest, PressingShowsTheDeviceAndLeavesTheSelectionAlone) {
  RecordingReceiver receiver;
  view.setDelegate(&receiver);
  NetTopoObjectSelectionHandler selection;
  // Garage is selected beforehand so that a press on Office which touched the selection would show
  // on both layers and in the handler.
  selection.handleObjectVisualSelection(garage);
  QAccessibleActionInterface* actions = ElementOf(office)->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  actions->doAction(QAccessibleActionInterface::pressAction());
  // The press action reports null before the layer, hence two entries for one press.
  EXPECT_EQ(receiver.selected, (std::vector<NetTopoObjectLayer*>{nullptr, office}));
  EXPECT_FALSE(office->isSelected());
  EXPECT_TRUE(garage->isSelected());
  EXPECT_EQ(selection.selectedUIObject(), garage);
  view.setDelegate(nullptr);
  actions->doAction(QAccessibleActionInterface::pressAction());  // no receiver: nothing
  EXPECT_EQ(receiver.selected.size(), 2u);
}

TEST_F(ViewAccessibilityTest, TheHitTestAnswersTheDeviceOrTheView) {
  EXPECT_EQ(viewElement->childAt(OnScreen(attic->labelLayer()).x(), OnScreen(attic->labelLayer()).y()), ElementOf(attic));
  const QPoint corner = view.viewport()->mapToGlobal(QPoint(2, 2));
  // The same corner has two right answers: childAt() gives null where only the view is hit, while
  // the hit test function gives the view's own element.
  EXPECT_EQ(viewElement->childAt(corner.x(), corner.y()), nullptr);
  EXPECT_EQ(NetTopoView_AccessibilityHitTest(&view, corner), viewElement);
  EXPECT_EQ(NetTopoView_AccessibilityHitTest(&view, OnScreen(office->labelLayer())), ElementOf(office));
}

TEST_F(ViewAccessibilityTest, TheElementsRectangleIsItsFrameOnTheScreenAtTheZoom) {
  const QRectF frame = garage->getFrameContainingAllSublayers();
  // The frame is in the coordinates of the layer's superlayer, the root, so the root does the
  // mapping and not the garage.
  const QPointF inView = view.viewportTransform().map(view.topoRootLayer()->mapToScene(frame.topLeft()));
  const QPoint origin = view.viewport()->mapToGlobal(inView.toPoint());
  EXPECT_EQ(ElementOf(garage)->rect(), QRect(origin, frame.size().toSize()));
  view.topoRootLayer()->setLayoutScale(0.5);
  // The frame was measured before the zoom and is not scaled itself; rect() applies the scale. A
  // frame of 120 by 80 must come out as 60 by 40.
  EXPECT_EQ(ElementOf(garage)->rect().size(), (frame.size() * 0.5).toSize());
}

}  // namespace
