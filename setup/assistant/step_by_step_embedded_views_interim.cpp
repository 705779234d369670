/*
 * Builds two small forms, one for names and one for a password with its verification, and turns
 * user edits into validity flags with change signals. Each controller owns its root widget, and
 * the line edits are children of that widget. The checks hang on textEdited, which Qt emits for
 * typing but not for setText, so text set from code leaves the flags as they were.
 */
#include "setup/assistant/step_by_step_embedded_views_interim.h"

#include <QFormLayout>

namespace {

std::unique_ptr<QWidget> _FormView(const char* name) {
  auto view = std::make_unique<QWidget>();
  view->setObjectName(QString::fromLatin1(name));
  view->resize(560, 80);
  // Constructing the layout with the widget installs it, which lets the constructors fetch it
  // through layout() and cast it.
  new QFormLayout(view.get());
  return view;
}

}  // namespace

NetworkAndDeviceNameNSViewController_interim::NetworkAndDeviceNameNSViewController_interim(Kind kind)
    : m_kind(kind), m_view(_FormView("nameView")), m_deviceField(new QLineEdit), m_networkField(new QLineEdit) {
  auto* form = static_cast<QFormLayout*>(m_view->layout());
  if (showNetworkName()) form->addRow(QStringLiteral("Network name:"), m_networkField);
  form->addRow(QStringLiteral("Name:"), m_deviceField);
  // addRow parents a field to the view; without a row this has to be done by hand, or nothing
  // would delete the field.
  if (!showNetworkName()) m_networkField->setParent(m_view.get());
  m_networkField->setVisible(showNetworkName());
  connect(m_deviceField, &QLineEdit::textEdited, this, [this](const QString& text) {
    m_deviceNameIsValid = !text.isEmpty();
    emit deviceNameIsValidChanged();
  });
  connect(m_networkField, &QLineEdit::textEdited, this, [this](const QString& text) {
    m_networkNameIsValid = !text.isEmpty();
    emit networkNameIsValidChanged();
  });
}

NetworkAndDeviceNameNSViewController_interim::~NetworkAndDeviceNameNSViewController_interim() = default;

PasswordInputNSViewController_interim::PasswordInputNSViewController_interim(Kind kind, bool, bool)
    : m_kind(kind), m_view(_FormView("passwordView")), m_wifi(new QLineEdit), m_wifiConfirmation(new QLineEdit) {
  m_wifi->setEchoMode(QLineEdit::Password);
  m_wifiConfirmation->setEchoMode(QLineEdit::Password);
  auto* form = static_cast<QFormLayout*>(m_view->layout());
  form->addRow(QStringLiteral("Password:"), m_wifi);
  form->addRow(QStringLiteral("Verify:"), m_wifiConfirmation);
  connect(m_wifi, &QLineEdit::textEdited, this, [this] { revalidate(); });
  connect(m_wifiConfirmation, &QLineEdit::textEdited, this, [this] { revalidate(); });
}

PasswordInputNSViewController_interim::~PasswordInputNSViewController_interim() = default;

// Outside Guest, "abc" with "abc" is valid, while "abc" with "ab" or two empty fields are not. The
// signal goes out on each call, even when the result is unchanged.
void PasswordInputNSViewController_interim::revalidate() {
  m_passwordsValid = m_kind == Kind::Guest ? !m_enableGuestNetwork || !m_enableGuestNetworkSecurity
                                           : !m_wifi->text().isEmpty() && m_wifi->text() == m_wifiConfirmation->text();
  emit passwordsValidChanged();
}
