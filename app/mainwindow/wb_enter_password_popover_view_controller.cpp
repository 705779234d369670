/*
 * Fills a popover asking for a base station's password and passes its button click on. loadData
 * refreshes the summary model and then copies its values into the form's labels, so the labels are
 * only as current as the last call. A click goes through enterPassword to the topology view
 * controller.
 */
#include "app/mainwindow/wb_enter_password_popover_view_controller.h"

#include "app/mainwindow/wb_device_popover_support.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "document/models/wb_small_summary_model.h"
#include "ui_WBEnterPasswordPopoverViewController.h"

#include <QPushButton>

WBEnterPasswordPopoverViewController::WBEnterPasswordPopoverViewController(QWidget* parent)
    : WBSummaryModelPopover(parent), m_ui(std::make_unique<Ui::WBEnterPasswordPopoverViewController>()) {
  // Creates the labels and the button, so it has to run before the connect below.
  m_ui->setupUi(this);
  DevicePopover_SetUpView(this);
  connect(m_ui->enterPasswordButton, &QPushButton::clicked, this,
          [this]() { enterPassword(m_ui->enterPasswordButton); });
}

// Defaulted here because unique_ptr needs the complete Ui type to delete the form, and the header
// only forward-declares it.
WBEnterPasswordPopoverViewController::~WBEnterPasswordPopoverViewController() = default;

void WBEnterPasswordPopoverViewController::loadData() {
  WB_LOG(topo_controller_misc, kLogLevelTrace, "%s\n", __func__);
  WBSmallSummaryModel* model = dataModel();
  // Without a model the labels keep the text they had.
  if (!model) return;
  model->loadData();
  const QString name = model->property("baseStationName").toString();
  m_ui->networkTextField->setText(model->property("networkName").toString());
  const std::string format = DevicePopover_Text("enterPasswordPopover.body", "WaveboxUtilityDeskel").toStdString();
  const std::string nameText = name.toStdString();
  m_ui->descriptiveTextTextField->setText(QString::fromStdString(LocString_FillFormat(format, {nameText})->str()));
}

void WBEnterPasswordPopoverViewController::enterPassword(QObject*) {
  WB_LOG(topo_controller_misc, kLogLevelTrace, "%s\n", __func__);
  // With no topology view controller the click does nothing.
  if (WBDevicePopoverTarget* target = topoViewController()) target->enterPassword();
}

QLabel* WBEnterPasswordPopoverViewController::networkLabelTextField() const { return m_ui->networkLabelTextField; }
QLabel* WBEnterPasswordPopoverViewController::networkTextField() const { return m_ui->networkTextField; }
QPushButton* WBEnterPasswordPopoverViewController::enterPasswordButton() const { return m_ui->enterPasswordButton; }
QLabel* WBEnterPasswordPopoverViewController::descriptiveTextTextField() const {
  return m_ui->descriptiveTextTextField;
}
