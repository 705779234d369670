/*
 * Checks which rows the password list gives for a set of pane models, and how the sheet lays them
 * out and ends. The models' wireless part is a bag of properties set by name; titles() flattens
 * the rows to strings that the tests mostly compare as whole lists, so a missing, extra or
 * reordered row fails. Expected titles are read from the string tables, so no wording is fixed
 * here. The last test goes in through the document's baseModel property instead and drives the
 * sheet from beginSheet to a click on Done.
 */
#include "document/sheets/equivalent_network_password_view_controller.h"

#include "app/uikit/sheets.h"
#include "app/uikit/uikit_test_support.h"
#include "core/platform/localized_strings.h"
#include "document/models/wb_base_model.h"
#include "document/models/wb_disks_model.h"
#include "document/models/wb_general_model.h"
#include "document/models/wb_sonacast_model.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Kind = EquivalentNetworkPasswordRow::Kind;

// Without a name the table's text comes back as it stands; with one it is filled into the text as
// a format, as for "wpaPSKFor" with "Home 5".
QString Deskel(const char* key, const char* name = nullptr) {
  const wb::Ref<wb::String> format = LocString_FromTable(key, "WaveboxUtilityDeskel");
  if (!name) return QString::fromStdString(format->str());
  return QString::fromStdString(LocString_FillFormat(format->view(), {name})->str());
}

// The pane models of a document: the wireless model and its options as
// plain objects with the values the panel reads, the others real.
struct Models {
  // These defaults alone give no rows: no security mode is set and the guest network is off, so
  // each test adds just what it wants listed.
  Models() {
    wirelessOptions.setProperty("networkName5GHzIsDifferent", false);
    // The variant holds a bare pointer and owns nothing; both objects are members of this struct.
    wireless.setProperty("wirelessOptions", QVariant::fromValue<QObject*>(&wirelessOptions));
    wireless.setProperty("networkMode", 0);
    wireless.setProperty("networkName", "Home");
    wireless.setProperty("enableGuestNetwork", false);
    base.setWireless(&wireless);
    base.setGeneral(&general);
    base.setDisks(&disks);
    base.setSonacast(&sonacast);
    document.setProperty("baseModel", QVariant::fromValue<QObject*>(&base));
  }
  // Sets the password and key whatever the mode, so when modes 1, 9, 12 and 13 list nothing, the
  // mode is the reason and not a missing value.
  void wpa(int mode = 7) {
    wireless.setProperty("selectedWirelessSecurityMode", mode);
    wireless.setProperty("wirelessPassword", "wifi-pw");
    wireless.setProperty("wirelessPSKCrypt", "0123abcd");
  }
  // Leaves networkMode and the main security mode alone, so guest rows can be tested with the main
  // rows present or absent.
  void guest() {
    wireless.setProperty("enableGuestNetwork", true);
    wireless.setProperty("selectedGuestWirelessSecurityMode", 7);
    wireless.setProperty("guestNetworkName", "Guests");
    wireless.setProperty("guestNetworkPassword", "guest-pw");
    wireless.setProperty("guestNetworkPSKCrypt", "9876fedc");
  }
  // A title starts an entry and its value is appended to the last entry, giving "title = value". A
  // value row therefore needs a row before it, as back() on an empty vector is undefined.
  // separatorBefore is not shown here; the layout test sees it as a line.
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& row : EquivalentNetworkPasswords_Rows(&base)) {
      if (row.kind == Kind::Prompt) out.push_back("<prompt>");
      if (row.kind == Kind::Title) out.push_back(row.text.toStdString());
      if (row.kind == Kind::Value) out.back() += " = " + row.text.toStdString();
    }
    return out;
  }
  WBDataModel wireless;
  QObject wirelessOptions;
  WBGeneralModel general;
  WBDisksModel disks;
  WBSonacastModel sonacast;
  // Declared after the models it points to, so it is destroyed before them.
  WBBaseModel base;
  QObject document;
};

// Must join the two parts exactly as titles() does.
std::string Pair(const QString& title, const char* value) { return title.toStdString() + " = " + value; }

TEST(NetworkPasswords, RowsByNetworkAndSecurityMode) {
  const std::string wpaFor = Deskel("wpaPasswordFor", "Home").toStdString();
  const std::string pskFor = Deskel("wpaPSKFor", "Home").toStdString();
  const struct {
    const char* what;
    std::function<void(Models&)> setUp;
    std::vector<std::string> expected;
  } cases[] = {
      {"WPA with a separate 5 GHz name",
       [](Models& m) {
         m.wpa();
         // A WPA pre-shared key is derived from the password and the network name together, so a
         // second name brings a second key row but no second password row.
         m.wirelessOptions.setProperty("networkName5GHzIsDifferent", true);
         m.wirelessOptions.setProperty("networkName5GHz", "Home 5");
         m.wireless.setProperty("wirelessPSKCrypt5GHz", "5555");
       },
       {"<prompt>", wpaFor + " = wifi-pw", pskFor + " = 0123abcd", Pair(Deskel("wpaPSKFor", "Home 5"), "5555")}},
      {"WEP with only a hex key",
       [](Models& m) {
         // No wirelessPassword is set, so the text row is left out and only the hexadecimal one
         // follows the prompt.
         m.wireless.setProperty("selectedWirelessSecurityMode", 2);
         m.wireless.setProperty("wirelessPSKCryptWEPHex", "a1b2c3d4e5");
       },
       {"<prompt>", Pair(Deskel("hexEquivFor", "Home"), "a1b2c3d4e5")}},
      {"WEP transitional without a key",
       [](Models& m) {
         m.wireless.setProperty("selectedWirelessSecurityMode", 8);
         // The password alone is not listed: without wirelessPSKCrypt only the prompt remains,
         // while the next case adds the key and gets both rows.
         m.wireless.setProperty("wirelessPassword", "wifi-pw");
       },
       {"<prompt>"}},
      {"WEP transitional with its key",
       [](Models& m) {
         m.wireless.setProperty("selectedWirelessSecurityMode", 8);
         m.wireless.setProperty("wirelessPassword", "wifi-pw");
         // The hexadecimal digits of "wifi-pw" would be 776966692d7077; expecting 3132 shows that
         // the row carries the stored value and not a conversion of the password.
         m.wireless.setProperty("wirelessPSKCrypt", "3132");
       },
       {"<prompt>", Pair(Deskel("wpaASCIIWEPKeyFor", "Home"), "wifi-pw"), Pair(Deskel("hexEquivFor", "Home"), "3132")}},
      {"WPA3", [](Models& m) { m.wpa(13); }, {}},
      {"WPA2 Enterprise", [](Models& m) { m.wpa(12); }, {}},
      {"WPA Enterprise", [](Models& m) { m.wpa(9); }, {}},
      {"open", [](Models& m) { m.wpa(1); }, {}},
      {"joining a network", [](Models& m) {
         m.wpa();
         // Same password and key as a listed WPA network, yet the result is empty, without even
         // the prompt.
         m.wireless.setProperty("networkMode", 1);
       }, {}},
      {"wireless off", [](Models& m) {
         m.wpa();
         m.wireless.setProperty("networkMode", 3);
       }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new set for each case, since properties set by one case would otherwise stay for the next.
    Models models;
    c.setUp(models);
    EXPECT_EQ(models.titles(), c.expected);
  }
}

TEST(NetworkPasswords, GuestBaseStationDiskAndSpeakerRows) {
  const std::string base = Deskel("baseStationPassword").toStdString();
  const wb::Ref<wb::String> diskTitle = LocString_FromTable("diskPassword", kStringTable_WaveboxSettings);
  const std::string disk = diskTitle->str();
  const std::string speaker = Deskel("sonacastPassword").toStdString();
  {
    // Disk method 2 shows the base station password twice; the guest rows
    // show whatever the network mode.
    Models m;
    m.wireless.setProperty("networkMode", 3);
    m.guest();
    m.general.setBaseStationPassword("base-pw");
    m.disks.setEnableFileSharing(true);
    m.disks.setDiskSecurityMethod(2);
    // No prompt here: it comes with the main network's rows, which mode 3 leaves out.
    EXPECT_EQ(m.titles(), (std::vector<std::string>{Pair(Deskel("wpaPasswordFor", "Guests"), "guest-pw"),
                                                    Pair(Deskel("wpaPSKFor", "Guests"), "9876fedc"),
                                                    base + " = base-pw", disk + " = base-pw"}));
    // With disk method 2 both the base station row and the disk row rest on this password, so
    // clearing it takes four rows down to the two guest ones.
    m.general.setBaseStationPassword("");
    EXPECT_EQ(m.titles().size(), 2u);
  }
  {
    Models m;
    m.disks.setEnableFileSharing(true);
    // Method 1 shows the disk's own password instead.
    m.disks.setDiskSecurityMethod(1);
    m.disks.setDiskPassword("disk-pw");
    m.sonacast.setEnableSonacast(true);
    m.sonacast.setSonacastSpeakerPassword("speaker-pw");
    m.sonacast.setSonacastSpeakerPasswordVerify("speaker-pw");
    EXPECT_EQ(m.titles(), (std::vector<std::string>{disk + " = disk-pw", speaker + " = speaker-pw"}));
    // An empty confirmation hides the speaker row.
    m.sonacast.setSonacastSpeakerPasswordVerify("");
    EXPECT_EQ(m.titles(), (std::vector<std::string>{disk + " = disk-pw"}));
    // File sharing is still on and the disk password still set, but method 3 lists neither, and
    // the speaker row is already gone.
    m.disks.setDiskSecurityMethod(3);
    EXPECT_TRUE(m.titles().empty());
  }
}

TEST(NetworkPasswords, TheGuestRowsFollowASeparatorAndTheSheetEndsWithDone) {
  RecordingSheetPresenter presenter;
  Models m;
  m.wpa();
  m.guest();
  QWidget host;
  // Built after wpa() and guest(), because the panel reads the models only at construction.
  EquivalentNetworkPasswordViewController panel(&m.document);
  panel.setHostingWindow(&host);
  panel.beginSheet();
  ASSERT_EQ(presenter.presented.size(), 1u);
  EXPECT_EQ(NSWindowModalSheetCompat::attachedSheet(&host), panel.sheetWindow());

  // Prompt, two main pairs, separator, two guest pairs.
  QLayout* layout = panel.rowsView()->layout();
  std::vector<std::string> order;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->spacerItem()) {
      // The height is part of the word, so the comparison also checks the spacing.
      order.push_back("gap" + std::to_string(item->spacerItem()->sizeHint().height()));
    } else if (qobject_cast<QFrame*>(item->widget()) && !qobject_cast<QLabel*>(item->widget())) {
      // QLabel derives from QFrame, so the condition has to rule labels out or each would count as
      // a line.
      order.push_back("line");
    } else if (auto* label = qobject_cast<QLabel*>(item->widget())) {
      order.push_back(label->font().bold() ? "title" : "text");
      // The first entry is the prompt, regular text that is not required to be selectable.
      if (!label->font().bold() && order.size() > 1) {
        EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
      }
    }
  }
  // A gap stands between pairs and on both sides of the line, but not between a title and its
  // value nor after the last one.
  EXPECT_EQ(order, (std::vector<std::string>{"text", "gap16", "title", "text", "gap16", "title", "text", "gap16",
                                             "line", "gap16", "title", "text", "gap16", "title", "text"}));
  panel.sheetWindow()->resize(520, panel.sheetWindow()->sizeHint().height());
  SaveScreenshot("sheet-EquivalentNetworkPasswordViewController", panel.sheetWindow()->grab().toImage());
  // The button is found by its object name in the form, so renaming it there breaks this step.
  QTest::mouseClick(panel.sheetWindow()->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
  EXPECT_EQ(NSWindowModalSheetCompat::attachedSheet(&host), nullptr);

  // A document without models gives an empty panel.
  QObject bare;
  // The property is absent, not null. The rows view must still have a layout, as its count is
  // read.
  EquivalentNetworkPasswordViewController empty(&bare);
  EXPECT_EQ(empty.rowsView()->layout()->count(), 0);
}

}  // namespace
