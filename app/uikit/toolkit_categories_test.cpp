/*
 * Checks the widget helpers against real Qt widgets, mostly by setting a known geometry or text,
 * calling one helper and comparing the outcome with what Qt itself measures. Where a font decides
 * a size, the expected value is computed from size hints or font metrics, so it follows the font
 * in use. Two tests change process-wide state: one the preferred languages, the other the control
 * registry with its action hook. Both put that state back at their end, since later tests in the
 * same process would otherwise inherit it.
 */
#include "app/uikit/toolkit_categories.h"

#include "host/notify/notification_center.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The order ignores case, so "daily" comes before "Monthly". A selected "Never" has tag 0 and is
// not selected again, which leaves index -1, just like starting with nothing selected.
TEST(ToolkitCategories, SortingReselectsByTagButNeverTagZero) {
  struct {
    const char* selectedTitle;  // null: nothing selected
    const char* reselected;     // null: nothing
  } cases[] = {{"Weekly", "Weekly"}, {"Never", nullptr}, {nullptr, nullptr}};
  for (const auto& c : cases) {
    QComboBox popUp;
    MenuItemSorting::addItemWithTitleTag(&popUp, "Weekly", 7);
    MenuItemSorting::addItemWithTitleTag(&popUp, "Never", 0);
    MenuItemSorting::addItemWithTitleTag(&popUp, "daily", 1);
    MenuItemSorting::addItemWithTitleTag(&popUp, "Monthly", 30);
    // A combo box selects its first item by itself when it is filled, so the case with nothing
    // selected has to set -1 explicitly.
    popUp.setCurrentIndex(c.selectedTitle ? popUp.findText(c.selectedTitle) : -1);
    MenuItemSorting::sortMenuItemsAlphabetically(&popUp);
    QStringList titles;
    for (int i = 0; i < popUp.count(); ++i) titles << popUp.itemText(i);
    EXPECT_EQ(titles, QStringList({"daily", "Monthly", "Never", "Weekly"}));
    EXPECT_EQ(popUp.itemData(1).toLongLong(), 30);  // tags travel with their items
    EXPECT_EQ(popUp.currentIndex(), c.reselected ? popUp.findText(c.reselected) : -1);
  }
  QComboBox popUp;
  MenuItemSorting::addItemWithTitleTag(&popUp, "a", 1);
  MenuItemSorting::addItemWithTitleTag(&popUp, "b", 2);
  MenuItemSorting::removeItemWithTag(&popUp, 9);
  MenuItemSorting::removeItemWithTag(&popUp, 1);
  ASSERT_EQ(popUp.count(), 1);
  EXPECT_EQ(popUp.itemText(0), "b");
}

TEST(ToolkitCategories, SafeStringsAndRelaxedFit) {
  QLabel label("old");
  QLineEdit edit("old");
  QPushButton button("old");
  for (QWidget* control : std::initializer_list<QWidget*>{&label, &edit, &button}) {
    SafeSetStringValue::setStringValueSafe(control, std::nullopt);
    SafeSetStringValue::setStringValueSafe(control, QString("new"));
  }
  EXPECT_EQ(label.text(), "new");
  SafeSetStringValue::setStringValueSafe(&label, std::nullopt);
  EXPECT_EQ(label.text(), "");
  // Qt compares a null and an empty string as equal, so the check above cannot tell them apart;
  // this one shows that the label holds an empty string.
  EXPECT_FALSE(label.text().isNull());
  button.setGeometry(40, 50, 10, 10);
  SafeSetStringValue::sizeToRelaxedFit(&button);
  EXPECT_EQ(button.geometry(), QRect(40, 50, button.sizeHint().width() + 16, button.sizeHint().height()));
}

TEST(ToolkitCategories, VerticalFitKeepsTheTopOrTheBottomEdge) {
  for (bool keepTop : {true, false}) {
    QLabel field;
    field.setWordWrap(true);
    field.setText("A description long enough to need three lines at this width of the field");
    field.setGeometry(10, 100, 120, 16);
    RomanOnlyTextField::sizeToFitVerticallyMaintainingTop(&field, keepTop);
    const int growth = field.height() - 16;
    EXPECT_GE(growth, 2 * (int)QFontMetricsF(field.font()).lineSpacing() - 2) << keepTop;
    EXPECT_EQ(field.width(), 120);
    if (keepTop) {
      EXPECT_EQ(field.y(), 100);
    } else {
      // QRect::bottom() is y + height - 1, so a field at 100 with height 16 has its bottom at 115,
      // and growth has to move y upwards.
      EXPECT_EQ(field.geometry().bottom(), 100 + 16 - 1);
    }
  }
}

// The button starts out spanning x 100 to 400. With the right edge kept, a fitted width of 90
// would move x to 310; with the left edge kept, x stays at 100. An empty language list gives -1
// and is laid out as left to right.
TEST(ToolkitCategories, NormalizeWidensTowardsTheReadingStart) {
  struct {
    QStringList languages;
    int direction;
    bool rightEdgeStays;
  } cases[] = {{{"en-GB"}, 0, true}, {{"ar-EG", "en-US"}, 1, false}, {{}, -1, true}, {{"he-IL"}, 1, false}};
  for (const auto& c : cases) {
    UILayout_SetPreferredLanguages(c.languages);
    EXPECT_EQ(UILayout_PreferredWritingDirection(), c.direction) << c.languages.join(",").toStdString();
    QPushButton button("Restart");
    button.setGeometry(100, 20, 300, 30);
    WBButtonUINormalization::normalize(&button);
    EXPECT_EQ(button.width(), button.sizeHint().width() + 12);
    if (c.rightEdgeStays) {
      EXPECT_EQ(button.x() + button.width(), 400);
    } else {
      EXPECT_EQ(button.x(), 100);
    }
  }
  UILayout_SetPreferredLanguages(std::nullopt);
}

TEST(ToolkitCategories, TextMeasuring) {
  // 41.2 measured points give a field 46 wide: rounded up, then 4 more.
  EXPECT_EQ(NSStringUTF8CountConvenience::roundedTextBounds(QSizeF(41.2, 13.1)), QRectF(0, 0, 46, 14));
  QLineEdit field;
  field.resize(200, 22);
  const QString text = "Base Station";
  const QRectF bounds = NSStringUTF8CountConvenience::boundingRectForStringTextField(text, &field);
  // The advance is narrowed to float before it is rounded up, so an excess too small for a float
  // adds no point: 60.00000001 gives 60 + 4, not 61 + 4.
  EXPECT_EQ(bounds.width(), std::ceil((float)QFontMetricsF(field.font()).horizontalAdvance(text)) + 4);
  EXPECT_TRUE(NSStringUTF8CountConvenience::boundingRectForStringTextField(QString(), &field).isNull());
  const QFont font = field.font();
  EXPECT_EQ(NSStringUTF8CountConvenience::sizeForWidthHeightUsingFont(text, 100, 1000, nullptr), QSizeF(0, 0));
  const QSizeF wrapped = NSStringUTF8CountConvenience::sizeForWidthHeightUsingFont(
      "one two three four five six seven eight nine ten", 60, 3.4028235e38f, &font);
  EXPECT_LE(wrapped.width(), 60);
  EXPECT_GT(wrapped.height(), 3 * QFontMetricsF(font).height() - 1);
  const QSizeF rich = WBAdditions::sizeForWidthHeight(WBAdditions::hyperlinkFromStringWithString("help", "https://a.invalid"),
                                                      300, 3.4028235e38f, font);
  EXPECT_GT(rich.width(), 0);
  EXPECT_LT(rich.height(), 2 * QFontMetricsF(font).height());
}

TEST(ToolkitCategories, AnchorsPlaceSubviewsByTheirPaddings) {
  QWidget superview;
  superview.resize(200, 100);
  auto* full = new QWidget(&superview);
  auto* topRight = new QLabel("label", &superview);
  AutoLayout::makeSubviewFullSizeWithPadding(&superview, full, 5);
  // Only the top and right edges of this label are anchored, so its width and height come from its
  // size hint.
  AutoLayout::makeSubviewAnchoredToTopWithPadding(&superview, topRight, 10);
  AutoLayout::makeSubviewAnchoredToRightWithPadding(&superview, topRight, 20);
  superview.show();
  EXPECT_EQ(full->geometry(), QRect(5, 5, 190, 90));
  EXPECT_EQ(topRight->y(), 10);
  EXPECT_EQ(topRight->geometry().right(), 200 - 20 - 1);
  superview.resize(300, 150);
  // Activating runs a pending layout pass now; the test spins no event loop that would do it.
  superview.layout()->activate();
  EXPECT_EQ(full->geometry(), QRect(5, 5, 290, 140));
  superview.setLayoutDirection(Qt::RightToLeft);  // trailing is the left side now
  superview.layout()->activate();
  EXPECT_EQ(topRight->x(), 20);
  AutoLayout::removeAllSubviews(&superview);
  // No event loop runs between the removal and this check, so the children must be gone at once
  // and not merely marked for deferred deletion.
  EXPECT_TRUE(superview.findChildren<QWidget*>().isEmpty());
}

TEST(ToolkitCategories, TabAndToolbarItemsByIdentifier) {
  QTabWidget tabs;
  auto* summary = new QWidget;
  summary->setObjectName("summaryTab");
  tabs.addTab(new QWidget, "Other");
  tabs.addTab(summary, "Summary");
  EXPECT_EQ(tabViewItemWithIdentifier(&tabs, "summaryTab"), summary);
  EXPECT_EQ(tabViewItemWithIdentifier(&tabs, "disksTab"), nullptr);
  QToolBar toolbar;
  QAction* first = toolbar.addAction("Edit");
  first->setObjectName("edit");
  // Two actions share a name here, and the lookup must answer the one added first.
  toolbar.addAction("Edit again")->setObjectName("edit");
  EXPECT_EQ(toolbarItemWithIdentifier(&toolbar, "edit"), first);
  EXPECT_EQ(toolbarItemWithIdentifier(&toolbar, "none"), nullptr);
}

TEST(ToolkitCategories, FitTextFieldBesideViewWidensForTheTitleAndGrowsForTheText) {
  QWidget view;
  view.setGeometry(0, 0, 300, 80);
  auto* title = new QLabel(&view);
  auto* text = new QLabel(&view);
  title->setGeometry(40, 8, 200, 18);  // 60 points to the right edge
  text->setGeometry(40, 30, 200, 16);
  text->setWordWrap(true);
  const QFont font = title->font();
  title->setText("The base station has a problem with its Internet connection that needs attention");
  text->setText("Short.");
  const double titleWidth = QFontMetricsF(font).horizontalAdvance(title->text());
  ASSERT_GT(titleWidth, 200);
  const int lineHeight = (int)std::ceil(QFontMetricsF(text->font()).boundingRect(QRectF(0, 0, 200, 1e6), Qt::TextWordWrap, "Short.").height());
  UILayout_FitTextFieldBesideView(title, text, &view);
  // The title field ends at 40 + 200 = 240, which leaves 60 up to the view's right edge. A title
  // 500 wide would add its excess of 300 and that margin again: 300 + 300 + 60 = 660.
  EXPECT_EQ(view.width(), (int)std::ceil(300 + (titleWidth - 200) + 60));
  EXPECT_EQ(view.height(), 80 + lineHeight - 16);
  EXPECT_EQ(view.pos(), QPoint(0, 0));

  // A short title and a text that wraps: the width stays, the height grows.
  QWidget second;
  second.setGeometry(5, 6, 300, 80);
  // The labels now belong to `second` and are deleted with it, before `view` is destroyed without
  // them.
  title->setParent(&second);
  text->setParent(&second);
  title->setText("Short");
  text->setText("A description that wraps onto several lines at two hundred points of width, and then some more.");
  text->resize(200, lineHeight);
  const int wrappedHeight = (int)std::ceil(
      QFontMetricsF(text->font()).boundingRect(QRectF(0, 0, 200, 3.4028235e38), Qt::TextWordWrap, text->text()).height());
  ASSERT_GT(wrappedHeight, 2 * lineHeight);
  UILayout_FitTextFieldBesideView(title, text, &second);
  EXPECT_EQ(second.geometry(), QRect(5, 6, 300, 80 + wrappedHeight - lineHeight));
}

TEST(ToolkitCategories, SettingPathsAndTheActionNotificationOnlyOnceInstalled) {
  QLineEdit control("5");
  SafeSetStringValue::setSettingPath(&control, "WiFi.radios.[*].raCh");
  EXPECT_TRUE(SafeSetStringValue::settingPath(&control).isNull());  // nothing installed at launch

  std::vector<wb::Notification> seen;
  auto token = wb::NotificationCenter::Default().addObserver(kNSControlSendActionNotification, nullptr, {},
                                                             [&](const wb::Notification& n) { seen.push_back(n); });
  int sent = 0;
  // Counts its runs and answers true, so a call that skipped `send` or lost its result would show.
  auto send = [&]() { return ++sent > 0; };
  EXPECT_TRUE(SafeSetStringValue::sendAction(&control, QVariant("5"), send));
  EXPECT_TRUE(seen.empty());

  SafeSetStringValue::initWBNSControlExtensions();
  SafeSetStringValue::setSettingPath(&control, "WiFi.radios.[*].raCh");
  EXPECT_EQ(SafeSetStringValue::settingPath(&control), "WiFi.radios.[*].raCh");
  EXPECT_TRUE(SafeSetStringValue::sendAction(&control, QVariant("5"), send));
  EXPECT_TRUE(SafeSetStringValue::sendAction(&control, QVariant(6), send));
  EXPECT_TRUE(SafeSetStringValue::sendAction(&control, QVariant(), send));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].sender, &control);
  EXPECT_EQ(seen[0].userInfo->get(kNSControlSendActionNotificationCurrentValue)->asString()->str(), "5");
  // The action sent before installation left no record, so the first one posted has no previous
  // value.
  EXPECT_EQ(seen[0].userInfo->get(kNSControlSendActionNotificationPreviousValue), nullptr);
  // The previous value is what the action before it sent: the second notification carries "5"
  // here, while its own current value, 6, arrives as a number.
  EXPECT_EQ(seen[1].userInfo->get(kNSControlSendActionNotificationPreviousValue)->asString()->str(), "5");
  EXPECT_NE(seen[1].userInfo->get(kNSControlSendActionNotificationCurrentValue)->asNumber(), nullptr);
  EXPECT_EQ(seen[2].userInfo->count(), 0u);  // a nil value: empty user information
  // One send before installation and three after it: the hook runs `send` once per action, also
  // for the null value that posts empty user information.
  EXPECT_EQ(sent, 4);
  {
    QLineEdit released;
    SafeSetStringValue::setSettingPath(&released, "bsNM");
  }
  QLineEdit reused;  // a control at a released one's address starts without a record
  EXPECT_TRUE(SafeSetStringValue::settingPath(&reused).isNull());
  SafeSetStringValue::finalizeWBNSControlExtensions();
  EXPECT_TRUE(SafeSetStringValue::settingPath(&control).isNull());
  // The observer's lambda holds a reference to a local of this test, so it must be removed before
  // that local goes out of scope.
  wb::NotificationCenter::Default().removeObserver(token);
}

}  // namespace
