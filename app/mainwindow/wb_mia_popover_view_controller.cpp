/*
 * Shows the name of a device that was not found and lets the user forget that device. loadData()
 * refreshes the model, builds the sentence from the node's name and makes the popover taller if
 * the text needs it. A click on the button runs forgetDevice(), which has the node's owner remove
 * the device and rebuild the tree. Both take the node from dataModel() and return early when there
 * is none.
 */
#include "app/mainwindow/wb_mia_popover_view_controller.h"

#include "app/mainwindow/wb_device_popover_support.h"
#include "app/uikit/toolkit_categories.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "device/discovery/bs_utilities.h"
#include "document/models/wb_small_summary_model.h"
#include "topology/nodes/topo_node_links.h"
#include "topology/nodes/topo_wavebox_device_node.h"
#include "ui_WBMIAPopupViewController.h"

#include <QPushButton>

#include <cmath>

WBMIAPopoverViewController::WBMIAPopoverViewController(QWidget* parent)
    : WBSummaryModelPopover(parent), m_ui(std::make_unique<Ui::WBMIAPopupViewController>()) {
  // Has to come first, because the steps after it use the widgets it creates.
  m_ui->setupUi(this);
  DevicePopover_SetUpView(this);
  connect(m_ui->forgetButton, &QPushButton::clicked, this, [this]() { forgetDevice(m_ui->forgetButton); });
  awakeFromNib();
}

// Defined here, where the Ui class is complete, because the unique_ptr must be able to delete it.
WBMIAPopoverViewController::~WBMIAPopoverViewController() = default;

void WBMIAPopoverViewController::awakeFromNib() {
  WBButtonUINormalization::normalize(m_ui->forgetButton);
  m_ui->deviceNotFoundText->setLayoutDirection(UILayout_IsRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

void WBMIAPopoverViewController::loadData() {
  WB_LOG(topo_controller_misc, kLogLevelTrace, "%s\n", __func__);
  WBSmallSummaryModel* model = dataModel();
  if (!model) return;
  model->loadData();
  const std::shared_ptr<TopoWaveboxDeviceNode> node = model->node();
  if (!node) return;
  // Stays empty when the node has no name or the value is not a string; the sentence is then
  // filled with an empty name.
  std::string name;
  const wb::Ref<wb::Dictionary> info = node->info();
  const wb::Value* nameValue = BSUtilities_GetName(info.get());
  if (nameValue && nameValue->asString()) name = nameValue->asString()->str();
  const std::string format = DevicePopover_Text("deviceNotFound.body", kStringTable_WaveboxSettings).toStdString();
  m_deviceNotFoundLabel = QString::fromStdString(LocString_FillFormat(format, {name})->str());
  QLabel* field = m_ui->deviceNotFoundText;
  field->setText(m_deviceNotFoundLabel);
  const QFont font = field->font();
  const QSizeF needed = NSStringUTF8CountConvenience::sizeForWidthHeightUsingFont(
      m_deviceNotFoundLabel, static_cast<float>(field->width()), kDevicePopover_UnboundedHeight, &font);
  // Rounded up so that the last line is not cut off: 50.2 needed in a field of 34 gives 17. Zero
  // or less leaves the size alone, so the popover does not shrink.
  const int growth = static_cast<int>(std::ceil(needed.height() - field->height()));
  if (growth > 0) DevicePopover_ChangeViewHeight(this, growth, field, {m_ui->forgetButton});
}

void WBMIAPopoverViewController::forgetDevice(QObject*) {
  WB_LOG(topo_controller_misc, kLogLevelTrace, "%s\n", __func__);
  // This shared pointer keeps the node alive while its owner takes it out of the tree.
  const std::shared_ptr<TopoWaveboxDeviceNode> node = dataModel() ? dataModel()->node() : nullptr;
  if (!node) {
    WB_LOG(topo_controller_misc, kLogLevelNotice, "### forget without a device\n");
    return;
  }
  TopoNodeOwner* owner = node->owner();
  if (!owner) {
    WB_LOG(topo_controller_misc, kLogLevelNotice, "### forget of a device without its engine\n");
    return;
  }
  owner->removeDeviceFromTreeAndRebuild(node);
}

QLabel* WBMIAPopoverViewController::deviceNotFoundText() const { return m_ui->deviceNotFoundText; }
QPushButton* WBMIAPopoverViewController::forgetButton() const { return m_ui->forgetButton; }
