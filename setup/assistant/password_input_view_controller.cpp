/*
 * Shows a password model on a Qt form and carries the user's edits into it. A typed text or a
 * ticked box calls a setter here, the setter changes the model, and refresh() then writes the
 * model back to the fields, arrows, labels and sections. The static init functions build the page,
 * put the wanted model in place and call awakeFromNib(), in that order, to pick the view. Changes
 * that show or hide sections also refit the page and its window, and a page not yet visible puts
 * that off until it is shown.
 */
#include "setup/assistant/password_input_view_controller.h"

#include "app/uikit/bottom_left_geometry.h"
#include "core/platform/localized_strings.h"
#include "setup/assistant/assistant_field_formatters.h"
#include "ui_PasswordInputNSViewController.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

using Pair = PasswordInputModel::Pair;

namespace {

QString _Text(const char* key) {
  return QString::fromStdString(LocString_FromTable(key, "SetupRecommendations")->str());
}

QString _Label(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return QString::fromStdString(LocString_AppendLabelColon(utf8.constData())->str());
}

void _SetText(QLineEdit* field, const QString& text) {
  // QLineEdit::setText() moves the cursor to the end and drops the selection and the undo history.
  // Skipping it for an equal text lets the user type in the middle of a field, since each edit
  // comes straight back here through refresh().
  if (field->text() != text) field->setText(text);
}

void _SetChecked(QCheckBox* box, bool checked) {
  // Keeps toggled() from firing, whose handler would call a setter and refresh() again from within
  // refresh(). The earlier blocking state is put back, not simply cleared.
  const bool blocked = box->blockSignals(true);
  box->setChecked(checked);
  box->blockSignals(blocked);
}

}  // namespace

// Fills in the fixed texts and makes the connections while m_model is still the default one. The
// handlers reach the model through this when they run, so an init function can replace it
// afterwards.
PasswordInputNSViewController::PasswordInputNSViewController(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::PasswordInputNSViewController>()) {
  m_ui->setupUi(this);
  // The views keep their own heights; the page's extra room stays below them.
  static_cast<QBoxLayout*>(layout())->addStretch();
  // sizePolicy() returns a copy, so it is changed and set back. The hidden cue keeps its space in
  // the layout, so nothing below it moves when guest security goes on or off.
  QSizePolicy cuePolicy = m_ui->guestPasswordCueLabelField->sizePolicy();
  cuePolicy.setRetainSizeWhenHidden(true);
  m_ui->guestPasswordCueLabelField->setSizePolicy(cuePolicy);

  const QString confirm = _Label(_Text("ConfirmPasswordLabel"));
  for (QLabel* label : {m_ui->singleConfirmationLabel, m_ui->wifiConfirmationLabel, m_ui->deviceConfirmationLabel,
                        m_ui->diskConfirmationLabel, m_ui->guestConfirmationLabel, m_ui->sonacastConfirmationLabel}) {
    label->setText(confirm);
  }
  m_ui->singlePasswordLabel->setText(_Label(_Text("PasswordLabel")));
  m_ui->devicePasswordLabel->setText(_Label(QString::fromStdString(LocString_ForSettingKey("syPW")->str())));
  m_ui->diskPasswordLabel->setText(_Label(QString::fromStdString(LocString_ForSettingKey("fssp")->str())));
  m_ui->guestNetworkNameLabel->setText(_Label(QString::fromStdString(LocString_ForSettingKey("bsGN")->str())));
  m_ui->guestPasswordLabel->setText(_Label(_Text("PasswordLabel")));
  m_ui->sonacastPasswordLabelField->setText(_Label(_Text("PasswordLabel")));
  m_ui->separatePasswordsCheck->setText(_Text("SeparateBaseStationPasswordCheck"));
  m_ui->separateDiskPasswordCheck->setText(_Text("SeparateDiskPasswordCheck"));
  m_ui->guestNetworkCheck->setText(_Text("GuestNetworkEnableCheck"));
  m_ui->guestNetworkSecureCheck->setText(_Text("GuestNetworkSecureCheck"));

  bindPair(Pair::Wifi, m_ui->wifiPasswordField, m_ui->wifiPasswordConfirmationField);
  // The one-password view has its own two fields for the same Wi-Fi pair. An edit in either set
  // goes to one model value, and refresh() copies it to the other set.
  bindPair(Pair::Wifi, m_ui->wifiPasswordFieldAlt, m_ui->wifiPasswordConfirmationFieldAlt);
  bindPair(Pair::Device, m_ui->devicePasswordField, m_ui->devicePasswordConfirmationField);
  bindPair(Pair::Disk, m_ui->diskPasswordField, m_ui->diskPasswordConfirmationField);
  bindPair(Pair::Sonacast, m_ui->sonacastPasswordField, m_ui->sonacastPasswordConfirmationField);
  bindField(m_ui->guestNetworkNameField, [this](const QString& text) { setGuestNetworkName(text); });
  bindField(m_ui->guestPasswordField, [this](const QString& text) { setGuestPassword(text); });
  bindField(m_ui->guestPasswordConfirmationField, [this](const QString& text) { setGuestPasswordConfirmation(text); });
  connect(m_ui->separatePasswordsCheck, &QCheckBox::toggled, this, [this](bool on) {
    // The box asks for separate passwords, so its state is the opposite of the model's flag. The
    // setter refreshes the sections before the resize, which measures what is visible.
    setUseSinglePassword(!on);
    resizeToMinimumDisplaySize(true);
  });
  connect(m_ui->separateDiskPasswordCheck, &QCheckBox::toggled, this, [this](bool on) {
    setUseSeparateDiskPassword(on);
    resizeToMinimumDisplaySize(true);
  });
  connect(m_ui->guestNetworkCheck, &QCheckBox::toggled, this, [this](bool on) {
    // The model gets the new state first; toggleGuestNetwork() then works from it, and also
    // refreshes and resizes, so no resize is asked for here.
    setEnableGuestNetwork(on);
    toggleGuestNetwork();
  });
  connect(m_ui->guestNetworkSecureCheck, &QCheckBox::toggled, this,
          [this](bool on) { setEnableGuestNetworkSecurity(on); });
}

// Defined here because the header only declares the Ui class, and unique_ptr needs the complete
// type to delete it.
PasswordInputNSViewController::~PasswordInputNSViewController() = default;

std::unique_ptr<PasswordInputNSViewController> PasswordInputNSViewController::initWithMultiplePasswordsEnabledShowDiskPasswords(
    bool multiple, bool showDisk, QWidget* parent) {
  auto page = std::make_unique<PasswordInputNSViewController>(parent);
  // Replaces the whole model, so it has to come before awakeFromNib(): that registers the validity
  // callback on this object and reads the view from it. A later assignment could drop the callback
  // and leave the wrong view showing.
  page->m_model = PasswordInputModel::initWithMultiplePasswordsEnabledShowDiskPasswords(multiple, showDisk);
  page->awakeFromNib();
  return page;
}

std::unique_ptr<PasswordInputNSViewController> PasswordInputNSViewController::initWithDevicePasswordOnly(
    QWidget* parent) {
  auto page = std::make_unique<PasswordInputNSViewController>(parent);
  page->m_model = PasswordInputModel::initWithDevicePasswordOnly();
  page->awakeFromNib();
  return page;
}

std::unique_ptr<PasswordInputNSViewController> PasswordInputNSViewController::initGuestPasswordView(QWidget* parent) {
  auto page = std::make_unique<PasswordInputNSViewController>(parent);
  page->m_model = PasswordInputModel::initGuestPasswordView();
  page->awakeFromNib();
  return page;
}

std::unique_ptr<PasswordInputNSViewController> PasswordInputNSViewController::initSonacastPasswordView(
    QWidget* parent) {
  auto page = std::make_unique<PasswordInputNSViewController>(parent);
  page->m_model = PasswordInputModel::initSonacastPasswordView();
  page->awakeFromNib();
  return page;
}

void PasswordInputNSViewController::awakeFromNib() {
  if (m_awake) return;
  m_awake = true;
  // When the model announces from inside a setter, a directly connected listener runs before the
  // refresh() that follows, so it should read the getters and not the widgets.
  m_model.setPasswordsValidChanged([this](bool valid) { emit passwordsValidChanged(valid); });
  QWidget* shown = currentView();
  for (QWidget* view : {singlePasswordView(), multiplePasswordView(), guestPasswordView(), sonacastPasswordView()}) {
    view->setVisible(view == shown);
  }
  for (QLineEdit* field : {m_ui->wifiPasswordField, m_ui->wifiPasswordFieldAlt, m_ui->devicePasswordField,
                           m_ui->diskPasswordField, m_ui->guestPasswordField}) {
    field->setPlaceholderText(m_model.passwordPlaceholder());
  }
  m_ui->sonacastPasswordField->setPlaceholderText(m_model.sonacastPasswordPlaceholder());
  m_ui->sonacastPasswordConfirmationField->setPlaceholderText(m_model.sonacastPasswordPlaceholder());
  const QList<std::pair<QLabel*, QLineEdit*>> labelled = {
      {m_ui->wifiPasswordLabelField, m_ui->wifiPasswordField},
      {m_ui->wifiConfirmationLabel, m_ui->wifiPasswordConfirmationField},
      {m_ui->singlePasswordLabel, m_ui->wifiPasswordFieldAlt},
      {m_ui->singleConfirmationLabel, m_ui->wifiPasswordConfirmationFieldAlt},
      {m_ui->devicePasswordLabel, m_ui->devicePasswordField},
      {m_ui->deviceConfirmationLabel, m_ui->devicePasswordConfirmationField},
      {m_ui->diskPasswordLabel, m_ui->diskPasswordField},
      {m_ui->diskConfirmationLabel, m_ui->diskPasswordConfirmationField},
      {m_ui->guestPasswordLabel, m_ui->guestPasswordField},
      {m_ui->guestConfirmationLabel, m_ui->guestPasswordConfirmationField},
      {m_ui->sonacastPasswordLabelField, m_ui->sonacastPasswordField},
      {m_ui->sonacastConfirmationLabel, m_ui->sonacastPasswordConfirmationField},
      {m_ui->guestNetworkNameLabel, m_ui->guestNetworkNameField}};
  // Accessible names are the labels' texts, never a field's value.
  for (const auto& [label, field] : labelled) {
    // The accessible name is a copy of the label's text at this moment. The Wi-Fi label changes
    // with the choice, so refresh() sets that field's name again.
    label->setBuddy(field);
    field->setAccessibleName(label->text());
  }
  AssistantFieldFormatters_Attach(m_ui->guestNetworkNameField, AssistantFieldFormatter::WBRadioNameFormatter);
  for (QLineEdit* field : {m_ui->guestPasswordField, m_ui->guestPasswordConfirmationField}) {
    AssistantFieldFormatters_Attach(field, AssistantFieldFormatter::WBWPAPasswordNotPSKFormatter);
  }
  adjustFormatters();
  refresh();
  if (isVisible()) resizeToMinimumDisplaySize(false);
  else m_resizeWhenShown = true;  // laid out only once shown
}

void PasswordInputNSViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_resizeWhenShown) return;
  // Cleared before the call, which may set it again if the page is not visible. Later shows then
  // leave the height alone unless a resize was asked for while the page was hidden.
  m_resizeWhenShown = false;
  resizeToMinimumDisplaySize(false);
}

QWidget* PasswordInputNSViewController::currentView() const {
  switch (m_model.view()) {
    case PasswordInputModel::View::Multiple: return multiplePasswordView();
    case PasswordInputModel::View::Single: return singlePasswordView();
    case PasswordInputModel::View::Guest: return guestPasswordView();
    case PasswordInputModel::View::Sonacast: return sonacastPasswordView();
  }
  return multiplePasswordView();
}

QWidget* PasswordInputNSViewController::singlePasswordView() const { return m_ui->singlePasswordView; }
QWidget* PasswordInputNSViewController::multiplePasswordView() const { return m_ui->multiplePasswordView; }
QWidget* PasswordInputNSViewController::guestPasswordView() const { return m_ui->guestPasswordView; }
QWidget* PasswordInputNSViewController::sonacastPasswordView() const { return m_ui->sonacastPasswordView; }

// Choices and values

void PasswordInputNSViewController::setUseSinglePassword(bool single) {
  // The order matters: the Wi-Fi formatter is chosen from the flag just set, and the model may
  // have emptied the pair, as with a 33 character password on the way back to one password.
  // refresh() then empties the fields to match.
  m_model.setUseSinglePassword(single);
  adjustFormatters();
  refresh();
}

void PasswordInputNSViewController::setUseSeparateDiskPassword(bool separate) {
  m_model.setUseSeparateDiskPassword(separate);
  refresh();
}

void PasswordInputNSViewController::setEnableGuestNetwork(bool enable) {
  m_model.setEnableGuestNetwork(enable);
  refresh();
}

void PasswordInputNSViewController::setEnableGuestNetworkSecurity(bool enable) {
  m_model.setEnableGuestNetworkSecurity(enable);
  refresh();
}

void PasswordInputNSViewController::toggleGuestNetwork() {
  m_model.toggleGuestNetwork();
  refresh();
  resizeToMinimumDisplaySize(true);
}

void PasswordInputNSViewController::setPassword(Pair pair, const QString& value) {
  m_model.setPassword(pair, value);
  refresh();
}

void PasswordInputNSViewController::setConfirmation(Pair pair, const QString& value) {
  m_model.setConfirmation(pair, value);
  refresh();
}

void PasswordInputNSViewController::setGuestNetworkName(const QString& name) {
  m_model.setGuestNetworkName(name);
  refresh();
}

void PasswordInputNSViewController::setGuestPassword(const QString& value) {
  m_model.setGuestPassword(value);
  refresh();
}

void PasswordInputNSViewController::setGuestPasswordConfirmation(const QString& value) {
  m_model.setGuestPasswordConfirmation(value);
  refresh();
}

void PasswordInputNSViewController::revalidateSinglePassword() {
  m_model.revalidateSinglePassword();
  refresh();
}

void PasswordInputNSViewController::revalidateMultiPassword() {
  m_model.revalidateMultiPassword();
  refresh();
}

void PasswordInputNSViewController::revalidateGuestPassword() {
  m_model.revalidateGuestPassword();
  refresh();
}

// Fields

QLineEdit* PasswordInputNSViewController::passwordField(Pair pair) const {
  switch (pair) {
    case Pair::Device: return m_ui->devicePasswordField;
    case Pair::Wifi: return m_ui->wifiPasswordField;
    case Pair::Disk: return m_ui->diskPasswordField;
    case Pair::Sonacast: return m_ui->sonacastPasswordField;
  }
  // refresh() uses the result unchecked, so a new Pair value needs a case here and in
  // confirmationField().
  return nullptr;
}

QLineEdit* PasswordInputNSViewController::confirmationField(Pair pair) const {
  switch (pair) {
    case Pair::Device: return m_ui->devicePasswordConfirmationField;
    case Pair::Wifi: return m_ui->wifiPasswordConfirmationField;
    case Pair::Disk: return m_ui->diskPasswordConfirmationField;
    case Pair::Sonacast: return m_ui->sonacastPasswordConfirmationField;
  }
  return nullptr;
}

QLineEdit* PasswordInputNSViewController::wifiPasswordFieldAlt() const { return m_ui->wifiPasswordFieldAlt; }
QLineEdit* PasswordInputNSViewController::wifiPasswordConfirmationFieldAlt() const {
  return m_ui->wifiPasswordConfirmationFieldAlt;
}
QLineEdit* PasswordInputNSViewController::guestNetworkNameField() const { return m_ui->guestNetworkNameField; }
QLineEdit* PasswordInputNSViewController::guestPasswordField() const { return m_ui->guestPasswordField; }
QLineEdit* PasswordInputNSViewController::guestPasswordConfirmationField() const {
  return m_ui->guestPasswordConfirmationField;
}
QCheckBox* PasswordInputNSViewController::separatePasswordsCheck() const { return m_ui->separatePasswordsCheck; }
QCheckBox* PasswordInputNSViewController::separateDiskPasswordCheck() const { return m_ui->separateDiskPasswordCheck; }
QCheckBox* PasswordInputNSViewController::guestNetworkCheck() const { return m_ui->guestNetworkCheck; }
QCheckBox* PasswordInputNSViewController::guestNetworkSecureCheck() const { return m_ui->guestNetworkSecureCheck; }
QLabel* PasswordInputNSViewController::wifiPasswordLabelField() const { return m_ui->wifiPasswordLabelField; }

QLabel* PasswordInputNSViewController::arrow(PasswordInputModel::Arrow arrow) const {
  switch (arrow) {
    case PasswordInputModel::kArrowDevicePassword: return m_ui->devicePasswordArrow;
    case PasswordInputModel::kArrowDeviceConfirmation: return m_ui->devicePasswordConfirmationArrow;
    case PasswordInputModel::kArrowWifiPassword: return m_ui->wifiPasswordArrow;
    case PasswordInputModel::kArrowWifiConfirmation: return m_ui->wifiPasswordConfirmationArrow;
    case PasswordInputModel::kArrowWifiPasswordAlt: return m_ui->wifiPasswordArrowAlt;
    case PasswordInputModel::kArrowWifiConfirmationAlt: return m_ui->wifiPasswordConfirmationArrowAlt;
    case PasswordInputModel::kArrowDiskPassword: return m_ui->diskPasswordArrow;
    case PasswordInputModel::kArrowDiskConfirmation: return m_ui->diskPasswordConfirmationArrow;
    case PasswordInputModel::kArrowSonacastPassword: return m_ui->sonacastPasswordArrow;
    case PasswordInputModel::kArrowSonacastConfirmation: return m_ui->sonacastPasswordConfirmationArrow;
    // The count is not an arrow and gives null. refresh() walks the values below it and uses each
    // label unchecked, so a new arrow needs a case above.
    case PasswordInputModel::kArrowCount: break;
  }
  return nullptr;
}

void PasswordInputNSViewController::bindPair(Pair pair, QLineEdit* password, QLineEdit* confirmation) {
  bindField(password, [this, pair](const QString& text) { setPassword(pair, text); });
  bindField(confirmation, [this, pair](const QString& text) { setConfirmation(pair, text); });
}

void PasswordInputNSViewController::bindField(QLineEdit* field, std::function<void(const QString&)> set) {
  // textEdited() comes from the user's edits and not from setText(), so writing the model back
  // does not loop. The setter is moved into the handler, which keeps it for as long as the
  // connection lasts.
  connect(field, &QLineEdit::textEdited, this, [this, set = std::move(set)](const QString& text) {
    if (!m_refreshing) set(text);
  });
}

void PasswordInputNSViewController::adjustFormatters() {
  // The single view's pair takes a formatter that needs no model instance. The several-passwords
  // pair asks the model, which gives the base station formatter for one password and the
  // passphrase formatter for separate ones, so this has to run again after each change of that
  // choice.
  AssistantFieldFormatters_Attach(m_ui->wifiPasswordFieldAlt, PasswordInputModel::wifiAltPairFormatter());
  AssistantFieldFormatters_Attach(m_ui->wifiPasswordConfirmationFieldAlt, PasswordInputModel::wifiAltPairFormatter());
  AssistantFieldFormatters_Attach(m_ui->wifiPasswordField, m_model.wifiPairFormatter());
  AssistantFieldFormatters_Attach(m_ui->wifiPasswordConfirmationField, m_model.wifiPairFormatter());
  AssistantFieldFormatters_Attach(m_ui->devicePasswordField, AssistantFieldFormatter::WBSimpleDevicePasswordFormatter);
  AssistantFieldFormatters_Attach(m_ui->devicePasswordConfirmationField,
                                  AssistantFieldFormatter::WBSimpleDevicePasswordFormatter);
}

void PasswordInputNSViewController::refresh() {
  // There is no way out before the flag is cleared at the end. An early return added in between
  // would leave it set, and bindField() would then ignore what the user types.
  m_refreshing = true;
  for (Pair pair : {Pair::Device, Pair::Wifi, Pair::Disk, Pair::Sonacast}) {
    _SetText(passwordField(pair), m_model.passwordValue(pair));
    _SetText(confirmationField(pair), m_model.confirmationValue(pair));
  }
  _SetText(m_ui->wifiPasswordFieldAlt, m_model.passwordValue(Pair::Wifi));
  _SetText(m_ui->wifiPasswordConfirmationFieldAlt, m_model.confirmationValue(Pair::Wifi));
  _SetText(m_ui->guestNetworkNameField, m_model.guestNetworkName());
  _SetText(m_ui->guestPasswordField, m_model.guestPassword());
  _SetText(m_ui->guestPasswordConfirmationField, m_model.guestPasswordConfirmation());
  for (int i = 0; i < PasswordInputModel::kArrowCount; ++i) {
    const auto which = static_cast<PasswordInputModel::Arrow>(i);
    arrow(which)->setVisible(m_model.arrowShown(which));
  }
  m_ui->wifiPasswordLabelField->setText(m_model.wifiPasswordLabel());
  m_ui->wifiPasswordField->setAccessibleName(m_model.wifiPasswordLabel());
  m_ui->wifiPasswordCueLabelField->setText(m_model.wifiPasswordCueLabel());
  // Needs both a text and separate passwords: a cue held by the model stays hidden while one
  // password is in use.
  m_ui->wifiPasswordCueLabelField->setVisible(!m_model.wifiPasswordCueLabel().isEmpty() &&
                                              !m_model.useSinglePassword());
  m_ui->guestPasswordCueLabelField->setText(m_model.guestPasswordCueLabel());
  const bool single = m_model.useSinglePassword();
  _SetChecked(m_ui->separatePasswordsCheck, !single);
  m_ui->devicePasswordSection->setVisible(!single);
  m_ui->separateDiskPasswordCheck->setVisible(m_model.showSeparateDiskPasswordCheckbox());
  _SetChecked(m_ui->separateDiskPasswordCheck, m_model.useSeparateDiskPassword());
  m_ui->diskPasswordSection->setVisible(!single && m_model.useSeparateDiskPassword());
  const bool guest = m_model.enableGuestNetwork();
  // Guest security counts only with the network on. With the network off and the security flag
  // still set, the box stays ticked but disabled, and the password fields are disabled too.
  const bool secure = guest && m_model.enableGuestNetworkSecurity();
  _SetChecked(m_ui->guestNetworkCheck, guest);
  _SetChecked(m_ui->guestNetworkSecureCheck, m_model.enableGuestNetworkSecurity());
  m_ui->guestNetworkNameField->setEnabled(guest);
  m_ui->guestNetworkSecureCheck->setEnabled(guest);
  m_ui->guestNetworkNameArrow->setVisible(false);  // the guest fields show no arrows
  for (QWidget* widget : {static_cast<QWidget*>(m_ui->guestPasswordField),
                          static_cast<QWidget*>(m_ui->guestPasswordConfirmationField)}) {
    widget->setEnabled(secure);
  }
  m_ui->guestPasswordCueLabelField->setVisible(secure);
  m_refreshing = false;
}

// Sizing

QSize PasswordInputNSViewController::viewMinimumSize() const {
  QWidget* view = currentView();
  // Settles pending layout changes first; right after refresh() hides a section the children could
  // still have their old frames.
  if (view->layout()) view->layout()->activate();
  // Heights here are measured up from the view's bottom edge. Starting at the top edge means the
  // result is a height of 0 if nothing below lowers it.
  int lowest = view->height();
  for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // isVisibleTo() ignores whether the page itself is on screen, so sections hidden by refresh()
    // are left out and the others count even before the page is shown.
    if (child->isVisibleTo(view)) lowest = std::min(lowest, BottomLeftGeometry_Frame(child).y());
  }
  if (view == guestPasswordView()) {
    // The cue keeps its room while hidden, so that the page does not jump.
    QWidget* cue = m_ui->guestPasswordCueLabelField;
    // The cue may sit deeper than a direct child, so its place is first mapped to the view and
    // then flipped to the same upward measure.
    const QRect inView(cue->mapTo(view, QPoint(0, 0)), cue->size());
    lowest = std::min(lowest, BottomLeftGeometry_Flip(inView, view->height()).y());
  }
  // In a view 300 high whose lowest child ends 80 above the bottom, the height is 300 - 80 = 220.
  return QSize(view->width(), view->height() - lowest);
}

void PasswordInputNSViewController::resizeToMinimumDisplaySize(bool animate) {
  (void)animate;  // the window helper animates window changes; pages resize at once
  if (!m_model.allowMultiplePasswords() && !m_model.showGuestView()) return;
  if (!isVisible()) {
    m_resizeWhenShown = true;
    return;
  }
  if (layout()) layout()->activate();
  // Read before resize(), since the offset below is the window's height less the page's old
  // height.
  const int oldHeight = height();
  const int minimum = viewMinimumSize().height();
  resize(width(), minimum);
  QWidget* host = window();
  if (host == this) return;
  // Taken once, on the first fit: a window of 500 around a page of 380 gives 120, and a minimum of
  // 260 then makes the window 380. Reusing it keeps repeated fits from drifting if the layout
  // gives the page another height in between.
  if (!m_resizableHeightOffset) m_resizableHeightOffset = host->height() - oldHeight;
  host->resize(host->width(), minimum + *m_resizableHeightOffset);
}
