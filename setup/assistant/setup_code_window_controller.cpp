/*
 * Collects an eight-digit code in three fields and hands it over joined with hyphens. Each text
 * change goes through keepDigits, which filters the field and reports whether it is full; a full
 * first or second group passes the focus on, and updateOKButton then recounts all three. The
 * signals are connected in windowDidLoad, so none of this works until showWindow or windowDidLoad
 * has run.
 */
#include "setup/assistant/setup_code_window_controller.h"

#include "core/platform/localized_strings.h"
#include "ui_SetupCodeWindowController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr char kTable[] = "SetupRecommendations";

// A key missing from the table shows as the key itself, not as an empty text.
QString _Text(const char* key) {
  wb::Ref<wb::String> text = LocString_FromTable(key, kTable);
  return text ? QString::fromStdString(text->str()) : QString::fromUtf8(key);
}

}  // namespace

SetupCodeWindowController::SetupCodeWindowController(QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::SetupCodeWindowController>()) {
  m_ui->setupUi(this);
}

// The connections die with the fields, which the window owns.
SetupCodeWindowController::~SetupCodeWindowController() = default;

void SetupCodeWindowController::windowDidLoad() {
  // A second pass would connect each signal twice, and one press of OK would then call the closure
  // twice.
  if (m_loaded) return;
  m_loaded = true;
  connect(m_ui->segmentOneTextField, &QLineEdit::textChanged, this, [this] { segmentOneDidChange(); });
  connect(m_ui->segmentTwoTextField, &QLineEdit::textChanged, this, [this] { segmentTwoDidChange(); });
  connect(m_ui->segmentThreeTextField, &QLineEdit::textChanged, this, [this] { segmentThreeDidChange(); });
  connect(m_ui->OKButton, &QPushButton::clicked, this, [this] { okButtonWasPressed(); });
  connect(m_ui->cancelButton, &QPushButton::clicked, this, [this] { cancelButtonWasPressed(); });
  m_ui->OKButton->setEnabled(false);
  m_ui->OKButton->setText(_Text("kOK"));
  m_ui->cancelButton->setText(_Text("kCancel"));
  // Chosen once, on the first load: setIsRetry has to be called before it, and later calls leave
  // the prompt as it is.
  m_ui->promptLabel->setText(_Text(m_isRetry ? "kAskUserForSetupCodeRetry" : "kAskUserForSetupCode"));
}

void SetupCodeWindowController::showWindow() {
  windowDidLoad();
  show();
  raise();
  activateWindow();
  m_ui->segmentOneTextField->setFocus();
}

QLabel* SetupCodeWindowController::promptLabel() const { return m_ui->promptLabel; }
QLineEdit* SetupCodeWindowController::segmentOneTextField() const { return m_ui->segmentOneTextField; }
QLineEdit* SetupCodeWindowController::segmentTwoTextField() const { return m_ui->segmentTwoTextField; }
QLineEdit* SetupCodeWindowController::segmentThreeTextField() const { return m_ui->segmentThreeTextField; }
QPushButton* SetupCodeWindowController::OKButton() const { return m_ui->OKButton; }
QPushButton* SetupCodeWindowController::cancelButton() const { return m_ui->cancelButton; }

void SetupCodeWindowController::okButtonWasPressed() {
  if (!m_okBlock) return;
  // The lengths are not checked here; the disabled button is what holds back a partial code, so a
  // direct caller must have all groups filled.
  m_okBlock(QStringLiteral("%1-%2-%3")
                .arg(m_ui->segmentOneTextField->text(), m_ui->segmentTwoTextField->text(),
                     m_ui->segmentThreeTextField->text()));
}

void SetupCodeWindowController::cancelButtonWasPressed() {
  if (m_cancelBlock) m_cancelBlock();
}

// The focus moves whenever an edit leaves the group full, not just the first time it fills.
void SetupCodeWindowController::segmentOneDidChange() {
  if (keepDigits(m_ui->segmentOneTextField, kSetupCodeSegmentOneLength)) m_ui->segmentTwoTextField->setFocus();
  updateOKButton();
}

void SetupCodeWindowController::segmentTwoDidChange() {
  if (keepDigits(m_ui->segmentTwoTextField, kSetupCodeSegmentTwoLength)) m_ui->segmentThreeTextField->setFocus();
  updateOKButton();
}

void SetupCodeWindowController::segmentThreeDidChange() {
  keepDigits(m_ui->segmentThreeTextField, kSetupCodeSegmentThreeLength);
  updateOKButton();
}

// Filters before it cuts, so other characters use up no room: "ab1c2345" with a limit of 3 skips
// a, b and c and gives "123". Comparing with '0' to '9' also drops digits of other scripts, which
// QChar::isDigit would accept.
QString SetupCodeWindowController::formatStringThatShouldHaveMaxLength(const QString& text, int maxLength) {
  QString digits;
  for (QChar c : text) {
    if (digits.size() >= maxLength) break;
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
  }
  return digits;
}

void SetupCodeWindowController::updateOKButton() {
  qsizetype total = m_ui->segmentOneTextField->text().size() + m_ui->segmentTwoTextField->text().size() +
                    m_ui->segmentThreeTextField->text().size();
  // No field keeps more than its own limit, so a total of 3 + 2 + 3 = 8 can only mean that all
  // three groups are full.
  m_ui->OKButton->setEnabled(total == kSetupCodeSegmentOneLength + kSetupCodeSegmentTwoLength +
                                          kSetupCodeSegmentThreeLength);
}

bool SetupCodeWindowController::keepDigits(QLineEdit* field, int maxLength) {
  QString kept = formatStringThatShouldHaveMaxLength(field->text(), maxLength);
  // setText emits textChanged and re-enters this method through the segment's handler. The
  // comparison ends that: filtered text filters to itself, so the inner pass sets nothing.
  if (kept != field->text()) field->setText(kept);  // changes again; the second pass keeps it
  return kept.size() == maxLength;
}
