/*
 * Tests the prompt pages for PPPoE credentials and for the diagnostics choice by typing and
 * clicking, then reading the settings dictionary that the page answers with. A recording
 * navigation host stands in for the assistant's view controller and shows which button the
 * diagnostics page enables. A recording desktop host collects the addresses that the privacy link
 * opens.
 */
#include "setup/assistant/diags_usage_stats_view_controller.h"
#include "setup/assistant/help_link.h"
#include "setup/assistant/pppoe_view_controller.h"

#include "app/uikit/custom_controls.h"
#include "app/uikit/uikit_test_support.h"
#include "document/formatters/formatter_validator.h"
#include "setup/assistant/assistant_navigation_host.h"
#include "setup/assistant/assistant_pages_test_support.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RecordingNavigationHost final : AssistantNavigationHost {
  void setRightNavigationButtonEnableHide(const QString& titleKey, bool enable, bool hide) override {
    calls.push_back({titleKey, enable, hide});
  }
  struct Call {
    QString titleKey;
    bool enable;
    bool hide;
  };
  std::vector<Call> calls;
};

QString StringAt(const wb::Dictionary* settings, const char* key) {
  const wb::Value* value = settings->get(key);
  return value && value->asString() ? QString::fromStdString(value->asString()->str()) : QStringLiteral("<none>");
}

TEST(PPPoEPage, TypedCredentialsAreTheAnswerAndStopAtTheSettingsLimits) {
  WVFormatter_RegisterAssistantFormatters();
  PPPoENSViewController page;
  // Keyboard focus needs an active window, so the focus check below would mean nothing if this
  // failed.
  ASSERT_TRUE(ShowActive(&page));
  EXPECT_TRUE(page.pppoeAccountName()->hasFocus());
  EXPECT_EQ(page.pppoePassword()->echoMode(), QLineEdit::Password);
  // More is typed than fits: 70 characters for a limit of 63 here, and 300 for 255 in the service
  // name. The answer must hold exactly the limit.
  TypeText(page.pppoeAccountName(), QString(70, u'u'));
  TypeText(page.pppoePassword(), QString::fromUtf8("p\xC3\xA4zq"));
  TypeText(page.pppoeServiceName(), QString(300, u's'));
  // Picks the entry by its stored value, not its row, so the order of the list doesn't matter. The
  // same 2 must come back under "bsPC".
  page.pppoeConnection()->setCurrentIndex(page.pppoeConnection()->findData(qlonglong(2)));

  wb::Ref<wb::Dictionary> settings = page.pppoeSettings();
  ASSERT_TRUE(settings);
  // Four entries and no more: the three texts and the connection mode checked below.
  EXPECT_EQ(settings->count(), 4u);
  EXPECT_EQ(StringAt(settings.get(), "peUN"), QString(63, u'u'));
  EXPECT_EQ(StringAt(settings.get(), "pePW"), QString::fromUtf8("p\xC3\xA4zq"));
  EXPECT_EQ(StringAt(settings.get(), "peSN"), QString(255, u's'));
  const wb::Value* mode = settings->get("bsPC");
  ASSERT_TRUE(mode && mode->asNumber());
  EXPECT_EQ(mode->asNumber()->int64Value(), 2);
  EXPECT_FALSE(page.pppoePassword()->accessibleName().contains(QLatin1String("zq")));
  SaveScreenshot(QStringLiteral("pppoe-page"), page.grab().toImage());
  // This test has no fixture, so it clears the formatter hook itself before the next test runs.
  AssistantFieldFormatters_SetAttacher(nullptr);
}

TEST(DiagsUsagePage, SettingsAreNoneUntilAChoiceWhichEnablesNext) {
  DiagsUsageStatsNSViewController page;
  RecordingNavigationHost host;
  page.setParentController(&host);
  page.show();
  EXPECT_FALSE(page.settings());

  const struct {
    MXPPropertyCode tag;
    bool send;
  } choices[] = {{DiagsUsageStatsNSViewController::kDontSendTag, false},
                 {DiagsUsageStatsNSViewController::kSendTag, true}};
  for (const auto& choice : choices) {
    SCOPED_TRACE(choice.send);
    // Appearing again must forget the choice of the previous round, otherwise the second round
    // would start with settings.
    page.diagsUsageStatsUIWillAppear();
    EXPECT_FALSE(page.settings()) << "the page appears with nothing chosen";
    // Drops the calls made while the page appeared, so the count below covers the click alone.
    host.calls.clear();
    page.cellWithTag(choice.tag)->click();
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].titleKey, QStringLiteral("kNext"));
    EXPECT_TRUE(host.calls[0].enable);
    EXPECT_FALSE(host.calls[0].hide);
    wb::Ref<wb::Dictionary> settings = page.settings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->count(), 1u);
    const wb::Value* sttE = settings->get("sttE");
    // The value has to be a real Boolean; a number 0 or 1 would fail here.
    ASSERT_TRUE(sttE && sttE->asBoolean());
    EXPECT_EQ(sttE->asBoolean()->value(), choice.send);
  }
  SaveScreenshot(QStringLiteral("diagnostics-page"), page.grab().toImage());
}

TEST(DiagsUsagePage, ThePrivacyLinkOpensTheLocalHelpPage) {
  RecordingUIHost desktop;
  DiagsUsageStatsNSViewController page;
  const QString link = HelpLink_ForAnchor(QString::fromLatin1(DiagsUsageStatsNSViewController::kHelpAnchor));
  EXPECT_EQ(link, QStringLiteral("help:anchor=diagnostics-and-privacy bookID=Wavebox Utility Help"));
  EXPECT_TRUE(page.privacyLinkField()->text().contains(link.toHtmlEscaped()));
  // Emitting the label's signal stands for a click on the link, so the page need not be shown.
  emit page.privacyLinkField()->linkActivated(link);
  ASSERT_EQ(desktop.opened.size(), 1u);
  EXPECT_TRUE(desktop.opened[0].isLocalFile());
  EXPECT_TRUE(desktop.opened[0].toLocalFile().endsWith(QLatin1String("/help/diagnostics-and-privacy.html")));

  // Links it does not take open nothing.
  for (const char* other : {"help:anchor=../../etc/passwd bookID=x", "help:anchor=missing-page bookID=x",
                            "https://example.invalid/"}) {
    // An anchor with a path in it, an anchor without a page and a web address are each ignored, so
    // the count stays at the one page opened above.
    SCOPED_TRACE(other);
    emit page.privacyLinkField()->linkActivated(QString::fromLatin1(other));
  }
  EXPECT_EQ(desktop.opened.size(), 1u);
}

}  // namespace
