/*
 * Shows the Internet node's settings as label texts and shortens the popover when there is no
 * domain name. Values travel from the node through a short-lived data source into the model, and
 * refreshFields() copies them from the model into the form's labels. The height is decided once,
 * in awakeFromNib() on the first view() call, from the model as it is then. The model must
 * therefore be filled before view() is taken; later loads change the texts but not the layout.
 */
#include "app/mainwindow/wb_small_internet_view_controller.h"

#include "app/mainwindow/wb_device_popover_support.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "document/models/wb_internet_model.h"
#include "ui_WBSmallInternetViewController.h"

#include <QLabel>

namespace {

// The model's values from the node's own settings (the Internet node's
// router, name servers, domain and "connected"); a node without settings
// answers nothing.
class TopoNodeModelDataSource final : public WBModelDataSource {
 public:
  // The cast gives null for a null node and for a node without the settings protocol; both then
  // answer kMXPStatus_NotFound.
  explicit TopoNodeModelDataSource(const TopoNodePtr& node)
      : m_node(std::dynamic_pointer_cast<TopoNode_SettingsProtocol>(node)) {}
  MXPStatus copyValueForBSSetting(wb::ValuePtr* outValue, uint32_t code) override {
    // The temporary string behind c_str() lasts until this call returns, so the key must not be
    // kept beyond it.
    return getValueForSettingKey(outValue, FourCCToNSString(code)->str().c_str());
  }
  MXPStatus getValueForSettingKey(wb::ValuePtr* outValue, const char* key) override {
    if (!outValue || !key) return kMXPStatus_BadArgument;
    if (!m_node) return kMXPStatus_NotFound;
    return m_node->copyValueForSettingKey(outValue, key);
  }

 private:
  std::shared_ptr<TopoNode_SettingsProtocol> m_node;
};

}  // namespace

WBSmallInternetViewController::WBSmallInternetViewController(QWidget* parent)
    : QWidget(parent),
      m_ui(std::make_unique<Ui::WBSmallInternetViewController>()),
      m_dataModel(std::make_unique<WBInternetModel>()) {
  m_ui->setupUi(this);
  const QLabel* last = m_ui->domainNameTextField;
  // Measured from the form's own geometry before the popover set-up runs. With a form 120 high and
  // the last field at y 90 and 14 high, the space is 120 - 104 = 16.
  m_contraintBottomSpace = height() - (last->y() + last->height());
  DevicePopover_SetUpView(this);
}

// Defined here because the header only forward-declares the form and model classes, and unique_ptr
// needs the complete types to delete them.
WBSmallInternetViewController::~WBSmallInternetViewController() = default;

void WBSmallInternetViewController::setDataModel(std::unique_ptr<WBInternetModel> model) {
  // The controller owns the new model and the previous one is destroyed, so pointers from
  // dataModel() end here. After a null model the labels keep their old texts.
  m_dataModel = std::move(model);
  refreshFields();
}

void WBSmallInternetViewController::loadDataFromNode(const TopoNodePtr& node) {
  WB_LOG(topo_controller_misc, kLogLevelTrace, "%s\n", __func__);
  if (!m_dataModel) return;
  // The source lives on the stack for this one load, so the model has to take its values during
  // the call.
  TopoNodeModelDataSource source(node);
  m_dataModel->loadDataFromDataSource(&source);
  refreshFields();
}

void WBSmallInternetViewController::refreshFields() {
  WBInternetModel* model = m_dataModel.get();
  if (!model) return;
  m_ui->connection->setText(
      DevicePopover_Text(model->connected() ? "connected.1" : "connected.0", kStringTable_WaveboxSettings));
  m_ui->routerAddress->setText(model->routerAddress());
  m_ui->primaryDNSServerTextField->setText(model->primaryDNSServer());
  m_ui->secondaryDNSServerTextField->setText(model->secondaryDNSServer());
  m_ui->domainNameTextField->setText(model->currentWANDomainName());
}

QWidget* WBSmallInternetViewController::view() {
  if (!m_awake) awakeFromNib();
  return this;
}

void WBSmallInternetViewController::awakeFromNib() {
  if (m_awake) return;
  // Set before the work, so a second call cannot take another row off the height.
  m_awake = true;
  refreshFields();
  if (m_dataModel && !m_dataModel->currentWANDomainName().isEmpty()) return;
  // No domain name: the popover ends one row higher, below the name servers.
  m_ui->domainNameLabel->hide();
  // The distance between the tops of two neighbouring rows, gap included. With the fields at y 90
  // and y 73 it is 17, and the height change passed below is -17.
  const int rowDistance = m_ui->domainNameTextField->y() - m_ui->secondaryDNSServerTextField->y();
  m_contraintBottomSpace -= rowDistance;
  DevicePopover_ChangeViewHeight(this, -rowDistance, nullptr);
}

// The labels belong to this widget's form and exist from construction on; callers must not delete
// them.
QLabel* WBSmallInternetViewController::connection() const { return m_ui->connection; }
QLabel* WBSmallInternetViewController::routerAddress() const { return m_ui->routerAddress; }
QLabel* WBSmallInternetViewController::connectionLabel() const { return m_ui->connectionLabel; }
QLabel* WBSmallInternetViewController::routerAddressLabel() const { return m_ui->routerAddressLabel; }
QLabel* WBSmallInternetViewController::dnsServersLabel() const { return m_ui->dnsServersLabel; }
QLabel* WBSmallInternetViewController::primaryDNSServerTextField() const { return m_ui->primaryDNSServerTextField; }
QLabel* WBSmallInternetViewController::secondaryDNSServerTextField() const {
  return m_ui->secondaryDNSServerTextField;
}
QLabel* WBSmallInternetViewController::domainNameLabel() const { return m_ui->domainNameLabel; }
QLabel* WBSmallInternetViewController::domainNameTextField() const { return m_ui->domainNameTextField; }
