#pragma once
// The main window and its topology view controller as the application
// shell makes them at launch. Main thread only.
#include <memory>

class NetTopoManager;
class WBTopoWindow;
class WBTopologyViewController;
class WaveboxUtilityDeskelAppDelegate;

class WBTopoWindowController {
 public:
  virtual ~WBTopoWindowController() = default;
  // Sets the controller up on first use (discovery starts unless the
  // assistant runs) and shows the window.
  virtual void show() = 0;
  virtual WBTopoWindow* window() const = 0;
  virtual WBTopologyViewController* topologyViewController() const = 0;
};

// `manager` null: the controller makes the layer manager over its own
// view's root layer (the program's way). Otherwise it becomes that
// manager's delegate. The application delegate is the shared one.
WBTopoWindowController* WBTopoWindowController_Create(NetTopoManager* manager);
