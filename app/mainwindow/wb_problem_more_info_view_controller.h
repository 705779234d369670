#pragma once
// The problem sheet's content: the explanation page of one Internet problem
// of a base station ("waNL": plug the WAN port into the modem; "waNI":
// restart the broadband device), the assistant's Internet page fitted into
// a container, and Done. Made once with the topology view controller and
// reused; problemCode is the problem on display, 0 when none. The caller
// puts view() into a window (a dialog) it attaches as a sheet to
// hostingWindow; Done ends that sheet. However the window ends, the view
// leaves it first (problemCode 0), so the window may go and the controller
// stays. The controller is its own view. Form:
// resources/ui/WBProblemMoreInfoViewController.ui. Main thread only.
#include "host/values/value.h"
#include "setup/assistant/internet_view_controller.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>


class QPushButton;
namespace Ui {
class WBProblemMoreInfoViewController;
}

class WBProblemMoreInfoViewController : public QWidget {
  Q_OBJECT
 public:
  // Loads the view and the Internet page.
  explicit WBProblemMoreInfoViewController(QWidget* parent = nullptr);
  ~WBProblemMoreInfoViewController() override;

  // Makes the Internet page unless there is one.
  void loadInternetUI();
  void presentWANLinkUIForBaseStation(const wb::Dictionary* record);
  void presentResetBroadbandModeUIForBaseStation(const wb::Dictionary* record);
  // The container takes the page's height; the sheet changes height by as
  // much, its top edge kept.
  void setInternetView(QWidget* view);
  // The action of Done.
  void finishSheet(QObject* sender);

  uint32_t problemCode() const { return m_problemCode; }
  // Not owned.
  void setHostingWindow(QWidget* window) { m_hostingWindow = window; }
  QWidget* hostingWindow() const { return m_hostingWindow; }
  QList<QObject*> topLevelObjects() const { return m_topLevelObjects; }
  QWidget* view() { return this; }

  InternetNSViewController* internetNSViewController() const { return m_internetNSViewController; }
  QWidget* containerView() const;
  QPushButton* doneButton() const;
  // The container's height and width (points).
  int containerHeight() const;
  int containerWidth() const;

 protected:
  bool event(QEvent* event) override;

 private:
  // The window the view is in ended: the view leaves it.
  void sheetWindowFinished();

  std::unique_ptr<Ui::WBProblemMoreInfoViewController> m_ui;
  QMetaObject::Connection m_windowFinished;
  QPointer<InternetNSViewController> m_internetNSViewController;  // a child of the container once shown
  QList<QObject*> m_topLevelObjects;
  QPointer<QWidget> m_hostingWindow;
  uint32_t m_problemCode = 0;
};
