#pragma once
// WBSmallSummaryViewController: the summary popover of one base station in
// the topology (form "WBSmallSummaryViewControllerFancy"): name and
// product, Wi-Fi network, connection quality or addresses, serial number,
// the firmware line with its Update button and version menu, the problems
// the device reports and its clients. Edit opens the device's settings
// document (Option: in a window of its own), the problem menus ignore, fix
// or explain a problem, Cancel Task stops a running disk task, and the
// firmware line installs an offered version or a chosen file. Resting on
// the network name, the connection quality or the device name opens a
// hover with details.
//
// The model is loaded before the view exists; the view is set up once, when
// first needed: the lists are laid out under the version line, the width
// fits the longest texts and the buttons go to the bottom. While shown, the
// controller follows every settings change of the device and lays the
// lists out again when the model's problems or clients change.
//
// Geometry follows the bottom-left frames of the layout rules, through
// app/uikit/bottom_left_geometry.h. Main thread only.
#include "app/mainwindow/wb_firmware_version_view.h"
#include "app/mainwindow/wb_small_summary_popover_services.h"
#include "document/models/wb_small_summary_model.h"
#include "document/sheets/wb_firmware_update_task_controller.h"
#include "host/notify/notification_center.h"
#include "host/runtime/dispatch_timer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <vector>
#include <cstdint>
#include <memory>
#include <optional>

class NetTopoObjectLayer;
class QAction;
class QLabel;
class QMenu;
class QWidget;
class TopoWaveboxDeviceNode;
class WBConnectionInfoViewController;
class WBDeviceInfoViewController;
class WBNetworkInfoViewController;
class WBDocumentInterface;
class WBHoverWindow;
class WBProblemCode;
namespace Ui {
class WBSmallSummaryViewControllerFancy;
class WBProblemMenus;
}

inline constexpr char kWBProblemViewWillBeRemovedNotification[] = "WBProblemViewWillBeRemoved";
inline constexpr char kWBProblemViewWillBeUpdatedNotification[] = "WBProblemViewWillBeUpdated";

// Tags of the problem menus' items.
inline constexpr int kWBProblemMenuItemIgnore = 9001;
inline constexpr int kWBProblemMenuItemMoreInfo = 9003;
inline constexpr int kWBProblemMenuItemFix = 9005;

class WBSmallSummaryViewController : public QObject,
                                     public WBSmallSummaryPopoverContent,
                                     public WBFirmwareVersionViewDelegate,
                                     public WBFirmwareUpdateTarget {
  Q_OBJECT
 public:
  // The form "WBSmallSummaryViewControllerFancy"; the model is made here.
  explicit WBSmallSummaryViewController(QObject* parent = nullptr);
  ~WBSmallSummaryViewController() override;

  WBSmallSummaryModel* dataModel() const { return m_dataModel.get(); }
  void setNode(std::shared_ptr<TopoWaveboxDeviceNode> node) { m_node = std::move(node); }
  const std::shared_ptr<TopoWaveboxDeviceNode>& node() const { return m_node; }
  void setTopoViewController(WBSmallSummaryViewControllerHost* host);
  WBSmallSummaryViewControllerHost* topoViewController() const;
  void setTopoObjectLayer(NetTopoObjectLayer* layer);
  NetTopoObjectLayer* topoObjectLayer() const override;
  bool needsPassword() const { return m_needsPassword; }
  void setNeedsPassword(bool needsPassword) { m_needsPassword = needsPassword; }

  bool showEditButton() const { return m_showEditButton; }
  bool showPasswordButton() const { return m_showPasswordButton; }
  bool showCancelTaskButton() const { return m_showCancelTaskButton; }
  bool showFirmwareUpdateButton() const { return m_showFirmwareUpdateButton; }

  // The view, loaded and set up on first use (awakeFromNib).
  QWidget* view() override;
  bool isViewLoaded() const { return m_view != nullptr; }
  // The form's widgets, for the rows and for tests (null before the view loads).
  Ui::WBSmallSummaryViewControllerFancy* ui() const { return m_ui.get(); }

  // The model loads; the controller joins the setup controller's settings
  // delegates; the buttons follow; tab 0.
  void loadData();
  // The tables lose their rows' delegate and the controller leaves the settings delegates.
  void unloadData() override;
  // A settings change of the device: reload and recompute the buttons.
  void settingsChangedStatus(const wb::Dictionary* settings, MXPStatus status);

  // --- Actions ---
  void editButtonClicked();
  // The three take a problem menu item whose data is a WBProblemCode.
  void fixProblem(QAction* item);
  void toggleIgnore(QAction* item);
  void showMoreInfo(QAction* item);
  void cancelDiskTaskButtonClicked();
  // `sender`: the firmware line's Update button, or an item of its menu.
  void updateFirmwareButtonClicked(QObject* sender);
  void updateFirmwareOtherButtonClicked();
  void updateFirmwareByIndex(int64_t index) override;
  void updateFirmwareByURL(const QString& path) override;

  // --- The firmware line ---
  std::optional<QString> wbFirmwareVersionViewStringForState(WBFirmwareVersionView* view, int32_t state) override;

  // --- Problem menus (the rows fill and open them) ---
  QMenu* noInternetMenu() const { return m_noInternetMenu; }
  QMenu* noWANLinkMenu() const { return m_noWANLinkMenu; }
  QMenu* menuWithDescriptiveText() const { return m_menuWithDescriptiveText; }
  QWidget* descriptiveTextWithTitleView() const;
  QLabel* title1() const;
  QLabel* descriptiveText1() const;
  // The menu item of `menu` with `tag`, or null.
  static QAction* menuItemWithTag(const QMenu* menu, int tag);

  // --- Hovers ---
  enum class Hover { Network, Connection, Device };
  // What the network hover shows (texts of "WaveboxSettings"; a value that
  // cannot be read leaves its text null) and its form.
  struct NetworkHoverValues {
    QString form;  // "WBNetworkInfoHover_SDB" for two radios not in mode 5, else "WBNetworkInfoHover"
    QString security, channel24, channel5, channel;
  };
  NetworkHoverValues networkHoverValues() const;
  struct DeviceHoverValues {
    QString form;  // "WBDeviceInfoHover_SDB" for two radios, else "WBDeviceInfoHover"
    QString productName, ethernetID, wifiID, wifi_2_4_ID, wifi_5_ID;
  };
  DeviceHoverValues deviceHoverValues() const;
  // The statistics of the node's link to its parent; null: no connection hover.
  wb::Ref<wb::Dictionary> connectionHoverStatistics() const;
  void closeAllHovers() override;
  void setEditButtonEnabled(bool enable) override;
  // The hover's window while open, else null.
  QWidget* hoverWindow(Hover hover) const;
  bool hoverTimerPending(Hover hover) const { return m_hoverTimers[static_cast<size_t>(hover)] != nullptr; }
  // The pointer entered or left one of the three fields.
  void mouseEnteredField(QWidget* field);
  void mouseExitedField(QWidget* field);
  // The application resigns active.
  void appWillBecomeInactive();
  // The hidden serial-number cycle; answers whether the release was taken.
  bool mouseUp(QWidget* target, bool optionDown);
  int textFieldState() const { return m_textFieldState; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class SettingsBridge;
  class FirmwareTopology;

  void awakeFromNib();
  void bindField(QLabel* field, const char* property);
  Q_SLOT void modelPropertyChanged();
  void buildProblemMenus();
  void layoutLists();
  void changeWidthIfNecessary();
  void positionEditAndTaskCancelButtons();
  void adjustDeviceSummaryView();
  void prepareFirmwareUI();
  void placeContextRows();
  void setupTrackingAreas();
  void setActionButtonsVisibility();
  void applyButtonVisibility();
  void showPictures();
  // The view's height changed by `dh`: the popover follows.
  void resizeViewBy(int dw, int dh);
  void fitPopover();
  void reloadTables();
  void problemsChanged();
  void connectedClientsChanged();
  void layProblemsView();
  void layConnectedDevicesView();
  void openDocument();
  Q_SLOT void documentDataIsLoaded();
  void finishOpeningDocument();
  std::shared_ptr<WBFirmwareUpdateTaskController> makeFirmwareTask();
  void showHover(Hover hover, QPoint pointer);
  // The hover's view, filled (the window takes it); null for none.
  QWidget* makeHoverContent(Hover hover);
  void closeHover(Hover hover);
  std::optional<Hover> hoverOfField(const QObject* field) const;
  bool cycleSerialNumber();
  WBSetupController* setupController() const;

  std::unique_ptr<WBSmallSummaryModel> m_dataModel;
  std::shared_ptr<TopoWaveboxDeviceNode> m_node;
  WBSmallSummaryViewControllerHost* m_host = nullptr;  // not retained
  QPointer<QObject> m_hostObject;
  QPointer<NetTopoObjectLayer> m_topoObjectLayer;  // not retained
  bool m_needsPassword = false;
  bool m_showEditButton = false;
  bool m_showPasswordButton = false;
  bool m_showCancelTaskButton = false;
  bool m_showFirmwareUpdateButton = false;

  std::unique_ptr<Ui::WBSmallSummaryViewControllerFancy> m_ui;
  std::unique_ptr<Ui::WBProblemMenus> m_menusUi;
  QPointer<QWidget> m_view;       // owned here until a popover takes it
  QPointer<QWidget> m_menusForm;  // owned here
  QMenu* m_noInternetMenu = nullptr;
  QMenu* m_noWANLinkMenu = nullptr;
  QMenu* m_menuWithDescriptiveText = nullptr;
  std::shared_ptr<SettingsBridge> m_settingsBridge;
  bool m_awakened = false;
  bool m_loaded = false;
  bool m_shouldOpenNewWindow = false;
  bool m_shouldFlashScrollbar = false;
  std::unique_ptr<WBDocumentInterface> m_document;  // being opened, until its data is loaded
  QMetaObject::Connection m_documentLoaded;
  uint32_t m_problemToFix = 0;
  uint32_t m_diskTaskCode = 0;
  int m_textFieldState = 0;
  QString m_serialNumberLabelText;
  std::array<std::unique_ptr<WBHoverWindow>, 3> m_hoverWindows;
  // The open hovers' controllers.
  std::unique_ptr<WBNetworkInfoViewController> m_networkInfoController;
  std::unique_ptr<WBConnectionInfoViewController> m_connectionInfoController;
  std::unique_ptr<WBDeviceInfoViewController> m_deviceInfoController;
  std::array<DispatchTimerRef, 3> m_hoverTimers{};
  std::array<bool, 3> m_tracked{};
  wb::NotificationObserverToken m_inactiveObserver{};
  std::vector<std::function<void()>> m_bindings;  // the bound fields' refreshes
};
