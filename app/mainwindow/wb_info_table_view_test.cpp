/*
 * Checks the resting-pointer rule of the info tables and the choice of form for a client's hover.
 * Most table checks send enter and leave events straight to rows, move a manual clock by hand, and
 * read back the table's timer, its waiting cell and the rows' hover windows. One test moves the
 * pointer through a shown window instead, and another ties two tables to a popover that closes and
 * shows again. The last two tests use the client's controller without a table.
 */
#include "app/mainwindow/wb_info_table_view.h"

#include "app/mainwindow/wb_connected_client_info_view_controller.h"
#include "app/mainwindow/wb_connected_client_table_cell_view.h"
#include "app/mainwindow/wb_info_hover_forms.h"
#include "app/uikit/application_activity.h"
#include "app/uikit/popover.h"
#include "app/uikit/uikit_test_support.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace {

using namespace std::chrono_literals;

// The name doubles as the host name, so the host name is set and a row made from this client gets
// the form that shows one.
WBConnectedClient Client(const char* name, const char* ip, const char* mac) {
  WBConnectedClient client;
  client.name = QString::fromUtf8(name);
  client.hostname = QString::fromUtf8(name);
  client.ipAddress = QString::fromUtf8(ip);
  client.macAddress = QString::fromUtf8(mac);
  client.quality = QStringLiteral("Excellent");
  return client;
}

void Enter(QWidget* widget) { SendPointerEnter(widget); }
void Leave(QWidget* widget) { SendPointerLeave(widget); }

// A client table of three rows in a shown window, on a manual clock.
struct ClientTable {
  // The table is a child of the window and owns its rows, so the raw pointers stay good as long as
  // the window member lives.
  ClientTable() {
    auto* layout = new QVBoxLayout(&window);
    table = new WBConnectedClientsTableView(&window);
    layout->addWidget(table);
    table->setRowViews(WBConnectedClientTableCellView_RowsForClients(
        {Client("laptop", "10.0.1.5", "00:11:22:33:44:55"),
         Client("phone", "10.0.1.6", "00:11:22:33:44:66"),
         Client("tv", "10.0.1.7", "00:11:22:33:44:77")}));
    window.resize(200, 80);
    window.show();
  }
  // This body runs before the members are destroyed, so an open hover closes while its row, the
  // table and the clock still exist.
  ~ClientTable() { WBConnectedClientTableCellView::hideClientInfoWindow(); }
  WBConnectedClientTableCellView* row(int index) const {
    return static_cast<WBConnectedClientTableCellView*>(table->rowView(index));
  }
  // Moves the manual clock, then handles queued events so that event-loop work set off by a timer
  // can run before the next check.
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    QCoreApplication::processEvents();
  }
  // Waits up to 2 seconds of real time while the manual clock stands still. hoverShowing() is
  // asked first because hoverWindow() may be null.
  bool hoverOpens(WBConnectedClientTableCellView* cell) {
    return QTest::qWaitFor([&] { return cell->hoverShowing() && cell->hoverWindow()->isVisible(); },
                           2000);
  }
  // Declared first, so it is in place before the table can start a timer and is destroyed after
  // the window.
  ManualClock clock;
  QWidget window;
  WBConnectedClientsTableView* table = nullptr;
};

TEST(InfoTable, TheFirstHoverOfAVisitWaitsOneSecondAndTheNextRowOpensAtOnce) {
  ClientTable t;
  ASSERT_EQ(t.table->rowCount(), 3);
  EXPECT_EQ(t.table->rowHeight(0), kWBInfoTableRowHeight);
  EXPECT_EQ(t.row(1)->textField()->text(), "phone");

  // Leaving after 0.9 s: nothing opens, and the cancelled timer stays quiet.
  Enter(t.row(0));
  EXPECT_TRUE(t.row(0)->mouseInView());
  t.advance(900ms);
  EXPECT_FALSE(t.row(0)->hoverShowing());
  Leave(t.row(0));
  EXPECT_FALSE(t.table->hasInfoViewTimer());
  // Two seconds is well past the 1.0 second delay, so a timer that survived the leave would fire
  // here.
  t.advance(2s);
  EXPECT_FALSE(t.row(0)->hoverShowing());
  // An abandoned wait does not count as an opened hover, so the next entry has to wait in full
  // again.
  EXPECT_FALSE(t.table->canShowInformationViewImmediately());

  // Resting 1.0 s opens the hover with the client's fields.
  Enter(t.row(0));
  // The wait starts afresh: the 900 ms of the first try are not credited, and the hover is due at
  // 999 + 1 = 1000 ms.
  t.advance(999ms);
  EXPECT_FALSE(t.row(0)->hoverShowing());
  t.advance(1ms);
  ASSERT_TRUE(t.hoverOpens(t.row(0)));
  EXPECT_TRUE(t.table->canShowInformationViewImmediately());
  EXPECT_EQ(WBConnectedClientTableCellView::openRow(), t.row(0));
  ASSERT_NE(t.row(0)->infoViewController(), nullptr);
  EXPECT_EQ(t.row(0)->infoViewController()->nibName(), "WBConnectedClientInfoViewController");
  EXPECT_EQ(WBInfoHoverForm_Text(t.row(0)->infoViewController()->view(), "ipAddress"), "10.0.1.5");
  EXPECT_TRUE(t.row(0)->hoverWindow()->windowFlags() & Qt::FramelessWindowHint);

  // The next row of the same visit opens at once; the first one closes.
  Leave(t.row(0));
  EXPECT_FALSE(t.row(0)->hoverShowing());
  // Leaving a row closes its hover but keeps the table's flag, so this entry opens the hover
  // inside the event itself, with no clock step and no timer.
  Enter(t.row(1));
  EXPECT_TRUE(t.row(1)->hoverShowing());
  EXPECT_FALSE(t.table->hasInfoViewTimer());
  EXPECT_EQ(WBConnectedClientTableCellView::openRow(), t.row(1));
  EXPECT_EQ(WBInfoHoverForm_Text(t.row(1)->infoViewController()->view(), "name"), "phone");

  // Entering the same row again while inside opens nothing new.
  WBHoverWindow* open = t.row(1)->hoverWindow();
  Enter(t.row(1));
  EXPECT_EQ(t.row(1)->hoverWindow(), open);

  // Leaving the table: the next visit waits again.
  Leave(t.row(1));
  // The row is left before the table. It is the table's own leave event that resets the flag and
  // ends the visit.
  Leave(t.table);
  EXPECT_FALSE(t.table->canShowInformationViewImmediately());
  EXPECT_EQ(WBConnectedClientTableCellView::openRow(), nullptr);
  Enter(t.row(2));
  EXPECT_FALSE(t.row(2)->hoverShowing());
  EXPECT_TRUE(t.table->hasInfoViewTimer());
  // The waiting cell is recorded on entry, before the timer fires, so that the timer knows which
  // row to open.
  EXPECT_EQ(t.table->waitingCell(), t.row(2));
  t.advance(1s);
  EXPECT_TRUE(t.hoverOpens(t.row(2)));
}

// Runs the rule on simulated mouse moves, so the enter and leave events come from Qt's own
// tracking of the pointer rather than from the test.
TEST(InfoTable, ThePointerMovingThroughTheWindowDrivesTheRule) {
  ClientTable t;
  // A widget below the table gives the pointer a place that is inside the window but outside the
  // table.
  auto* outside = new QWidget(&t.window);
  t.window.layout()->addWidget(outside);
  outside->setMinimumHeight(30);
  t.window.resize(200, 120);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
  auto centreOf = [&](QWidget* widget) {
    // mouseMove() takes a position relative to the widget it is given, here the window, so the
    // row's centre is mapped to window coordinates.
    return widget->mapTo(&t.window, widget->rect().center());
  };
  QTest::mouseMove(&t.window, centreOf(t.row(0)));
  // The entry must have arrived before the clock moves; otherwise the second would pass with no
  // timer pending and the hover would not open.
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.row(0)->mouseInView(); }, 2000));
  t.advance(1s);
  ASSERT_TRUE(t.hoverOpens(t.row(0)));
  QTest::mouseMove(&t.window, centreOf(t.row(1)));
  // The clock is not advanced here, so row 1 can open only because the visit has already shown a
  // hover.
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.row(1)->hoverShowing(); }, 2000));
  EXPECT_FALSE(t.row(0)->hoverShowing());
  QTest::mouseMove(&t.window, centreOf(outside));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !t.table->canShowInformationViewImmediately(); }, 2000));
  EXPECT_FALSE(t.row(1)->hoverShowing());
}

TEST(InfoTable, ResigningActiveCancelsTheTimerAndClosesTheHover) {
  ClientTable t;
  // A pending timer is cancelled.
  Enter(t.row(0));
  ASSERT_TRUE(t.table->hasInfoViewTimer());
  // The checks follow without any event processing, so they rely on the observers running inside
  // post().
  wb::NotificationCenter::Default().post(kWBApplicationWillResignActiveNotification, nullptr,
                                         nullptr);
  EXPECT_FALSE(t.table->hasInfoViewTimer());
  EXPECT_EQ(t.table->waitingCell(), nullptr);
  t.advance(2s);
  EXPECT_FALSE(t.row(0)->hoverShowing());
  Leave(t.row(0));

  // An open hover closes.
  Enter(t.row(1));
  t.advance(1s);
  ASSERT_TRUE(t.hoverOpens(t.row(1)));
  wb::NotificationCenter::Default().post(kWBApplicationWillResignActiveNotification, nullptr,
                                         nullptr);
  // Resigning active closes the hover but leaves the visit's flag set, which is why row 2 below
  // opens without a wait.
  EXPECT_FALSE(t.row(1)->hoverShowing());

  // The popover's own closing of the class-wide open row.
  Leave(t.row(1));
  Enter(t.row(2));  // the visit already showed one: at once
  ASSERT_TRUE(t.row(2)->hoverShowing());
  // A static call that needs no row: it closes whichever client row is open and clears openRow().
  WBConnectedClientTableCellView::hideClientInfoWindow();
  EXPECT_FALSE(t.row(2)->hoverShowing());
  EXPECT_EQ(WBConnectedClientTableCellView::openRow(), nullptr);
}

// A row that, like the problem rows, opens nothing while a popover closes.
class QuietWhileClosingRow final : public WBInfoTableCellView {
 public:
  // Counts the hovers made, so the test can tell a newly opened one from one that merely stayed
  // open.
  int opened = 0;

 protected:
  // displayHoverContent() takes the new widget over, so the row does not delete it.
  void createAndDisplayWindowAtPosition(const QPoint& point) override {
    ++opened;
    displayHoverContent(new QWidget, point);
  }
  bool opensNothingWhilePopoverCloses() const override { return true; }
};

TEST(InfoTable, WhileAPopoverClosesProblemStyleRowsOpenNothing) {
  ManualClock clock;
  WBPopover popover;
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  auto* problems = new WBProblemTableView(content);
  auto* clients = new WBConnectedClientsTableView(content);
  layout->addWidget(problems);
  layout->addWidget(clients);
  auto* quiet = new QuietWhileClosingRow;
  problems->setRowViews({quiet});
  clients->setRowViews(
      WBConnectedClientTableCellView_RowsForClients({Client("laptop", "10.0.1.5", "")}));
  auto* client = static_cast<WBConnectedClientTableCellView*>(clients->rowView(0));
  popover.setContentWidget(content);
  QWidget anchor;
  anchor.resize(100, 100);
  anchor.show();
  popover.showRelativeToRectOfViewPreferredEdge(QRect(10, 10, 10, 10), &anchor);
  EXPECT_FALSE(problems->popoverClosing());
  // The lookup goes by class: the quiet row sits in a problem table, while the client row's table
  // is of a sibling class, so that walk runs to the top and gives null.
  EXPECT_EQ(WBInfoTable_Enclosing<WBProblemTableView>(quiet), problems);
  EXPECT_EQ(WBInfoTable_Enclosing<WBProblemTableView>(client), nullptr);

  // The waiting row's hover closes with the popover.
  Enter(quiet);
  clock.advance(1s);
  ASSERT_TRUE(QTest::qWaitFor([&] { return quiet->hoverShowing(); }, 2000));
  // Closing sets popoverClosing() on the table and takes the open hover away before performClose()
  // returns, as the next two checks expect.
  popover.performClose();
  EXPECT_TRUE(problems->popoverClosing());
  EXPECT_FALSE(quiet->hoverShowing());
  Leave(quiet);

  // While closing, the problem-style row neither opens nor waits; a client row still waits.
  problems->setCanShowInformationViewImmediately(true);
  Enter(quiet);
  // With the flag set by hand an ordinary row would open at once, so a count still at 1 shows that
  // the closing popover held this one back.
  EXPECT_EQ(quiet->opened, 1);
  EXPECT_FALSE(problems->hasInfoViewTimer());
  // The refused entry is not recorded, so the row can be entered again below without a leave in
  // between.
  EXPECT_FALSE(quiet->mouseInView());
  Enter(client);
  EXPECT_TRUE(clients->hasInfoViewTimer());
  // Cancels the client row's wait, so no timer is left over when the popover shows again.
  Leave(client);

  // Shown again, it opens as before.
  popover.showRelativeToRectOfViewPreferredEdge(QRect(10, 10, 10, 10), &anchor);
  EXPECT_FALSE(problems->popoverClosing());
  Enter(quiet);
  // The flag set by hand still holds, so the count goes from 1 to 2 without a clock step.
  EXPECT_EQ(quiet->opened, 2);
  EXPECT_TRUE(quiet->hoverShowing());
  popover.performClose();
}

// Runs a table of cases through the choice of form. A host name that is not null gives the plain
// form, otherwise an address that is not null gives _IP, otherwise _MAC; guest switches to the
// guest family. Null and empty differ: a guest with a null host name and the address "" still gets
// _IP.
TEST(ConnectedClientInfo, TheFormFollowsGuestHostNameAndAddress) {
  struct Case {
    bool guest;
    QString hostname;
    QString ipAddress;
    const char* form;
  };
  const Case cases[] = {
      {false, "laptop", "10.0.1.5", "WBConnectedClientInfoViewController"},
      {false, "", QString(), "WBConnectedClientInfoViewController"},  // set, though empty
      {false, QString(), "10.0.1.5", "WBConnectedClientInfoViewController_IP"},
      {false, QString(), QString(), "WBConnectedClientInfoViewController_MAC"},
      {true, "guest-phone", QString(), "WBConnectedGuestInfoViewController"},
      {true, QString(), "", "WBConnectedGuestInfoViewController_IP"},
      {true, QString(), QString(), "WBConnectedGuestInfoViewController_MAC"},
  };
  for (const Case& c : cases) {
    WBConnectedClient client;
    client.guest = c.guest;
    client.hostname = c.hostname;
    client.ipAddress = c.ipAddress;
    client.macAddress = QStringLiteral("00:11:22:33:44:55");
    client.name = client.macAddress;
    const QString form = WBConnectedClientInfoViewController::interfaceDefinitionForClient(client);
    EXPECT_EQ(form, c.form) << c.hostname.toStdString() << "/" << c.ipAddress.toStdString();
    WBConnectedClientInfoViewController controller(form);
    controller.setConnectedClient(client);
    QWidget* view = controller.view();
    ASSERT_NE(view, nullptr) << c.form;
    EXPECT_EQ(WBInfoHoverForm_Text(view, "macAddress"), "00:11:22:33:44:55");
    // The _MAC forms show neither host name nor address; the others show what is set.
    const bool macOnly = form.endsWith("_MAC");
    // The address label follows the form, not the value: the second case has a null address, yet
    // its form has the label.
    EXPECT_EQ(view->findChild<QLabel*>("ipAddress") == nullptr, macOnly) << c.form;
    EXPECT_EQ(view->findChild<QLabel*>("hostname") != nullptr, !c.hostname.isNull()) << c.form;
    EXPECT_EQ(view->findChild<QLabel*>("guestNetworkLabel") != nullptr, c.guest) << c.form;
  }
}

TEST(ConnectedClientInfo, DeviceTextsAreShownAsPlainText) {
  WBConnectedClient client = Client("<b>x</b>", "10.0.1.5", "00:11:22:33:44:55");
  WBConnectedClientInfoViewController controller(
      WBConnectedClientInfoViewController::interfaceDefinitionForClient(client));
  controller.setConnectedClient(client);
  auto* name = controller.view()->findChild<QLabel*>("name");
  ASSERT_NE(name, nullptr);
  // QLabel's default format guesses rich text from the string, which would draw this name as a
  // bold x instead of showing the tags.
  EXPECT_EQ(name->textFormat(), Qt::PlainText);
  EXPECT_EQ(name->text(), "<b>x</b>");
  // An unknown form name gives null, so callers can test the result.
  EXPECT_EQ(WBInfoHoverForm_Load("NoSuchHover"), nullptr);
}

}  // namespace
