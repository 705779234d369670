/*
 * Fills in and sizes a popover for a device the program cannot set up. The constructor builds the
 * form and wires the two buttons, but the texts wait for the first view(), which runs
 * awakeFromNib(), because they depend on properties set in between. That step picks the wording
 * from the reason, hides the buttons for reasons 3 and 4, and then fits the height to the text.
 * The layout runs once, so properties changed afterwards do not reach the labels.
 */
#include "app/mainwindow/wb_unsupported_popover_view_controller.h"

#include "app/mainwindow/wb_device_popover_support.h"
#include "app/topoview/net_topo_device_layers.h"
#include "app/uikit/custom_controls.h"
#include "app/uikit/toolkit_categories.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "ui_WBUnsupportedPopoverViewController.h"

#include <QPushButton>

#include <cmath>

WBUnsupportedPopoverViewController::WBUnsupportedPopoverViewController(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::WBUnsupportedPopoverViewController>()) {
  m_ui->setupUi(this);
  QFont bold = m_ui->baseStationNameTextField->font();
  bold.setBold(true);
  m_ui->baseStationNameTextField->setFont(bold);
  DevicePopover_SetUpView(this);
  connect(m_ui->continueButton, &QPushButton::clicked, this, [this]() { continueAction(m_ui->continueButton); });
  connect(m_ui->updateButton, &QPushButton::clicked, this, [this]() { update(m_ui->updateButton); });
}

// Defined here, where the generated form class is complete: the header only forward-declares it,
// and unique_ptr needs the full type to delete it.
WBUnsupportedPopoverViewController::~WBUnsupportedPopoverViewController() = default;

QWidget* WBUnsupportedPopoverViewController::view() {
  if (!m_awake) awakeFromNib();
  return this;
}

// A reason other than 3 or 4, the default 0 included, falls through to the last text. That one
// joins the warning and the update hint through a localized format, so the string table decides
// how the two sentences meet.
QString WBUnsupportedPopoverViewController::explanation() const {
  if (m_unsupportedReason == kUnsupportedReason_Product) {
    return DevicePopover_Text("UnsupportedBaseStationCirrusPlus", kStringTable_WaveboxSettings);
  }
  if (m_unsupportedReason == kUnsupportedReason_OldFirmware) {
    const std::string format =
        DevicePopover_Text("UnsupportedBaseStationFWProductName", kStringTable_WaveboxSettings).toStdString();
    const std::string product = ProductName_CopyLocalized(m_productID, m_deviceKind, false)->str();
    return QString::fromStdString(LocString_FillFormat(format, {product})->str());
  }
  const std::string format = DevicePopover_Text("TextualSentenceConcatenator", "SetupRecommendations").toStdString();
  const std::string warning =
      DevicePopover_Text("BaseStationNotSupportedWarning", kStringTable_WaveboxSettings).toStdString();
  const std::string update = DevicePopover_Text("ClickUpdateToGetDeskelWB", "WaveboxUtilityDeskel").toStdString();
  return QString::fromStdString(LocString_FillFormat(format, {warning, update})->str());
}

void WBUnsupportedPopoverViewController::awakeFromNib() {
  // The height changes below are relative to the current geometry, so a second pass for reason 3
  // or 4 would take the button row's height off again.
  if (m_awake) return;
  m_awake = true;
  WB_LOG(topo_controller_misc, kLogLevelTrace, "%s reason %llu\n", __func__,
         static_cast<unsigned long long>(m_unsupportedReason));
  m_ui->baseStationNameTextField->setText(m_baseStationName);
  m_ui->ipAddressValue->setText(m_baseStationIPAddress);
  // The explanation grows with the view; the buttons stay below it.
  HyperlinkTextField* text = m_ui->explanationText;
  text->setTextFormat(Qt::RichText);
  // The field renders rich text, so the explanation is escaped first; otherwise an ampersand or
  // angle bracket in a product name would be read as markup.
  text->setText(explanation().toHtmlEscaped());
  const bool noButtons =
      m_unsupportedReason == kUnsupportedReason_Product || m_unsupportedReason == kUnsupportedReason_OldFirmware;
  m_ui->continueButton->setVisible(!noButtons);
  m_ui->updateButton->setVisible(!noButtons);
  if (noButtons) {
    // The button row goes, and the space it took with it.
    const int buttonRow = (m_ui->continueButton->y() + m_ui->continueButton->height()) - (text->y() + text->height());
    DevicePopover_ChangeViewHeight(this, -buttonRow, nullptr);
  }
  const double difference = _computeHeightDifference();
  // The view only grows here; a text shorter than its field keeps the form's height. Rounding up
  // keeps a fraction from clipping the last line, so 12.3 becomes 13.
  if (difference > 0) {
    DevicePopover_ChangeViewHeight(this, static_cast<int>(std::ceil(difference)), text,
                                   {m_ui->continueButton, m_ui->updateButton});
  }
}

double WBUnsupportedPopoverViewController::_computeHeightDifference() const {
  const HyperlinkTextField* text = m_ui->explanationText;
  const QSizeF needed = WBAdditions::sizeForWidthHeight(text->text(), static_cast<float>(text->width()),
                                                        kDevicePopover_UnboundedHeight, text->font());
  // The 4 is slack on top of the measured text. A text needing 50 in a field of 40 gives 14, one
  // needing 38 still gives 2, and one needing 36 gives 0 and changes nothing.
  return needed.height() - text->height() + 4.0;
}

void WBUnsupportedPopoverViewController::continueAction(QObject*) {
  WB_LOG(topo_controller_misc, kLogLevelTrace, "%s\n", __func__);
  // The layer is held by a QPointer, so a layer destroyed while the popover is up arrives here as
  // null. The controller is a plain pointer that must outlive the popover or be reset to null.
  if (m_topoViewController) m_topoViewController->okToUseOldSoftwareForNode(m_deviceLayer.data());
}

// This name hides QWidget::update(), so a repaint requested through this class has to name the
// base class.
void WBUnsupportedPopoverViewController::update(QObject*) {}

QLabel* WBUnsupportedPopoverViewController::baseStationNameTextField() const { return m_ui->baseStationNameTextField; }
QLabel* WBUnsupportedPopoverViewController::ipAddressLabel() const { return m_ui->ipAddressLabel; }
QLabel* WBUnsupportedPopoverViewController::ipAddressValue() const { return m_ui->ipAddressValue; }
HyperlinkTextField* WBUnsupportedPopoverViewController::explanationText() const { return m_ui->explanationText; }
QPushButton* WBUnsupportedPopoverViewController::continueButton() const { return m_ui->continueButton; }
QPushButton* WBUnsupportedPopoverViewController::updateButton() const { return m_ui->updateButton; }
