/*
 * Drives a shown page through its three presentations with an empty record and checks texts, the
 * diagram in use and the fitted geometry. Fake picture functions take the place of the product
 * images, and the inset one records its arguments so that the port count can be checked. The
 * fixture registers the fakes and the string table for each test and removes them afterwards,
 * because both are process-wide. ExpectFitted holds the layout rules the presentations share.
 */
#include "setup/assistant/internet_view_controller.h"

#include "app/uikit/bottom_left_geometry.h"
#include "app/uikit/uikit_test_support.h"
#include "core/platform/localized_strings.h"
#include "setup/assistant/animating_opacity_image_view.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct InsetCall {
  uint32_t productID;
  int32_t deviceKind;
  int ports;
};
// A global, since the picture hooks are plain function pointers and cannot carry a fixture with
// them. SetUp empties it, so counts start from zero in each test.
std::vector<InsetCall> gInsetCalls;

QImage FakeDiagram(uint32_t, uint32_t, int32_t) {
  QImage image(40, 30, QImage::Format_ARGB32);
  image.fill(Qt::darkGray);
  return image;
}

QImage FakeInset(uint32_t productID, int32_t deviceKind, int ports) {
  gInsetCalls.push_back({productID, deviceKind, ports});
  QImage image(20, 10, QImage::Format_ARGB32);
  image.fill(Qt::gray);
  return image;
}

QString Text(const char* key) { return QString::fromStdString(LocString_FromTable(key, "SetupRecommendations")->str()); }

class InternetPage : public ::testing::Test {
 protected:
  void SetUp() override {
    static const InternetPageImages images{FakeDiagram, FakeInset};
    InternetPageImages_Register(&images);
    gInsetCalls.clear();
    // The page is a member and so is built before SetUp runs; its constructor texts come from the
    // fallback, which is this same table.
    LocString_SetCurrentTable("SetupRecommendations");
    // The tests use isVisible(), which is true only for children of a shown window.
    page.show();
  }
  void TearDown() override {
    InternetPageImages_Register(nullptr);
    LocString_ClearCurrentTable();
  }
  // The geometry checked in the rules' bottom-left coordinates.
  void ExpectFitted() {
    // Both frames are relative to their parent's bottom edge, so y grows upward and the message's
    // y plus height is its top edge.
    const QRect message = BottomLeftGeometry_Frame(page.internetMessage());
    const QRect diagram = BottomLeftGeometry_Frame(page.diagramView());
    EXPECT_EQ(diagram.y(), message.y() + message.height()) << "the diagram sits on the message";
    EXPECT_EQ(page.height(), diagram.height() + (page.internetMessage()->isVisible() ? message.height() : 0));
    EXPECT_EQ(message.y(), 0) << "the message keeps its place at the bottom";
  }
  // A record that exists but has no entries takes the lookups through the real record functions,
  // unlike a null one, which skips them.
  wb::Ref<wb::Dictionary> emptyRecord = wb::Dictionary::create();
  InternetNSViewController page;
};

TEST_F(InternetPage, ThePlugInMessageAddsTheContinueTextAfterABlankLineAndEveryProductGetsAPort) {
  page.presentWANPluginUIForBaseStationDictIncludeContinueText(emptyRecord.get(), true);
  EXPECT_EQ(page.internetFlow(), InternetNSViewController::kFlowPlugInWAN);
  EXPECT_EQ(page.internetFlowContextDict(), emptyRecord.get());
  const QString message = page.internetMessage()->text();
  EXPECT_TRUE(message.startsWith(Text("InternetNoWorkie")));
  EXPECT_TRUE(message.contains(Text("PlugInWANCableForInternet")));
  EXPECT_TRUE(message.endsWith(QStringLiteral("\n\n") + Text("ContinueWithoutInternet")));
  // One presentation must ask for exactly one inset; the checks on the first call would otherwise
  // say little.
  ASSERT_EQ(gInsetCalls.size(), 1u);
  EXPECT_EQ(gInsetCalls[0].deviceKind, 1);
  EXPECT_EQ(gInsetCalls[0].ports, 1) << "a product without a port count is drawn with one port";
  EXPECT_EQ(page.wanPortLabel()->text(), Text("EthernetWANPort"));
  EXPECT_EQ(page.wanCableView()->parentWidget(), page.diagramView());
  EXPECT_EQ(page.diagramView()->height(), page.wanCableView()->height());
  QPropertyAnimation* fade = page.animationImage()->fadeAnimation();
  ASSERT_TRUE(fade);
  EXPECT_EQ(fade->objectName(), QStringLiteral("fadeAnimation"));
  // A loop count of -1 is Qt's way to repeat without end. One pass lasts 1000 ms and reaches the
  // value 1.0 halfway, at 500 ms.
  EXPECT_EQ(fade->loopCount(), -1);
  EXPECT_EQ(fade->duration(), 1000);
  EXPECT_EQ(fade->keyValueAt(0.5).toDouble(), 1.0);
  ExpectFitted();
  SaveScreenshot(QStringLiteral("internet-page-plug-in"), page.grab().toImage());

  // The same page is presented again to show that the message is replaced, with no continue text
  // left over from the first time.
  page.presentWANPluginUIForBaseStationDictIncludeContinueText(emptyRecord.get(), false);
  EXPECT_FALSE(page.internetMessage()->text().contains(Text("ContinueWithoutInternet")));
}

TEST_F(InternetPage, NoInternetShowsTheResetDiagramAndItsThreeParagraphs) {
  // Puts the cable view into the diagram first, so that the next call has something to displace.
  page.presentWANPluginUIForBaseStationDictIncludeContinueText(emptyRecord.get(), false);
  page.presentInternetDisconnectedUIForBaseStationDict(emptyRecord.get());
  EXPECT_EQ(page.internetFlow(), InternetNSViewController::kFlowNoInternet);
  // Three paragraphs have two blank lines between them.
  EXPECT_EQ(page.internetMessage()->text().count(QStringLiteral("\n\n")), 2);
  EXPECT_TRUE(page.internetMessage()->text().endsWith(Text("NoInternet3")));
  EXPECT_EQ(page.resetBroadband1View()->parentWidget(), page.diagramView());
  EXPECT_NE(page.wanCableView()->parentWidget(), page.diagramView()) << "the diagram holds one view";
  ExpectFitted();
  SaveScreenshot(QStringLiteral("internet-page-no-internet"), page.grab().toImage());
}

TEST_F(InternetPage, ASwapWithoutStatusShowsAnEmptyMessageAndNamesAnUnknownOldDevice) {
  // Sets a known flow first; without it the check that the swap leaves the flow alone would only
  // see the initial value.
  page.presentInternetDisconnectedUIForBaseStationDict(emptyRecord.get());
  page.presentSwapNewBaseStationToModemUIForBaseStationDictReplacingBaseStationDictWithStatusString(
      emptyRecord.get(), emptyRecord.get(), nullptr);
  EXPECT_TRUE(page.internetMessage()->isVisible());
  EXPECT_TRUE(page.internetMessage()->text().isEmpty());
  // The empty record gives product ID 0, which selects the general text instead of a product name.
  EXPECT_EQ(page.baseToSwapOutName()->text(), Text("StepByStepStatus_ReplaceOtherConnections.SourceDevice"));
  EXPECT_EQ(page.internetFlow(), InternetNSViewController::kFlowNoInternet) << "the swap leaves the flow";
  EXPECT_TRUE(page.swapAnimationImage()->fadeAnimation());
  ExpectFitted();
  SaveScreenshot(QStringLiteral("internet-page-swap"), page.grab().toImage());
}

TEST_F(InternetPage, AHiddenMessageTakesNoHeightAndTheDiagramSitsOnItsOrigin) {
  page.presentWANPluginUIForBaseStationDictIncludeContinueText(emptyRecord.get(), false);
  const int diagramHeight = page.diagramView()->height();
  // If the message had no height to begin with, the zero found after hiding it would prove
  // nothing.
  ASSERT_GT(page.internetMessage()->height(), 0);
  page.internetMessage()->hide();
  // Hiding the label does not refit the page by itself, so the fit is asked for explicitly.
  page.adjustInternetMessageSize();
  const QRect message = BottomLeftGeometry_Frame(page.internetMessage());
  EXPECT_EQ(message.height(), 0);
  EXPECT_EQ(BottomLeftGeometry_Frame(page.diagramView()).y(), message.y());
  // With the message at 0, the page is exactly as high as the diagram was before.
  EXPECT_EQ(page.height(), diagramHeight);
  EXPECT_EQ(InternetNSViewController::viewMinimumSize(&page), QSize(page.width(), diagramHeight));
}

}  // namespace
