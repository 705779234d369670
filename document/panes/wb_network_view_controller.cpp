/*
 * Runs the network pane and its advanced options sheet over one WBNetworkModel. Bindings carry
 * single values between widgets and model, while key-value observations rebuild the mode menu, the
 * two tables and the enabled and hidden states. Each table keeps a list that maps its rows to
 * model indexes, because sorting and filtering make the two differ. Entries are added and edited
 * in sheets that open only when the settings are valid. The advanced sheet edits the live options,
 * so opening it stores an undo copy and pushes a setup snapshot, and its end settles both.
 */
#include "document/panes/wb_network_view_controller.h"

#include "app/uikit/desktop_seams.h"
#include "app/uikit/field_editors.h"
#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "document/models/ipv4_prefix_text.h"
#include "document/panes/wb_binding.h"
#include "document/panes/wb_network_pane_transformers.h"
#include "document/models/wb_access_control_model.h"
#include "document/records/wb_access_control_entry.h"
#include "document/sheets/sheet_window.h"
#include "document/sheets/wb_access_control_view_controller.h"
#include "document/sheets/wb_dhcp_reservation_view_controller.h"
#include "document/sheets/wb_port_mapping_view_controller.h"
#include "document/transformers/shared_value_transformers.h"
#include "document/window/pane_registry.h"
#include "document/window/wb_document.h"
#include "host/runtime/main_loop.h"
#include "setup/controllers/wb_setup_controller.h"

#include "ui_WBNetworkOptionsSheet.h"
#include "ui_WBNetworkViewController.h"

#include <QEvent>
#include <QHeaderView>
#include <QMetaObject>
#include <QVBoxLayout>

#include <algorithm>

WB_LOG_CATEGORY_DEFINE(network_pane, "network_pane", kLogLevelNotice, 0);

namespace {

constexpr char kRouterModesPath[] = "self.dataModel.routerModes";
constexpr char kEnableDefaultHostPath[] = "self.dataModel.networkOptions.enableDefaultHost";
constexpr char kBlockIncomingPath[] = "self.dataModel.networkOptions.ipV6BlockIncoming";
constexpr char kWirelessNetworkModePath[] = "self.baseModel.wireless.networkMode";
// What the pane follows besides its three observations: the lists and the
// flags its enabled and hidden states come from.
constexpr const char* kFollowedPaths[] = {
    "self.dataModel.routerMode",
    "self.dataModel.dhcpReservations",
    "self.dataModel.portMappings",
    "self.dataModel.canChangeRouterMode",
    "self.dataModel.enableDHCP",
    "self.dataModel.enableNAT",
    "self.dataModel.shouldHideNATOnlySettings",
    "self.dataModel.showGuestDHCPRange",
    "self.dataModel.enableFirewallTable",
    "self.dataModel.enableNetworkOptions",
    "self.dataModel.enableTimedAccessControl",
    "self.dataModel.networkOptions",
    "self.dataModel.networkOptions.showIPv6BlockIncoming",
    "self.dataModel.networkOptions.canEnableIPv6BlockIncoming",
    "self.dataModel.networkOptions.supportsIGMPSnooping",
    "self.dataModel.networkOptions.supportsAllowTeredo",
    "self.dataModel.networkOptions.supportsAllowIPSec",
    "self.dataModel.networkOptions.dhcpLeaseLength",
};
constexpr int kWirelessOff = 3;

// Full height of the advanced form with no section taken out, or -1 until the first pane measures
// it. It is shared by every pane in the process, and the sheet's layout is computed from it each
// time.
int gStoredAdvancedOptionsHeight = -1;

// The numeric order of two dotted addresses, texts that do not parse after
// those that do, then by text.
bool AddressLess(const QString& a, const QString& b) {
  uint32_t x = 0;
  uint32_t y = 0;
  const bool hasX = IPv4Text_Parse(a, &x) && x != 0;
  const bool hasY = IPv4Text_Parse(b, &y) && y != 0;
  if (hasX && hasY) return x < y;
  return a < b;
}

void FillTable(QTableWidget* table, const std::vector<QStringList>& rows) {
  table->setRowCount(static_cast<int>(rows.size()));
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    for (int column = 0; column < table->columnCount(); ++column) {
      // A row with fewer texts than the table has columns is padded with empty items. The table
      // owns the items and deletes the ones they replace.
      auto* item = new QTableWidgetItem(column < rows[row].size() ? rows[row][column] : QString());
      // Leaving out the editable flag keeps the cells read-only; entries are changed through their
      // sheets.
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      table->setItem(row, column, item);
    }
  }
}

void SetPrefixTags(QComboBox* popup) {
  // Tags go by position, so the form must list its items in the order 10.0., 172.16., 192.168.
  // They are the same numbers WBDHCPRangePrefixTransformer returns, which is how a bound prefix
  // finds its item.
  const int tags[] = {kDHCPRangePrefixTag_10, kDHCPRangePrefixTag_172, kDHCPRangePrefixTag_192};
  for (int index = 0; index < popup->count() && index < 3; ++index) popup->setItemData(index, tags[index]);
}

}  // namespace

WBNetworkViewController::WBNetworkViewController()
    : m_ui(std::make_unique<Ui::WBNetworkViewController>()),
      m_optionsUi(std::make_unique<Ui::WBNetworkOptionsSheet>()),
      m_dataModel(std::make_unique<WBNetworkModel>()) {
  WB_LOG(network_pane, kLogLevelTrace, "%s\n", __func__);
  // Comes before bindControls, whose range pop-up bindings refer to their transformer by name.
  NetworkPaneTransformers_Register();
  m_dataModel->setDelegate(this);
  auto* view = new QWidget;
  m_ui->setupUi(view);
  m_view = view;
  auto* advanced = new QWidget;
  m_optionsUi->setupUi(advanced);
  m_advancedView = advanced;
  // Measured once, straight after setupUi and before resizeAdvancedOptionsSheetForContent has
  // changed any height. A later pane keeps the first value.
  if (gStoredAdvancedOptionsHeight < 0) gStoredAdvancedOptionsHeight = advanced->height();

  // awakeFromNib
  for (QTableWidget* table : {m_ui->dhcpReservationsTable, m_ui->firewallTable}) {
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
  }
  m_ui->dhcpReservationsTable->setHorizontalHeaderLabels({tr("Description"), tr("IP Address")});
  m_ui->firewallTable->setHorizontalHeaderLabels({tr("Description"), tr("Address")});
  // The tags must be on the items before bindControls binds these pop-ups by selected tag.
  SetPrefixTags(m_optionsUi->dhcpNAT_DHCPRangePopUp);
  SetPrefixTags(m_optionsUi->dhcpNAT_GuestDHCPRangePopUp);
  for (QLineEdit* field : {static_cast<QLineEdit*>(m_ui->dhcpOnly_Beginning),
                           static_cast<QLineEdit*>(m_ui->dhcpOnly_End),
                           static_cast<QLineEdit*>(m_optionsUi->natDefaultHost)}) {
    // Focus entering one of these three address fields reaches eventFilter, which sets the field's
    // fixed prefix from the current model value.
    field->installEventFilter(this);
  }
  // The label stays enabled whatever the mode; updateStates shows it as dimmed through its palette
  // role instead.
  m_ui->dhcpNATModeLabel->setEnabled(true);
  connectActions();
  bindControls();
  // The observers ask for new values only, so the two calls after this one set the first states
  // and the first range page from the model as it stands.
  observe(true);
  updateStates();
  showRangeTab();
}

WBNetworkViewController::~WBNetworkViewController() {
  WB_LOG(network_pane, kLogLevelTrace, "%s\n", __func__);
  // The teardown order matters. Observations, undo actions and the timer can all call back into
  // this object, so they go before the views, and the model loses its delegate while it still
  // exists.
  observe(false);
  KeyValue_RemoveAllObservations(this);
  m_undoManager.removeAllActions();
  if (m_delayedFocusTimer) DispatchTimer_Cancel(m_delayedFocusTimer);
  // Once the sheet has been shown, the window's layout has made the options view its child, so
  // this delete takes the view along and m_advancedView must have cleared itself by the next line.
  // If the sheet was never shown, the next line deletes the view.
  delete m_advancedWindow.data();
  delete m_advancedView.data();
  // A view that was placed in a parent belongs to that parent and is left for it to delete.
  if (m_view && m_view->parent() == nullptr) delete m_view.data();
  m_dataModel->setDelegate(nullptr);
}

// Gives -1 as long as no pane has been constructed.
int WBNetworkViewController::storedAdvancedOptionsHeight() { return gStoredAdvancedOptionsHeight; }

void WBNetworkViewController::connectActions() {
  connect(m_ui->dhcpReservationsAdd, &QPushButton::clicked, this, [this] { addDHCPReservation(); });
  connect(m_ui->dhcpReservationsEdit, &QPushButton::clicked, this, [this] { editDHCPReservation(); });
  connect(m_ui->dhcpReservationsRemove, &QPushButton::clicked, this, [this] { removeDHCPReservation(); });
  connect(m_ui->firewallAdd, &QPushButton::clicked, this, [this] { addPortMapping(); });
  connect(m_ui->firewallEdit, &QPushButton::clicked, this, [this] { editPortMapping(); });
  connect(m_ui->firewallRemove, &QPushButton::clicked, this, [this] { removePortMapping(); });
  connect(m_ui->dhcpReservationsTable, &QTableWidget::cellDoubleClicked, this, [this] { editDHCPReservation(); });
  connect(m_ui->firewallTable, &QTableWidget::cellDoubleClicked, this, [this] { editPortMapping(); });
  // The tables' selection is their array controllers'.
  for (auto [table, controller] : {std::pair{m_ui->dhcpReservationsTable, &m_dhcpReservationsController},
                                   std::pair{m_ui->firewallTable, &m_portMappingsController}}) {
    // The init captures copy the pointers out of the structured binding, so the handler does not
    // depend on the loop variables.
    connect(table, &QTableWidget::itemSelectionChanged, this, [table = table, controller = controller] {
      QList<int> rows;
      for (const QModelIndex& index : table->selectionModel()->selectedRows()) rows.push_back(index.row());
      // selectedRows promises no order, while selectedRow and selectedArrangedIndex use only the
      // first index. Sorted, a selection made as row 4 and then row 1 acts on row 1.
      std::sort(rows.begin(), rows.end());
      controller->setSelectionIndexes(rows);
    });
  }
  connect(m_ui->timedAccessButton, &QPushButton::clicked, this, [this] { startTimedAccessSheet(); });
  connect(m_ui->advancedOptionsButton, &QPushButton::clicked, this, [this] { showAdvancedOptions(); });
  connect(m_optionsUi->advancedSaveButton, &QPushButton::clicked, this, [this] { advancedOptionsOK(); });
  connect(m_optionsUi->advancedCancelButton, &QPushButton::clicked, this, [this] { advancedOptionsCancel(); });
}

void WBNetworkViewController::bindControls() {
  // Key paths here start at this controller, without the "self." that the observed paths carry. A
  // transformer is given by its registered name, or left null to pass the value as it is.
  auto bind = [this](QWidget* widget, const char* property, const char* keyPath, const char* transformer = nullptr) {
    WBBindingOptions options;
    if (transformer) options.valueTransformerName = QString::fromLatin1(transformer);
    WBBinding::bind(widget, property, this, QString::fromLatin1(keyPath), options);
  };
  // Bound by item tag and not by position, because rebuildRouterModeMenu fills this menu from the
  // model and its items can change.
  bind(m_ui->dhcpNATModePopUp, kWBBinding_SelectedTag, "dataModel.routerMode");
  bind(m_ui->dhcpNATRangeText, "text", "dataModel.dhcpNATRange");
  bind(m_ui->dhcpOnly_Beginning, "text", "dataModel.networkOptions.dhcpStartRange");
  bind(m_ui->dhcpOnly_End, "text", "dataModel.networkOptions.dhcpEndRange");
  bind(m_ui->enableTimedAccessButton, "checked", "dataModel.enableTimedAccessControl");
  bind(m_optionsUi->dhcpLeaseQuantity, "text", "dataModel.networkOptions.dhcpLeaseLength");
  bind(m_optionsUi->dhcpLeaseUnits, "currentIndex", "dataModel.networkOptions.dhcpLeaseUnits");
  // The model holds the prefix as text and the item holds a number: "192.168." selects the item
  // tagged 49320, and choosing that item goes back through reverseTransformedValue as "192.168.".
  bind(m_optionsUi->dhcpNAT_DHCPRangePopUp, kWBBinding_SelectedTag, "dataModel.networkOptions.dhcpStartRangePrefix",
       "WBDHCPRangePrefixTransformer");
  bind(m_optionsUi->dhcpNAT_3rdOctet, "text", "dataModel.networkOptions.dhcpStart3rdOctet");
  bind(m_optionsUi->dhcpNAT_Beginning, "text", "dataModel.networkOptions.dhcpStart4thOctet");
  bind(m_optionsUi->dhcpNAT_End, "text", "dataModel.networkOptions.dhcpEnd4thOctet");
  bind(m_optionsUi->dhcpNAT_GuestDHCPRangePopUp, kWBBinding_SelectedTag,
       "dataModel.networkOptions.guestDHCPStartRangePrefix", "WBDHCPRangePrefixTransformer");
  bind(m_optionsUi->dhcpNAT_Guest3rdOctet, "text", "dataModel.networkOptions.guestDHCPStart3rdOctet");
  bind(m_optionsUi->dhcpNAT_GuestRangeHostLabel, "text", "dataModel.networkOptions.guestDHCPHostRange");
  bind(m_optionsUi->natPortMappingProtocolEnableCheckbox, "checked", "dataModel.networkOptions.enableNATPMP");
  bind(m_optionsUi->natDefaultHostEnableCheckbox, "checked", "dataModel.networkOptions.enableDefaultHost");
  bind(m_optionsUi->natDefaultHost, "text", "dataModel.networkOptions.defaultHost");
  bind(m_optionsUi->igmpSnooping, "checked", "dataModel.networkOptions.enableIGMPSnooping");
  bind(m_optionsUi->advancedIPv6BlockIncoming, "checked", "dataModel.networkOptions.ipV6BlockIncoming");
  bind(m_optionsUi->advancedIPv6AllowTeredo, "checked", "dataModel.networkOptions.ipV6AllowTeredo");
  bind(m_optionsUi->advancedIPv6AllowIPSec, "checked", "dataModel.networkOptions.ipV6AllowIPSec");
}

void WBNetworkViewController::observe(bool add) {
  // Makes repeated calls harmless: each observer is added once and removed once, even when
  // cleanUpObservers has run before the destructor.
  if (add == m_observing) return;
  m_observing = add;
  // observeValueForKeyPath reads change.newValue, so the new value has to be asked for.
  const uint32_t kNew = kKeyValueObservingOption_New;
  const QString own[] = {QString::fromLatin1(kRouterModesPath), QString::fromLatin1(kEnableDefaultHostPath),
                         QString::fromLatin1(kBlockIncomingPath)};
  for (const QString& path : own) {
    if (add) {
      KeyValue_AddObserver(this, this, path, kNew);
    } else {
      KeyValue_RemoveObserver(this, this, path);
    }
  }
  for (const char* path : kFollowedPaths) {
    if (add) {
      KeyValue_AddObserver(this, this, QString::fromLatin1(path), kNew);
    } else {
      KeyValue_RemoveObserver(this, this, QString::fromLatin1(path));
    }
  }
}

void WBNetworkViewController::cleanUpObservers() {
  WB_LOG(network_pane, kLogLevelTrace, "%s\n", __func__);
  // Ends the observations only. The bindings stay, and so does the model's delegate, so
  // dataModelDidLoadData can still refresh the pane.
  observe(false);
}

bool WBNetworkViewController::implements(WBModelDelegate::Operation operation) const {
  // DidLoadData is the one operation this delegate claims; handling another means naming it here
  // as well.
  return operation == WBModelDelegate::Operation::DidLoadData;
}

// Refreshes all that the pane derives from the model, whichever observations fired during the
// load. The IPv6 filter is not read again here and keeps the value the observations last gave it.
void WBNetworkViewController::dataModelDidLoadData(WBDataModel*) {
  rebuildRouterModeMenu();
  reloadReservations();
  reloadPortMappings();
  updateStates();
  showRangeTab();
}

// Dispatches one changed path to the smallest refresh that covers it. A path without a branch of
// its own ends in updateStates, so a flag added to kFollowedPaths needs no new branch if
// updateStates reads it.
void WBNetworkViewController::observeValueForKeyPath(const QString& keyPath, QObject*, const KeyValueChange& change,
                                                     void*) {
  if (keyPath == QLatin1String(kRouterModesPath)) {
    rebuildRouterModeMenu();
  } else if (keyPath == QLatin1String(kEnableDefaultHostPath)) {
    // During a load the flag changes because stored data arrives, not because the user switched
    // it. Acting on it then would clear or replace the default host that the load brings.
    if (!m_dataModel->loadingData()) defaultHostSwitched(change.newValue.toBool());
  } else if (keyPath == QLatin1String(kBlockIncomingPath)) {
    // Off: the table lists the IPv4 port mappings only; the IPv6 entries stay in the model.
    m_showsIPv6Entries = change.newValue.toBool();
    reloadPortMappings();
  } else if (keyPath == QLatin1String(kWirelessNetworkModePath)) {
    const bool hide = change.newValue.isValid() && change.newValue.toInt() == kWirelessOff;
    m_ui->timedAccessButton->setHidden(hide);
    m_ui->enableTimedAccessButton->setHidden(hide);
  } else if (keyPath == QLatin1String("self.dataModel.dhcpReservations")) {
    reloadReservations();
  } else if (keyPath == QLatin1String("self.dataModel.portMappings")) {
    reloadPortMappings();
  } else if (keyPath == QLatin1String("self.dataModel.routerMode")) {
    // The mode decides both the range page and, through the DHCP and NAT flags, which advanced
    // sections apply.
    showRangeTab();
    updateStates();
  } else {
    if (keyPath == QLatin1String("self.dataModel.networkOptions")) {
      // A replaced options object brings its own ipV6BlockIncoming, so the filter is read again
      // from it. With no options the IPv6 entries are left out.
      WBNetworkOptions* options = m_dataModel->networkOptions();
      m_showsIPv6Entries = options && options->ipV6BlockIncoming();
      reloadPortMappings();
    }
    updateStates();
  }
}

// ---- shown state

void WBNetworkViewController::rebuildRouterModeMenu() {
  QComboBox* popup = m_ui->dhcpNATModePopUp;
  // clear and addItem change the current index. With the signals blocked, those passing values
  // cannot reach the model through the binding as if the user had chosen them.
  const QSignalBlocker blocker(popup);
  popup->clear();
  for (const QVariant& item : m_dataModel->routerModes()) {
    const QVariantMap mode = item.toMap();
    // Without a tag an item could not be matched to a mode, so it is left out.
    if (!mode.contains(QStringLiteral("tag"))) continue;
    popup->addItem(mode.value(QStringLiteral("title")).toString(), mode.value(QStringLiteral("tag")).toInt());
  }
  // findData gives -1 for a mode the menu does not offer, which leaves nothing selected.
  popup->setCurrentIndex(popup->findData(m_dataModel->routerMode()));
  // The binding saw none of the changes made under the blocker, so it is told to set the widget
  // from the model again.
  if (WBBinding* binding = WBBinding::bindingFor(popup, kWBBinding_SelectedTag)) binding->updateWidget();
}

void WBNetworkViewController::titleLeaseUnits() {
  const WBNetworkOptions* options = m_dataModel->networkOptions();
  // With no options the transformer gets a null length.
  const QStringList titles =
      WBPluralizingLeaseUnitsController().transformedValue(options ? options->dhcpLeaseLength() : QVariant()).toStringList();
  QComboBox* units = m_optionsUi->dhcpLeaseUnits;
  // The texts are changed in place, because the units are bound by currentIndex and refilling the
  // pop-up would move it. The shorter of the two lists sets the limit.
  for (int index = 0; index < units->count() && index < titles.size(); ++index) units->setItemText(index, titles[index]);
}

void WBNetworkViewController::showRangeTab() {
  // The transformer's result is the object name of a page in the form: mode 1 looks for
  // "DHCP_Only". The names in the form and in the transformer must agree; if no page has the name,
  // the current one stays.
  const QString tab = WBRouterModeToDHCPRangeTabIdentifierTransformer()
                          .transformedValue(m_dataModel->routerMode())
                          .toString();
  if (QWidget* page = m_ui->dhcpRangeTabView->findChild<QWidget*>(tab)) m_ui->dhcpRangeTabView->setCurrentWidget(page);
}

// Sets every state anew from the model, so it can be called at any time and repeatedly. The hidden
// flags set here also steer resizeAdvancedOptionsSheetForContent, which reads them when the sheet
// is next opened.
void WBNetworkViewController::updateStates() {
  const WBNetworkModel& model = *m_dataModel;
  const WBNetworkOptions* options = model.networkOptions();
  titleLeaseUnits();
  m_ui->dhcpNATModePopUp->setEnabled(model.canChangeRouterMode());
  m_ui->dhcpNATModeLabel->setForegroundRole(model.canChangeRouterMode() ? QPalette::WindowText : QPalette::PlaceholderText);
  const bool table = model.enableFirewallTable();
  for (QWidget* control : std::initializer_list<QWidget*>{m_ui->firewallTable, m_ui->firewallAdd, m_ui->firewallRemove,
                                                          m_ui->firewallEdit, m_ui->firewallLabel}) {
    control->setEnabled(table);
  }
  m_ui->advancedOptionsButton->setEnabled(model.enableNetworkOptions());
  m_ui->timedAccessButton->setEnabled(model.enableTimedAccessControl());
  // The advanced sheet's sections that apply.
  m_optionsUi->advancedDHCPLeaseView->setHidden(!model.enableDHCP());
  // The range fields of this section apply only when the device both hands out addresses and
  // translates them; DHCP alone uses the two address fields on the pane itself.
  m_optionsUi->advancedDHCPOptions->setHidden(!(model.enableDHCP() && model.enableNAT()));
  m_optionsUi->dhcpNAT_GuestRangeLabel->setHidden(!model.showGuestDHCPRange());
  m_optionsUi->dhcpNATGuestRow->setHidden(!model.showGuestDHCPRange());
  m_optionsUi->advancedNATOptions->setHidden(model.shouldHideNATOnlySettings());
  m_optionsUi->igmpSnoopingView->setHidden(!(options && options->supportsIGMPSnooping()));
  m_optionsUi->advancedIPv6FirewallOptions->setHidden(!(options && options->showIPv6BlockIncoming()));
  // These controls have no state to read without options, so they keep the one they had.
  if (options) {
    m_optionsUi->advancedIPv6BlockIncoming->setEnabled(options->canEnableIPv6BlockIncoming());
    m_optionsUi->advancedIPv6AllowTeredo->setHidden(!options->supportsAllowTeredo());
    m_optionsUi->advancedIPv6AllowIPSec->setHidden(!options->supportsAllowIPSec());
    m_optionsUi->natDefaultHost->setEnabled(options->enableDefaultHost());
  }
}

void WBNetworkViewController::reloadReservations() {
  const QList<WBDHCPReservation*>& list = m_dataModel->reservationList();
  m_reservationRows.clear();
  for (int index = 0; index < list.size(); ++index) m_reservationRows.push_back(index);
  // The stable sort keeps reservations with the same address in model order, so they do not trade
  // places between reloads.
  std::stable_sort(m_reservationRows.begin(), m_reservationRows.end(),
                   [&](int a, int b) { return AddressLess(list[a]->ipAddress(), list[b]->ipAddress()); });
  std::vector<QStringList> rows;
  QVariantList arranged;
  for (int index : m_reservationRows) {
    rows.push_back({list[index]->description(), list[index]->ipAddress()});
    arranged.push_back(QVariant::fromValue<QObject*>(list[index]));
  }
  // The arranged objects are set before the table is filled. Filling can drop selected rows, which
  // runs the selection handler at once, and its indexes then refer to the new arrangement.
  m_dhcpReservationsController.setArrangedObjects(arranged);
  FillTable(m_ui->dhcpReservationsTable, rows);
}

// Keeps model order but may leave entries out, so row and model index differ here too. With an
// IPv4, an IPv6 and an IPv4 entry and the IPv6 ones left out, m_portMappingRows is 0, 2, and table
// row 1 stands for model entry 2.
void WBNetworkViewController::reloadPortMappings() {
  const QList<WBPortMapping*>& list = m_dataModel->portMappingList();
  m_portMappingRows.clear();
  std::vector<QStringList> rows;
  QVariantList arranged;
  for (int index = 0; index < list.size(); ++index) {
    WBPortMapping* mapping = list[index];
    if (!m_showsIPv6Entries && mapping->firewallEntryIsIPv6()) continue;
    m_portMappingRows.push_back(index);
    arranged.push_back(QVariant::fromValue<QObject*>(mapping));
    rows.push_back({mapping->description(), mapping->firewallEntryIsIPv6() ? mapping->ipv6Address() : mapping->privateIP()});
  }
  m_portMappingsController.setArrangedObjects(arranged);
  FillTable(m_ui->firewallTable, rows);
}

// Fills or clears the default host when its check box is switched. Switching on prefers the host
// part stored in the device's settings and otherwise uses 253.
void WBNetworkViewController::defaultHostSwitched(bool on) {
  WBNetworkOptions* options = m_dataModel->networkOptions();
  if (!options) return;
  if (!on) {
    options->setDefaultHost(QString());
    return;
  }
  const QString start = options->dhcpStartRange();
  // Without a start address there is no network to place the host in, so the default host is left
  // as it is.
  if (start.isEmpty()) return;
  wb::ValuePtr stored;
  QString host;
  // A missing controller, a failed read, an absent value and one that is not a string all leave
  // host empty and lead to the 253 case.
  if (m_dataModel->setupController() &&
      m_dataModel->setupController()->copyValueForBSSetting(&stored, MXPCode("nDMZ")) == kMXPStatus_NoError && stored &&
      stored->asString()) {
    host = QString::fromStdString(stored->asString()->str());
  }
  if (host.isEmpty()) {
    // The prefix has to end in its dot for this to work: "10.0.1." and "253" make 10.0.1.253.
    options->setDefaultHost(IPv4Prefix_CopySubstring(start, 3) + QStringLiteral("253"));
  } else {
    const QString rebased = IPv4Text_WithHostPart(start, host, 3);
    // An empty result means no address could be formed, and the current default host stays.
    if (!rebased.isEmpty()) options->setDefaultHost(rebased);
  }
}

// ---- validity and focus

bool WBNetworkViewController::checkSettingsValidityChangingFocusIfNeeded() {
  return WBSettingsViewController_CheckValidityFocusing(*this, *this, &UI_Beep);
}

void WBNetworkViewController::focusOnControlForSetting(const QString& setting) {
  // A null control moves no focus now. For "bsGD" that is intended, as controlForSetting has then
  // started a timer that does it later.
  if (QWidget* control = controlForSetting(setting)) control->setFocus(Qt::OtherFocusReason);
}

// Maps a setting's four-character code to the widget that edits it, or null for an unknown code.
// It is more than a lookup: "bsGD" also schedules the opening of the advanced sheet.
QWidget* WBNetworkViewController::controlForSetting(const QString& setting) {
  const bool nat = m_dataModel->enableNAT();
  if (setting == QLatin1String("nDMZ")) return m_optionsUi->natDefaultHost;
  if (setting == QLatin1String("dhLe")) return m_optionsUi->dhcpLeaseQuantity;
  if (setting == QLatin1String("gnBg")) return m_optionsUi->dhcpNAT_Guest3rdOctet;
  // With NAT the range is edited as single octets in the advanced sheet, without it as whole
  // addresses on the pane, so the same code leads to different fields.
  if (setting == QLatin1String("dhBg")) {
    return nat ? static_cast<QWidget*>(m_optionsUi->dhcpNAT_Beginning) : m_ui->dhcpOnly_Beginning;
  }
  if (setting == QLatin1String("dhEn")) return nat ? static_cast<QWidget*>(m_optionsUi->dhcpNAT_End) : m_ui->dhcpOnly_End;
  if (setting == QLatin1String("bsGD")) {
    // The pane or the pop-up may be gone when the second is over, so both are held weakly and
    // checked before use. The destructor also cancels the timer.
    QPointer<WBNetworkViewController> self(this);
    QPointer<QWidget> popup = m_optionsUi->dhcpNAT_GuestDHCPRangePopUp;
    m_delayedFocusTimer = MainLoop_CreateTimer(std::chrono::seconds(1), ClockDuration::zero(), [self, popup] {
      if (self && popup) self->showAdvancedOptionsAfterDelayAndFocusOnControl(popup);
    });
  }
  return nullptr;
}

void WBNetworkViewController::showAdvancedOptionsAfterDelayAndFocusOnControl(QWidget* control) {
  // Returns early if the sheet is already up, and the focus still moves to the control.
  showAdvancedOptions();
  focusInSheet(control);
}

void WBNetworkViewController::focusInSheet(QWidget* control) {
  if (!control) return;
  // A widget gets the keyboard focus only in an active window, so the sheet is activated first.
  if (m_advancedWindow) m_advancedWindow->activateWindow();
  control->setFocus(Qt::OtherFocusReason);
}

bool WBNetworkViewController::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (auto* field = qobject_cast<QLineEdit*>(watched)) fieldEditorForObject(field);
  }
  // The event is not consumed; the field goes on to handle its focus as usual.
  return QObject::eventFilter(watched, event);
}

// Gives an address field the first three octets of its current model value as the fixed prefix.
// The value is read at each focus, so a changed range is picked up. Returns null for any other
// field, for a field that is not a WBLPrefixFieldEditor, and when there are no options.
WBLPrefixFieldEditor* WBNetworkViewController::fieldEditorForObject(QLineEdit* field) {
  WBNetworkOptions* options = m_dataModel->networkOptions();
  auto* editor = qobject_cast<WBLPrefixFieldEditor*>(field);
  if (!options || !editor) return nullptr;
  QString value;
  if (field == m_ui->dhcpOnly_Beginning) {
    value = options->dhcpStartRange();
  } else if (field == m_ui->dhcpOnly_End) {
    value = options->dhcpEndRange();
  } else if (field == m_optionsUi->natDefaultHost) {
    value = options->defaultHost();
  } else {
    return nullptr;
  }
  const QString prefix = IPv4Prefix_CopySubstring(value, 3);
  editor->setPrefixString(prefix);
  // With an empty address the field gets an empty prefix and no editor is remembered.
  m_prefixFieldEditor = prefix.isEmpty() ? nullptr : editor;
  return m_prefixFieldEditor;
}

// ---- reservations and port mappings

int WBNetworkViewController::selectedRow(const WBArrayController& controller, const QVector<int>& rows) const {
  const QList<int>& selection = controller.selectionIndexes();
  if (selection.isEmpty() || selection.first() < 0 || selection.first() >= rows.size()) return -1;
  return rows[selection.first()];
}

// Common path of the add and edit actions. The order is fixed: check validity, save pending edits
// if asked, and only then call begin, so the sheet starts from settled data.
void WBNetworkViewController::openEntrySheet(const std::function<WBSheetViewController*()>& begin,
                                             bool saveEditsFirst) {
  // Invalid settings open nothing: their control gets the focus.
  if (!checkSettingsValidityChangingFocusIfNeeded()) return;
  // A port-mapping sheet checks for duplicates in the device's "bsFE".
  if (saveEditsFirst) saveDocumentEdits();
  try {
    WBSheetViewController* sheet = begin();
    // The sheet gets a hosting window only if the document implements WBSheetDocument.
    auto* document = dynamic_cast<WBSheetDocument*>(m_dataModel->document());
    if (sheet && document) sheet->setHostingWindow(document->windowForSheet());
  } catch (const WBUnimplementedException& error) {
    WB_LOG(network_pane, kLogLevelError, "### %s: %s\n", WBUnimplementedException::name(), error.what());
  }
}

// Gives the position among the controller's arranged objects, not the model index that selectedRow
// gives. The edit sheets need this one because they are handed the array controller.
int WBNetworkViewController::selectedArrangedIndex(const WBArrayController& controller) {
  const QList<int>& selection = controller.selectionIndexes();
  if (selection.isEmpty() || selection.first() < 0 || selection.first() >= controller.arrangedObjects().size()) return -1;
  return selection.first();
}

void WBNetworkViewController::addDHCPReservation() {
  WB_LOG(network_pane, kLogLevelTrace, "%s\n", __func__);
  openEntrySheet(
      [this] {
        // The list's size is the index one past its end, so with three reservations the sheet
        // works on index 3, a new entry. Passing this makes the pane hear of the end in
        // wbSheetViewControllerDidEnd.
        return WBSheetViewController::begin<WBDHCPReservationViewController>(
            m_dataModel.get(), QStringLiteral("dhcpReservations"), int(m_dataModel->reservationList().size()),
            m_dataModel->document(), this);
      },
      false);
}

void WBNetworkViewController::editDHCPReservation() {
  WB_LOG(network_pane, kLogLevelTrace, "%s\n", __func__);
  const int index = selectedArrangedIndex(m_dhcpReservationsController);
  if (index < 0) return;
  // The index is read before the sheet opens and captured by value, so a selection that changes
  // meanwhile does not redirect the edit.
  openEntrySheet(
      [this, index] {
        return WBSheetViewController::begin<WBDHCPReservationViewController>(
            &m_dhcpReservationsController, m_dataModel.get(), QStringLiteral("dhcpReservations"), index,
            m_dataModel->document(), this);
      },
      false);
}

void WBNetworkViewController::removeDHCPReservation() {
  WB_LOG(network_pane, kLogLevelTrace, "%s\n", __func__);
  // The model removes by its own index, so the row goes through m_reservationRows. The table is
  // not reloaded here; that is left to the observation of the reservations path.
  const int index = selectedRow(m_dhcpReservationsController, m_reservationRows);
  if (index < 0) return;
  m_dataModel->removeDhcpReservation(index);
  m_dataModel->setModelChanged(true);
}

void WBNetworkViewController::saveDocumentEdits() {
  // Does nothing when the model has no document or one that is not a WBDocument.
  if (auto* document = qobject_cast<WBDocument*>(m_dataModel->document())) document->saveSubviewEdits();
}

void WBNetworkViewController::addPortMapping() {
  WB_LOG(network_pane, kLogLevelTrace, "%s\n", __func__);
  openEntrySheet(
      [this] {
        // Counts the whole model list, including IPv6 entries the table leaves out: with three
        // mappings and two shown, the new index is 3.
        return WBSheetViewController::begin<WBPortMappingViewController>(
            m_dataModel.get(), QStringLiteral("portMappings"), int(m_dataModel->portMappingList().size()),
            m_dataModel->document(), this);
      },
      true);
}

void WBNetworkViewController::editPortMapping() {
  WB_LOG(network_pane, kLogLevelTrace, "%s\n", __func__);
  // An index into the filtered arrangement, which matches the controller passed below.
  // removePortMapping works on the model and so uses selectedRow instead.
  const int index = selectedArrangedIndex(m_portMappingsController);
  if (index < 0) return;
  openEntrySheet(
      [this, index] {
        return WBSheetViewController::begin<WBPortMappingViewController>(
            &m_portMappingsController, m_dataModel.get(), QStringLiteral("portMappings"), index,
            m_dataModel->document(), this);
      },
      true);
}

void WBNetworkViewController::removePortMapping() {
  WB_LOG(network_pane, kLogLevelTrace, "%s\n", __func__);
  const int index = selectedRow(m_portMappingsController, m_portMappingRows);
  if (index < 0) return;
  m_dataModel->removePortMapping(index);
  m_dataModel->setModelChanged(true);
}

void WBNetworkViewController::wbSheetViewControllerDidEnd(WBSheetViewController*, int returnCode) {
  if (returnCode != 0) return;
  // Editing an entry in place need not replace the list, so the tables are rebuilt here without
  // waiting for an observation. A changed address can also move a reservation to another row.
  reloadReservations();
  reloadPortMappings();
}

// ---- the advanced sheet

void WBNetworkViewController::showAdvancedOptions() {
  WB_LOG(network_pane, kLogLevelTrace, "%s\n", __func__);
  // A second request while the sheet is up must not push another snapshot or register another undo
  // copy, since the sheet ends only once.
  if (m_advancedWindow && NSWindowModalSheetCompat::attachedSheet(m_view ? m_view->window() : nullptr)) return;
  // Pending edits go into the model before the copy is taken; otherwise cancelling would lose what
  // was typed before the sheet opened.
  saveDocumentEdits();
  if (!m_advancedWindow) {
    // Built at the first opening and reused afterwards. The callback makes the window's own way of
    // closing count as a cancel, and addWidget makes the options view a child of the window.
    auto* window = new SheetWindow([this] { advancedOptionsCancel(); });
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_advancedView);
    m_advancedWindow = window;
  }
  resizeAdvancedOptionsSheetForContent();
  if (WBNetworkOptions* options = m_dataModel->networkOptions()) {
    std::shared_ptr<WBNetworkOptions> copy = options->copy();
    // The action keeps its copy and hands restoreDataModel a fresh one, because that method takes
    // ownership of what it gets.
    m_undoManager.registerUndoWithTarget(this, [this, copy] { restoreDataModel(copy->copy()); });
  }
  // Matched by one snapshotPop in advancedOptionsSheetDidEnd, on save and on cancel alike.
  if (m_dataModel->setupController()) m_dataModel->setupController()->snapshotPush();
  NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
      m_view ? m_view->window() : nullptr, m_advancedWindow,
      SheetDidEnd::make(this, &WBNetworkViewController::advancedOptionsSheetDidEnd), nullptr);
}

void WBNetworkViewController::resizeAdvancedOptionsSheetForContent() {
  Ui::WBNetworkOptionsSheet& sheet = *m_optionsUi;
  // Starts from the stored full height and not the current one, so sections hidden at an earlier
  // opening are not subtracted twice. With 500 stored and hidden sections of 60 and 40, the sheet
  // becomes 508 - 100 = 408 high.
  int height = gStoredAdvancedOptionsHeight + 8;
  // QRect::bottom is the last row inside the rectangle, hence the 1; the 8 is the gap. A line at y
  // 40 with height 2 gives 41 + 1 + 8 = 50.
  int top = sheet.advancedOptionsLine->geometry().bottom() + 1 + 8;
  // The list order is the order on screen from top to bottom.
  for (QWidget* section : {sheet.advancedDHCPLeaseView, sheet.advancedDHCPOptions, sheet.advancedNATOptions,
                           sheet.igmpSnoopingView, sheet.advancedIPv6FirewallOptions}) {
    // isHidden reads the flag updateStates set. isVisible would not do, as it is false for every
    // section while the sheet itself is not on screen.
    if (section->isHidden()) {
      height -= section->height();
      continue;
    }
    section->move(section->x(), top);
    top += section->height();
  }
  for (QWidget* button : {static_cast<QWidget*>(sheet.advancedSaveButton), static_cast<QWidget*>(sheet.advancedCancelButton)}) {
    button->move(button->x(), top + 14);
  }
  m_advancedView->setFixedHeight(height);
  m_advancedView->resize(m_advancedView->width(), height);
  if (m_advancedWindow) m_advancedWindow->setFixedSize(m_advancedView->width(), height);
}

// Ends the sheet only when the model reports no errors. Otherwise the sheet stays open, the field
// behind the first error gets the focus, and a beep sounds.
void WBNetworkViewController::advancedOptionsOK() {
  WB_LOG(network_pane, kLogLevelTrace, "%s\n", __func__);
  wb::Ref<wb::Array> errors = m_dataModel->errors();
  if (!errors || errors->empty()) {
    NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(m_view ? m_view->window() : nullptr,
                                                                    m_advancedWindow, kNetworkOptionsSheetReturn_Save);
    return;
  }
  // Each step from the first error down to its setting text may be missing; the code is then empty
  // and no field is chosen.
  const wb::Dictionary* first = errors->at(0) ? errors->at(0)->asDictionary() : nullptr;
  const wb::Value* setting = first ? first->get(kValidationErrorKey_BSSetting) : nullptr;
  const QString code = setting && setting->asString() ? QString::fromStdString(setting->asString()->str()) : QString();
  // Keeps what follows the last dot, so a code given as a path still matches; a code without a dot
  // stays whole.
  const QString key = code.section('.', -1);
  WBNetworkOptions* options = m_dataModel->networkOptions();
  QWidget* focus = nullptr;
  // Either range code can stem from any of the three octet fields, so they are tested in order and
  // the first bad one gets the focus. A start of 1 leads to the beginning field, and a start of 50
  // with an end of 20 to the end field. If all pass, only the beep remains.
  if ((key == QLatin1String("dhBg") || key == QLatin1String("dhEn")) && options) {
    bool startOK = false;
    bool endOK = false;
    const int start = options->dhcpStart4thOctet().toInt(&startOK);
    const int end = options->dhcpEnd4thOctet().toInt(&endOK);
    if (options->dhcpStart3rdOctet().isEmpty()) {
      focus = m_optionsUi->dhcpNAT_3rdOctet;
    } else if (options->dhcpStart4thOctet().isEmpty() || !startOK || start < 2) {
      focus = m_optionsUi->dhcpNAT_Beginning;
    } else if (options->dhcpEnd4thOctet().isEmpty() || !endOK || end <= start) {
      focus = m_optionsUi->dhcpNAT_End;
    }
  } else if (key == QLatin1String("dhLe")) {
    focus = m_optionsUi->dhcpLeaseQuantity;
  } else if (key == QLatin1String("nDMZ")) {
    focus = m_optionsUi->natDefaultHost;
  }
  focusInSheet(focus);
  UI_Beep();
}

void WBNetworkViewController::advancedOptionsCancel() {
  WB_LOG(network_pane, kLogLevelTrace, "%s\n", __func__);
  // Only ends the sheet. Putting the old options back happens in advancedOptionsSheetDidEnd, so
  // all ways of cancelling share it.
  NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(m_view ? m_view->window() : nullptr,
                                                                  m_advancedWindow, kNetworkOptionsSheetReturn_Cancel);
}

void WBNetworkViewController::advancedOptionsSheetDidEnd(QWidget*, int returnCode, void*) {
  WB_LOG(network_pane, kLogLevelTrace, "%s %d\n", __func__, returnCode);
  const std::shared_ptr<WBSetupController>& controller = m_dataModel->setupController();
  // Any code other than Save counts as a cancel. The undo runs the action registered at opening
  // and so puts the copied options back before the snapshot is popped.
  if (returnCode != kNetworkOptionsSheetReturn_Save) {
    m_undoManager.undo();
    if (controller) controller->snapshotPop(true);
    return;
  }
  // The copy must go once the edits are kept, or a later cancel could bring these old options
  // back.
  m_undoManager.removeAllActionsWithTarget(this);
  saveSettings();
  m_dataModel->setModelChanged(true);
  if (controller) controller->snapshotPop(false);
}

// Puts a saved copy of the options into the model and takes ownership of it. Null leaves the
// current options in place.
void WBNetworkViewController::restoreDataModel(std::unique_ptr<WBNetworkOptions> options) {
  if (!options) return;
  const bool optionsLoaded = options->dataLoaded();
  const bool modelLoaded = m_dataModel->dataLoaded();
  // Both objects are marked as not loaded during the swap and get their earlier marks back
  // afterwards, so the swap itself changes neither state.
  options->setDataLoaded(false);
  m_dataModel->setDataLoaded(false);
  // The unique pointer is empty after the move, so the object is reached through this one to
  // restore its mark.
  WBNetworkOptions* restored = options.get();
  m_dataModel->setNetworkOptions(std::move(options));
  restored->setDataLoaded(optionsLoaded);
  m_dataModel->setDataLoaded(modelLoaded);
}

void WBNetworkViewController_Register() {
  // The registry gets a factory and not an instance; each call makes a new pane with its own
  // model.
  PaneRegistry_Register("networkTab", [] { return std::make_unique<WBNetworkViewController>(); });
}
