/*
 * Shows one of two explanation pages for a problem and fits the sheet around it. A present call
 * makes sure the page exists, sets the problem code, fills the page and passes it to
 * setInternetView(), which resizes the container and the view. Done ends the dialog, and the
 * dialog's finished signal, hooked up when the view is put into it, takes the view out again for
 * reuse.
 */
#include "app/mainwindow/wb_problem_more_info_view_controller.h"

#include "app/mainwindow/wb_device_popover_support.h"
#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "device/mxp/mxp_types.h"
#include "setup/assistant/internet_view_controller.h"
#include "ui_WBProblemMoreInfoViewController.h"

#include <QDialog>
#include <QPushButton>

WBProblemMoreInfoViewController::WBProblemMoreInfoViewController(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::WBProblemMoreInfoViewController>()) {
  m_ui->setupUi(this);
  setFixedSize(size());
  m_ui->_containerView->setFixedSize(m_ui->_containerView->size());
  connect(m_ui->_doneButton, &QPushButton::clicked, this, [this]() { finishSheet(m_ui->_doneButton); });
  loadInternetUI();
}

WBProblemMoreInfoViewController::~WBProblemMoreInfoViewController() {
  // A page never shown has no parent: it goes with the controller.
  if (m_internetNSViewController && !m_internetNSViewController->parent()) delete m_internetNSViewController;
}

void WBProblemMoreInfoViewController::loadInternetUI() {
  // The pointer clears itself when the page is destroyed, so the present calls, which come here
  // first, get a new page if the old one is gone.
  if (m_internetNSViewController) return;
  auto* page = new InternetNSViewController;
  m_internetNSViewController = page;
  m_topLevelObjects = {page};
}

void WBProblemMoreInfoViewController::presentWANLinkUIForBaseStation(const wb::Dictionary* record) {
  WB_LOG(topo_controller_misc, kLogLevelTrace, "%s\n", __func__);
  loadInternetUI();
  m_problemCode = MXPCode("waNL");
  m_internetNSViewController->presentWANPluginUIForBaseStationDictIncludeContinueText(record, false);
  setInternetView(m_internetNSViewController);
}

void WBProblemMoreInfoViewController::presentResetBroadbandModeUIForBaseStation(const wb::Dictionary* record) {
  WB_LOG(topo_controller_misc, kLogLevelTrace, "%s\n", __func__);
  loadInternetUI();
  m_problemCode = MXPCode("waNI");
  m_internetNSViewController->presentInternetDisconnectedUIForBaseStationDict(record);
  setInternetView(m_internetNSViewController);
}

void WBProblemMoreInfoViewController::setInternetView(QWidget* view) {
  if (!view) return;
  QWidget* container = m_ui->_containerView;
  // Taken before the container changes: a 300-high container and a 260-high page give 40, so the
  // container drops to 260 and the view is changed by -40. A taller page gives a negative
  // difference and the view grows.
  const int difference = container->height() - view->height();
  container->setFixedSize(container->width(), view->height());
  DevicePopover_ChangeViewHeight(this, -difference, nullptr, {m_ui->_doneButton});
  view->setParent(container);
  view->move(0, 0);
  // Changing the parent hides a widget, so the page is shown again.
  view->show();
}

void WBProblemMoreInfoViewController::finishSheet(QObject*) {
  WB_LOG(topo_controller_misc, kLogLevelTrace, "%s\n", __func__);
  m_problemCode = 0;
  // Without a parent, window() is the view itself: there is no sheet to end, and Done has only
  // cleared the code.
  auto* sheet = qobject_cast<QDialog*>(window() != this ? window() : nullptr);
  if (!sheet) return;
  if (m_hostingWindow) {
    NSWindowModalSheetCompat::endSheetModalForSheetWindow(m_hostingWindow, sheet);
  } else {
    sheet->done(kModalResponseStop);
  }
}

bool WBProblemMoreInfoViewController::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) {
    // Watched from the moment the view goes in, so this runs before the
    // sheet's own end, which may drop the window.
    disconnect(m_windowFinished);
    // The event comes once the new parent is set. A dialog counts only as the direct parent, and
    // leaving it for no parent passes here too, with nothing connected again.
    if (auto* sheet = qobject_cast<QDialog*>(parentWidget())) {
      m_windowFinished = connect(sheet, &QDialog::finished, this, [this]() { sheetWindowFinished(); });
    }
  }
  return QWidget::event(event);
}

void WBProblemMoreInfoViewController::sheetWindowFinished() {
  m_problemCode = 0;
  // Kept for the next problem: the view leaves the window before it goes.
  hide();
  setParent(nullptr);
}

QWidget* WBProblemMoreInfoViewController::containerView() const { return m_ui->_containerView; }
QPushButton* WBProblemMoreInfoViewController::doneButton() const { return m_ui->_doneButton; }
int WBProblemMoreInfoViewController::containerHeight() const { return m_ui->_containerView->height(); }
int WBProblemMoreInfoViewController::containerWidth() const { return m_ui->_containerView->width(); }
