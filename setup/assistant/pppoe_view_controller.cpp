/*
 * Fills a form with four PPPoE settings and reads them back as a dictionary. Each row is tied to a
 * four-letter setting code, and the same code gives the label its text and later keys the value in
 * pppoeSettings. The constructor does all the setup; after that the widgets hold the only copy of
 * the values, so each pppoeSettings call reflects what is in them at that moment.
 */
#include "setup/assistant/pppoe_view_controller.h"

#include "core/platform/localized_strings.h"
#include "setup/assistant/assistant_field_formatters.h"
#include "ui_PPPoeViews.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// The connection modes of "bsPC" the page offers: always on, automatic, manual.
constexpr unsigned long kConnectionModes[] = {0, 1, 2};

QString _SettingLabel(const char* code) {
  // Kept in a local so the bytes behind constData() live through the next call.
  const QByteArray name = QString::fromStdString(LocString_ForSettingKey(code)->str()).toUtf8();
  return QString::fromStdString(LocString_AppendLabelColon(name.constData())->str());
}

}  // namespace

PPPoENSViewController::PPPoENSViewController(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::PPPoeViews>()) {
  m_ui->setupUi(this);
  const struct {
    QLabel* label;
    QWidget* control;
    const char* code;
  } rows[] = {{m_ui->pppoeAccountNameLabel, m_ui->pppoeAccountName, "peUN"},
              {m_ui->pppoePasswordLabel, m_ui->pppoePassword, "pePW"},
              {m_ui->pppoeServiceNameLabel, m_ui->pppoeServiceName, "peSN"},
              {m_ui->pppoeConnectionLabel, m_ui->pppoeConnection, "bsPC"}};
  for (const auto& row : rows) {
    row.label->setText(_SettingLabel(row.code));
    row.label->setBuddy(row.control);
    // Screen readers get the label's text, so this has to follow setText.
    row.control->setAccessibleName(row.label->text());
  }
  for (unsigned long mode : kConnectionModes) {
    // The mode travels as item data, not as the row index, so reordering or translating the items
    // leaves the "bsPC" value intact.
    m_ui->pppoeConnection->addItem(QString::fromStdString(LocString_SettingValueName("bsPC", mode)->str()),
                                   QVariant::fromValue(qlonglong(mode)));
  }
  AssistantFieldFormatters_Attach(m_ui->pppoeAccountName, AssistantFieldFormatter::WBPPPoEUsernameFormatter);
  AssistantFieldFormatters_Attach(m_ui->pppoePassword, AssistantFieldFormatter::WBPPPoEPasswordFormatter);
  AssistantFieldFormatters_Attach(m_ui->pppoeServiceName, AssistantFieldFormatter::WBPPPoEServiceNameFormatter);
}

PPPoENSViewController::~PPPoENSViewController() = default;

QLineEdit* PPPoENSViewController::pppoeAccountName() const { return m_ui->pppoeAccountName; }
QLineEdit* PPPoENSViewController::pppoePassword() const { return m_ui->pppoePassword; }
QLineEdit* PPPoENSViewController::pppoeServiceName() const { return m_ui->pppoeServiceName; }
QComboBox* PPPoENSViewController::pppoeConnection() const { return m_ui->pppoeConnection; }

void PPPoENSViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Runs at each show, so coming back to the page puts the focus on the account name again.
  m_ui->pppoeAccountName->setFocus();
}

wb::Ref<wb::Dictionary> PPPoENSViewController::pppoeSettings() const {
  auto settings = wb::Dictionary::create();
  settings->set("peUN", wb::MakeString(m_ui->pppoeAccountName->text().toStdString()));
  settings->set("pePW", wb::MakeString(m_ui->pppoePassword->text().toStdString()));
  settings->set("peSN", wb::MakeString(m_ui->pppoeServiceName->text().toStdString()));
  // With no item selected, currentData() is invalid and converts to 0, the same number as the
  // first mode.
  settings->set("bsPC", wb::MakeNumber(m_ui->pppoeConnection->currentData().toLongLong()));
  return settings;
}
