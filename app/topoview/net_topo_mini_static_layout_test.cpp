/*
 * Drives the mini topology picture through the assistant's interface and checks the layers it
 * makes. The fixture registers the factories, shows a 700 × 200 view and makes a layout in its
 * container; each test then feeds descriptor arrays to createLayoutForDevices and reads back
 * frames, labels, images and links, several also rendering the scene to an image. The expected
 * frames follow from that view size and the fixed cell sizes, so changing either means recomputing
 * them. Registration and backing scale source are shared by the whole process, which is why
 * TearDown resets both.
 */
#include "app/topoview/net_topo_mini_static_layout.h"

#include "app/topoview/bubble_text_layer.h"
#include "app/topoview/topoview_test_support.h"
#include "topology/nodes/topo_nodes_test_support.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace wb;

// A null argument leaves its key out, while "" stores an empty string; the label tests use both,
// since both must lead to the same label. Product and kind are fixed, so differences in the
// picture come from the type.
Ref<Dictionary> Device(const char* type, const char* name, const char* secondary, const char* medium = nullptr) {
  Ref<Dictionary> descriptor = Dictionary::create();
  descriptor->set(kNetTopoMiniStaticKey_Type, MakeString(type));
  descriptor->set(kNetTopoMiniStaticKey_ProductID, MakeNumber(120));
  descriptor->set(kNetTopoMiniStaticKey_DeviceKind, MakeNumber(0));
  if (name != nullptr) descriptor->set(kNetTopoMiniStaticKey_Name, MakeString(name));
  if (secondary != nullptr) descriptor->set(kNetTopoMiniStaticKey_SecondaryName, MakeString(secondary));
  if (medium != nullptr) descriptor->set(kNetTopoMiniStaticKey_Medium, MakeString(medium));
  return descriptor;
}

Ref<Array> Devices(std::initializer_list<Ref<Dictionary>> devices) {
  Ref<Array> list = Array::create();
  for (const Ref<Dictionary>& device : devices) list->append(device);
  return list;
}

// The medium goes on the second descriptor because a link is described by its downstream device;
// null gives two devices without a link.
Ref<Array> TwoStations(const char* medium) {
  return Devices({Device("wavebox", "Home Network", "Living Room"), Device("wavebox", "Home Network", "Office", medium)});
}

// The assistant's picture: the registered view, shown at 700 × 200, and a
// layout made through the assistant's interface.
class MiniStaticTest : public topo_testing::NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    // Has to come before the two New calls, which get their objects from the registered factories.
    NetTopoMiniStatic_RegisterTopologyLayers();
    m_view.reset(NetTopoMiniStaticNSView_New(nullptr));
    ASSERT_NE(m_view, nullptr);
    m_view->widget()->resize(700, 200);
    m_view->widget()->show();
    // A hidden widget gets its resize event when it is shown, and that event gives the root layer
    // the 700 × 200 frame the layout measures.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view->widget()));
    m_interface = NetTopoMiniStaticLayout_New(m_view->containerLayer(), kNetTopoMiniStaticOptions_Assistant);
    ASSERT_NE(m_interface, nullptr);
    m_interface->setOwningView(m_view->widget());
  }
  // The layout goes first, while its window and container still exist, so it removes its own event
  // filter and layers.
  void TearDown() override {
    m_interface.reset();
    m_view.reset();
    NetTopoMiniStatic_Register(nullptr);
    TopoLayer_InstallBackingScaleSource(nullptr);
    NodesTest::TearDown();
  }
  // The cast holds because the registered factory makes no other kind of layout.
  NetTopoMiniStaticLayerLayout& layout() { return static_cast<NetTopoMiniStaticLayerLayout&>(*m_interface); }
  TopoLayer* container() { return layout().container(); }
  // What the view shows, drawn by its scene.
  QImage RenderScene() {
    // performLayout only marks links as needing layout, so pending layout is carried out before
    // the scene is drawn.
    container()->layoutIfNeeded();
    QImage image(700, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Source and target rectangles are equal, so one scene unit is one pixel. The white fill is
    // the background that DrewSomething compares against.
    m_view->widget()->findChild<QGraphicsScene*>()->render(&painter, QRectF(0, 0, 700, 200), QRectF(0, 0, 700, 200));
    return image;
  }

  std::unique_ptr<NetTopoMiniStaticNSView> m_view;
  std::unique_ptr<NetTopoMiniStaticLayout> m_interface;
};

// Follows one linked pair from descriptor to pixels. The second device starts one step after the
// first, 32 + 324 = 356, and both are moved by the near-bottom offset, 200 − 100 − 7 = 93.
TEST_F(MiniStaticTest, TwoStationsLinkedByWiFiInTheAssistantsContainer) {
  EXPECT_TRUE(m_view->isFlipped());
  EXPECT_EQ(container()->frame(), QRectF(0, 0, 700, 200));
  EXPECT_TRUE(container()->masksToBounds());
  EXPECT_TRUE(layout().backingChangeObserverInstalled());
  m_interface->createLayoutForDevices(TwoStations("WiFi").get());

  const auto devices = layout().deviceLayers();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(m_interface->topoDeviceLayers(), (std::vector<QObject*>{devices[0], devices[1]}));
  EXPECT_EQ(devices[0]->frame(), QRectF(32, -93, 312, 200));  // left margin (700 − 636) / 2
  EXPECT_EQ(devices[1]->frame(), QRectF(356, -93, 312, 200));
  for (NetTopoWaveboxDeviceLayer* device : devices) {
    EXPECT_EQ(device->topoStyle(), 1);
    EXPECT_FALSE(device->isSelectable());
    EXPECT_FALSE(device->objectImage().isNull());
    EXPECT_EQ(device->labelPinnedHeight(), 35);
    EXPECT_EQ(device->boundsSizeConstraint(), QSizeF(312, 200));
    EXPECT_EQ(device->superlayer(), container());
  }
  EXPECT_EQ(devices[0]->label(), QStringLiteral("Home Network"));
  EXPECT_EQ(devices[1]->secondaryLabel(), QStringLiteral("Office"));

  const auto links = layout().connectionLayers();
  ASSERT_EQ(links.size(), 1u);
  NetTopoDeviceConnectionLayer* link = links[0];
  // "WiFi" maps to medium 1; the descriptor's string is not kept on the link.
  EXPECT_EQ(link->connectionMediumFallback, 1u);
  EXPECT_EQ(link->connectionStyle, kConnectionStyleDirect);
  EXPECT_EQ(link->upstreamDeviceSpatialRelationship, kUpstreamDeviceLeft);
  EXPECT_EQ(link->upstreamConnectionSide, kConnectionSideRight);
  EXPECT_EQ(link->parent(), devices[0]);
  EXPECT_EQ(link->firstChild(), devices[1]);
  // The devices are related only through the link: it is the child of the first and the parent of
  // the second.
  EXPECT_EQ(devices[1]->parentDevice(), devices[0]);
  const QPointF right = devices[0]->getConnectionAttachmentLocations().right;
  const QPointF left = devices[1]->getConnectionAttachmentLocations().left;
  // Makes sure the link's width, the difference of these two, is positive before its frame is
  // compared.
  EXPECT_LT(right.x(), left.x());
  EXPECT_EQ(link->frame(), QRectF(right.x(), right.y() - 12, left.x() - right.x(), 24));
  EXPECT_EQ(link->upstreamConnectionPoint(), right);
  EXPECT_EQ(link->downstreamConnectionPoint(), left);

  const QImage picture = RenderScene();
  EXPECT_TRUE(DrewSomething(picture, Qt::white));
  SaveTopoScreenshot("mini-two-stations-wifi", picture);
}

// The expected frames of the first and second device under one set of layout options.
struct FrameCase {
  int32_t options;
  QRectF first, second;
};

// Covers the row positions, both sizes and the column. With two row bits set, RowAtTop must win.
// Small cells take 2 · 150 + 5 = 305, and the second starts at 197 + 155 = 352; in a column the
// second starts at one vertical step, 140 or 260 / 3.
TEST_F(MiniStaticTest, DeviceFramesByOptions) {
  const FrameCase cases[] = {
      {kNetTopoMiniStaticOption_RowNearBottom, {32, -93, 312, 200}, {356, -93, 312, 200}},
      {0, {32, -50, 312, 200}, {356, -50, 312, 200}},  // centred: floor((200 − 100) / 2)
      {kNetTopoMiniStaticOption_RowAtTop | kNetTopoMiniStaticOption_RowNearBottom, {32, 0, 312, 200}, {356, 0, 312, 200}},
      // (700 − 305) / 2 = 197.5, rounded down
      {kNetTopoMiniStaticOption_SmallSize | kNetTopoMiniStaticOption_RowAtTop, {197, 0, 150, 200}, {352, 0, 150, 200}},
      {kNetTopoMiniStaticOption_Vertical, {0, 0, 700, 100}, {0, 140, 700, 100}},
      {kNetTopoMiniStaticOption_Vertical | kNetTopoMiniStaticOption_SmallSize, {0, 0, 700, 200.0 / 3},
       {0, 260.0 / 3, 700, 200.0 / 3}},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.options);
    m_interface->setLayoutOptions(c.options);
    // setLayoutOptions only stores the bits, so the picture has to be built again for each case.
    // The medium gives one link, whose gap counts in the left margin.
    m_interface->createLayoutForDevices(TwoStations("Ethernet").get());
    const auto devices = layout().deviceLayers();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->frame(), c.first);
    EXPECT_EQ(devices[1]->frame(), c.second);
    const bool small = (c.options & kNetTopoMiniStaticOption_SmallSize) != 0;
    EXPECT_EQ(devices[0]->smallSize(), small);
    NetTopoDeviceConnectionLayer* link = layout().connectionLayers().at(0);
    EXPECT_EQ(link->smallSize(), small);
    SaveTopoScreenshot(QStringLiteral("mini-options-%1").arg(c.options), RenderScene());
    if ((c.options & kNetTopoMiniStaticOption_Vertical) != 0) {
      // Column links are checked against the devices' own attachment points: 24 wide, and as high
      // as the distance from the upper device's bottom point to the lower one's top point.
      const QPointF bottom = devices[0]->getConnectionAttachmentLocations().bottom;
      const QPointF top = devices[1]->getConnectionAttachmentLocations().top;
      EXPECT_EQ(link->frame(), QRectF(bottom.x(), bottom.y(), 24, top.y() - bottom.y()));
      EXPECT_EQ(link->upstreamDeviceSpatialRelationship, kUpstreamDeviceAboveCenter);
      EXPECT_EQ(link->upstreamConnectionSide, kConnectionSideBottom);
      EXPECT_EQ(link->downstreamConnectionPoint(), top);
    }
  }
  // Small pictures are three quarters of the normal one.
  m_interface->setLayoutOptions(kNetTopoMiniStaticOption_SmallSize);
  const Ref<Dictionary> station = Device("wavebox", "Home", nullptr);
  // The option bit is the same for both calls, so the difference in width comes from the wantSmall
  // argument alone.
  const QImage small = layout().imageForDeviceSpecWantSmallForContentsScale(station.get(), true, 1.0);
  const QImage normal = layout().imageForDeviceSpecWantSmallForContentsScale(station.get(), false, 1.0);
  // Integer division rounds down: a width of 201 would give 150.
  EXPECT_EQ(small.width(), normal.width() * 75 / 100);
}

// One descriptor array and what it should produce; the label, secondary label and image
// expectations concern the second device.
struct DescriptorCase {
  const char* what;
  Ref<Array> devices;
  size_t links;
  uint32_t medium, style;  // of the first link
  bool secondHasImage;
  QString secondLabel, secondSecondaryLabel;
};

// Shows that medium, labels and picture are independent: a device of another type loses its
// picture but keeps labels and link, and a missing or empty name moves the secondary name into the
// main label, leaving the secondary one empty.
TEST_F(MiniStaticTest, LinksLabelsAndPicturesByDescriptor) {
  const QString office = QStringLiteral("Office"), home = QStringLiteral("Home Network");
  const DescriptorCase cases[] = {
      {"replacement arrow", TwoStations("ReplaceArrow"), 1, 3, kConnectionStyleCurvedArrow, true, home, office},
      {"any other medium is Ethernet", TwoStations("Powerline"), 1, 2, kConnectionStyleDirect, true, home, office},
      {"no medium, no link", TwoStations(nullptr), 0, 0, 0, true, home, office},
      {"another type: no picture, still labelled and linked",
       Devices({Device("wavebox", "Home Network", "Living Room"), Device("modem", "Home Network", "Office", "WiFi")}), 1,
       1, kConnectionStyleDirect, false, home, office},
      {"only a secondary name: it is the label",
       Devices({Device("wavebox", "Home Network", nullptr), Device("wavebox", nullptr, "Office", "WiFi")}), 1, 1,
       kConnectionStyleDirect, true, office, QString()},
      {"empty name: the secondary name is the label",
       Devices({Device("wavebox", "Home Network", nullptr), Device("wavebox", "", "Office", "WiFi")}), 1, 1,
       kConnectionStyleDirect, true, office, QString()},
  };
  for (const DescriptorCase& c : cases) {
    SCOPED_TRACE(c.what);
    m_interface->createLayoutForDevices(c.devices.get());
    const auto devices = layout().deviceLayers();
    ASSERT_EQ(devices.size(), 2u);
    const auto links = layout().connectionLayers();
    ASSERT_EQ(links.size(), c.links);
    // A missing picture shows as a null image on a layer that still exists; the size check above
    // has already proved that no device was dropped.
    EXPECT_EQ(devices[1]->objectImage().isNull(), !c.secondHasImage);
    EXPECT_EQ(devices[1]->label(), c.secondLabel);
    EXPECT_EQ(devices[1]->secondaryLabel(), c.secondSecondaryLabel);
    // Without a link there is no links[0] to read, so the zeros in that case's medium and style
    // are never compared.
    if (c.links == 0) continue;
    EXPECT_EQ(links[0]->connectionMediumFallback, c.medium);
    EXPECT_EQ(links[0]->connectionStyle, c.style);
    EXPECT_EQ(links[0]->firstChild(), devices[1]);
    const QImage picture = RenderScene();
    EXPECT_TRUE(DrewSomething(picture, Qt::white));
    if (c.style == kConnectionStyleCurvedArrow) {
      // Read after RenderScene, which has carried out the link's pending layout.
      EXPECT_FALSE(links[0]->arrowhead().isEmpty());
      SaveTopoScreenshot("mini-replace-arrow", picture);
    }
    if (!c.secondHasImage) SaveTopoScreenshot("mini-other-type", picture);
  }
  // The first descriptor's medium links to nothing.
  m_interface->createLayoutForDevices(Devices({Device("wavebox", "Home", nullptr, "WiFi")}).get());
  // Index 0 has no upstream device, so its medium is passed over and the device stands alone.
  EXPECT_EQ(layout().deviceLayers().size(), 1u);
  EXPECT_TRUE(layout().connectionLayers().empty());
}

// Follows the layers through each way a picture can end: an empty list, a change of container, the
// loss of the container, and containers or registrations that are refused.
TEST_F(MiniStaticTest, AnEmptyListOrAnotherContainerLeavesNothingBehind) {
  m_interface->createLayoutForDevices(TwoStations("WiFi").get());
  // Two devices and the link between them; links are sublayers of the container, next to the
  // devices.
  EXPECT_EQ(container()->sublayers().size(), 3);
  m_interface->createLayoutForDevices(Array::create().get());
  EXPECT_TRUE(container()->sublayers().isEmpty());
  EXPECT_TRUE(m_interface->topoDeviceLayers().empty());
  EXPECT_FALSE(DrewSomething(RenderScene(), Qt::white));

  // A new container takes nothing along; the old one is emptied.
  m_interface->createLayoutForDevices(TwoStations("WiFi").get());
  TopoLayer other;
  other.setFrame(QRectF(0, 0, 700, 200));
  // The old layers are deleted, not moved, which is why both containers are empty afterwards.
  m_interface->setContainerLayer(&other);
  EXPECT_TRUE(container() == &other && other.masksToBounds());
  EXPECT_TRUE(static_cast<TopoLayer*>(m_view->containerLayer())->sublayers().isEmpty());
  EXPECT_TRUE(other.sublayers().isEmpty());
  // The descriptors survive the change of container, so passing the layout its own stored array is
  // enough to draw the picture again.
  m_interface->createLayoutForDevices(m_interface->topoDevicesDescriptor());
  EXPECT_EQ(other.sublayers().size(), 3);
  // A container that goes first takes the layers with it.
  m_interface->setContainerLayer(m_view->containerLayer());
  m_interface->createLayoutForDevices(TwoStations("WiFi").get());
  // Destroying the view destroys its scene, the root layer and the sublayers. The layout still
  // holds two entries, but their QPointers have become null.
  m_view.reset();
  EXPECT_EQ(m_interface->containerLayer(), nullptr);
  EXPECT_TRUE(m_interface->topoDeviceLayers() == (std::vector<QObject*>{nullptr, nullptr}));
  m_interface->createLayoutForDevices(TwoStations("WiFi").get());  // no container: nothing made
  // The list is empty rather than two nulls, because the old entries are cleared before the
  // container is checked.
  EXPECT_TRUE(m_interface->topoDeviceLayers().empty());

  // Only topology layers are containers.
  QObject notALayer;
  // The factory refuses both an object of another class and null, before the options matter.
  EXPECT_EQ(NetTopoMiniStaticLayout_New(&notALayer, 4), nullptr);
  EXPECT_EQ(NetTopoMiniStaticLayout_New(nullptr, 4), nullptr);
  NetTopoMiniStatic_Register(nullptr);
  // This container is a valid layer, so the null comes from the missing registration.
  EXPECT_EQ(NetTopoMiniStaticLayout_New(&other, 4), nullptr);
}

// Read by the scale source on each call, so a test changes the scale by assigning to it.
double g_backingScale = 1.0;

// Checks the whole path from a window's screen change to new layers: the filter catches the event,
// the stored descriptors are used again, and the images are rendered for the new scale.
TEST_F(MiniStaticTest, ABackingScaleChangeRebuildsThePictureForTheNewScale) {
  m_interface->createLayoutForDevices(TwoStations("WiFi").get());
  const auto before = layout().deviceLayers();
  // The width is saved now because the rebuild deletes this layer.
  const int pixelsBefore = before[0]->objectImage().width();
  EXPECT_EQ(before[0]->contentsScale(), 1.0);

  g_backingScale = 2.0;
  TopoLayer_InstallBackingScaleSource([](const QObject*) { return g_backingScale; });
  QEvent change(QEvent::ScreenChangeInternal);
  // sendEvent delivers directly, so the rebuild is complete when it returns. The view has no
  // parent and is therefore its own window, the one the layout observes.
  QCoreApplication::sendEvent(m_view->widget()->window(), &change);

  const auto after = layout().deviceLayers();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_NE(after[0], before[0]);
  EXPECT_EQ(after[0]->contentsScale(), 2.0);
  // Twice the scale gives twice the pixels, while the frame below stays the same because the cell
  // sizes do not depend on the scale.
  EXPECT_EQ(after[0]->objectImage().width(), 2 * pixelsBefore);
  EXPECT_EQ(after[1]->frame(), QRectF(356, -93, 312, 200));
  EXPECT_EQ(after[1]->secondaryLabel(), QStringLiteral("Office"));
  EXPECT_EQ(layout().connectionLayers().size(), 1u);
  // Still three, so the rebuild replaced the old layers rather than adding to them.
  EXPECT_EQ(container()->sublayers().size(), 3);

  // Without an owning view the layout watches every window.
  m_interface->setOwningView(nullptr);
  EXPECT_TRUE(layout().backingChangeObserverInstalled());
  // A widget without a parent counts as a window even when not shown, which is what the filter on
  // the application asks for.
  QWidget otherWindow;
  QCoreApplication::sendEvent(&otherWindow, &change);
  EXPECT_NE(layout().deviceLayers()[0], after[0]);
}

}  // namespace
