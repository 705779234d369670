/*
 * Drives the launch check from the feed's answer to the click on a button. Each test runs the
 * check on its own thread, spins the main loop until the posted offer appears, then clicks and
 * looks at the recorded addresses and the quit count. Most feed answers are stubs that fill in the
 * dictionary; the last two tests use the default feed function, once against a loopback server and
 * once with no source. The fixture replaces the quit function, so accepting an offer does not end
 * the test program.
 */
#include "app/shell/launch_update_check.h"

#include "app/uikit/uikit_test_support.h"
#include "core/platform/localized_strings.h"
#include "host/runtime/bounded_test_wait.h"
#include "testing/http_server/http_test_server.h"
#include "update/software_update_feed.h"
#include "update/update_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <filesystem>

namespace {

// Expected texts come from the same string table the code reads, so a change of wording does not
// break the tests.
QString Deskel(const char* key) {
  return QString::fromStdString(LocString_FromTable(key, "WaveboxUtilityDeskel")->str());
}

class LaunchUpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
    // Both lambdas capture the fixture, so TearDown must clear them before the fixture is
    // destroyed.
    LaunchUpdateCheck_SetHostingWindowLookup([this] { return &window; });
    LaunchUpdateCheck_SetQuitFunction([this] { ++quits; });
  }
  void TearDown() override {
    // Answered sheets go once their deferred deletes run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    LaunchUpdateCheck_SetCheckFunction({});
    LaunchUpdateCheck_SetHostingWindowLookup({});
    LaunchUpdateCheck_SetQuitFunction({});
  }
  // Runs the thread's body with the stubbed feed answer and waits for its offer.
  WBAlert* offerFor(LaunchUpdateCheckFunction check) {
    LaunchUpdateCheck_SetCheckFunction(std::move(check));
    // The alert already up, if there is one, is remembered so that an earlier offer is not taken
    // for the new one.
    WBAlert* before = LaunchUpdateCheck_CurrentOffer();
    LaunchUpdateCheck_CheckForWBUpdate();
    // The check only posts its offer, so nothing shows until the loop spins. A test that expects
    // no offer waits out the full two seconds and gets null.
    SpinMainLoopUntil([&] { return LaunchUpdateCheck_CurrentOffer() != before; }, std::chrono::seconds(2));
    return LaunchUpdateCheck_CurrentOffer() != before ? LaunchUpdateCheck_CurrentOffer() : nullptr;
  }
  // The stub keeps the bare pointer, so the location must outlive the call, as a string literal
  // does. Null leaves the key out altogether, which is not the same as an empty location.
  static LaunchUpdateCheckFunction Newer(const char* location) {
    return [location](SUUFlags, wb::Dictionary* info) {
      EXPECT_TRUE(info->get("currentVersion") && info->get("bundleID"));
      info->set("version", wb::MakeString("9.0"));
      if (location) info->set("location", wb::MakeString(location));
      return true;
    };
  }

  QWidget window;
  RecordingSheetPresenter sheets;
  RecordingUIHost desktop;
  int quits = 0;
};

TEST_F(LaunchUpdateCheckTest, ANewerVersionOpensItsWebLocationAndQuits) {
  WBAlert* offer = offerFor(Newer("https://downloads.example/wavebox"));
  ASSERT_NE(offer, nullptr);
  // The format's placeholder is replaced by hand, so the expected text does not depend on the
  // formatter under test.
  EXPECT_EQ(offer->messageText(), Deskel("SoftwareUpdateNewer").replace("%@", "9.0"));
  ASSERT_EQ(offer->buttons().size(), 2u);
  EXPECT_EQ(offer->buttons()[0]->text(), Deskel("SoftwareUpdateButton"));
  offer->buttons()[0]->click();
  ASSERT_EQ(desktop.opened.size(), 1u);
  EXPECT_EQ(desktop.opened[0], QUrl("https://downloads.example/wavebox"));
  EXPECT_EQ(quits, 1);
}

TEST_F(LaunchUpdateCheckTest, CancelOrALocationThatIsNoWebAddressKeepsTheProgramRunning) {
  // Cancel is tried with a good web address, so that it is the button and not the location that
  // keeps the program running.
  offerFor(Newer("https://downloads.example/wavebox"))->buttons()[1]->click();
  // The three cases are a missing location, a local file and a script address. Each is accepted
  // with the first button, yet must lead to the alert.
  for (const char* location : {static_cast<const char*>(nullptr), "file:///etc/passwd", "javascript:alert(1)"}) {
    SCOPED_TRACE(location ? location : "no location");
    WBAlert* offer = offerFor(Newer(location));
    ASSERT_NE(offer, nullptr);
    offer->buttons()[0]->click();
    // The click replaces the current offer before it returns, so no spinning is needed here.
    ASSERT_NE(LaunchUpdateCheck_CurrentOffer(), offer);  // the where-to-get-it alert
    EXPECT_EQ(LaunchUpdateCheck_CurrentOffer()->messageText(), Deskel("SoftwareUpdateNoLocation"));
    LaunchUpdateCheck_CurrentOffer()->buttons()[0]->click();  // OK: the alert goes
  }
  EXPECT_TRUE(desktop.opened.empty());
  EXPECT_EQ(quits, 0);
}

// Returning false while setting minimumOSVersion is the one combination that leads to the system
// sheet; with neither, nothing would be offered.
TEST_F(LaunchUpdateCheckTest, ANewerSystemNeededGivesTheSystemSheet) {
  WBAlert* offer = offerFor([](SUUFlags, wb::Dictionary* info) {
    info->set("minimumOSVersion", wb::MakeString("13"));
    return false;
  });
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->messageText(), Deskel("MinimumDeskelOSVersion").replace("%@", "13"));
  EXPECT_EQ(offer->informativeText(), Deskel("SoftwareUpdateExplain"));
}

TEST_F(LaunchUpdateCheckTest, TheSignedLoopbackFeedsNewerProgramIsOffered) {
  update_test::FeedWorld world;
  world.publishFeed(world.publicServer, "/version.xml",
                    *update_test::Dict({{"WaveboxUtility", update_test::Dict({{"version", update_test::Text("99.0")},
                                                                              {"minimumOSVersion", update_test::Text("1.0")},
                                                                              {"location", update_test::Text("https://get.example/99")}})},
                                        {"firmwareUpdates", update_test::List({})}}));
  // An empty function restores the default, so this runs the real path from download to sheet. The
  // offered 99.0 is meant to exceed the running version, and its minimum system of 1.0 to be met
  // by the host.
  WBAlert* offer = offerFor({});
  ASSERT_NE(offer, nullptr);
  // One request shows that the answer came from the server and that the check fetched the feed
  // once.
  EXPECT_EQ(world.publicServer.requestCount("/version.xml"), 1u);
  EXPECT_EQ(offer->messageText(), Deskel("SoftwareUpdateNewer").replace("%@", "99.0"));
  offer->buttons()[0]->click();
  ASSERT_EQ(desktop.opened.size(), 1u);
  EXPECT_EQ(desktop.opened[0], QUrl("https://get.example/99"));
  EXPECT_EQ(quits, 1);
}

TEST_F(LaunchUpdateCheckTest, WithoutAFeedSourceTheCheckContactsNothingAndOffersNothing) {
  std::error_code ignored;
  // A feed cached by an earlier test could otherwise still produce an offer. The error code keeps
  // a missing folder from throwing.
  std::filesystem::remove_all(SoftwareUpdateUtilities_CopyCacheFolderPath(), ignored);  // no feed kept either
  wb::testing_support::HTTPTestServer server;
  // Three things must hold: no offer within the wait, no request at the server, and no sheet
  // presented.
  EXPECT_EQ(offerFor({}), nullptr);
  EXPECT_EQ(server.requestLog().size(), 0u);
  EXPECT_TRUE(sheets.presented.empty());
}

}  // namespace
