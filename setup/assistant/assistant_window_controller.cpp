/*
 * Opens the setup assistant for a device, shows its view in a top-level window and passes the
 * assistant's end on to a delegate. The factory builds window and view, sizes one from the other,
 * starts the assistant and then shows it. The close box reaches the view as a cancel; the end
 * comes back through assistantCompleteWithResult, which closes the window and queues the delegate
 * call. m_completing joins the two paths, so that the close made by the end does not cancel again.
 */
#include "setup/assistant/assistant_window_controller.h"

#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_utils.h"
#include "setup/assistant/assistant_view_controller_internal.h"
#include "ui_WaveboxAssistantController.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace {

const wb::Value* _Get(const wb::Dictionary* dictionary, const char* key) {
  return dictionary ? dictionary->get(key) : nullptr;
}

}  // namespace

WaveboxAssistantController::WaveboxAssistantController()
    : QWidget(nullptr, Qt::Window), m_ui(std::make_unique<Ui::WaveboxAssistantController>()) {
  m_ui->setupUi(this);
}

WaveboxAssistantController::~WaveboxAssistantController() = default;

std::unique_ptr<WaveboxAssistantController> WaveboxAssistantController::controllerWithParametersDelegate(
    const wb::Dictionary* parameters, WaveboxAssistantControllerDelegate* delegate, QWidget* hostWindow,
    AssistantViewControllerServices services) {
  const wb::Value* browse = _Get(parameters, kWaveboxAssistantParam_BrowseRecord);
  const wb::Value* scan = _Get(parameters, kWaveboxAssistantParam_ScanRecord);
  const wb::Value* mac = _Get(parameters, kWaveboxAssistantParam_DeviceMACAddr);
  // Null parameters end here too, since _Get then gives null for each key. One target is enough;
  // the view gets null for the others.
  if (!browse && !scan && !mac) return nullptr;
  std::unique_ptr<WaveboxAssistantController> controller(new WaveboxAssistantController());
  auto* view = new AssistantNSViewController(std::move(services), controller.get());
  controller->m_viewController = view;
  view->setDelegate(controller.get());
  view->setTargetBrowseRecord(browse ? browse->asDictionary() : nullptr);
  view->setTargetMACAddress(mac ? mac->asString() : nullptr);
  view->setTargetScanRecord(scan ? scan->asDictionary() : nullptr);
  controller->resize(view->size());
  // A hidden widget gets no resize event until it is shown, so the view is fitted by hand before
  // it loads.
  view->setGeometry(controller->rect());
  view->autoGuessViewDidLoad();
  controller->m_hostWindow = hostWindow ? hostWindow->window() : nullptr;
  if (controller->m_hostWindow) {
    // A sheet: window-modal on the host, over its centre. The host is its
    // transient parent only: the caller owns the window.
    controller->setWindowModality(Qt::WindowModal);
    // winId() makes the native windows now; before that windowHandle() may be null and there would
    // be nothing to link.
    controller->winId();
    controller->m_hostWindow->winId();
    if (QWindow* handle = controller->windowHandle()) handle->setTransientParent(controller->m_hostWindow->windowHandle());
    // A 500x400 window on a 900x700 host at (100, 100) moves to (549, 449) - (249, 199) = (300,
    // 250).
    controller->move(controller->m_hostWindow->geometry().center() - controller->rect().center());
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    controller->move(screen->availableGeometry().center() - controller->rect().center());
  }
  controller->show();
  controller->raise();
  controller->activateWindow();
  controller->m_delegate = delegate;
  return controller;
}

void WaveboxAssistantController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_viewController) m_viewController->setGeometry(rect());
}

void WaveboxAssistantController::closeEvent(QCloseEvent* event) {
  // The close box cancels the assistant; the window stays while the end is
  // held (a rejoin of the previous network), and closes once it comes.
  if (!m_completing && m_viewController && m_viewController->assistantUIController()) {
    m_viewController->handleCancelButton();
    // An assistant that ends at once has set m_completing during the call above; the event then
    // goes on and the window closes.
    if (!m_completing) {
      event->ignore();
      return;
    }
  }
  QWidget::closeEvent(event);
}

void WaveboxAssistantController::assistantCompleteWithResult(MXPStatus status) {
  m_completing = true;
  close();
  QPointer<WaveboxAssistantController> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, status] {
        // The delegate is read when the call runs, so one set in between gets the result, and a
        // window deleted by then tells no one.
        if (self && self->m_delegate) self->m_delegate->waveboxAssistantCompleteResult(self, status);
      },
      Qt::QueuedConnection);
}

void WaveboxAssistantController::setRemovedBaseStation(const wb::Dictionary* browseRecord) {
  m_removedBaseStation = AssistantWindow_CopyDictionary(browseRecord);
}

bool WaveboxAssistantController::isUnconfiguredBaseStationProductID(const wb::Dictionary* scanRecord,
                                                                    int* outProductID) {
  // With no place for the product ID the answer is false even for an unconfigured record;
  // otherwise the ID is written whatever the answer.
  if (!outProductID) return false;
  *outProductID = WiFiUtils::scanInfoVantoProductID(scanRecord);
  return WiFiUtils::scanInfoIsUnconfigured(scanRecord);
}

QString WaveboxAssistantController::unconfiguredBaseStationName(int productID) {
  wb::Ref<wb::String> name = ProductName_CopyLocalized(uint32_t(productID), 1, false);
  return name ? QString::fromStdString(name->str()) : QString();
}

bool WaveboxAssistantController::isUnconfiguredDevice(const wb::Dictionary* scanRecord) {
  return WiFiUtils::scanInfoIsUnconfigured(scanRecord);
}

QString WaveboxAssistantController::unconfiguredDeviceName(const wb::Dictionary* scanRecord) {
  wb::Ref<wb::String> name = ProductName_CopyLocalized(uint32_t(WiFiUtils::scanInfoVantoProductID(scanRecord)),
                                                       WiFiUtils::scanInfoDeviceKind(scanRecord), false);
  return name ? QString::fromStdString(name->str()) : QString();
}

QString WaveboxAssistantController::uniqueBaseStationNameWithBssid(const QString& name, const QString& bssid) {
  // mid(9) drops three octets with their colons, so a tail of a3:4b:5c becomes a34b5c; an empty
  // BSSID leaves the name and a space. The two-argument arg() fills both places in one pass, so a
  // %2 within the name stays as it is.
  return QStringLiteral("%1 %2").arg(name, bssid.mid(9).remove(QLatin1Char(':')));
}
