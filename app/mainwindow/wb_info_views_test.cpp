/*
 * Checks the hover views apart from the tables: which text lands in which label, where a hover is
 * placed beside the pointer, and that the forms can be shown and captured. The tests give values
 * to a controller through its setters, ask it for view(), and read the labels through accessors or
 * by object name. The placement test computes its expected positions from the primary screen's
 * geometry, so it does not depend on one screen size. The last test shows the hovers one by one
 * and saves a picture of each.
 */
#include "app/mainwindow/wb_connected_client_info_view_controller.h"
#include "app/mainwindow/wb_connection_info_view_controller.h"
#include "app/mainwindow/wb_device_info_view_controller.h"
#include "app/mainwindow/wb_hover_placement.h"
#include "app/mainwindow/wb_network_info_view_controller.h"
#include "app/uikit/popover.h"
#include "app/uikit/toolkit_categories.h"
#include "app/uikit/uikit_test_support.h"
#include "core/platform/localized_strings.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {

// Sets up what the tests share: texts such as "Full duplex" are looked up in the source tree's
// resources, and the language choice is cleared afterwards. Without that reset, the Arabic set by
// the placement test would mirror later tests in the same process.
class InfoViews : public ::testing::Test {
 protected:
  void SetUp() override { LocString_SetResourceFolder(WB_SOURCE_DIR "/resources"); }
  void TearDown() override { UILayout_SetPreferredLanguages(std::nullopt); }
};

// Builds a statistics dictionary from key and value pairs. A key left out is absent rather than
// zero, which is how the tests ask for the "Unknown" placeholder.
wb::Ref<wb::Dictionary> Stats(std::initializer_list<std::pair<const char*, wb::ValuePtr>> entries) {
  wb::Ref<wb::Dictionary> stats = wb::Dictionary::create();
  for (const auto& [key, value] : entries) stats->set(key, value);
  return stats;
}

// The "medium" number picks the layout: 2 gives the Ethernet view, 1 the Wi-Fi view, and with 0 or
// no dictionary the form's own view is used.
TEST_F(InfoViews, TheConnectionHoverFillsTheLayoutOfItsMedium) {
  // Ethernet without "capSpeed": the placeholder as the highest rate.
  WBConnectionInfoViewController ethernet;
  ethernet.setConnectionStats(Stats({{"medium", wb::MakeNumber(2)},
                                     {"transmitSpeed", wb::MakeNumber(100)},
                                     {"duplex", wb::MakeNumber(1)}}));
  EXPECT_EQ(ethernet.connectionMedium(), 2);
  ASSERT_NE(ethernet.view(), nullptr);
  EXPECT_EQ(ethernet.view(), ethernet.ethernetConnectionView());
  EXPECT_EQ(ethernet.ethernetDataRate()->text(), "100 Mbit/s");
  EXPECT_EQ(ethernet.ethernetMaxRate()->text(), "Unknown");
  EXPECT_EQ(ethernet.ethernetDuplexMode()->text(), "Full duplex");
  // The Wi-Fi labels exist on this controller too, but they stay empty because the Ethernet layout
  // was chosen.
  EXPECT_EQ(ethernet.wifiPHYMode()->text(), "");

  // Wi-Fi: the PHY mode as it stands (a "%" in it is no format either).
  WBConnectionInfoViewController wifi;
  wifi.setConnectionStats(Stats({{"medium", wb::MakeNumber(1)},
                                 {"rssi", wb::MakeNumber(-52)},
                                 {"phyMode", wb::MakeString("802.11ac %@")}}));
  ASSERT_NE(wifi.view(), nullptr);
  EXPECT_EQ(wifi.view(), wifi.wifiConnectionView());
  EXPECT_EQ(wifi.wifiPHYMode()->text(), "802.11ac %@");
  EXPECT_EQ(wifi.wifiSignalStrength()->text(), "-52 dBm");
  // "transmitSpeed" was left out of these statistics, so the rate shows the placeholder instead of
  // a zero.
  EXPECT_EQ(wifi.wifiDataRate()->text(), "Unknown");
  EXPECT_EQ(wifi.ethernetDataRate()->text(), "");

  // Medium 0 (and no statistics at all): the form's own view, no text set.
  for (wb::Ref<wb::Dictionary> stats :
       {Stats({{"medium", wb::MakeNumber(0)}, {"rssi", wb::MakeNumber(-40)}}),
        wb::Ref<wb::Dictionary>()}) {
    // A fresh controller for each turn keeps texts of the first turn from hiding a fault in the
    // second.
    WBConnectionInfoViewController none;
    // The first turn carries an rssi of -40 that must not be shown, since medium 0 has no layout
    // for it. The second passes a null reference, which has to be accepted.
    none.setConnectionStats(stats);
    ASSERT_NE(none.view(), nullptr);
    // The object name tells the form's own view apart from the two inner layouts.
    EXPECT_EQ(none.view()->objectName(), "WBConnectionInfoHover");
    for (QLabel* field :
         {none.wifiDataRate(), none.wifiSignalStrength(), none.wifiPHYMode(),
          none.ethernetDataRate(), none.ethernetMaxRate(), none.ethernetDuplexMode()}) {
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(field->text(), "");
    }
  }
}

TEST_F(InfoViews, NetworkAndDeviceHoversShowTheirTextsInEitherForm) {
  WBNetworkInfoViewController network("WBNetworkInfoHover_SDB");
  // Values set before the form is loaded are kept and appear once view() is asked for; channel 5
  // below covers the other order.
  network.setSecurity("WPA2 Personal");
  network.setChannel24("Automatic (6)");
  QWidget* view = network.view();
  ASSERT_NE(view, nullptr);
  network.setChannel5("36");  // after loading, too
  EXPECT_EQ(view->findChild<QLabel*>("security")->text(), "WPA2 Personal");
  EXPECT_EQ(view->findChild<QLabel*>("channel24")->text(), "Automatic (6)");
  EXPECT_EQ(view->findChild<QLabel*>("channel5")->text(), "36");
  EXPECT_EQ(network.channel5(), "36");

  WBNetworkInfoViewController single("WBNetworkInfoHover");
  single.setChannel("11");
  ASSERT_NE(single.view(), nullptr);
  EXPECT_EQ(single.view()->findChild<QLabel*>("channel")->text(), "11");
  // This form has no label for the second band, so the lookup by name finds nothing.
  EXPECT_EQ(single.view()->findChild<QLabel*>("channel5"), nullptr);

  for (const char* form : {"WBDeviceInfoHover", "WBDeviceInfoHover_SDB"}) {
    WBDeviceInfoViewController device(form);
    device.setProductName("Wavebox Extreme");
    device.setEthernetID("00:11:22:33:44:01");
    device.setWifiID("00:11:22:33:44:02");
    // The same setters run for both forms, and the checks below look just at the two labels that
    // both forms have.
    device.setWifi_2_4_ID("00:11:22:33:44:02");
    device.setWifi_5_ID("00:11:22:33:44:03");
    ASSERT_NE(device.view(), nullptr) << form;
    EXPECT_EQ(device.view()->findChild<QLabel*>("productName")->text(), "Wavebox Extreme");
    EXPECT_EQ(device.view()->findChild<QLabel*>("ethernetID")->text(), "00:11:22:33:44:01");
  }
}

// Checks the origin that is computed for a hover of 200 by 80 points near the middle and near
// three edges of the screen, first left to right and then mirrored.
TEST_F(InfoViews, HoversOpenBesideThePointerAndStayOnTheMainScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QSize size(200, 80);
  const QPoint middle = screen.center();
  // Right of and below the pointer.
  EXPECT_EQ(WBHoverPlacement_Origin(middle, size), middle + QPoint(10, 20));
  // Near the right edge: 10 points inside it.
  const QPoint nearRight(screen.right() - 50, middle.y());
  // On a screen 800 wide starting at 0, the pointer is at 799 - 50 = 749. A hover from 759 would
  // end at 959, so it moves back to 800 - 200 - 10 = 590.
  EXPECT_EQ(WBHoverPlacement_Origin(nearRight, size).x(),
            screen.x() + screen.width() - size.width() - 10);
  // Near the bottom edge: above the pointer.
  const QPoint nearBottom(middle.x(), screen.bottom() - 30);
  // On a screen 600 high, the pointer is at 599 - 30 = 569. Below it the hover would end at 569 +
  // 20 + 80 = 669, so it goes above, to 569 - 20 - 80 = 469.
  EXPECT_EQ(WBHoverPlacement_Origin(nearBottom, size),
            QPoint(middle.x() + 10, nearBottom.y() - 20 - size.height()));
  // Mirrored: to the left of the pointer, and 10 points inside the left edge.
  UILayout_SetPreferredLanguages(QStringList{"ar"});
  // Mirrored, the hover's right edge lies 10 points left of the pointer, so its origin is 10 + 200
  // = 210 points to the left; the drop of 20 stays.
  EXPECT_EQ(WBHoverPlacement_Origin(middle, size), middle + QPoint(-10 - size.width(), 20));
  // With the pointer 30 points in, the origin would be 30 - 210 = -180, so it is held at 10.
  EXPECT_EQ(WBHoverPlacement_Origin(QPoint(screen.x() + 30, middle.y()), size).x(),
            screen.x() + 10);
}

TEST_F(InfoViews, ScreenshotsOfEveryHover) {
  WBConnectedClient client;
  client.name = client.hostname = QStringLiteral("Living-room laptop");
  client.ipAddress = QStringLiteral("10.0.1.23");
  client.macAddress = QStringLiteral("8C:85:90:12:34:56");
  client.quality = QStringLiteral("Excellent");
  client.speed = QStringLiteral("866 Mbit/s");
  client.signalStrength = QStringLiteral("-48 dBm");
  client.phyMode = QStringLiteral("802.11ac");
  // Holds controllers of different classes through their common base, and keeps them alive until
  // their views have been shown.
  std::vector<std::pair<QString, std::unique_ptr<WBInfoHoverFormController>>> shots;
  for (bool guest : {false, true}) {
    // Steps through the three forms of a family: 0 keeps both fields, 1 drops the host name (_IP),
    // 2 drops the address as well (_MAC). With and without guest that makes six hovers.
    for (int fields = 0; fields < 3; ++fields) {
      WBConnectedClient shown = client;
      shown.guest = guest;
      // A null string, not an empty one, because an empty host name would still count as set.
      if (fields > 0) shown.hostname = QString();
      if (fields > 1) shown.ipAddress = QString();
      const QString form = WBConnectedClientInfoViewController::interfaceDefinitionForClient(shown);
      auto controller = std::make_unique<WBConnectedClientInfoViewController>(form);
      controller->setConnectedClient(shown);
      shots.emplace_back(form, std::move(controller));
    }
  }
  for (const char* form : {"WBNetworkInfoHover", "WBNetworkInfoHover_SDB"}) {
    auto network = std::make_unique<WBNetworkInfoViewController>(form);
    network->setSecurity("WPA2 Personal");
    network->setChannel("Automatic (6)");
    network->setChannel24("Automatic (6)");
    network->setChannel5("Automatic (36)");
    shots.emplace_back(form, std::move(network));
  }
  for (const char* form : {"WBDeviceInfoHover", "WBDeviceInfoHover_SDB"}) {
    auto device = std::make_unique<WBDeviceInfoViewController>(form);
    device->setProductName("Wavebox Extreme (802.11ac)");
    device->setEthernetID("00:11:22:33:44:01");
    device->setWifiID("00:11:22:33:44:02");
    device->setWifi_2_4_ID("00:11:22:33:44:02");
    device->setWifi_5_ID("00:11:22:33:44:03");
    shots.emplace_back(form, std::move(device));
  }

  for (auto& [name, controller] : shots) {
    ASSERT_NE(controller->view(), nullptr) << name.toStdString();
    // The window goes at the end of each turn, while its controller lives on in the list.
    std::unique_ptr<WBHoverWindow> window =
        WBHoverPlacement_Show(controller->view(), QPoint(100, 100));
    EXPECT_TRUE(window->isVisible());
    const QImage image = window->grab().toImage();
    // A form that failed to lay out its content would come out narrower than this.
    EXPECT_GT(image.width(), 100);
    SaveScreenshot("hover-" + name, image);
  }
  // One form serves both media, so these two pictures are named by medium rather than by form name
  // alone.
  for (int medium : {1, 2}) {
    WBConnectionInfoViewController connection;
    connection.setConnectionStats(medium == 1 ? Stats({{"medium", wb::MakeNumber(1)},
                                                       {"rssi", wb::MakeNumber(-52)},
                                                       {"transmitSpeed", wb::MakeNumber(585)},
                                                       {"phyMode", wb::MakeString("802.11ac")}})
                                              : Stats({{"medium", wb::MakeNumber(2)},
                                                       {"transmitSpeed", wb::MakeNumber(100)},
                                                       {"capSpeed", wb::MakeNumber(1000)},
                                                       {"duplex", wb::MakeNumber(1)}}));
    // Declared after the controller, so the window is destroyed first.
    std::unique_ptr<WBHoverWindow> window =
        WBHoverPlacement_Show(connection.view(), QPoint(100, 100));
    SaveScreenshot(
        medium == 1 ? "hover-WBConnectionInfoHover-wifi" : "hover-WBConnectionInfoHover-ethernet",
        window->grab().toImage());
  }
}

}  // namespace
