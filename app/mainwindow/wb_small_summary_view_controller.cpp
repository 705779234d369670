/*
 * Fills and lays out the summary of one device that a topology window shows in a popover, and
 * turns its buttons, menus and hovers into work for the setup controller, a document or a firmware
 * task. view() builds the form once and awakeFromNib() binds its labels to the model, while
 * loadData() fills the model and joins the setup controller's delegates. After that, model signals
 * refresh the labels and re-lay the two lists. Button visibility is worked out into flags that
 * applyButtonVisibility() puts on the widgets, so the flags may be set before a view exists. The
 * host is looked up through topoViewController() at the time of use, because it can go away first.
 */
#include "app/mainwindow/wb_small_summary_view_controller.h"

#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/mainwindow/wb_autoresizing.h"
#include "app/mainwindow/wb_document_services.h"
#include "app/mainwindow/wb_problem_table_cell_view.h"
#include "app/mainwindow/wb_connected_client_table_cell_view.h"
#include "app/mainwindow/wb_connection_info_view_controller.h"
#include "app/mainwindow/wb_device_info_view_controller.h"
#include "app/mainwindow/wb_hover_placement.h"
#include "app/mainwindow/wb_info_table_view.h"
#include "app/mainwindow/wb_network_info_view_controller.h"
#include "app/topoview/net_topo_object_layer.h"
#include "app/uikit/application_activity.h"
#include "app/uikit/bottom_left_geometry.h"
#include "app/uikit/desktop_seams.h"
#include "app/uikit/popover.h"
#include "app/uikit/toolkit_categories.h"
#include "app/uikit/uikit_images.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref_radios.h"
#include "device/mxp/mxp_types.h"
#include "document/panes/wb_firmware_menu.h"
#include "document/records/wb_problem_code.h"
#include "host/notify/notification_center.h"
#include "host/prefs/preferences.h"
#include "host/runtime/main_loop.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/nodes/topo_connection_node.h"
#include "topology/nodes/topo_wavebox_device_node.h"
#include "ui_WBProblemMenus.h"
#include "ui_WBSmallSummaryViewControllerFancy.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLocale>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QMenu>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <cfloat>
#include <cmath>

namespace {

// List heights are this value times the row count, and reloadTables() gives the row views the same
// height, so three rows take 42 points. Changing it in one place only would cut rows off or leave
// a gap.
constexpr int kRowHeight = 14;
constexpr int kGapBelowVersion = 6;
constexpr int kGapBetweenLists = 9;
constexpr char kDeskelTable[] = "WaveboxUtilityDeskel";
constexpr char kSettingsTable[] = "WaveboxSettings";
constexpr char kHiddenInfoOptionsDefault[] = "hiddenInfoOptions";
// The one task state in which the Cancel button shows and cancelDiskTaskButtonClicked() acts.
// State 0 is handled as idle, which Edit, the password button and the firmware button require.
constexpr uint32_t kTaskStateDiskTask = 6;
constexpr ClockDuration kHoverDelay = std::chrono::seconds(1);

QString _Text(const char* key) { return QString::fromStdString(LocString_FromTable(key, kDeskelTable)->str()); }

// Accepts a boolean or a number, where a number other than 0 counts as true. A missing key, or a
// value of another type such as a string, reads as false.
bool _BoolPref(const char* key) {
  wb::ValuePtr value = wb::Preferences::Standard().copyValue(key);
  if (!value) return false;
  if (const wb::Boolean* flag = value->asBoolean()) return flag->value();
  if (const wb::Number* number = value->asNumber()) return number->int64Value() != 0;
  return false;
}

// The text measured on one line in the field's font at the field's height.
qreal _TextWidth(const QString& text, const QWidget* field) {
  const QFont font = field->font();
  return NSStringUTF8CountConvenience::sizeForWidthHeightUsingFont(text, FLT_MAX, static_cast<float>(field->height()),
                                                                   &font)
      .width();
}

// Distance of the view's bottom edge from its parent's bottom edge, growing upwards. The layout
// code below works in these coordinates, so a view further down has a smaller y, and a negative y
// lies below the parent's edge.
int _BottomLeftY(const QWidget* view) { return BottomLeftGeometry_Frame(view).y(); }

void _SetBottomLeftFrame(QWidget* view, int x, int y, int width, int height) {
  BottomLeftGeometry_SetFrame(view, QRect(x, y, width, height));
}

// A mode outside 2 to 7 falls to the gray light. That includes the 0 which showPictures() passes
// when there is no object layer.
const char* _StatusLightImage(uint32_t mode) {
  switch (mode) {
    case 2:
    case 3:
    case 7:
      return "StatusLightAmberOn";
    case 4:
    case 5:
      return "StatusLightGreenOn";
    case 6:
      return "StatusLightBlueOn";
    default:
      return "StatusLightGrayOff";
  }
}

// The menu item carries its problem as a QObject pointer in its data. Empty data or an object of
// another class gives null, which the three menu handlers test before acting.
WBProblemCode* _ProblemOf(const QAction* item) {
  return item ? qobject_cast<WBProblemCode*>(item->data().value<QObject*>()) : nullptr;
}

}  // namespace

// The controller as a settings delegate of the device's setup controller,
// which holds its delegates weakly; the controller owns the bridge.
class WBSmallSummaryViewController::SettingsBridge final : public SettingsUIDelegate {
 public:
  explicit SettingsBridge(WBSmallSummaryViewController* owner) : m_owner(owner) {}
  // Answers for one operation, so that the setup controller can tell which of the delegate's
  // callbacks has something behind it.
  bool implements(Operation operation) const override { return operation == Operation::SettingsChanged; }
  void settingsChangedStatus(const wb::Dictionary* settings, MXPStatus status) override {
    if (m_owner) m_owner->settingsChangedStatus(settings, status);
  }
  // Borrowed, and set to null by the controller's destructor. A caller that still holds the bridge
  // at that moment then reaches nothing instead of a destroyed controller.
  WBSmallSummaryViewController* m_owner;
};

// What a firmware task started here asks of the topology: it outlives the
// popover, so it reaches the topology view controller only while that lives.
class WBSmallSummaryViewController::FirmwareTopology final : public WBFirmwareTaskTopology {
 public:
  // One instance lives until the program ends, so a task can hold a plain pointer to it after the
  // controller is gone. It is shared by the tasks started here, so setHost() changes the host for
  // those already running too.
  static FirmwareTopology& shared() {
    static FirmwareTopology topology;
    return topology;
  }
  void setHost(WBSmallSummaryViewControllerHost* host) {
    m_host = host;
    m_hostObject = host ? host->summaryHostObject() : nullptr;
  }
  bool dismissPopoverIfVisible() override { return alive() && m_host->dismissPopoverIfVisible(); }
  void deviceWasChanged(NetTopoObjectLayer* layer) override {
    if (alive()) m_host->deviceWasChanged(layer);
  }

 private:
  // The interface pointer can't tell that its object was destroyed, but the QPointer beside it
  // turns null then. Both must be set before the host is called.
  bool alive() const { return m_host && m_hostObject; }
  WBSmallSummaryViewControllerHost* m_host = nullptr;
  QPointer<QObject> m_hostObject;
};

WBSmallSummaryViewController::WBSmallSummaryViewController(QObject* parent)
    : QObject(parent), m_dataModel(std::make_unique<WBSmallSummaryModel>()) {
  WB_LOG(controller_smallsummary, kLogLevelTrace, "%s\n", __func__);
  m_settingsBridge = std::make_shared<SettingsBridge>(this);
  m_showPasswordButton = true;
  connect(m_dataModel.get(), &WBSmallSummaryModel::problemsChanged, this,
          &WBSmallSummaryViewController::problemsChanged);
  connect(m_dataModel.get(), &WBSmallSummaryModel::connectedClientsChanged, this,
          &WBSmallSummaryViewController::connectedClientsChanged);
  // The labels are refreshed before the version line is measured, because its width depends on the
  // new text. Until awakeFromNib() has run there may be no form, and the binding will read the
  // current version when it is made.
  connect(m_dataModel.get(), &WBSmallSummaryModel::firmwareVersionChanged, this, [this] {
    WB_LOG(controller_smallsummary, kLogLevelTrace, "keyPath: %s change: %s\n", "self.dataModel.firmwareVersion",
           m_dataModel->firmwareVersion().toUtf8().constData());
    if (!m_awakened) return;
    modelPropertyChanged();
    m_ui->firmwareVersionView->adjustTextFieldWidth();
  });
}

WBSmallSummaryViewController::~WBSmallSummaryViewController() {
  WB_LOG(controller_smallsummary, kLogLevelTrace, "%s\n", __func__);
  // Cancels waiting hover timers and closes the hover windows while the controllers behind them
  // still exist.
  closeAllHovers();
  wb::NotificationCenter::Default().removeObserver(m_inactiveObserver);
  if (m_documentLoaded) disconnect(m_documentLoaded);
  // The owner is cleared before the bridge leaves the delegate list, so a notification in between
  // finds no controller to call.
  m_settingsBridge->m_owner = nullptr;
  if (WBSetupController* controller = setupController()) controller->settingsDelegates().remove(m_settingsBridge.get());
  delete m_view;  // unless a popover took it
  delete m_menusForm;
}

void WBSmallSummaryViewController::setTopoViewController(WBSmallSummaryViewControllerHost* host) {
  m_host = host;
  m_hostObject = host ? host->summaryHostObject() : nullptr;
}

// Gives null once the host's object is destroyed, even though m_host still holds the old address.
// Call this and test the result instead of using m_host directly.
WBSmallSummaryViewControllerHost* WBSmallSummaryViewController::topoViewController() const {
  return m_hostObject ? m_host : nullptr;
}

void WBSmallSummaryViewController::setTopoObjectLayer(NetTopoObjectLayer* layer) {
  m_topoObjectLayer = layer;
  // Before the view is set up there are no labels to fill. awakeFromNib() calls showPictures()
  // itself and so picks up a layer that was set earlier.
  if (m_awakened) showPictures();
}

NetTopoObjectLayer* WBSmallSummaryViewController::topoObjectLayer() const { return m_topoObjectLayer; }

WBSetupController* WBSmallSummaryViewController::setupController() const {
  return m_dataModel->setupController().get();
}

// Builds the form on first use. The form's sizes are adopted before any mirroring for
// right-to-left layouts, and both forms must exist before awakeFromNib(), which uses the problem
// menus as well as the main form. Since m_view is set early, a nested call during the set-up
// returns the same widget.
QWidget* WBSmallSummaryViewController::view() {
  if (!m_view) {
    m_ui = std::make_unique<Ui::WBSmallSummaryViewControllerFancy>();
    m_view = new QWidget;
    m_ui->setupUi(m_view);
    WBAutoresizing_AdoptFormSizes(m_view);
    if (UILayout_IsRightToLeft()) WBAutoresizing_MirrorForm(m_view);
    m_menusUi = std::make_unique<Ui::WBProblemMenus>();
    m_menusForm = new QWidget;
    m_menusUi->setupUi(m_menusForm);
    // Plain text keeps a problem's title and description from being read as markup.
    m_menusUi->title1->setTextFormat(Qt::PlainText);
    m_menusUi->descriptiveText1->setTextFormat(Qt::PlainText);
    awakeFromNib();
  }
  return m_view;
}

// ---- loading

void WBSmallSummaryViewController::loadData() {
  WB_LOG(controller_smallsummary, kLogLevelTrace, "%s\n", __func__);
  // The model is loaded first, because the setup controller comes from it and the button rules
  // below read the product ID and the newest firmware version from it.
  m_dataModel->loadData();
  if (WBSetupController* controller = setupController()) {
    controller->settingsDelegates().add(std::shared_ptr<SettingsUIDelegate>(m_settingsBridge));
  }
  m_loaded = true;
  setActionButtonsVisibility();
  if (m_ui) m_ui->baseStationInfoEnterPasswordTabView->setCurrentIndex(0);
}

// Stops settings notifications only. The model's data, the view and its bindings stay, so
// loadData() can be called again later.
void WBSmallSummaryViewController::unloadData() {
  WB_LOG(controller_smallsummary, kLogLevelTrace, "%s\n", __func__);
  m_loaded = false;
  if (WBSetupController* controller = setupController()) controller->settingsDelegates().remove(m_settingsBridge.get());
}

// Neither argument is looked at: whatever the status, the password state is dropped and the model
// is read again. The buttons are worked out last, from the reloaded model, and that step may show
// the spinner again if a disk task or an opening document needs it.
void WBSmallSummaryViewController::settingsChangedStatus(const wb::Dictionary*, MXPStatus) {
  m_needsPassword = false;
  m_showPasswordButton = false;
  if (m_ui) {
    m_ui->baseStationInfoEnterPasswordTabView->setCurrentIndex(0);
    m_ui->progressSpinner->hide();
  }
  m_dataModel->loadData();
  setActionButtonsVisibility();
}

// ---- setting up the view

void WBSmallSummaryViewController::awakeFromNib() {
  WB_LOG(controller_smallsummary, kLogLevelTrace, "awakened: %d\n", m_awakened ? 1 : 0);
  // A second run would connect the buttons twice and enlarge the view again, since the layout
  // steps below add to the present size.
  if (m_awakened) return;
  m_awakened = true;
  ApplicationActivity_Watch();
  // The observer may be called while the controller is going away, so the closure holds a weak
  // pointer and does nothing once that is null.
  QPointer<WBSmallSummaryViewController> self(this);
  m_inactiveObserver = wb::NotificationCenter::Default().addObserver(
      kWBApplicationWillResignActiveNotification, nullptr, {}, [self](const wb::Notification&) {
        if (self) self->appWillBecomeInactive();
      });
  Ui::WBSmallSummaryViewControllerFancy& ui = *m_ui;
  m_view->setObjectName(QStringLiteral("WBSmallSummaryViewControllerFancy"));
  // The filter sees the view's resize events, on which setupTrackingAreas() runs again.
  m_view->installEventFilter(this);
  for (QPushButton* button : {ui.editButton, ui.cancelTaskButton, ui.enterPasswordButton}) {
    WBButtonUINormalization::normalize(button);
  }
  connect(ui.editButton, &QPushButton::clicked, this, &WBSmallSummaryViewController::editButtonClicked);
  connect(ui.cancelTaskButton, &QPushButton::clicked, this, &WBSmallSummaryViewController::cancelDiskTaskButtonClicked);
  connect(ui.firmwareUpdateButton, &QPushButton::clicked, this,
          [this] { updateFirmwareButtonClicked(m_ui->firmwareUpdateButton); });
  ui.baseStationInfoEnterPasswordTabView->setCurrentIndex(0);

  // The fields show the model's properties of the same names, and follow them.
  const std::pair<QLabel*, const char*> bindings[] = {
      {ui.baseStationName, "baseStationName"}, {ui.networkName, "networkName"},
      {ui.connectionQuality, "connectionQuality"}, {ui.ipAddress, "ipAddress"},
      {ui.lanIPAddress, "lanIpAddress"}, {ui.serialNumber, "serialNumber"},
      {ui.version, "firmwareVersion"}, {ui.status, "status"},
      {ui.connectedDevices, "connectedDevicesSummary"}};
  for (const auto& [field, name] : bindings) bindField(field, name);
  // The one column keeps its own width, as wide as the table in the form.
  for (WBInfoTableView* table : {static_cast<WBInfoTableView*>(ui.problemsTableView),
                                 static_cast<WBInfoTableView*>(ui.connectedClientsTableView)}) {
    // With stretching on, the last column would take its width from the table. Here it is set by
    // hand, and changeWidthIfNecessary() widens it by the same amount as the view.
    table->horizontalHeader()->setStretchLastSection(false);
    table->setColumnWidth(0, table->width());
    // The lists sit on the popover's own background.
    QPalette palette = table->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    table->setPalette(palette);
    table->viewport()->setAutoFillBackground(false);
  }
  // The rows must exist before the layout steps, because changeWidthIfNecessary() measures texts
  // against the label in a table's first row.
  reloadTables();
  showPictures();

  // The order matters: the height is fitted to the lists first, then the width to the longest
  // text, and last a strip for the buttons is added at the bottom. Each step starts from the size
  // the one before it left.
  layoutLists();
  m_shouldFlashScrollbar = true;
  changeWidthIfNecessary();
  positionEditAndTaskCancelButtons();
  prepareFirmwareUI();

  // State 0 means the field shows the serial number. The form's own label text is kept so that the
  // hidden cycle can put it back when it returns to 0.
  m_textFieldState = 0;
  m_serialNumberLabelText = ui.serialNumberLabel->text();
  ui.serialNumber->installEventFilter(this);

  buildProblemMenus();
  placeContextRows();
  setupTrackingAreas();
  // The flags may have been worked out by loadData() before the view existed, so they are put on
  // the new widgets now.
  applyButtonVisibility();
  fitPopover();
}

// Wraps the reading of one model property into a closure, runs it at once and keeps it for
// modelPropertyChanged() if the property has a notify signal. A property without one is shown as
// it is now and not followed. An unknown name gives an invalid property, which leaves the field
// empty.
void WBSmallSummaryViewController::bindField(QLabel* field, const char* name) {
  const QMetaObject* meta = m_dataModel->metaObject();
  const QMetaProperty property = meta->property(meta->indexOfProperty(name));
  // Device texts show as they stand, never read as markup.
  field->setTextFormat(Qt::PlainText);
  QPointer<QLabel> target(field);
  const auto show = [this, target, property] {
    // The serial number field shows another address while the hidden cycle is on one.
    if (target && !(target == m_ui->serialNumber && m_textFieldState != 0)) {
      target->setText(property.read(m_dataModel.get()).toString());
    }
  };
  show();
  if (property.hasNotifySignal()) {
    // The signal is known only at run time, so the slot is looked up by its signature text. If
    // modelPropertyChanged() is renamed or is no longer visible to the meta-object system, this
    // still compiles but the connection fails when it runs.
    connect(m_dataModel.get(), property.notifySignal(), this,
            metaObject()->method(metaObject()->indexOfMethod("modelPropertyChanged()")));
    m_bindings.push_back(show);
  }
}

// Runs all stored closures whichever property changed, so a single slot can serve the different
// notify signals.
void WBSmallSummaryViewController::modelPropertyChanged() {
  for (const auto& show : m_bindings) show();
}

void WBSmallSummaryViewController::buildProblemMenus() {
  Ui::WBProblemMenus& menus = *m_menusUi;
  const auto build = [this](std::initializer_list<QAction*> items) {
    auto* menu = new QMenu(m_menusForm);
    for (QAction* item : items) {
      // A null entry stands for a separator. In the descriptive menu the three items take indexes
      // 0 to 2 and the separator 3, so the widget action added afterwards lands at 4.
      if (item) {
        menu->addAction(item);
      } else {
        menu->addSeparator();
      }
    }
    return menu;
  };
  m_noInternetMenu = build({menus.noInternetIgnoreItem, menus.noInternetMoreInfoItem});
  m_noWANLinkMenu = build({menus.noWANLinkIgnoreItem, menus.noWANLinkMoreInfoItem});
  m_menuWithDescriptiveText =
      build({menus.descriptiveIgnoreItem, menus.descriptiveFixItem, menus.descriptiveMoreInfoItem, nullptr});
  // Index 4 hosts the problem's title and description.
  auto* descriptive = new QWidgetAction(m_menuWithDescriptiveText);
  // The widget action takes ownership of the view. The action belongs to the menu and the menu to
  // m_menusForm, so deleting that form in the destructor frees the whole chain.
  descriptive->setDefaultWidget(menus.descriptiveTextWithTitleView);
  m_menuWithDescriptiveText->addAction(descriptive);
  for (QAction* item : {menus.noInternetIgnoreItem, menus.noWANLinkIgnoreItem, menus.descriptiveIgnoreItem}) {
    // The item itself is captured, not its problem. The problem is read from the item's data when
    // it is triggered, so the data must be set before the menu is used.
    connect(item, &QAction::triggered, this, [this, item] { toggleIgnore(item); });
  }
  for (QAction* item : {menus.noInternetMoreInfoItem, menus.noWANLinkMoreInfoItem, menus.descriptiveMoreInfoItem}) {
    connect(item, &QAction::triggered, this, [this, item] { showMoreInfo(item); });
  }
  connect(menus.descriptiveFixItem, &QAction::triggered, this, [this, item = menus.descriptiveFixItem] { fixProblem(item); });
}

QWidget* WBSmallSummaryViewController::descriptiveTextWithTitleView() const {
  return m_menusUi ? m_menusUi->descriptiveTextWithTitleView : nullptr;
}
QLabel* WBSmallSummaryViewController::title1() const { return m_menusUi ? m_menusUi->title1 : nullptr; }
QLabel* WBSmallSummaryViewController::descriptiveText1() const {
  return m_menusUi ? m_menusUi->descriptiveText1 : nullptr;
}

// Returns the first match in menu order. An action without a "tag" property reads as 0, so a
// search for tag 0 can also find an untagged item or a separator.
QAction* WBSmallSummaryViewController::menuItemWithTag(const QMenu* menu, int tag) {
  if (!menu) return nullptr;
  for (QAction* item : menu->actions()) {
    if (item->property("tag").toInt() == tag) return item;
  }
  return nullptr;
}

// Makes new row views for both tables whichever list changed, so pointers to earlier row views
// must not be kept across a call.
void WBSmallSummaryViewController::reloadTables() {
  if (!m_ui) return;
  std::vector<QWidget*> problems;
  for (WBProblemCode* problem : m_dataModel->arrangedProblems()) {
    auto* row = new WBProblemTableCellView;
    row->textField()->setFont(m_ui->serialNumber->font());
    row->setController(this);
    row->setObjectValue(problem);
    problems.push_back(row);
  }
  m_ui->problemsTableView->setRowViews(problems);
  m_ui->connectedClientsTableView->setRowViews(
      WBConnectedClientTableCellView_RowsForClients(m_dataModel->arrangedClients()));
  // The rows take the column's width at once, shown or not, so that their texts can be measured.
  for (WBInfoTableView* table : {static_cast<WBInfoTableView*>(m_ui->problemsTableView),
                                 static_cast<WBInfoTableView*>(m_ui->connectedClientsTableView)}) {
    for (int row = 0; row < table->rowCount(); ++row) {
      QWidget* view = table->rowView(row);
      WBAutoresizing_Resize(view, QSize(table->columnWidth(0), kRowHeight));
      // Activating the layout gives the row's label its final width now rather than at the next
      // event loop pass. changeWidthIfNecessary() reads that width straight afterwards.
      if (view->layout()) view->layout()->activate();
    }
  }
}

void WBSmallSummaryViewController::showPictures() {
  if (!m_ui) return;
  // Without a layer, or with an empty image, the picture already in the label stays. The status
  // light is set in either case.
  if (m_topoObjectLayer && !m_topoObjectLayer->objectImage().isNull()) {
    m_ui->productImage->setPixmap(QPixmap::fromImage(m_topoObjectLayer->objectImage()));
  }
  const uint32_t mode = m_topoObjectLayer ? m_topoObjectLayer->statusLightMode() : 0;
  m_ui->statusLight->setPixmap(UIKit_ImageNamed(QString::fromLatin1(_StatusLightImage(mode)), 2.0));
}

void WBSmallSummaryViewController::layProblemsView() {
  Ui::WBSmallSummaryViewControllerFancy& ui = *m_ui;
  const int p = static_cast<int>(m_dataModel->arrangedProblems().size());
  const int height = kRowHeight * p;
  // The list hangs below the version label. With three problems and the label's bottom at 200, the
  // height is 42 and y is 200 - 6 - 42 = 152.
  const int y = _BottomLeftY(ui.versionLabelTextField) - kGapBelowVersion - height;
  _SetBottomLeftFrame(ui.problemsView, 0, y, ui.deviceSummaryView->width(), height);
  WBAutoresizing_Resize(ui.problemsContainerView, QSize(ui.problemsView->width(), height));
  const QRect table = BottomLeftGeometry_Frame(ui.problemsTableView);
  WBAutoresizing_Resize(ui.problemsTableView, QSize(table.width(), height));
  // move() counts from the top left, unlike the frames above, so 0 puts the table at the top of
  // its parent after the resizing.
  ui.problemsTableView->move(ui.problemsTableView->x(), 0);
  ui.problemsView->show();
}

void WBSmallSummaryViewController::layConnectedDevicesView() {
  Ui::WBSmallSummaryViewControllerFancy& ui = *m_ui;
  const int c = static_cast<int>(m_dataModel->arrangedClients().size());
  const int height = kRowHeight * c;
  // isHidden() tells whether the view itself was hidden. isVisible() would be false for a view
  // whose popover isn't on screen yet, and the clients would then be laid over the problems.
  const bool belowProblems = !ui.problemsView->isHidden();
  // Continuing the example with problems at y 152, the top is 152 - 9 = 143, and two clients of 28
  // points together give y 115. Without problems the list hangs 6 points below the version label
  // instead.
  const int top = belowProblems ? _BottomLeftY(ui.problemsView) - kGapBetweenLists
                                : _BottomLeftY(ui.versionLabelTextField) - kGapBelowVersion;
  _SetBottomLeftFrame(ui.connectedDevicesView, 0, top - height, ui.deviceSummaryView->width(), height);
  WBAutoresizing_Resize(ui.connectedClientsTableView, QSize(ui.connectedClientsTableView->width(), height));
  ui.connectedClientsTableView->move(ui.connectedClientsTableView->x(), 0);
  ui.connectedDevicesView->show();
}

void WBSmallSummaryViewController::layoutLists() {
  Ui::WBSmallSummaryViewControllerFancy& ui = *m_ui;
  int lowest = _BottomLeftY(ui.firmwareVersionView);
  const bool problems = !m_dataModel->arrangedProblems().isEmpty();
  const bool clients = !m_dataModel->arrangedClients().empty();
  // Problems are placed before clients, because the clients' position is taken from the frame of
  // the problems view.
  if (problems) {
    layProblemsView();
    lowest = _BottomLeftY(ui.problemsView);
  }
  if (clients) {
    layConnectedDevicesView();
    lowest = _BottomLeftY(ui.connectedDevicesView);
  }
  const int height = m_view->height();
  // Moves the bottom edge to just below the lowest item. The present height cancels out, so the
  // change is 9 - lowest with a list and 8 - lowest without: a lowest edge at 115 shrinks the view
  // by 106, and one at -20 makes it 29 taller.
  const int newHeight = height - lowest + ((problems || clients) ? kGapBetweenLists : 8);
  resizeViewBy(0, newHeight - height);
}

// Finds the largest amount by which a text exceeds its label and widens the view by that much. A
// name 180.6 wide in a label of 150 gives 30, and a network name 37.4 too wide then raises that to
// 37.4, so the view grows by 37. If everything fits, nothing changes.
void WBSmallSummaryViewController::changeWidthIfNecessary() {
  Ui::WBSmallSummaryViewControllerFancy& ui = *m_ui;
  qreal d = 0;
  const qreal name = _TextWidth(ui.baseStationName->text(), ui.baseStationName);
  if (name > ui.baseStationName->width()) d = std::floor(name) - ui.baseStationName->width();
  if (!ui.networkName->text().isEmpty()) {
    const qreal extra = _TextWidth(ui.networkName->text(), ui.networkName) - ui.networkName->width();
    if (extra > d) d = extra;
  }
  // The label of the first row stands for the whole column, both for the font and for the width
  // available. An empty table has no such row and asks for no extra width.
  const auto widest = [&](WBInfoTableView* table, const QStringList& texts) {
    if (table->columnCount() < 1 || table->rowCount() < 1) return;
    QWidget* row = table->rowView(0);
    auto* problemRow = qobject_cast<WBProblemTableCellView*>(row);
    auto* clientRow = qobject_cast<WBConnectedClientTableCellView*>(row);
    QLabel* cell = problemRow ? problemRow->textField() : clientRow ? clientRow->textField() : nullptr;
    if (!cell) return;
    qreal w = 0;
    for (const QString& text : texts) w = std::max(w, _TextWidth(text, cell));
    if (w > cell->width() && (w - cell->width()) > d) d = std::floor(w - cell->width());
  };
  QStringList problemTitles;
  for (WBProblemCode* problem : m_dataModel->arrangedProblems()) problemTitles << problem->localizedProblemCode();
  widest(ui.problemsTableView, problemTitles);
  QStringList clientNames;
  for (const WBConnectedClient& client : m_dataModel->arrangedClients()) clientNames << client.name;
  widest(ui.connectedClientsTableView, clientNames);
  if (d == 0) return;
  resizeViewBy(static_cast<int>(std::floor(d)), 0);
  const int dw = static_cast<int>(std::floor(d));
  // The columns don't stretch with their tables, so they get the same extra width here, or the
  // longer texts would still be cut.
  ui.problemsTableView->setColumnWidth(0, ui.problemsTableView->columnWidth(0) + dw);
  ui.connectedClientsTableView->setColumnWidth(0, ui.connectedClientsTableView->columnWidth(0) + dw);
}

void WBSmallSummaryViewController::positionEditAndTaskCancelButtons() {
  Ui::WBSmallSummaryViewControllerFancy& ui = *m_ui;
  // Grows the view before the frames below are read, since the resizing can move the controls and
  // the scroll view.
  resizeViewBy(0, ui.editButton->height() + 8);
  for (QWidget* control : {static_cast<QWidget*>(ui.editButton), static_cast<QWidget*>(ui.cancelTaskButton),
                           static_cast<QWidget*>(ui.enterPasswordButton), static_cast<QWidget*>(ui.progressSpinner)}) {
    const QRect frame = BottomLeftGeometry_Frame(control);
    // The four controls share one line, 9 points above the bottom edge. Which of them show is
    // decided by applyButtonVisibility().
    _SetBottomLeftFrame(control, frame.x(), 9, frame.width(), frame.height());
  }
  // The scroll view's bottom moves up to 8 points above the Edit button; its top stays.
  QScrollArea* scroll = ui.deviceSummaryScrollView;
  // With a button 20 points high, the scroll view's bottom belongs at 9 + 20 + 8 = 37. If it lies
  // at 10 now, the scroll view loses 27 points of height.
  const int grew = 9 + ui.editButton->height() + 8 - _BottomLeftY(scroll);
  WBAutoresizing_Grow(scroll, 0, -grew);
}

void WBSmallSummaryViewController::adjustDeviceSummaryView() {
  Ui::WBSmallSummaryViewControllerFancy& ui = *m_ui;
  QWidget* lowest = nullptr;
  // When clients are shown they lie below any problems, so they are checked first.
  if (!ui.connectedDevicesView->isHidden()) {
    lowest = ui.connectedDevicesView;
  } else if (!ui.problemsView->isHidden()) {
    lowest = ui.problemsView;
  }
  QWidget* content = ui.deviceSummaryView;
  // The visible height: the scroll view has no frame and no horizontal scroll bar.
  const int visible = ui.deviceSummaryScrollView->contentsRect().height();
  // The height at which the lowest list ends at the bottom edge; never less
  // than the visible height, so that fitting twice changes nothing.
  const int needed = lowest ? content->height() - _BottomLeftY(lowest) : visible;
  const int height = std::max(visible, needed);
  const bool grew = height > content->height();
  // The content may also shrink here, when a list got shorter, but not below the visible height.
  content->resize(content->width(), height);
  if (grew && m_shouldFlashScrollbar) {
    // A short show of the scroll bar: the content goes on below.
    ui.deviceSummaryScrollView->verticalScrollBar()->setValue(0);
    m_shouldFlashScrollbar = false;
  }
}

void WBSmallSummaryViewController::prepareFirmwareUI() {
  Ui::WBSmallSummaryViewControllerFancy& ui = *m_ui;
  WBFirmwareVersionView* line = ui.firmwareVersionView;
  // The delegate is in place before the line is set up, since it is this controller that supplies
  // the version texts for the line's states.
  line->setDelegate(this);
  line->awakeFromNib(ui.version, ui.firmwarePopdownImage, ui.firmwareUpdateButton);
  QMenu* menu = line->firmwareMenu();
  // Version entries pass their action on as the sender, which tells updateFirmwareButtonClicked()
  // that the menu and not the button was used. The entry for another version goes to the file
  // panel.
  WBFirmwareMenu_Fill(menu, m_dataModel->firmwareMenuItems(), this,
                      {[this](QAction* action) { updateFirmwareButtonClicked(action); },
                       [this] { updateFirmwareOtherButtonClicked(); }});
  WBSetupController* controller = setupController();
  if (wb::Ref<wb::String> newest = controller ? controller->newestFirmwareVersion() : nullptr) {
    // The version is an argument of our own format, never a format.
    const wb::Ref<wb::String> tip = LocString_FillFormat(
        LocString_FromTable("SoftwareUpdateUpdateToVersionButton", kDeskelTable)->str(), {newest->str()});
    ui.firmwareUpdateButton->setToolTip(tip ? QString::fromStdString(tip->str()) : QString());
  }
  WBButtonUINormalization::normalize(ui.firmwareUpdateButton);
  line->adjustTextFieldWidth();
  ui.version->setToolTip(ui.version->text());
}

// Shows two of the three rows: connection and IP address for a wireless node, otherwise IP address
// and LAN address. A missing node counts as not wireless. The upper row is moved to the top of the
// context view, so a 14 point row in a view of 28 gets y 14, while the second keeps its place.
void WBSmallSummaryViewController::placeContextRows() {
  Ui::WBSmallSummaryViewControllerFancy& ui = *m_ui;
  const int h = ui.contextView->height();
  const bool wireless = m_node && m_node->hasWirelessConnection();
  QWidget* top = wireless ? ui.connectionView : ui.ipAddressView;
  QWidget* below = wireless ? ui.ipAddressView : ui.lanIPAddressView;
  const QRect frame = BottomLeftGeometry_Frame(top);
  _SetBottomLeftFrame(top, frame.x(), h - frame.height(), frame.width(), frame.height());
  top->show();
  below->show();
  for (QWidget* row : {ui.connectionView, ui.ipAddressView, ui.lanIPAddressView}) {
    if (row != top && row != below) row->hide();
  }
}

// Decides which fields may open a hover. It must run after placeContextRows(), which shows or
// hides the connection row, and it runs again when the view is resized. Installing the same event
// filter again doesn't make events arrive twice.
void WBSmallSummaryViewController::setupTrackingAreas() {
  Ui::WBSmallSummaryViewControllerFancy& ui = *m_ui;
  m_tracked[static_cast<size_t>(Hover::Network)] = m_dataModel->wirelessInfoPresent();
  m_tracked[static_cast<size_t>(Hover::Connection)] = !ui.connectionView->isHidden();
  m_tracked[static_cast<size_t>(Hover::Device)] = true;
  for (QWidget* field : {static_cast<QWidget*>(ui.networkName), static_cast<QWidget*>(ui.connectionQuality),
                         static_cast<QWidget*>(ui.baseStationName)}) {
    field->setAttribute(Qt::WA_Hover);
    field->installEventFilter(this);
  }
}

void WBSmallSummaryViewController::resizeViewBy(int dw, int dh) {
  // fitPopover() leaves the view with a fixed size, so the limits must be lifted or the resize
  // would have no effect. The last call here fixes the new size again.
  m_view->setMinimumSize(0, 0);
  m_view->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  WBAutoresizing_Grow(m_view, dw, dh);
  fitPopover();
}

void WBSmallSummaryViewController::fitPopover() {
  if (!m_view) return;
  m_view->setFixedSize(m_view->size());
  WBSmallSummaryViewControllerHost* host = topoViewController();
  if (WBPopover* popover = host ? host->popover() : nullptr) {
    // The popover may hold some other content by now, so it is adjusted only if it shows this
    // view.
    if (popover->contentWidget() == m_view) popover->adjustSize();
  }
}

// ---- buttons

void WBSmallSummaryViewController::setActionButtonsVisibility() {
  WBSetupController* controller = setupController();
  const QVariant productID = m_dataModel->property("baseStationProductID");
  // A product ID that isn't known yet counts as supported.
  const bool unsupported = productID.isValid() && IsUnsupportedProductID(static_cast<int32_t>(productID.toLongLong()));
  const uint32_t state = controller ? controller->taskState() : 0;
  // Edit and the password button exclude each other through m_needsPassword, and both need an
  // idle, supported device. Without a setup controller the state is taken as 0, so Edit has to
  // test the controller separately.
  m_showEditButton = controller && controller->hasSettingsLevel(3) && state == 0 && !unsupported && !m_needsPassword;
  m_showPasswordButton = !unsupported && state == 0 && m_needsPassword;
  m_showCancelTaskButton = state == kTaskStateDiskTask;
  if (state == kTaskStateDiskTask) {
    const uint32_t code = controller->taskCode();
    // The title is set when the task code changes, not on each refresh. A code other than the two
    // listed keeps the title the button had.
    if (code != m_diskTaskCode) {
      const char* title = code == MXPCode("EraI") ? "CancelErase" : code == MXPCode("ArcI") ? "CancelArchive" : nullptr;
      if (title) {
        // The title needs the view.
        view();
        m_ui->cancelTaskButton->setText(_Text(title));
        WBButtonUINormalization::normalize(m_ui->cancelTaskButton);
      }
    }
    m_diskTaskCode = code;
  } else {
    // Forgetting the code makes the next disk task set its title again, even if it is of the same
    // kind as the last.
    m_diskTaskCode = 0;
  }
  m_showFirmwareUpdateButton = state == 0 && !m_dataModel->newestFirmwareVersion().isEmpty();
  applyButtonVisibility();
}

// m_document is set from the click on Edit until the document is handed over. In that time Edit
// stays hidden and the spinner shows, whatever the flags say.
void WBSmallSummaryViewController::applyButtonVisibility() {
  if (!m_ui) return;
  // An Edit under way keeps the button hidden until its document is up.
  m_ui->editButton->setVisible(m_showEditButton && !m_document);
  m_ui->enterPasswordButton->setVisible(m_showPasswordButton);
  m_ui->cancelTaskButton->setVisible(m_showCancelTaskButton);
  m_ui->progressSpinner->setVisible(m_showCancelTaskButton || m_document);
  m_ui->firmwareUpdateButton->setVisible(m_showFirmwareUpdateButton);
}

// ---- Edit

void WBSmallSummaryViewController::setEditButtonEnabled(bool enable) {
  // The enabled state changes at once. The flag affects visibility at the next
  // applyButtonVisibility(), and setActionButtonsVisibility() works it out afresh.
  m_showEditButton = enable;
  if (m_ui) m_ui->editButton->setEnabled(enable);
}

void WBSmallSummaryViewController::editButtonClicked() {
  const WBDocumentServices& documents = WBDocumentServices_Shared();
  // One Edit at a time: while a document is still loading, further clicks are ignored.
  if (!documents.makeDocument || m_document) return;
  WBSetupController* controller = setupController();
  const wb::Ref<wb::Dictionary> info = m_node ? m_node->info() : nullptr;
  // The node's own record is preferred, with the setup controller's as a fallback. The identifier
  // made from it decides whether a document for this device is already open.
  const wb::Dictionary* record = info ? info.get() : (controller ? controller->hailnetRecord() : nullptr);
  const std::string identifier = documents.documentIdentifierFromBaseStation(record, nullptr);
  // The Option key is read at the click and remembered, because the document may finish loading
  // much later, when the key is no longer held.
  m_shouldOpenNewWindow = UIModifiers_Current().option;
  if (QWidget* focus = m_view ? m_view->focusWidget() : nullptr) focus->clearFocus();
  // An open document for the same device is brought to the front and no second one is made. A
  // problem passed on by fixProblem() isn't handed to it.
  if (WBDocumentInterface* open = documents.openDocumentWithIdentifier(identifier)) {
    if (QWidget* window = open->windowForSheet()) {
      window->raise();
      window->activateWindow();
    }
    if (WBSmallSummaryViewControllerHost* host = topoViewController()) host->dismissPopoverIfVisible();
    return;
  }
  m_document = documents.makeDocument();
  if (m_ui) {
    m_ui->editButton->hide();
    m_ui->progressSpinner->show();
  }
  WBSmallSummaryViewControllerHost* host = topoViewController();
  // The document is fully set up before openDocument(), because loading may finish within that
  // call and show it straight away.
  m_document->setSetupController(m_dataModel->setupController());
  m_document->setTopoViewController(host ? host->summaryHostWindow() : nullptr);
  m_document->setTopoObjectLayer(m_topoObjectLayer);
  m_document->setSettingToShow(0);
  m_document->setProblemToFix(0);
  m_document->setDisplayedAsASheet(!m_shouldOpenNewWindow);
  m_document->setIdentifier(identifier);
  if (m_problemToFix != 0) m_document->setProblemToFix(m_problemToFix);
  openDocument();
}

// Starts loading and finishes in one of three ways: at once if the document has no "dataIsLoaded"
// property, at once if that is already true, or later through the property's notify signal.
void WBSmallSummaryViewController::openDocument() {
  m_document->loadDocument();
  // "dataIsLoaded" is observed on the document object.
  auto* object = dynamic_cast<QObject*>(m_document.get());
  const QMetaObject* meta = object ? object->metaObject() : nullptr;
  const int index = meta ? meta->indexOfProperty("dataIsLoaded") : -1;
  if (index < 0) {
    WB_LOG(controller_smallsummary, kLogLevelError, "### the document tells no \"dataIsLoaded\"\n");
    finishOpeningDocument();
    return;
  }
  const QMetaProperty property = meta->property(index);
  if (property.read(object).toBool()) {
    finishOpeningDocument();
    return;
  }
  const QMetaMethod slot = metaObject()->method(metaObject()->indexOfMethod("documentDataIsLoaded()"));
  // The connection is kept so that finishOpeningDocument() or the destructor can end it.
  m_documentLoaded = connect(object, property.notifySignal(), this, slot);
}

void WBSmallSummaryViewController::documentDataIsLoaded() {
  auto* object = dynamic_cast<QObject*>(m_document.get());
  WB_LOG(controller_smallsummary, kLogLevelTrace, "keyPath: %s change: %d\n", "dataIsLoaded",
         object && object->property("dataIsLoaded").toBool() ? 1 : 0);
  // The signal tells of a change, not of its direction, so the value is read again. While it is
  // false the wait goes on.
  if (object && object->property("dataIsLoaded").toBool()) finishOpeningDocument();
}

void WBSmallSummaryViewController::finishOpeningDocument() {
  // Disconnected first, so that a further change of the property can't run these steps again after
  // the document has been given away.
  if (m_documentLoaded) disconnect(m_documentLoaded);
  m_documentLoaded = {};
  const WBDocumentServices& documents = WBDocumentServices_Shared();
  WBSmallSummaryViewControllerHost* host = topoViewController();
  // Ownership moves to the document services and the returned pointer is just borrowed. Without
  // that service the reset below destroys the document and nothing is shown.
  WBDocumentInterface* document = documents.addDocument ? documents.addDocument(std::move(m_document)) : nullptr;
  // Must come before applyButtonVisibility(), which keeps Edit hidden as long as m_document is
  // set.
  m_document.reset();
  if (document) {
    if (m_shouldOpenNewWindow) {
      document->showDocument(nullptr);
      if (QWidget* window = document->windowForSheet()) {
        const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (screen) {
          QRect frame = window->frameGeometry();
          // Centered by the window's outer frame in the area left free by panels and docks, on the
          // screen the window is on.
          frame.moveCenter(screen->availableGeometry().center());
          window->move(frame.topLeft());
        }
        window->raise();
        window->activateWindow();
      }
    } else {
      document->showDocument(host ? host->summaryHostWindow() : nullptr);
    }
  }
  if (m_ui) m_ui->progressSpinner->setVisible(m_showCancelTaskButton);
  applyButtonVisibility();
  if (host) host->dismissPopoverIfVisible();
}

// ---- problems

void WBSmallSummaryViewController::fixProblem(QAction* item) {
  WBProblemCode* problem = _ProblemOf(item);
  if (!problem || problem->problemCode() == 0) return;
  // The code reaches the new document through this member, since the click handler takes no
  // argument. It is read during the call, and clearing it afterwards keeps a later plain Edit from
  // opening at this problem.
  m_problemToFix = problem->problemCode();
  editButtonClicked();
  m_problemToFix = 0;
}

void WBSmallSummaryViewController::toggleIgnore(QAction* item) {
  WBProblemCode* problem = _ProblemOf(item);
  WBSetupController* controller = setupController();
  if (!problem || !controller) return;
  // Marked as changing before the request, so the row can show that while the settings are on
  // their way.
  problem->setChanging(true);
  const MXPStatus status = problem->ignored() ? controller->unIgnoreProblemCode(problem->problemCode())
                                              : controller->ignoreProblemCode(problem->problemCode());
  if (status != kMXPStatus_NoError) {
    WB_LOG(controller_smallsummary, kLogLevelError, "### the problem's ignore state was not changed: %d\n", status);
  }
  // Runs even when the call above reported an error, which is only logged.
  controller->updateSettingsAsync();
}

void WBSmallSummaryViewController::showMoreInfo(QAction* item) {
  WBProblemCode* problem = _ProblemOf(item);
  WBSmallSummaryViewControllerHost* host = topoViewController();
  if (!problem || problem->problemCode() == 0 || !host) return;
  const wb::Ref<wb::Dictionary> info = m_node ? m_node->info() : nullptr;
  host->startProblemMoreInfoSheetForBaseStationProblemCode(info.get(), problem->problemCode());
}

// ---- Cancel Task

void WBSmallSummaryViewController::cancelDiskTaskButtonClicked() {
  WBSetupController* controller = setupController();
  // The state is tested again, because the task may have ended between the moment the button was
  // shown and the click.
  if (!controller || controller->taskState() != kTaskStateDiskTask) return;
  const MXPStatus status = controller->cancelTask();
  WB_LOG(controller_smallsummary, kLogLevelTrace, "cancelTask: %d\n", status);
  if (WBSmallSummaryViewControllerHost* host = topoViewController()) host->dismissPopoverIfVisible();
}

// ---- firmware

std::optional<QString> WBSmallSummaryViewController::wbFirmwareVersionViewStringForState(WBFirmwareVersionView*,
                                                                                         int32_t state) {
  // States 0 and 1 choose between two versions of the model. Any other state gives no value at
  // all, which the caller can tell from an empty version.
  if (state == 0) return m_dataModel->firmwareVersion();
  if (state == 1) return m_dataModel->firmwareSourceVersion();
  return std::nullopt;
}

void WBSmallSummaryViewController::updateFirmwareButtonClicked(QObject* sender) {
  const bool button = m_ui && sender == m_ui->firmwareUpdateButton;
  // The button stands for index 0, the first entry of the model's firmware versions. A menu action
  // takes the index that the version line holds.
  const int64_t index = button ? 0 : static_cast<int64_t>(m_ui ? m_ui->firmwareVersionView->itemIndex() : 0);
  // With the warning turned off by preference the update starts here. Otherwise the confirmation
  // gets the index and this controller, and the popover closes.
  if (_BoolPref(kConfirmationSheetDefault_DontPerformBaseRestartWarning)) {
    updateFirmwareByIndex(index);
    return;
  }
  WBSmallSummaryViewControllerHost* host = topoViewController();
  ConfirmFirmwareUpdateViewController::confirmFirmwareUpdateViewControllerFirmwareIndexContextInfo(
      host ? host->summaryHostWindow() : nullptr, index, this);
  if (host) host->dismissPopoverIfVisible();
}

void WBSmallSummaryViewController::updateFirmwareOtherButtonClicked() {
  WBSmallSummaryViewControllerHost* host = topoViewController();
  QWidget* window = host ? host->summaryHostWindow() : nullptr;
  const QString path = UIHost_Current().runOpenPanel(window, QString(), {QStringLiteral("(*.basebinary)")});
  // An empty path means that no file was chosen, so the popover stays and nothing starts.
  if (path.isEmpty()) return;
  if (_BoolPref(kConfirmationSheetDefault_DontPerformBaseRestartWarning)) {
    updateFirmwareByURL(path);
    return;
  }
  ConfirmFirmwareUpdateViewController::confirmFirmwareUpdateViewControllerFirmwareFileContextInfo(window, path, this);
  if (host) host->dismissPopoverIfVisible();
}

// Prepares a task with its window, layer and setup controller. Both callers drop the returned
// pointer at the end of the statement that starts the task, so this controller is not what keeps a
// running task alive.
std::shared_ptr<WBFirmwareUpdateTaskController> WBSmallSummaryViewController::makeFirmwareTask() {
  std::shared_ptr<WBFirmwareUpdateTaskController> task = WBFirmwareUpdateTaskController::create();
  WBSmallSummaryViewControllerHost* host = topoViewController();
  FirmwareTopology::shared().setHost(host);
  task->setTopoViewController(&FirmwareTopology::shared());
  task->modalTaskController()->setHostingWindow(host ? host->summaryHostWindow() : nullptr);
  task->setTargetTopoObject(m_topoObjectLayer);
  task->setTargetSetupController(m_dataModel->setupController());
  return task;
}

void WBSmallSummaryViewController::updateFirmwareByIndex(int64_t index) {
  const wb::Ref<wb::Array>& versions = m_dataModel->firmwareVersions();
  // The list may have been replaced since the index was chosen, so the range is checked here: with
  // three versions, 0 to 2 are accepted. A missing list or an entry that isn't a dictionary also
  // ends without a task.
  if (!versions || index < 0 || static_cast<size_t>(index) >= versions->count()) return;
  const wb::Value* entry = versions->at(static_cast<size_t>(index));
  const wb::Dictionary* firmware = entry ? entry->asDictionary() : nullptr;
  if (!firmware) return;
  const MXPStatus status = makeFirmwareTask()->startDownloadAndInstallForDevice(firmware);
  WB_LOG(controller_smallsummary, kLogLevelTrace, "startDownloadAndInstallForDevice: %d\n", status);
}

void WBSmallSummaryViewController::updateFirmwareByURL(const QString& path) {
  const MXPStatus status = makeFirmwareTask()->startLocalInstallForDevice(path);
  WB_LOG(controller_smallsummary, kLogLevelTrace, "startLocalInstallForDevice: %d\n", status);
}

// ---- re-layout while shown

void WBSmallSummaryViewController::problemsChanged() {
  if (!m_awakened) return;
  Ui::WBSmallSummaryViewControllerFancy& ui = *m_ui;
  // The new rows are made first, even when the list turns out to be empty, so that the table
  // doesn't keep rows for problems that are gone.
  reloadTables();
  const bool shown = !ui.problemsView->isHidden();
  if (m_dataModel->arrangedProblems().isEmpty()) {
    if (!shown) return;
    // Posted while the view is still shown, so observers can let go of anything attached to it.
    // The same holds for the update notice below.
    wb::NotificationCenter::Default().post(kWBProblemViewWillBeRemovedNotification, this, nullptr);
    const int removed = ui.problemsView->height() + 12;
    ui.problemsView->hide();
    if (!ui.connectedDevicesView->isHidden()) {
      const QRect frame = BottomLeftGeometry_Frame(ui.connectedDevicesView);
      _SetBottomLeftFrame(ui.connectedDevicesView, frame.x(), frame.y() + removed, frame.width(), frame.height());
    }
  } else {
    wb::NotificationCenter::Default().post(kWBProblemViewWillBeUpdatedNotification, this, nullptr);
    layProblemsView();
    if (!ui.connectedDevicesView->isHidden()) {
      const QRect frame = BottomLeftGeometry_Frame(ui.connectedDevicesView);
      // The clients keep their height and follow the problems' new bottom edge. Going from one
      // problem to three lowers that edge, and with it the clients, by 28 points.
      _SetBottomLeftFrame(ui.connectedDevicesView, frame.x(), _BottomLeftY(ui.problemsView) - kGapBetweenLists - frame.height(),
                          frame.width(), frame.height());
    }
  }
  // The view itself keeps its size while shown. Longer lists make the content of the scroll view
  // taller instead.
  adjustDeviceSummaryView();
}

void WBSmallSummaryViewController::connectedClientsChanged() {
  if (!m_awakened) return;
  Ui::WBSmallSummaryViewControllerFancy& ui = *m_ui;
  reloadTables();
  if (m_dataModel->arrangedClients().empty()) {
    // The clients are the lowest list, so nothing below them has to move when they are hidden or
    // laid out again.
    ui.connectedDevicesView->hide();
  } else {
    layConnectedDevicesView();
  }
  adjustDeviceSummaryView();
}

// ---- hovers

std::optional<WBSmallSummaryViewController::Hover> WBSmallSummaryViewController::hoverOfField(const QObject* field) const {
  // eventFilter() also uses this as its test of whether an enter or leave event concerns a hover
  // field at all.
  if (!m_ui || !field) return std::nullopt;
  if (field == m_ui->networkName) return Hover::Network;
  if (field == m_ui->connectionQuality) return Hover::Connection;
  if (field == m_ui->baseStationName) return Hover::Device;
  return std::nullopt;
}

void WBSmallSummaryViewController::mouseEnteredField(QWidget* field) {
  const std::optional<Hover> hover = hoverOfField(field);
  if (!hover || !m_tracked[static_cast<size_t>(*hover)]) return;
  DispatchTimerRef& timer = m_hoverTimers[static_cast<size_t>(*hover)];
  // Entering again restarts the wait, so a field has one pending timer at most.
  if (timer) DispatchTimer_Cancel(timer);
  QPointer<WBSmallSummaryViewController> self(this);
  const Hover which = *hover;
  timer = MainLoop_CreateTimer(kHoverDelay, ClockDuration::zero(), [self, which] {
    if (!self) return;
    // The slot is cleared before the window opens, so a timer in it means a wait that is still
    // running. The pointer's position is read now, not when it entered the field.
    self->m_hoverTimers[static_cast<size_t>(which)] = nullptr;
    self->showHover(which, QCursor::pos());
  });
}

void WBSmallSummaryViewController::mouseExitedField(QWidget* field) {
  const std::optional<Hover> hover = hoverOfField(field);
  // Whether the field is tracked isn't tested here, so a hover opened before its tracking was
  // turned off still closes.
  if (!hover) return;
  DispatchTimerRef& timer = m_hoverTimers[static_cast<size_t>(*hover)];
  if (timer) DispatchTimer_Cancel(timer);
  timer = nullptr;
  closeHover(*hover);
}

void WBSmallSummaryViewController::closeHover(Hover hover) {
  std::unique_ptr<WBHoverWindow>& window = m_hoverWindows[static_cast<size_t>(hover)];
  // The window goes before the controller, because it shows a view made by that controller.
  if (window) window->close();
  window.reset();
  if (hover == Hover::Network) m_networkInfoController.reset();
  if (hover == Hover::Connection) m_connectionInfoController.reset();
  if (hover == Hover::Device) m_deviceInfoController.reset();
}

void WBSmallSummaryViewController::closeAllHovers() {
  for (Hover hover : {Hover::Network, Hover::Connection, Hover::Device}) {
    DispatchTimerRef& timer = m_hoverTimers[static_cast<size_t>(hover)];
    if (timer) DispatchTimer_Cancel(timer);
    timer = nullptr;
    closeHover(hover);
  }
}

QWidget* WBSmallSummaryViewController::hoverWindow(Hover hover) const {
  return m_hoverWindows[static_cast<size_t>(hover)].get();
}

void WBSmallSummaryViewController::showHover(Hover hover, QPoint pointer) {
  // The old window must be gone before makeHoverContent() replaces the controller whose view it
  // shows. No content, as for a connection without statistics, means no window.
  closeHover(hover);
  QWidget* content = makeHoverContent(hover);
  if (!content) return;
  m_hoverWindows[static_cast<size_t>(hover)] = WBHoverPlacement_Show(content, pointer);
}

WBSmallSummaryViewController::NetworkHoverValues WBSmallSummaryViewController::networkHoverValues() const {
  NetworkHoverValues values;
  WBSetupController* controller = setupController();
  const BSRef device = controller ? controller->bsRef() : nullptr;
  const bool dualBand = controller && controller->hasMXPFeature(MXPCode("sbDB"));
  // The two-band form needs both the device feature and a network mode summary other than 5. The
  // values below are filled in for either form.
  values.form = dualBand && BSGetNetworkModeSummary(device) != 5 ? QStringLiteral("WBNetworkInfoHover_SDB")
                                                                 : QStringLiteral("WBNetworkInfoHover");
  const auto text = [](const char* prefix, const QVariant& value) {
    if (!value.isValid()) return QString();
    // The prefix and the value form the lookup key, so a channel value of 6 is looked up as
    // "bsRC.6". A value that is missing gives an empty text without a lookup.
    const std::string key = prefix + value.toString().toStdString();
    return QString::fromStdString(LocString_FromTable(key.c_str(), kSettingsTable)->str());
  };
  const auto radioPath = [](const char* code, int32_t radio) {
    return BSSettingKeyForRadio(FourCCFromNSString(code), radio)->str();
  };
  // A radio's channel, or the one its settings choose unless the radio is off (3000).
  const auto channel = [&](int32_t radio, const char* settingsKey) {
    QVariant value = m_dataModel->valueForSettingPath(radioPath("bsRC", radio).c_str());
    // The value 3000 is kept and looked up as "bsRC.3000". Any other valid value is replaced by
    // the one under the settings key, and a missing one stays missing and shows as empty.
    if (value.isValid() && value.toLongLong() != 3000) value = m_dataModel->valueForSettingKey(settingsKey);
    return text("bsRC.", value);
  };
  values.channel5 = channel(BSGet5GHzRadioIndex(device), "radioChannel5GHz");
  values.channel24 = channel(BSGet24GHzRadioIndex(device), "radioChannel2_4GHz");
  values.channel = text("bsRC.", m_dataModel->valueForSettingPath(radioPath("raCh", -1).c_str()));
  values.security = text("bsSM.", m_dataModel->valueForSettingPath(radioPath("bsSM", -1).c_str()));
  return values;
}

WBSmallSummaryViewController::DeviceHoverValues WBSmallSummaryViewController::deviceHoverValues() const {
  DeviceHoverValues values;
  WBSetupController* controller = setupController();
  values.form = controller && controller->hasMXPFeature(MXPCode("sbDB")) ? QStringLiteral("WBDeviceInfoHover_SDB")
                                                                         : QStringLiteral("WBDeviceInfoHover");
  // The same address goes into both fields, since the plain form and the two-band form are served
  // by one set of values.
  values.wifiID = values.wifi_2_4_ID = m_dataModel->property("twoPointFourGHzMacAddress").toString();
  values.wifi_5_ID = m_dataModel->property("fiveGHzMacAddress").toString();
  values.ethernetID = m_dataModel->property("wanMacAddress").toString();
  values.productName = m_dataModel->fullProductName();
  return values;
}

wb::Ref<wb::Dictionary> WBSmallSummaryViewController::connectionHoverStatistics() const {
  // The statistics belong to the parent node, and only if that is a device connection. The shared
  // pointer keeps the parent alive while they are fetched.
  const TopoNodePtr parent = m_node ? m_node->parent() : nullptr;
  const auto* connection = dynamic_cast<const TopoDeviceConnectionNode*>(parent.get());
  return connection ? connection->deviceConnectionStats() : nullptr;
}

QWidget* WBSmallSummaryViewController::makeHoverContent(Hover hover) {
  // Each hover's controller lives while its window shows.
  switch (hover) {
    case Hover::Network: {
      const NetworkHoverValues values = networkHoverValues();
      m_networkInfoController = std::make_unique<WBNetworkInfoViewController>(values.form);
      m_networkInfoController->setSecurity(values.security);
      m_networkInfoController->setChannel24(values.channel24);
      m_networkInfoController->setChannel5(values.channel5);
      m_networkInfoController->setChannel(values.channel);
      return m_networkInfoController->view();
    }
    case Hover::Connection: {
      wb::Ref<wb::Dictionary> statistics = connectionHoverStatistics();
      // Tested before a controller is made, so a refused hover leaves nothing behind to clean up.
      if (!statistics) return nullptr;
      m_connectionInfoController = std::make_unique<WBConnectionInfoViewController>();
      m_connectionInfoController->setConnectionStats(statistics);
      return m_connectionInfoController->view();
    }
    case Hover::Device: {
      const DeviceHoverValues values = deviceHoverValues();
      m_deviceInfoController = std::make_unique<WBDeviceInfoViewController>(values.form);
      m_deviceInfoController->setProductName(values.productName);
      m_deviceInfoController->setEthernetID(values.ethernetID);
      m_deviceInfoController->setWifiID(values.wifiID);
      m_deviceInfoController->setWifi_2_4_ID(values.wifi_2_4_ID);
      m_deviceInfoController->setWifi_5_ID(values.wifi_5_ID);
      return m_deviceInfoController->view();
    }
  }
  return nullptr;
}

void WBSmallSummaryViewController::appWillBecomeInactive() {
  closeAllHovers();
  WBConnectedClientTableCellView::hideClientInfoWindow();
}

// ---- the hidden serial-number cycle

bool WBSmallSummaryViewController::mouseUp(QWidget* target, bool optionDown) {
  // The cycle needs the Option key, the preference and, below, a US English locale. False lets the
  // event go on to the field as usual.
  if (!m_ui || target != m_ui->serialNumber || !optionDown || !_BoolPref(kHiddenInfoOptionsDefault)) return false;
  const QLocale locale;
  if (locale.territory() != QLocale::UnitedStates || locale.language() != QLocale::English) return false;
  return cycleSerialNumber();
}

// Steps through serial number, Ethernet, 5 GHz and 2.4 GHz addresses and stops at the first that
// isn't empty. From Ethernet with no Wi-Fi address, states 2 and 3 are passed over and the serial
// number returns. Four steps lead back to the starting state, so the loop ends even if nothing
// else has a value.
bool WBSmallSummaryViewController::cycleSerialNumber() {
  const QString wan = m_dataModel->property("wanMacAddress").toString();
  const QString five = m_dataModel->property("fiveGHzMacAddress").toString();
  const QString twoFour = m_dataModel->property("twoPointFourGHzMacAddress").toString();
  int state = m_textFieldState;
  for (int step = 0; step < 4; ++step) {
    state = (state + 1) % 4;
    QString value, label;
    switch (state) {
      case 0:
        value = m_dataModel->serialNumber();
        label = m_serialNumberLabelText;
        break;
      case 1:
        value = wan;
        label = _Text("ethernet");
        break;
      case 2:
        value = five;
        label = _Text(five == twoFour ? "wi-fi" : "wi-fi-5GHz");
        break;
      default:
        // If both bands have the same address, state 2 has already shown it as plain Wi-Fi. The
        // value stays empty here and the cycle moves on.
        if (twoFour != five) {
          value = twoFour;
          label = _Text("wi-fi-2.4GHz");
        }
        break;
    }
    if (value.isEmpty()) continue;
    // While this isn't 0, the binding made in bindField() leaves the serial number field alone, so
    // a model change doesn't overwrite the address.
    m_textFieldState = state;
    m_ui->serialNumber->setText(value);
    m_ui->serialNumberLabel->setText(label);
    return true;
  }
  return true;
}

// ---- events

bool WBSmallSummaryViewController::eventFilter(QObject* watched, QEvent* event) {
  if (m_ui) {
    switch (event->type()) {
      case QEvent::Enter:
        // The cast relies on hoverOfField(), which returns a value only for one of three labels of
        // the form.
        if (hoverOfField(watched)) mouseEnteredField(static_cast<QWidget*>(watched));
        break;
      case QEvent::Leave:
        if (hoverOfField(watched)) mouseExitedField(static_cast<QWidget*>(watched));
        break;
      case QEvent::MouseButtonRelease:
        if (watched == m_ui->serialNumber &&
            mouseUp(m_ui->serialNumber, UIModifiers_Current().option)) {
          // Returning true stops the release here, so the label doesn't handle a click that the
          // hidden cycle has used.
          return true;
        }
        break;
      case QEvent::Resize:
        if (watched == m_view) {
          WB_LOG(controller_smallsummary, kLogLevelTrace, "keyPath: %s change: %dx%d\n", "view.frame", m_view->width(),
                 m_view->height());
          setupTrackingAreas();
        }
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}
