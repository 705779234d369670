// The summary popover as the user sees it, drawn offscreen for review: a
// dual-band station with problems and clients (left to right and right to
// left) in the popover container, and its hovers. Its pictures are drawn.
#include "app/mainwindow/wb_small_summary_test_support.h"
#include "app/topoview/net_topo_device_layers.h"
#include "app/uikit/toolkit_categories.h"
#include "app/uikit/uikit_test_support.h"
#include "host/runtime/clock.h"
#include "topology/nodes/topo_wavebox_device_node.h"
#include "ui_WBSmallSummaryViewControllerFancy.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace summary_popover_test;

namespace {

// Pixels of the rectangle that differ from its corner's colour.
int Ink(const QImage& image, const QRect& rect) {
  // The top left pixel must be background, since each pixel is compared with it; a drawing that
  // covers the corner would distort the count.
  const QColor background = image.pixelColor(rect.topLeft());
  int ink = 0;
  // QRect's bottom() and right() are inside the rectangle, hence <=. A 10 wide rectangle at x 5 is
  // read from 5 to 14.
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      if (image.pixelColor(x, y) != background) ++ink;
    }
  }
  return ink;
}

class SummaryScreenshotTest : public ::testing::Test {
 protected:
  // Everything the summary reads is put in place here, before showPopover() makes and loads the
  // controller.
  void SetUp() override {
    station.controller->setFeature('sbDB');
    station.controller->setValueForPath("WiFi.radios.[1].bsRC", Int(36));
    station.controller->setValueForKey("radioChannel5GHz", Int(36));
    station.setProblems({"waNI", "opNW", "rdNS"});
    station.setClients({"Laptop", "Phone", "Living Room TV"});
    node = TopoWaveboxDeviceNode::create();
    node->setInfo(Dict({{"raMA", Text("02:8D:00:00:00:01")}, {"name", Text("Attic")}, {"syWV", Int(120)}}).get());
    layer.setAssociatedNode(node);
    layer.setStatusLightMode(4);
  }
  void TearDown() override {
    host.shownPopover.setContentWidget(nullptr);  // the popover owns the view
    // release() gives up the pointer without destroying the controller. It must run before the
    // fixture's members are destroyed, or unique_ptr would delete it as well.
    summary.release();
    // Clears the language choice so that it does not carry over into the next test.
    UILayout_SetPreferredLanguages(std::nullopt);
  }
  // The popover shown beside a device in the main window.
  QImage showPopover() {
    // The language has to be chosen before this call, as the controller and its view are built
    // here. The layer is set after loading and before view(), as in the registered factory.
    summary = station.makeController(&host);
    summary->setTopoObjectLayer(&layer);
    host.window.show();
    host.shownPopover.setContentWidget(summary->view());
    host.shownPopover.showRelativeToRectOfViewPreferredEdge(QRect(40, 200, 60, 60), &host.window);
    // The picture covers the whole popover, so its coordinates are the popover's and not those of
    // the summary's view.
    return host.shownPopover.grab().toImage();
  }

  // Members are destroyed in reverse order, so the desktop, declared first, outlives the station,
  // the host and its windows.
  RecordingUIHost desktop;
  SummaryStation station;
  RecordingHost host;
  std::shared_ptr<TopoWaveboxDeviceNode> node;
  NetTopoWaveboxDeviceLayer layer{0};
  std::unique_ptr<WBSmallSummaryViewController> summary;
};

TEST_F(SummaryScreenshotTest, ADualBandStationWithProblemsAndClientsInBothWritingDirections) {
  UILayout_SetPreferredLanguages(QStringList{QStringLiteral("en")});
  const QImage image = showPopover();
  EXPECT_TRUE(host.shownPopover.isShown());
  EXPECT_EQ(host.shownPopover.contentWidget(), summary->view());
  Ui::WBSmallSummaryViewControllerFancy& ui = *summary->ui();
  // Moves view coordinates into the picture. With the view at (12, 20) in the popover, a widget at
  // (10, 8) in the view is looked up at (22, 28).
  const QPoint offset = summary->view()->mapTo(&host.shownPopover, QPoint(0, 0));
  const auto inPopover = [&](QWidget* widget) {
    return QRect(widget->mapTo(summary->view(), QPoint(0, 0)) + offset, widget->size());
  };
  ASSERT_FALSE(layer.objectImage().isNull());
  // The limits only tell a drawn picture from an empty area; they do not check what it looks like.
  EXPECT_GT(Ink(image, inPopover(ui.productImage)), 100) << "the product picture is drawn";
  EXPECT_GT(Ink(image, inPopover(ui.statusLight)), 20) << "the status light is drawn";
  SaveScreenshot(QStringLiteral("summary-popover"), image);
  // The first popover is taken down by hand because showPopover() assigns a new controller to
  // summary, which would otherwise delete the one released here.
  host.shownPopover.performClose();
  host.shownPopover.setContentWidget(nullptr);
  summary.release();

  UILayout_SetPreferredLanguages(QStringList{QStringLiteral("he")});
  // The right-to-left pass only saves its picture; no expectation is checked on it.
  SaveScreenshot(QStringLiteral("summary-popover-rtl"), showPopover());
}

TEST_F(SummaryScreenshotTest, EveryHoverOfThePopover) {
  // Created before the popover so that the hover delay is measured on this clock.
  ManualClock clock;
  showPopover();
  Ui::WBSmallSummaryViewControllerFancy& ui = *summary->ui();
  const struct {
    const char* name;
    QWidget* field;
    WBSmallSummaryViewController::Hover hover;
  } hovers[] = {{"summary-hover-device", ui.baseStationName, WBSmallSummaryViewController::Hover::Device},
                {"summary-hover-network", ui.networkName, WBSmallSummaryViewController::Hover::Network}};
  for (const auto& h : hovers) {
    summary->mouseEnteredField(h.field);
    // The program clock is moved by the one second a hover waits. qWaitFor then runs the event
    // loop for up to 2000 ms of real time until the window exists.
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return summary->hoverWindow(h.hover) != nullptr; }, 2000)) << h.name;
    SaveScreenshot(QString::fromLatin1(h.name), summary->hoverWindow(h.hover)->grab().toImage());
    // Leaves the field before the next one is entered, so each round starts without the pointer on
    // a field.
    summary->mouseExitedField(h.field);
  }
}

}  // namespace
