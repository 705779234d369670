/*
 * Drives the form for a wireless model's RADIUS record on top of the base sheet, which builds the
 * form through makeViewFromForm, loads the record and then calls viewDidLoad. The text fields are
 * bound straight to the record, so edits reach it as they are typed and OK has nothing to copy.
 * Cancel ends in restoreDataModel, which gives the model the copy saved before editing.
 */
#include "document/sheets/wb_radius_settings_view_controller.h"

#include "core/log/log.h"
#include "document/formatters/field_formatters.h"
#include "document/formatters/formatter_validator.h"
#include "document/models/wb_wireless_model.h"
#include "document/panes/wb_binding.h"
#include "ui_WBRadiusSettingsViewController.h"

#include <QDialog>
#include <QIntValidator>
#include <QLineEdit>

WB_LOG_CATEGORY_DEFINE(radius_sheet, "radius_sheet", kLogLevelNotice, 0);

// Index 0 is fixed: an existing element 0 is edited, while with an empty array 0 equals the count
// and the base appends a record from createNewSubproperty.
WBRadiusSettingsViewController::WBRadiusSettingsViewController(WBWirelessModel* model, QObject* document)
    : WBSheetViewController(model, QStringLiteral("radiusSettingsArray"), 0, document),
      m_ui(std::make_unique<Ui::WBRadiusSettingsViewController>()) {
  WB_LOG(radius_sheet, kLogLevelTrace, "%s\n", __func__);
}

WBRadiusSettingsViewController::~WBRadiusSettingsViewController() {
  WB_LOG(radius_sheet, kLogLevelTrace, "%s\n", __func__);
}

std::unique_ptr<WBSubproperty> WBRadiusSettingsViewController::createNewSubproperty() {
  return std::make_unique<WBRadiusSettings>();
}

// setupUi fills the pointers in m_ui, so the fields are usable only after this has run. The view
// has no parent yet; the base puts it into the sheet window.
QWidget* WBRadiusSettingsViewController::makeViewFromForm(const QString& name) {
  if (name != nibName()) return nullptr;
  auto* view = new QWidget;
  m_ui->setupUi(view);
  return view;
}

void WBRadiusSettingsViewController::viewDidLoad() {
  QObject* record = dataModel();
  WBBindingOptions continuous;
  continuous.continuouslyUpdatesValue = true;
  const struct {
    QLineEdit* field;
    const char* key;
  } bindings[] = {
      {m_ui->server1AddressField, "primaryRadiusServerIP"},
      {m_ui->server1PortField, "primaryRadiusServerPort"},
      {m_ui->server1SecretField, "primaryRadiusSharedSecret"},
      {m_ui->server1VerifyField, "primaryRadiusSharedSecretVerify"},
      {m_ui->server2AddressField, "secondaryRadiusServerIP"},
      {m_ui->server2PortField, "secondaryRadiusServerPort"},
      {m_ui->server2SecretField, "secondaryRadiusSharedSecret"},
      {m_ui->server2VerifyField, "secondaryRadiusSharedSecretVerify"},
  };
  for (const auto& binding : bindings) {
    WBBinding::bind(binding.field, "text", record, QString::fromLatin1(binding.key), continuous);
  }
  for (QLineEdit* port : {m_ui->server1PortField, m_ui->server2PortField}) {
    // Both bounds are accepted, and the field is the validator's parent, so it frees it.
    port->setValidator(new QIntValidator(0, 65535, port));
  }
  for (QLineEdit* secret : {m_ui->server1SecretField, m_ui->server1VerifyField, m_ui->server2SecretField,
                            m_ui->server2VerifyField}) {
    WVFormatterValidator::attach(secret, std::make_shared<WBRadiusSecretFormatter>());
  }
}

// Replaces the base version because the record has to go back in two places, radiusSettings and
// the array. If either cast fails, record still owns the copy and deletes it; past the check it is
// released and the model gets the bare pointer.
void WBRadiusSettingsViewController::restoreDataModel(std::unique_ptr<WBSubproperty> record) {
  auto* model = qobject_cast<WBWirelessModel*>(containerDataModel());
  auto* settings = qobject_cast<WBRadiusSettings*>(record.get());
  if (!model || !settings) return;
  record.release();
  model->setRadiusSettings(settings);
  model->setRadiusSettingsArray({QVariant::fromValue<QObject*>(settings)});
}

// The match is case-sensitive, and the two verify fields have no code of their own.
QLineEdit* WBRadiusSettingsViewController::controlForSetting(const QString& setting) const {
  if (setting == QLatin1String("raI1")) return m_ui->server1AddressField;
  if (setting == QLatin1String("raSe")) return m_ui->server1SecretField;
  if (setting == QLatin1String("raAu")) return m_ui->server1PortField;
  if (setting == QLatin1String("raI2")) return m_ui->server2AddressField;
  if (setting == QLatin1String("raS2")) return m_ui->server2SecretField;
  if (setting == QLatin1String("raU2")) return m_ui->server2PortField;
  return nullptr;
}

void WBRadiusSettingsViewController::focusOnControlForSetting(const QString& setting) {
  QLineEdit* field = controlForSetting(setting);
  if (!field) return;
  field->setFocus(Qt::OtherFocusReason);
}
