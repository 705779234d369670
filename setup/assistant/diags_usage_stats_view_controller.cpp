/*
 * Fills the form with localized texts and keeps the two choices in one button group, where each
 * button's id is its tag. A click goes through handleMatrixSelected, which asks the parent
 * controller to enable Next; settings later reads the same group to build the answer. An earlier
 * choice stays in the group until diagsUsageStatsUIWillAppear clears it.
 */
#include "setup/assistant/diags_usage_stats_view_controller.h"

#include "app/uikit/custom_controls.h"
#include "core/platform/localized_strings.h"
#include "setup/assistant/assistant_navigation_host.h"
#include "setup/assistant/help_link.h"
#include "ui_AssistantDiagsUsageStatsNSViewController.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace {

QString _Text(const char* key, const char* table) { return QString::fromStdString(LocString_FromTable(key, table)->str()); }

}  // namespace

DiagsUsageStatsNSViewController::DiagsUsageStatsNSViewController(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::AssistantDiagsUsageStatsNSViewController>()),
      m_matrix(new QButtonGroup(this)) {
  m_ui->setupUi(this);
  m_ui->diagsUsageExplanation->setText(_Text("DiagsAndUsageHelpVantoText", kStringTable_WaveboxSettings));
  m_ui->sendCell->setText(_Text("DiagsAndUsageSendChoice", "SetupRecommendations"));
  m_ui->dontSendCell->setText(_Text("DiagsAndUsageDontSendChoice", "SetupRecommendations"));
  m_matrix->addButton(m_ui->sendCell, int(kSendTag));
  m_matrix->addButton(m_ui->dontSendCell, int(kDontSendTag));
  // buttonClicked follows a click, not setChecked, so clearing the choice in
  // diagsUsageStatsUIWillAppear does not enable Next.
  connect(m_matrix, &QButtonGroup::buttonClicked, this, [this] { handleMatrixSelected(); });

  HyperlinkTextField* link = m_ui->privacyLinkField;
  link->substituteHyperlinkWithURLDescriptionInFormatString(
      HelpLink_ForAnchor(QString::fromLatin1(kHelpAnchor)),
      _Text("DiagsAndUsageVantoPrivacyHelpTitle", kStringTable_WaveboxSettings), QStringLiteral("%@"));
  // A help link opens the local page, not the desktop's opener of web addresses.
  disconnect(link, &QLabel::linkActivated, nullptr, nullptr);
  connect(link, &QLabel::linkActivated, this, [](const QString& address) { HelpLink_Open(address); });
}

// Defined here, where the generated form class is complete; the header only forward-declares it,
// and the unique_ptr needs the full type to delete it.
DiagsUsageStatsNSViewController::~DiagsUsageStatsNSViewController() = default;

void DiagsUsageStatsNSViewController::diagsUsageStatsUIWillAppear() {
  // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted for
  // the loop and restored after it.
  m_matrix->setExclusive(false);
  for (QAbstractButton* cell : m_matrix->buttons()) cell->setChecked(false);
  m_matrix->setExclusive(true);
}

void DiagsUsageStatsNSViewController::handleMatrixSelected() {
  if (m_parentController) m_parentController->setRightNavigationButtonEnableHide(QStringLiteral("kNext"), true, false);
}

wb::Ref<wb::Dictionary> DiagsUsageStatsNSViewController::settings() const {
  // With nothing checked, checkedId() is -1 and the comparison below would yield false, the same
  // answer as "don't send". Null keeps the two apart.
  if (!m_matrix->checkedButton()) return {};
  auto settings = wb::Dictionary::create();
  settings->set("sttE", wb::MakeBoolean(MXPPropertyCode(m_matrix->checkedId()) == kSendTag));
  return settings;
}

QAbstractButton* DiagsUsageStatsNSViewController::cellWithTag(MXPPropertyCode tag) const {
  return m_matrix->button(int(tag));
}

HyperlinkTextField* DiagsUsageStatsNSViewController::privacyLinkField() const { return m_ui->privacyLinkField; }
