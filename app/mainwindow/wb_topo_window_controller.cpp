/*
 * Builds the main window with the topology view inside it, and puts off the rest of the setup
 * until show. While the view controller reports that its view has not loaded, show binds the menu
 * and sets the view up with the manager; every call then registers the window with the application
 * delegate before showing it.
 */
#include "app/mainwindow/wb_topo_window_controller.h"

#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/mainwindow/wb_topo_window.h"
#include "app/mainwindow/wb_topology_view_controller.h"

#include <QAction>
#include <QLayout>

namespace {

class TopoWindowController final : public WBTopoWindowController {
 public:
  explicit TopoWindowController(NetTopoManager* manager) : m_manager(manager) {
    m_window = new WBTopoWindow();
    // A close only hides the window, since the destructor deletes it and show may be called again.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_viewController = new WBTopologyViewController(m_window->contentView());
    m_window->contentView()->layout()->addWidget(m_viewController);
  }
  ~TopoWindowController() override { delete m_window; }

  void show() override {
    if (!m_viewController->topoViewDidLoad()) {
      WaveboxUtilityDeskelAppDelegate& appDelegate = WaveboxUtilityDeskelAppDelegate_Shared();
      appDelegate.watchUserInteraction();
      // Covers the actions that exist at this moment; items added to the window later do not set
      // the flag.
      for (QAction* item : m_window->findChildren<QAction*>()) {
        QObject::connect(item, &QAction::triggered, m_window, [&appDelegate] { appDelegate.setUserInteractedWithApp(true); });
      }
      appDelegate.bindMainMenu(m_window);
      m_viewController->setupWithManager(&appDelegate, m_manager);
      m_viewController->handleFrameResize();
    }
    WaveboxUtilityDeskelAppDelegate_Shared().setMainWindow(m_window, m_viewController);
    m_window->show();
  }
  WBTopoWindow* window() const override { return m_window; }
  WBTopologyViewController* topologyViewController() const override { return m_viewController; }

 private:
  NetTopoManager* m_manager;
  WBTopoWindow* m_window;
  WBTopologyViewController* m_viewController;
};

}  // namespace

// The caller owns the result, and deleting it deletes the window with its view.
WBTopoWindowController* WBTopoWindowController_Create(NetTopoManager* manager) {
  return new TopoWindowController(manager);
}
