#include "document/panes/pane_registrations.h"

#include "document/panes/wb_base_station_view_controller.h"
#include "document/panes/wb_wireless_view_controller.h"
#include "document/panes/wb_disks_view_controller.h"
#include "document/panes/wb_sonacast_view_controller.h"
#include "document/panes/wb_network_view_controller.h"
#include "document/panes/wb_summary_view_controller.h"
#include "document/panes/wb_internet_view_controller.h"

// Each pane's header declares its own registration function; add its call
// below as the pane lands. Tabs without a line keep the placeholder pane.
void Panes_RegisterAll() {
  WBBaseStationViewController_Register();
  WBWirelessViewController_Register();
  WBDisksViewController_Register();
  WBSonacastViewController_Register();
  WBNetworkViewController_Register();
  WBSummaryViewController_Register();
  WBInternetViewController_Register();
}
