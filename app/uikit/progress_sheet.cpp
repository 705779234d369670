/*
 * Drives the form's label, bar and Cancel button. The bar's range carries the mode: 0 to 1000 for
 * a fraction, 0 to 0 for busy.
 */
#include "app/uikit/progress_sheet.h"

#include "ui_WBProgressSheet.h"

#include <algorithm>
#include <cmath>

WBProgressSheet::WBProgressSheet(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::WBProgressSheet>()) {
  m_ui->setupUi(this);
  m_ui->cancelButton->hide();
  connect(m_ui->cancelButton, &QPushButton::clicked, this, [this]() {
    m_ui->cancelButton->setEnabled(false);
    // Moved out and cleared before sending, so an action that sets a new Cancel action does not
    // have it wiped afterwards.
    ControlAction cancel = std::move(m_cancel);
    m_cancel = ControlAction();
    cancel.send(QVariant());
  });
}

WBProgressSheet::~WBProgressSheet() = default;

void WBProgressSheet::setStatusText(const QString& text) { m_ui->statusText->setText(text); }

void WBProgressSheet::setFraction(double fraction) {
  // NaN is caught first because std::clamp would let it through; 0.25 becomes 250 and 1.7 becomes
  // 1000.
  const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
  m_ui->progressBar->setRange(0, 1000);
  m_ui->progressBar->setValue((int)std::lround(clamped * 1000));
}

void WBProgressSheet::setIndeterminate() { m_ui->progressBar->setRange(0, 0); }

bool WBProgressSheet::isIndeterminate() const { return m_ui->progressBar->maximum() == 0; }

void WBProgressSheet::setCancelAction(ControlAction action) {
  m_cancel = std::move(action);
  // Enables the button again after an earlier press had disabled it.
  m_ui->cancelButton->setEnabled(true);
  m_ui->cancelButton->setVisible(m_cancel.isSet());
}

QLabel* WBProgressSheet::statusTextField() const { return m_ui->statusText; }

QProgressBar* WBProgressSheet::progressBar() const { return m_ui->progressBar; }
