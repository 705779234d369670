/*
 * Connects the Sonacast form's widgets to an owned settings model through two-way property
 * bindings, so that edits and loaded values pass between them with almost no code in the pane
 * itself. The constructor builds the form first, then binds it, then starts observing the model.
 * The destructor undoes this in reverse: observers go first, then the view if nobody has adopted
 * it, while the model is still alive.
 */
#include "document/panes/wb_sonacast_view_controller.h"

#include "core/log/log.h"
#include "document/core/document_tabs.h"
#include "document/formatters/formatter_validator.h"
#include "document/panes/wb_binding.h"
#include "document/window/pane_registry.h"
#include "ui_WBSonacastViewController.h"

WB_LOG_CATEGORY_DEFINE(pane_sonacast, "pane_sonacast", kLogLevelNotice, 0);

WBSonacastViewController::WBSonacastViewController()
    : m_model(std::make_unique<WBSonacastModel>()), m_ui(std::make_unique<Ui::WBSonacastViewController>()) {
  WB_LOG(pane_sonacast, kLogLevelTrace, "%s\n", __func__);
  refreshSpeakerNamePlaceholder();
  m_view = new QWidget;
  m_ui->setupUi(m_view);
  // Formatters and bindings both look for the form's widgets, so they can only follow setupUi.
  WVFormatter_AttachNamedFormatters(m_view);
  bindControls();
  KeyValue_AddObserver(m_model.get(), this, QStringLiteral("base.general.baseStationName"), 0);
  KeyValue_AddObserver(m_model.get(), this, QStringLiteral("enableSonacast"), 0);
  m_observing = true;
  // The speaker password is never offered for the keychain.
  m_ui->sonacastSpeakerPasswordRememberInKeychain->hide();
}

WBSonacastViewController::~WBSonacastViewController() {
  WB_LOG(pane_sonacast, kLogLevelTrace, "%s\n", __func__);
  cleanUpObservers();
  // A view that a tab has taken has a parent, which deletes it; one that was never placed has no
  // other owner. The QPointer reads null if the parent has already destroyed it.
  if (m_view && m_view->parent() == nullptr) delete m_view;
}

void WBSonacastViewController::bindControls() {
  QObject* model = m_model.get();
  WBBinding::bind(m_ui->enableSonacast, "checked", model, QStringLiteral("enableSonacast"));
  // The switch has its own "enabled" key, apart from the one the fields share below, so it can
  // stay usable while the fields are locked because the feature is off.
  WBBinding::bind(m_ui->enableSonacast, "enabled", model, QStringLiteral("enableEnableSonacast"));
  // "visible" of a widget not yet shown reads false whatever it will be: set it outright.
  m_ui->domokitInUseText->setVisible(m_model->domokitEnabled());
  // The label is the connection's context, so the connection ends with it and the lambda can't
  // touch a deleted label.
  QObject::connect(m_model.get(), &WBSonacastModel::enableSonacastChanged, m_ui->domokitInUseText,
                   [this] { m_ui->domokitInUseText->setVisible(m_model->domokitEnabled()); });
  WBBinding::bind(m_ui->sonacastSpeakerName, "text", model, QStringLiteral("sonacastSpeakerName"));
  WBBinding::bind(m_ui->sonacastSpeakerPassword, "text", model, QStringLiteral("sonacastSpeakerPassword"));
  WBBinding::bind(m_ui->sonacastSpeakerPasswordVerify, "text", model, QStringLiteral("sonacastSpeakerPasswordVerify"));
  WBBinding::bind(m_ui->enableSonacastOverWAN, "checked", model, QStringLiteral("enableSonacastOverWAN"));
  for (QWidget* control : {static_cast<QWidget*>(m_ui->sonacastSpeakerName), static_cast<QWidget*>(m_ui->sonacastSpeakerPassword),
                           static_cast<QWidget*>(m_ui->sonacastSpeakerPasswordVerify),
                           static_cast<QWidget*>(m_ui->enableSonacastOverWAN)}) {
    WBBinding::bind(control, "enabled", model, QStringLiteral("enableSonacastControls"));
  }
}

void WBSonacastViewController::cleanUpObservers() {
  // Teardown may be asked for before the destructor runs, which asks again; the flag makes the
  // second call do nothing.
  if (!m_observing) return;
  KeyValue_RemoveObserver(m_model.get(), this, QStringLiteral("base.general.baseStationName"));
  KeyValue_RemoveObserver(m_model.get(), this, QStringLiteral("enableSonacast"));
  m_observing = false;
}

void WBSonacastViewController::observeValueForKeyPath(const QString&, QObject*, const KeyValueChange&, void*) {
  refreshSpeakerNamePlaceholder();
}

void WBSonacastViewController::focusOnControlForSetting(const QString& setting) {
  if (setting == QLatin1String("auNP")) m_ui->sonacastSpeakerPassword->setFocus(Qt::OtherFocusReason);
}

QCheckBox* WBSonacastViewController::enableSonacast() const { return m_ui->enableSonacast; }
QLineEdit* WBSonacastViewController::sonacastSpeakerName() const { return m_ui->sonacastSpeakerName; }
QLabel* WBSonacastViewController::domokitInUseText() const { return m_ui->domokitInUseText; }
QLineEdit* WBSonacastViewController::sonacastSpeakerPassword() const { return m_ui->sonacastSpeakerPassword; }
QLineEdit* WBSonacastViewController::sonacastSpeakerPasswordVerify() const {
  return m_ui->sonacastSpeakerPasswordVerify;
}
QCheckBox* WBSonacastViewController::sonacastSpeakerPasswordRememberInKeychain() const {
  return m_ui->sonacastSpeakerPasswordRememberInKeychain;
}
QCheckBox* WBSonacastViewController::enableSonacastOverWAN() const { return m_ui->enableSonacastOverWAN; }

void WBSonacastViewController_Register() {
  // What is registered is a factory: each call makes a new pane with its own model.
  PaneRegistry_Register(kTabSonacast, [] { return std::make_unique<WBSonacastViewController>(); });
}
