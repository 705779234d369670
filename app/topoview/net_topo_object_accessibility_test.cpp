/*
 * Checks the spoken texts and the linked elements of topology layers on a small tree that the
 * fixture builds and the tests extend. Expected strings are read from the same string tables as
 * the real ones, so the checks cover which keys are chosen, their order and their arguments, not
 * the wording. The fixture leaves one device under the Internet with a green light, and the counts
 * expected in the tests start from there. Tree links do not own layers, so layers can be plain
 * members and locals.
 */
#include "app/topoview/net_topo_connection_layer.h"
#include "app/topoview/net_topo_device_layers.h"
#include "core/platform/localized_strings.h"
#include "topology/nodes/topo_nodes_test_support.h"

#include <gtest/gtest.h>

namespace {

QString Deskel(const char* key) {
  return QString::fromStdString(LocString_FromTable(key, "WaveboxUtilityDeskel")->str());
}

QString Filled(const char* key, std::initializer_list<LocFormatArgument> arguments) {
  return QString::fromStdString(LocString_FillFormat(Deskel(key).toStdString(), arguments)->str());
}

// The Internet, one base station below it and devices below that one, each
// link a connection layer.
class AccessibilityTest : public topo_testing::NodesTest {
 protected:
  // The light mode is set after the label because the first label of a style 0 layer puts the
  // light back to mode 0.
  void SetUp() override {
    NodesTest::SetUp();
    m_internet.setLabel(QStringLiteral("Internet"));
    m_office.setLabel(QStringLiteral("Office"));
    m_office.setSecondaryLabel(QStringLiteral("Upstairs"));
    m_office.setStatusLightMode(4);
    Link(&m_internet, &m_toOffice, &m_office);
  }
  // Hangs the line under the upper layer and the lower layer under the line. Each line can serve
  // one link at a time, hence one line member per device.
  static void Link(NetTopoObjectLayer* up, NetTopoDeviceConnectionLayer* link, NetTopoObjectLayer* down) {
    up->addChild(link);
    link->addChild(down);
  }
  NetTopoInternetLayer m_internet{0};
  NetTopoWaveboxDeviceLayer m_office{0};
  NetTopoDeviceConnectionLayer m_toOffice{0}, m_toAttic{0}, m_toGarage{0}, m_toShed{0};
};

TEST_F(AccessibilityTest, TitleDescriptionAndStatusOfADevice) {
  EXPECT_FALSE(m_office.accessibilityIsIgnored());
  EXPECT_FALSE(m_internet.accessibilityIsIgnored());
  EXPECT_TRUE(m_toOffice.accessibilityIsIgnored());  // lines are never exposed
  EXPECT_EQ(m_office.axTitle(), QStringLiteral("Office Upstairs"));
  EXPECT_EQ(m_office.accessibilityTitle(), QStringLiteral("Office Upstairs ") + Deskel("WorkingNormally"));
  EXPECT_EQ(m_office.axDescription(), Deskel("Wavebox Device"));
  EXPECT_TRUE(m_office.accessibilityDescription().isNull());  // there is a title

  // With neither label set the title is empty, which is the one case where the description is
  // handed out.
  NetTopoWaveboxDeviceLayer unnamed(0);
  EXPECT_EQ(unnamed.accessibilityDescription(), Deskel("Wavebox Device"));

  struct Light {
    uint32_t mode;
    const char* status;  // null: nothing appended to the title
    const char* colour;  // null: no light sentence in the help
  };
  // Mode 5 has a colour but no status, and modes 1 and 7 have neither, so title and help are
  // checked separately for each row.
  for (const Light& light : {Light{0, "Unlit", "gray"}, Light{1, nullptr, nullptr}, Light{3, "ProblemCode", "flashing amber"},
                             Light{5, nullptr, "flashing green"}, Light{6, "AddWPSClient", "blue"}, Light{7, nullptr, nullptr}}) {
    SCOPED_TRACE(light.mode);
    m_office.setStatusLightMode(light.mode);
    EXPECT_EQ(m_office.accessibilityTitle(),
              light.status != nullptr ? QStringLiteral("Office Upstairs ") + Deskel(light.status) : QStringLiteral("Office Upstairs"));
    // Takes the part of the format before its placeholder, so that a missing light sentence can be
    // detected without knowing a colour.
    const QString lightSentenceStart = Deskel("StatusLightFormat").section(QStringLiteral("%@"), 0, 0);
    EXPECT_EQ(m_office.axHelp().contains(lightSentenceStart), light.colour != nullptr);
    if (light.colour != nullptr) {
      EXPECT_TRUE(m_office.axHelp().contains(Filled("StatusLightFormat", {Deskel(light.colour).toStdString()})));
    }
  }
}

TEST_F(AccessibilityTest, HelpTellsWhatADeviceIsConnectedToAndServes) {
  NetTopoWaveboxDeviceLayer attic(0), garage(0);
  attic.setLabel(QStringLiteral("Attic"));
  Link(&m_office, &m_toAttic, &attic);
  Link(&m_office, &m_toGarage, &garage);
  const std::string internetTitle = m_internet.axTitle().toStdString();
  const std::string internetDescription = m_internet.axDescription().toStdString();
  // The light is still mode 4 from the fixture, hence green, and the two lines added above give
  // the count of 2.
  EXPECT_EQ(m_office.axHelp(), Deskel("Wavebox Device") +
                                   Filled("IsConnectedTo_TitleDescription_Format", {internetTitle, internetDescription}) +
                                   Filled("AndHostsDevicesFormat", {2}) +
                                   Filled("StatusLightFormat", {Deskel("green").toStdString()}) +
                                   Deskel("MoreDeviceInfoFromoPopoverSummary"));
  // A plain layer without a description starts with the connection; without
  // anything upstream the count stands first.
  NetTopoObjectLayer plain(0), top(0);
  Link(&m_office, &m_toShed, &plain);
  // Only the start is compared, since the light sentence and the closing hint follow. The title
  // "Office Upstairs" differs from the device's description, so the longer format is expected.
  EXPECT_TRUE(plain.axHelp().startsWith(Filled("ConnectedTo_TitleDescription_Format",
                                               {"Office Upstairs", Deskel("Wavebox Device").toStdString()})));
  // The line is taken from the office before it is hung elsewhere, because adding it to a new
  // parent does not remove it from the old one's children. Otherwise the office would still count
  // three.
  m_office.removeChild(&m_toShed);
  top.addChild(&m_toShed);
  EXPECT_TRUE(top.axHelp().startsWith(Filled("HostsDevicesFormat", {1})));

  // Linked: the device above (past its line) and every device below.
  EXPECT_EQ(m_office.accessibilityLinkedElements(),
            (std::vector<NetTopoObjectLayer*>{&m_internet, &attic, &garage}));
  // A leaf has no children to add, so the device upstream is the whole list.
  EXPECT_EQ(attic.accessibilityLinkedElements(), (std::vector<NetTopoObjectLayer*>{&m_office}));
}

TEST_F(AccessibilityTest, TheInternetTellsHowManyDevicesAreConnected) {
  EXPECT_EQ(m_internet.axDescription().toStdString(), LocString_FromTable("Internet", "WaveSettings")->str());
  // Only the office from the fixture is connected at this point, which selects the sentence for
  // one device.
  EXPECT_EQ(m_internet.axHelp(), Deskel("OneDeviceConnectedToInternet"));
  NetTopoWaveboxDeviceLayer attic(0), garage(0);
  Link(&m_internet, &m_toAttic, &attic);
  Link(&m_internet, &m_toGarage, &garage);
  // Office, attic and garage hang directly under the Internet, giving 3 and the plural format.
  EXPECT_EQ(m_internet.axHelp(), Filled("DevicesConnectedToInternetFormat", {3}));
  NetTopoInternetLayer alone(0);
  // A layer outside the tree has no children and takes the sentence for none.
  EXPECT_EQ(alone.axHelp(), Deskel("NoDeviceConnectedToInternet"));
}

}  // namespace
