/*
 * Runs a form with four alternative views and keeps the names typed into it in four strings. The
 * constructor ties each line edit to its string through bind, so fields that stand for the same
 * name share one value. An initializer then sets the show flags and calls awakeFromNib, which
 * attaches the formatters and makes one view visible; the flags have to be set before that call.
 * From then on an edit runs from the field to its string, to the sibling fields and on to a
 * validity signal, while a setter stops at the fields.
 */
#include "setup/assistant/network_and_device_name_view_controller.h"

#include "core/platform/localized_strings.h"
#include "setup/assistant/assistant_field_formatters.h"
#include "ui_NetworkAndDeviceNameNSViewController.h"

#include <QLabel>
#include <QLineEdit>

namespace {

QString _SettingLabel(const char* code) {
  const QByteArray name = QString::fromStdString(LocString_ForSettingKey(code)->str()).toUtf8();
  return QString::fromStdString(LocString_AppendLabelColon(name.constData())->str());
}

QString _AssistantLabel(const char* key) {
  const QByteArray name = QString::fromStdString(LocString_FromTable(key, "SetupRecommendations")->str()).toUtf8();
  return QString::fromStdString(LocString_AppendLabelColon(name.constData())->str());
}

}  // namespace

NetworkAndDeviceNameNSViewController::NetworkAndDeviceNameNSViewController(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::NetworkAndDeviceNameNSViewController>()) {
  m_ui->setupUi(this);
  // Has to be filled before the bind loop below walks it; controlTextDidChange later uses the same
  // list to tell network name fields from the rest.
  m_networkNameFields = {m_ui->networkNameField, m_ui->speakerNetworkNameField, m_ui->accessoryNetworkNameField};
  for (QLabel* label : {m_ui->networkNameLabel, m_ui->speakerNetworkNameLabel, m_ui->accessoryNetworkNameLabel}) {
    label->setText(_SettingLabel("raNm"));
  }
  m_ui->baseStationNameLabel->setText(_SettingLabel("syNm"));
  m_ui->onlyBaseStationNameLabel->setText(_SettingLabel("syNm"));
  m_ui->sonacastSpeakerNameLabel->setText(_SettingLabel("auNN"));
  m_ui->accessoryNameLabel->setText(_AssistantLabel("AccessoryNameLabel"));
  for (QLineEdit* field : m_networkNameFields) bind(field, &m_networkName);
  // Both base station fields point at one string: typing Attic in either one puts Attic in the
  // other.
  bind(m_ui->baseStationNameField, &m_baseStationName);
  bind(m_ui->onlyBaseStationNameField, &m_baseStationName);
  bind(m_ui->sonacastSpeakerNameField, &m_speakerName);
  bind(m_ui->accessoryNameField, &m_accessoryName);
}

NetworkAndDeviceNameNSViewController::~NetworkAndDeviceNameNSViewController() = default;

// The page can have a Qt parent as well as the owning pointer returned here. A parent deletes its
// children, so the caller has to destroy the page or release the pointer before the parent goes.
// The same holds for the other initializers.
std::unique_ptr<NetworkAndDeviceNameNSViewController> NetworkAndDeviceNameNSViewController::initWithNetworkAndDeviceName(
    QWidget* parent) {
  auto page = std::make_unique<NetworkAndDeviceNameNSViewController>(parent);
  page->m_showNetworkName = true;
  page->awakeFromNib();
  return page;
}

std::unique_ptr<NetworkAndDeviceNameNSViewController> NetworkAndDeviceNameNSViewController::initWithDeviceNameOnly(
    QWidget* parent) {
  auto page = std::make_unique<NetworkAndDeviceNameNSViewController>(parent);
  page->awakeFromNib();
  return page;
}

std::unique_ptr<NetworkAndDeviceNameNSViewController>
NetworkAndDeviceNameNSViewController::initWithNetworkAndSpeakerName(QWidget* parent) {
  auto page = std::make_unique<NetworkAndDeviceNameNSViewController>(parent);
  page->m_showNetworkName = true;
  page->m_showSpeakerName = true;
  page->awakeFromNib();
  return page;
}

std::unique_ptr<NetworkAndDeviceNameNSViewController>
NetworkAndDeviceNameNSViewController::initWithNetworkAndAccessoryName(QWidget* parent) {
  auto page = std::make_unique<NetworkAndDeviceNameNSViewController>(parent);
  page->m_showNetworkName = true;
  page->m_showAccessoryName = true;
  page->awakeFromNib();
  return page;
}

void NetworkAndDeviceNameNSViewController::awakeFromNib() {
  // A second call does nothing, so the formatters are attached once, and a flag changed after the
  // first call would not switch the view.
  if (m_awake) return;
  m_awake = true;
  AssistantFieldFormatters_Attach(m_ui->baseStationNameField, AssistantFieldFormatter::WBSystemNameFormatter);
  AssistantFieldFormatters_Attach(m_ui->onlyBaseStationNameField, AssistantFieldFormatter::WBSystemNameFormatter);
  for (QLineEdit* field : m_networkNameFields) {
    AssistantFieldFormatters_Attach(field, AssistantFieldFormatter::WBRadioNameFormatter);
  }
  AssistantFieldFormatters_Attach(m_ui->sonacastSpeakerNameField, AssistantFieldFormatter::WBAudioNetworkNameFormatter);
  AssistantFieldFormatters_Attach(m_ui->accessoryNameField, AssistantFieldFormatter::WBSystemNameFormatter);
  QWidget* shown = currentView();
  for (QWidget* view : {networkAndDeviceNameView(), networkAndSpeakerNameView(), networkAndAccessoryNameView(),
                        deviceNameView()}) {
    view->setVisible(view == shown);
  }
  // Comes after the loop so that the size is worked out with the chosen view shown and the others
  // hidden.
  adjustSize();
}

QWidget* NetworkAndDeviceNameNSViewController::currentView() const {
  // The order of the tests settles overlaps: without a network name the other two flags are
  // ignored, and the speaker flag wins over the accessory flag.
  if (!m_showNetworkName) return deviceNameView();
  if (m_showSpeakerName) return networkAndSpeakerNameView();
  if (m_showAccessoryName) return networkAndAccessoryNameView();
  return networkAndDeviceNameView();
}

QWidget* NetworkAndDeviceNameNSViewController::networkAndDeviceNameView() const { return m_ui->networkAndDeviceNameView; }
QWidget* NetworkAndDeviceNameNSViewController::networkAndSpeakerNameView() const {
  return m_ui->networkAndSpeakerNameView;
}
QWidget* NetworkAndDeviceNameNSViewController::networkAndAccessoryNameView() const {
  return m_ui->networkAndAccessoryNameView;
}
QWidget* NetworkAndDeviceNameNSViewController::deviceNameView() const { return m_ui->deviceNameView; }

QLineEdit* NetworkAndDeviceNameNSViewController::networkNameField() const {
  if (m_showSpeakerName) return m_ui->speakerNetworkNameField;
  if (m_showAccessoryName) return m_ui->accessoryNetworkNameField;
  return m_ui->networkNameField;
}
QLineEdit* NetworkAndDeviceNameNSViewController::baseStationNameField() const { return m_ui->baseStationNameField; }
QLineEdit* NetworkAndDeviceNameNSViewController::sonacastSpeakerNameField() const {
  return m_ui->sonacastSpeakerNameField;
}
QLineEdit* NetworkAndDeviceNameNSViewController::accessoryNameField() const { return m_ui->accessoryNameField; }
QLineEdit* NetworkAndDeviceNameNSViewController::onlyBaseStationNameField() const {
  return m_ui->onlyBaseStationNameField;
}

void NetworkAndDeviceNameNSViewController::setNetworkNamePlaceholder(const QString& name) {
  // Stored first because showName copies from it. setText does not emit textEdited, so seeding a
  // name neither changes a validity flag nor emits its signal. The other three setters work the
  // same way.
  m_networkName = name;
  showName(&m_networkName);
}
void NetworkAndDeviceNameNSViewController::setBaseStationNamePlaceholder(const QString& name) {
  m_baseStationName = name;
  showName(&m_baseStationName);
}
void NetworkAndDeviceNameNSViewController::setSonacastSpeakerNamePlaceholder(const QString& name) {
  m_speakerName = name;
  showName(&m_speakerName);
}
void NetworkAndDeviceNameNSViewController::setAccessoryNamePlaceholder(const QString& name) {
  m_accessoryName = name;
  showName(&m_accessoryName);
}

void NetworkAndDeviceNameNSViewController::bind(QLineEdit* field, QString* name) {
  m_bindings.append({field, name});
  // textEdited fires for user edits and not for setText, so the update of the sibling fields in
  // showName does not come back into this lambda.
  connect(field, &QLineEdit::textEdited, this, [this, field, name](const QString& text) {
    *name = text;
    showName(name);  // the other fields bound to the same name follow
    controlTextDidChange(field);
  });
}

void NetworkAndDeviceNameNSViewController::showName(const QString* name) {
  for (const Binding& binding : m_bindings) {
    // Compares addresses, not texts, so two names that happen to be equal, such as two empty ones,
    // stay apart. Skipping a field that already has the text leaves the cursor of the one being
    // edited where it is.
    if (binding.name == name && binding.field->text() != *name) binding.field->setText(*name);
  }
}

void NetworkAndDeviceNameNSViewController::controlTextDidChange(QLineEdit* field) {
  const bool valid = !field->text().isEmpty();
  // A field outside the network name list counts as a device name, so base station, speaker and
  // accessory fields share one flag. The signal goes out on each edit, even when the flag keeps
  // its value.
  if (m_networkNameFields.contains(field)) {
    m_networkNameIsValid = valid;
    emit networkNameIsValidChanged(valid);
  } else {
    m_deviceNameIsValid = valid;
    emit deviceNameIsValidChanged(valid);
  }
}
