/*
 * Runs the Disks pane: it shows partitions and file sharing accounts in two tables, binds the
 * sharing controls to the model and starts erase and archive tasks. The constructor sets up model,
 * observers, widgets and tables and ends in awakeFromNib(), which connects them; after that,
 * key-value notices refresh tables and buttons. Erase and archive each go through a sheet, a
 * confirmation alert on a later main loop pass and a request passed to startTask(), which leaves
 * the document on success. Switching file sharing on also looks for clashing port mappings and
 * asks before removing them.
 */
#include "document/panes/wb_disks_view_controller.h"

#include "app/uikit/custom_controls.h"
#include "app/uikit/desktop_seams.h"
#include "app/uikit/sheets.h"
#include "app/uikit/toolkit_categories.h"
#include "app/uikit/uikit_images.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bs_dhcp_portmap.h"
#include "document/core/document_tabs.h"
#include "document/formatters/field_formatters.h"
#include "document/formatters/formatter_validator.h"
#include "document/models/wb_base_model.h"
#include "document/models/wb_network_model.h"
#include "document/panes/wb_binding.h"
#include "document/records/wb_record_list_owner.h"
#include "document/sheets/sheet_document.h"
#include "document/sheets/wb_disk_task_controller.h"
#include "document/sheets/wb_file_sharing_account_view_controller.h"
#include "document/transformers/shared_value_transformers.h"
#include "document/window/document_texts.h"
#include "document/window/pane_registry.h"
#include "document/window/wb_document.h"
#include "host/runtime/main_loop.h"
#include "setup/controllers/wb_setup_controller.h"
#include "ui_WBDisksArchiveSheet.h"
#include "ui_WBDisksEraseSheet.h"
#include "ui_WBDisksViewControllerFancy.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <cmath>

WB_LOG_CATEGORY_DEFINE(disks_pane, "disks_pane", kLogLevelNotice, 0);

namespace {

// These three paths start at the controller, not at the model. The constructor, cleanUpObservers()
// and observeValueForKeyPath() must use the same strings, since removal and dispatch both go by
// the path.
constexpr char kEnableFileSharingPath[] = "self.dataModel.enableFileSharing";
constexpr char kPartitionsPath[] = "self.dataModel.partitions";
constexpr char kAccountsPath[] = "self.dataModel.fileSharingAccounts";
// The same list as kAccountsPath, but named from the model, as the account sheet and the removal
// address it.
constexpr char kAccountsKey[] = "fileSharingAccounts";
// Bounds the method index. An index below it needs the texts "EraseSecure.N" and
// "EraseSecure.N.description", and goes into the erase request as the method number.
constexpr int kEraseMethodCount = 4;
// Turns a partition's free size into bytes for the size text: 2048 units become 2147483648 bytes.
constexpr uint64_t kBytesPerMiB = 1048576;
// The ports file sharing needs on the device itself.
constexpr char kFileSharingTCPPorts[] = "139, 445, 548";
constexpr char kFileSharingUDPPorts[] = "137-138";

QString _Qt(const wb::Ref<wb::String>& text) { return text ? QString::fromStdString(text->str()) : QString(); }

wb::Ref<wb::Data> _Data(const QByteArray& bytes) {
  return wb::MakeData(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A missing size counts as 0, and so does one that does not convert to a number.
qint64 _Units(const QVariant& value) { return value.isValid() ? value.toLongLong() : 0; }

}  // namespace

// The disks table: one row per partition, the disk's icon, the name (the
// built-in partition's may be edited: it names the disk) and the free space.
class WBDisksViewController::PartitionsTable final : public QAbstractTableModel {
 public:
  // The values are the column numbers the views use. ColumnCount has to stay last, because
  // columnCount() returns it.
  enum Column { Icon, Name, FreeSpace, ColumnCount };
  PartitionsTable(WBDisksModel* model, QObject* parent) : QAbstractTableModel(parent), m_model(model) {}
  int rowCount(const QModelIndex& parent) const override {
    // A valid parent is a cell, and the cells of a flat table have no rows below them.
    return parent.isValid() ? 0 : static_cast<int>(m_model->partitionList().size());
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : ColumnCount; }
  QVariant data(const QModelIndex& index, int role) const override {
    const WBDiskPartition* partition = at(index);
    if (!partition) return {};
    if (index.column() == Icon && role == Qt::DecorationRole) {
      return InternalExternalDiskIconTransformer().transformedValue(partition->builtInDisk());
    }
    if (index.column() == Name && (role == Qt::DisplayRole || role == Qt::EditRole)) {
      // An unnamed partition shows its disk's info text, but the editor starts from the real,
      // empty name, so the substitute is not stored as a name when editing ends.
      if (!partition->partitionName().isEmpty() || role == Qt::EditRole) return partition->partitionName();
      return partition->disk() ? partition->disk()->info() : QString();
    }
    if (index.column() == FreeSpace && role == Qt::DisplayRole) {
      return WBDiskFreeSpaceTransformer().transformedValue(partition->sizeFree());
    }
    return {};
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    WBDiskPartition* partition = at(index);
    if (!partition || role != Qt::EditRole || index.column() != Name) return false;
    partition->setPartitionName(value.toString());
    emit dataChanged(index, index);
    return true;
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const WBDiskPartition* partition = at(index);
    // This flag is what lets the view open an editor, so through the table the user can rename the
    // built-in partition and no other.
    if (partition && partition->builtInDisk() && index.column() == Name) flags |= Qt::ItemIsEditable;
    return flags;
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
      case Name: return QStringLiteral("Name");
      case FreeSpace: return QStringLiteral("Free");
      default: return QString();
    }
  }
  // A reset drops the view's selection without a selectionChanged signal. Callers therefore have
  // to select a row again and refresh whatever depends on the selection.
  void reload() {
    beginResetModel();
    endResetModel();
  }

 private:
  WBDiskPartition* at(const QModelIndex& index) const {
    // The row is checked against the list as it is now, since an index may have been made before
    // the list became shorter. Callers treat null as an empty cell.
    if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= m_model->partitionList().size()) {
      return nullptr;
    }
    return m_model->partitionList()[static_cast<size_t>(index.row())].get();
  }
  // Not owned: the controller holds the model and passes a plain pointer.
  WBDisksModel* m_model;
};

// The accounts table: the name and the access level of each account.
class WBDisksViewController::AccountsTable final : public QAbstractTableModel {
 public:
  AccountsTable(WBDisksModel* model, QObject* parent) : QAbstractTableModel(parent), m_model(model) {}
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(m_model->accountList().size());
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= m_model->accountList().size()) {
      return {};
    }
    const WBFileSharingAccount& account = *m_model->accountList()[index.row()];
    if (index.column() == 0) return account.accountName();
    const QStringList names = account.fileSharingAccessValues();
    const int access = account.fileSharingAccess();
    // The access level is an index into the account's own list of names. With three names, level 2
    // shows the last one, and level 3 or -1 shows an empty cell.
    return access >= 0 && access < names.size() ? names[access] : QString();
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? QStringLiteral("Account") : QStringLiteral("Access");
  }
  void reload() {
    beginResetModel();
    endResetModel();
  }

 private:
  WBDisksModel* m_model;
};

WBDisksViewController::WBDisksViewController()
    : m_model(std::make_unique<WBDisksModel>()),
      m_ui(std::make_unique<Ui::WBDisksViewControllerFancy>()),
      m_eraseUi(std::make_unique<Ui::WBDisksEraseSheet>()),
      m_archiveUi(std::make_unique<Ui::WBDisksArchiveSheet>()) {
  WB_LOG(disks_pane, kLogLevelTrace, "%s\n", __func__);
  m_model->setDelegate(this);
  KeyValue_AddObserver(this, this, QString::fromLatin1(kEnableFileSharingPath), kKeyValueObservingOption_New);
  KeyValue_AddObserver(this, this, QString::fromLatin1(kPartitionsPath), kKeyValueObservingOption_New);
  KeyValue_AddObserver(this, this, QString::fromLatin1(kAccountsPath), kKeyValueObservingOption_New);
  // Records that the three observers are in place, so that cleanUpObservers() removes them once.
  m_observing = true;

  m_view = new QWidget;
  m_ui->setupUi(m_view);
  // Both sheets are children of the view and go with it; the Ui objects only hold pointers to the
  // widgets inside.
  m_eraseSheet = new QDialog(m_view);
  m_eraseUi->setupUi(m_eraseSheet);
  m_archiveSheet = new QDialog(m_view);
  m_archiveUi->setupUi(m_archiveSheet);
  m_partitionsTable = new PartitionsTable(m_model.get(), m_view);
  m_accountsTable = new AccountsTable(m_model.get(), m_view);
  m_accountsController = new WBArrayController(m_view);
  m_ui->disksTableView->setModel(m_partitionsTable);
  m_ui->accountsTable->setModel(m_accountsTable);
  // Has to come after setModel(), which gives each table a new selection model; awakeFromNib()
  // connects to those selection models.
  awakeFromNib();
}

WBDisksViewController::~WBDisksViewController() {
  WB_LOG(disks_pane, kLogLevelTrace, "%s\n", __func__);
  cleanUpObservers();
  KeyValue_RemoveAllObservations(this);
  // The model is a member and still exists here; clearing the delegate keeps it from calling a
  // controller that is being destroyed.
  m_model->setDelegate(nullptr);
  // A view placed in a window belongs to its Qt parent. Only one without a parent is deleted here.
  if (m_view && m_view->parent() == nullptr) delete m_view;
}

QWidget* WBDisksViewController::view() const { return m_view; }

QAbstractTableModel* WBDisksViewController::partitionsTable() const { return m_partitionsTable; }
QAbstractTableModel* WBDisksViewController::accountsTable() const { return m_accountsTable; }
WBSheetViewController* WBDisksViewController::accountSheet() const {
  return qobject_cast<WBSheetViewController*>(m_accountSheet.data());
}

bool WBDisksViewController::implements(WBSettingsViewController::Operation operation) const {
  return operation == WBSettingsViewController::Operation::CleanUpObservers;
}

void WBDisksViewController::cleanUpObservers() {
  // The destructor calls this too, so a call that came earlier must leave nothing for the second
  // one to remove.
  if (!m_observing) return;
  KeyValue_RemoveObserver(this, this, QString::fromLatin1(kEnableFileSharingPath));
  KeyValue_RemoveObserver(this, this, QString::fromLatin1(kPartitionsPath));
  KeyValue_RemoveObserver(this, this, QString::fromLatin1(kAccountsPath));
  m_observing = false;
}

bool WBDisksViewController::implements(WBModelDelegate::Operation operation) const {
  return operation == WBModelDelegate::Operation::DidLoadData;
}

void WBDisksViewController::awakeFromNib() {
  // A second run would connect the signals again, and one click on a button would then act twice.
  if (m_nibSetUp) return;
  m_nibSetUp = true;
  QTableView* accounts = m_ui->accountsTable;
  accounts->setEditTriggers(QAbstractItemView::NoEditTriggers);
  accounts->setAlternatingRowColors(true);
  accounts->horizontalHeader()->setStretchLastSection(true);
  accounts->verticalHeader()->hide();
  connect(accounts, &QAbstractItemView::doubleClicked, this, [this] { editFileSharingAccount(); });
  // The array controller gets the new selection before the buttons are judged, so a receiver of
  // accountButtonsChanged() finds it current.
  connect(accounts->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    syncAccountsController();
    checkAccountButtons();
  });
  QTableView* disks = m_ui->disksTableView;
  disks->verticalHeader()->hide();
  disks->horizontalHeader()->setSectionResizeMode(PartitionsTable::Name, QHeaderView::Stretch);
  disks->setColumnWidth(PartitionsTable::Icon, 28);
  connect(disks->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateTaskButtons(); });
  // Hidden until updateTaskButtons() finds the built-in partition selected and the task supported
  // by the model.
  m_ui->eraseButton->hide();
  m_ui->archiveButton->hide();

  connect(m_ui->accountsAddButton, &QPushButton::clicked, this, [this] { addFileSharingAccount(); });
  connect(m_ui->accountsDeleteButton, &QPushButton::clicked, this, [this] { deleteFileSharingAccount(); });
  connect(m_ui->accountsEditButton, &QPushButton::clicked, this, [this] { editFileSharingAccount(); });
  // clicked() comes from the user only, not from setChecked(). A value the binding shows after a
  // load therefore does not set off the port conflict check.
  connect(m_ui->enableFileSharingCheckbox, &QCheckBox::clicked, this, [this](bool on) { enableFileSharing(on); });
  // Two pages of the tab view each have a check box for the same setting. The handler is told
  // which one was clicked, so that it can check that one again when the user declines.
  for (QCheckBox* remember : {m_ui->fileSharingRememberPassword, m_ui->fileSharingUsingBasePasswordRememberPassword}) {
    connect(remember, &QCheckBox::clicked, this, [this, remember] { rememberInKeychainChecked(remember); });
  }
  connect(m_ui->eraseButton, &QPushButton::clicked, this, [this] { eraseButton(); });
  connect(m_ui->archiveButton, &QPushButton::clicked, this, [this] { archiveButton(); });
  connect(m_eraseUi->eraseSheetOK, &QPushButton::clicked, this, [this] { eraseSheetOK(); });
  connect(m_eraseUi->eraseSheetCancel, &QPushButton::clicked, this, [this] { eraseSheetCancel(); });
  // activated() is emitted for a user's choice and not for setCurrentIndex(), so eraseButton()
  // calls the handler itself for the initial method.
  connect(m_eraseUi->eraseSheetMethod, &QComboBox::activated, this, [this](int index) { eraseSheetMethodSelected(index); });
  connect(m_archiveUi->archiveSheetOK, &QPushButton::clicked, this, [this] { archiveSheetOK(); });
  connect(m_archiveUi->archiveSheetCancel, &QPushButton::clicked, this, [this] { archiveSheetCancel(); });
  WVFormatter_AttachNamedFormatters(m_view);
  bindControls();
  checkAccountButtons();
}

void WBDisksViewController::bindControls() {
  WBBinding::bind(m_ui->enableFileSharingCheckbox, "checked", m_model.get(), QStringLiteral("enableFileSharing"));
  WBBinding::bind(m_ui->fileSharingOverWANCheckbox, "checked", m_model.get(), QStringLiteral("shareDisksOverWAN"));
  WBBinding::bind(m_ui->fileSharingPopUp, kWBBinding_SelectedTag, m_model.get(), QStringLiteral("diskSecurityMethod"));
  // Both password fields are continuous, so the model has the current text after every keystroke
  // and need not wait for a field to lose the focus.
  WBBinding::bind(m_ui->fileSharingPasswordField, "text", m_model.get(), QStringLiteral("diskPassword"),
                  {QString(), true});
  WBBinding::bind(m_ui->fileSharingPasswordVerifyField, "text", m_model.get(), QStringLiteral("diskPasswordVerify"),
                  {QString(), true});
  connect(m_model.get(), &WBDisksModel::diskSecurityMethodChanged, this, [this] { showSecurityPage(); });
  connect(m_model.get(), &WBDisksModel::diskSecurityMethodValuesChanged, this, [this] { rebuildSecurityMenu(); });
  connect(m_model.get(), &WBDisksModel::supportsEraseInternalDiskChanged, this, [this] { updateTaskButtons(); });
  connect(m_model.get(), &WBDisksModel::supportsArchiveInternalDiskChanged, this, [this] { updateTaskButtons(); });
  // The pop-up was bound above, before its items were built from the model; this call fills it and
  // lets the binding select again.
  rebuildSecurityMenu();
  updateSharingControls();
}

void WBDisksViewController::rebuildSecurityMenu() {
  QComboBox* menu = m_ui->fileSharingPopUp;
  // Clearing and filling the menu moves its current index, since the first item added to an empty
  // combo box is selected by itself. Unblocked, the binding would commit that item's method to the
  // model as if the user had chosen it.
  const QSignalBlocker quiet(menu);
  menu->clear();
  for (const QVariant& entry : m_model->diskSecurityMethodValues()) {
    const QVariantMap choice = entry.toMap();
    menu->addItem(choice.value(QStringLiteral("name")).toString(), choice.value(QStringLiteral("value")));
  }
  // Puts the model's choice back after the refill. If the new list has no item for it, nothing is
  // selected.
  if (WBBinding* binding = WBBinding::bindingFor(menu, kWBBinding_SelectedTag)) binding->updateWidget();
  showSecurityPage();
}

void WBDisksViewController::showSecurityPage() {
  // Methods 1 and 2 have pages of their own. Other values, and a missing one read as 0, lead to
  // the accounts page.
  const qint64 method = _Units(m_model->diskSecurityMethod());
  QWidget* page = method == 1   ? m_ui->diskPasswordPage
                  : method == 2 ? m_ui->basePasswordPage
                                : m_ui->accountsPage;
  m_ui->fileSharingTabView->setCurrentWidget(page);
}

void WBDisksViewController::updateSharingControls() {
  const bool on = m_model->enableFileSharing();
  // The accounts page is left out, as its buttons follow checkAccountButtons() and its table can
  // still be read while sharing is off. The casts give the braced list the single element type the
  // loop needs.
  for (QWidget* control : {static_cast<QWidget*>(m_ui->fileSharingOverWANCheckbox),
                           static_cast<QWidget*>(m_ui->fileSharingPopUp), static_cast<QWidget*>(m_ui->fileSharingLabel),
                           static_cast<QWidget*>(m_ui->diskPasswordPage), static_cast<QWidget*>(m_ui->basePasswordPage)}) {
    control->setEnabled(on);
  }
}

void WBDisksViewController::observeValueForKeyPath(const QString& keyPath, QObject*, const KeyValueChange& change,
                                                   void*) {
  if (keyPath == QLatin1String(kEnableFileSharingPath)) {
    updateSharingControls();
    checkAccountButtons();
  } else if (keyPath == QLatin1String(kPartitionsPath)) {
    // A prior notice comes before the change, when the model still has the old list; the reload
    // has to wait for the notice that follows it.
    if (change.isPrior) return;
    partitionsChanged();
  } else if (keyPath == QLatin1String(kAccountsPath)) {
    if (change.isPrior) return;
    // The reset clears the table's selection silently, so the array controller and then the
    // buttons are brought up to date by hand, in this order.
    m_accountsTable->reload();
    syncAccountsController();
    checkAccountButtons();
  }
}

// --- Model ---

void WBDisksViewController::dataModelDidLoadData(WBDataModel*) {
  // These two check boxes have no binding, so a load copies the value into them. setChecked() does
  // not emit clicked(), so the keychain question stays away.
  const bool remember = m_model->rememberPasswordInKeychain();
  m_ui->fileSharingRememberPassword->setChecked(remember);
  m_ui->fileSharingUsingBasePasswordRememberPassword->setChecked(remember);
  // An open archive sheet is refilled from the new data; the destination already chosen is found
  // again by its uuid.
  if (m_archiveSheetShowing) populateArchiveDestinationMenu();
}

void WBDisksViewController::partitionsChanged() {
  m_partitionsTable->reload();
  QItemSelectionModel* selection = m_ui->disksTableView->selectionModel();
  // After the reset nothing is selected, so the built-in partition is picked, or the first row if
  // there is no built-in one. An empty list stays without a selection.
  if (!selection->hasSelection()) {
    int row = m_model->indexOfInternalPartition();
    if (row < 0 && !m_model->partitionList().empty()) row = 0;
    if (row >= 0) m_ui->disksTableView->selectRow(row);
  }
  // Selecting a row already leads here by its signal, but an empty list selects nothing and still
  // has to hide the buttons.
  updateTaskButtons();
}

void WBDisksViewController::updateTaskButtons() {
  const QModelIndexList rows = m_ui->disksTableView->selectionModel()->selectedRows();
  const int internal = m_model->indexOfInternalPartition();
  // The first selected row decides. With the built-in partition in row 0, selecting row 1 hides
  // both buttons whatever the device supports.
  const bool onInternal = !rows.isEmpty() && internal >= 0 && rows.first().row() == internal;
  m_ui->eraseButton->setVisible(onInternal && m_model->supportsEraseInternalDisk());
  m_ui->archiveButton->setVisible(onInternal && m_model->supportsArchiveInternalDisk());
}

void WBDisksViewController::focusOnControlForSetting(const QString& setting) {
  // Setting names other than the two handled here leave the focus where it is.
  if (setting == QLatin1String("fssp")) {
    m_ui->fileSharingPasswordField->setFocus(Qt::OtherFocusReason);
  } else if (setting == QLatin1String("MaSt")) {
    m_ui->disksTableView->setFocus(Qt::OtherFocusReason);
  }
}

WBSetupController* WBDisksViewController::setupController() const { return m_model->setupController().get(); }

WBDocument* WBDisksViewController::document() const { return qobject_cast<WBDocument*>(m_model->document()); }

// Gives the top-level window the pane is placed in, or the view itself while it has no parent.
// Alerts and sheets are attached to it.
QWidget* WBDisksViewController::paneWindow() const { return m_view ? m_view->window() : nullptr; }

// --- Accounts ---

int WBDisksViewController::selectedAccountIndex() const {
  const QModelIndexList rows = m_ui->accountsTable->selectionModel()->selectedRows();
  if (rows.isEmpty()) return -1;
  const int row = rows.first().row();
  // The view may still have a row selected that the model has already dropped; such a row counts
  // as no selection.
  return row >= 0 && row < m_model->accountList().size() ? row : -1;
}

void WBDisksViewController::checkAccountButtons() {
  const bool on = m_model->enableFileSharing();
  const bool add = on;
  const bool remove = on && selectedAccountIndex() >= 0;
  // The buttons are set on every call, because at first they may differ from the remembered flags.
  // The signal goes out only when one of the flags changes.
  const bool changed = add != m_enableAddButton || remove != m_enableDeleteButton || remove != m_enableEditButton;
  m_enableAddButton = add;
  m_enableDeleteButton = remove;
  m_enableEditButton = remove;
  m_ui->accountsAddButton->setEnabled(add);
  m_ui->accountsDeleteButton->setEnabled(remove);
  m_ui->accountsEditButton->setEnabled(remove);
  if (changed) emit accountButtonsChanged();
}

void WBDisksViewController::syncAccountsController() {
  // The accounts go in before the selection, whose index refers to the new array.
  m_accountsController->setArrangedObjects(m_model->fileSharingAccountsVariant());
  const int selected = selectedAccountIndex();
  m_accountsController->setSelectionIndexes(selected >= 0 ? QList<int>{selected} : QList<int>{});
}

// The account sheet ends on the current document's window, as the document's other sheets.
void WBDisksViewController::hostAccountSheet(WBSheetViewController* sheet) {
  // Falls back to the pane's own window when there is no current document or it has no window for
  // sheets.
  WBSheetDocument* current = SheetDocument_CurrentDocument();
  QWidget* host = current ? current->windowForSheet() : nullptr;
  sheet->setHostingWindow(host ? host : paneWindow());
  m_accountSheet = sheet;
}

void WBDisksViewController::addFileSharingAccount() {
  WB_LOG(disks_pane, kLogLevelTrace, "%s\n", __func__);
  // This runs inside a signal handler, and Qt does not support exceptions that leave one, so a
  // sheet that fails to start is logged and the pane goes on.
  try {
    // Appended: the index just past the last account.
    hostAccountSheet(WBSheetViewController::begin<WBFileSharingAccountViewController>(
        m_model.get(), QString::fromLatin1(kAccountsKey), int(m_model->accountList().size())));
  } catch (const std::exception& failure) {
    WB_LOG(disks_pane, kLogLevelError, "### account sheet: %s\n", failure.what());
  }
}

void WBDisksViewController::editFileSharingAccount() {
  WB_LOG(disks_pane, kLogLevelTrace, "%s\n", __func__);
  // The sheet takes its account from the array controller, so that copy is renewed first. A double
  // click can arrive with nothing selected, in which case the check below ends the call.
  syncAccountsController();
  const QList<int>& selected = m_accountsController->selectionIndexes();
  if (selected.isEmpty() || selected.first() >= m_accountsController->arrangedObjects().size()) return;
  try {
    hostAccountSheet(WBSheetViewController::begin<WBFileSharingAccountViewController>(
        m_accountsController, m_model.get(), QStringLiteral("self"), selected.first()));
  } catch (const std::exception& failure) {
    WB_LOG(disks_pane, kLogLevelError, "### account sheet: %s\n", failure.what());
  }
}

void WBDisksViewController::deleteFileSharingAccount() {
  const int index = selectedAccountIndex();
  // Covers a click that arrives after the selected account has gone.
  if (index < 0) return;
  WBRecordList_Remove(m_model.get(), QString::fromLatin1(kAccountsKey), index);
  m_model->setModelChanged(true);
}

// --- Remember in keychain ---

void WBDisksViewController::rememberInKeychainChecked(QCheckBox* sender) {
  if (!sender) return;
  const bool on = sender->isChecked();
  // Only switching off needs consent. Once a removal has been accepted in this pane, or while the
  // option key is held, the change goes straight through.
  if (!on && !m_keychainRemovalAccepted && !UIModifiers_Current().option) {
    WBAlert* alert = new WBAlert(paneWindow());
    alert->setMessageText(DocumentText_Deskel("KeychainRemoveAreYouSure"));
    alert->setInformativeText(DocumentText_Deskel("KeychainRemoveExplain"));
    alert->addButtonWithTitle(DocumentText_Deskel("DontRemove"));
    alert->addButtonWithTitle(DocumentText_Deskel("Remove"));
    // The alert answers later, and by then the clicked box is already off while the model is not.
    // The handler needs to know which box to check again.
    m_keychainAlertSender = sender;
    alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
        paneWindow(), SheetDidEnd::make(this, &WBDisksViewController::keychainAlertDidEnd), nullptr);
    return;
  }
  // Reached without a question; both boxes are set so that the two pages agree.
  m_model->setRememberPasswordInKeychain(on);
  m_ui->fileSharingRememberPassword->setChecked(on);
  m_ui->fileSharingUsingBasePasswordRememberPassword->setChecked(on);
}

void WBDisksViewController::keychainAlertDidEnd(QWidget* alert, int returnCode, void*) {
  // Deleted later and not at once, as this runs while the alert is still reporting its end.
  if (alert) alert->deleteLater();
  // "DontRemove" was added first and "Remove" second, so the second button is the consent.
  if (returnCode == kAlertSecondButtonReturn) {
    m_keychainRemovalAccepted = true;
    m_model->setRememberPasswordInKeychain(false);
    m_ui->fileSharingRememberPassword->setChecked(false);
    m_ui->fileSharingUsingBasePasswordRememberPassword->setChecked(false);
  } else if (m_keychainAlertSender) {
    // Puts back the tick the click took away. The model was not touched, and setChecked() does not
    // start the question again.
    m_keychainAlertSender->setChecked(true);
  }
  m_keychainAlertSender = nullptr;
}

// --- File sharing and the port mappings ---

void WBDisksViewController::enableFileSharing(bool on) {
  WB_LOG(disks_pane, kLogLevelTrace, "%s %d\n", __func__, on);
  // The box emits toggled() before clicked(), so its binding has already switched the model on by
  // now. What remains is to look for a clash, and the alert's handler switches sharing off again
  // if the user cancels.
  if (!on) return;
  auto* network = qobject_cast<WBNetworkModel*>(m_model->base() ? m_model->base()->network() : nullptr);
  if (!network) return;
  // Fresh copies of the entries: the check switches conflicting ones off in
  // place, and the network model keeps its own until the user agrees.
  wb::Ref<wb::Array> entries = network->firewallEntries();
  // Only the IPv4 mappings have public ports; an IPv6 entry, which has no
  // "entryEnabled", would end the check with a read error and hide a clash
  // found before it. The dictionaries are shared, so a mapping switched off
  // here is off in `entries` too.
  auto mappings = wb::Array::create(true, entries->count());
  for (const wb::ValuePtr& entry : entries->items()) {
    const wb::Dictionary* fields = entry ? entry->asDictionary() : nullptr;
    // A missing flag, or one that is not a boolean, counts as IPv4. Of three entries with one
    // flagged true, the other two go into the check.
    const wb::Value* ipv6 = fields ? fields->get("firewallEntryIsIPv6") : nullptr;
    if (fields && !(ipv6 && ipv6->isBoolean() && ipv6->asBoolean()->value())) mappings->append(entry);
  }
  const MXPStatus status =
      BSSettings_CheckPortMapEntriesConflict(mappings.get(), -1, kFileSharingTCPPorts, kFileSharingUDPPorts);
  // A clash is the one result that raises the alert; with other results the mappings are left
  // alone.
  if (status != kMXPStatus_InUse) return;
  // Held until the alert ends: the entries the check switched off are marked in this array, and
  // portConflictAlertDidEnd() filters by those marks.
  m_checkedEntries = entries;
  WBAlert* alert = new WBAlert(paneWindow());
  alert->setProperty("alertStyle", QStringLiteral("critical"));
  alert->setMessageText(DocumentText_Settings("EnablingFileSharingPortConflict"));
  alert->setInformativeText(DocumentText_Settings("PortWillBeDeleted"));
  alert->addButtonWithTitle(DocumentText_Deskel("kCancel"));
  alert->addButtonWithTitle(DocumentText_Deskel("kContinue"));
  alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
      paneWindow(), SheetDidEnd::make(this, &WBDisksViewController::portConflictAlertDidEnd), nullptr);
}

void WBDisksViewController::portConflictAlertDidEnd(QWidget* alert, int returnCode, void*) {
  if (alert) alert->deleteLater();
  // Taken out of the member first, so that cancelling as well as continuing leaves no old entries
  // behind for the next check.
  wb::Ref<wb::Array> checked = std::move(m_checkedEntries);
  if (returnCode != kAlertSecondButtonReturn) {
    // Sharing was already on in the model when the alert appeared. Switching it off there also
    // clears the check box through its binding.
    m_model->setEnableFileSharing(false);
    return;
  }
  auto* network = qobject_cast<WBNetworkModel*>(m_model->base() ? m_model->base()->network() : nullptr);
  if (!network || !checked) return;
  // The IPv6 entries and the IPv4 mappings still on stay; the ones the
  // check switched off, and any that were off, go.
  auto kept = wb::Array::create(true, checked->count());
  // With one IPv6 entry, one mapping still on and one the check switched off, the first two are
  // kept and the third is left out. Entries that are not dictionaries are left out as well.
  for (const wb::ValuePtr& entry : checked->items()) {
    const wb::Dictionary* fields = entry ? entry->asDictionary() : nullptr;
    if (!fields) continue;
    const wb::Value* ipv6 = fields->get("firewallEntryIsIPv6");
    const wb::Value* enabled = fields->get("entryEnabled");
    const bool isIPv6 = ipv6 && ipv6->isBoolean() && ipv6->asBoolean()->value();
    const bool isOn = enabled && enabled->isBoolean() && enabled->asBoolean()->value();
    if (isIPv6 || isOn) kept->append(entry);
  }
  network->setFirewallEntries(kept.get());
}

// --- Erase ---

void WBDisksViewController::eraseButton() {
  WB_LOG(disks_pane, kLogLevelTrace, "%s\n", __func__);
  QComboBox* methods = m_eraseUi->eraseSheetMethod;
  // The same sheet is used each time, so the list is built anew and starts at method 0, whatever
  // was chosen before.
  methods->clear();
  for (int index = 0; index < kEraseMethodCount; ++index) {
    const QByteArray key = QStringLiteral("EraseSecure.%1").arg(index).toLatin1();
    methods->addItem(DocumentText_Deskel(key.constData()), index);
  }
  methods->setCurrentIndex(0);
  // Setting the index in code does not emit activated(), so the description is filled here. That
  // happens before the sheet goes up, so it opens at its final height.
  eraseSheetMethodSelected(0);
  WVFormatterValidator::attach(m_eraseUi->eraseSheetName, std::make_shared<WBInternalDiskNameFormatter>());
  m_eraseUi->eraseSheetName->setText(m_model->internalDiskName());
  NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
      paneWindow(), m_eraseSheet, SheetDidEnd::make(this, &WBDisksViewController::eraseSheetDidEnd), nullptr);
}

void WBDisksViewController::eraseSheetMethodSelected(int index) {
  if (index < 0 || index >= kEraseMethodCount) return;
  QLabel* description = m_eraseUi->eraseSheetMethodDescription;
  const QByteArray key = QStringLiteral("EraseSecure.%1.description").arg(index).toLatin1();
  description->setText(DocumentText_Deskel(key.constData()));
  const QFont font = description->font();
  // Measures the text at the label's present width, with a height limit large enough not to cut it
  // off, to learn how tall the wrapped text becomes.
  const QSizeF needed = NSStringUTF8CountConvenience::sizeForWidthHeightUsingFont(
      description->text(), static_cast<float>(description->width()), 10000.0f, &font);
  // Rounded up so that part of a pixel does not clip the last line: a text 50.2 high in a label 34
  // high lacks 17.
  const int missing = static_cast<int>(std::ceil(needed.height() - description->height()));
  // The sheet only grows. A shorter description chosen later keeps the larger size, and the
  // buttons stay where they are.
  if (missing <= 0) return;
  // The description grows downwards; what lies below it moves with the sheet's bottom.
  description->resize(description->width(), description->height() + missing);
  QWidget* buttons = m_eraseUi->eraseSheetButtons;
  buttons->move(buttons->x(), buttons->y() + missing);
  if (m_eraseSheet->isVisible()) {
    NSWindowModalSheetCompat::resizeWindowByHeightDeltaWidthDelta(m_eraseSheet, missing, 0);
  } else {
    // Not on screen yet (the sheet is filled before it goes up): no frames to animate.
    m_eraseSheet->resize(m_eraseSheet->width(), m_eraseSheet->height() + missing);
  }
}

void WBDisksViewController::eraseSheetOK() {
  // Ends the sheet with 1, which eraseSheetDidEnd() requires to go on; Cancel ends it with 0.
  NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(paneWindow(), m_eraseSheet, 1);
}

void WBDisksViewController::eraseSheetCancel() {
  NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(paneWindow(), m_eraseSheet, 0);
}

void WBDisksViewController::eraseSheetDidEnd(QWidget*, int returnCode, void*) {
  if (returnCode != 1) return;
  // After the sheet has closed: on the next pass of the main loop.
  QPointer<WBDisksViewController> self(this);
  MainLoop_Post([self] {
    if (self) self->confirmEraseSheet();
  });
}

WBAlert* WBDisksViewController::makeConfirmation(const char* message, const char* informative) {
  WBAlert* alert = new WBAlert(paneWindow());
  alert->setProperty("alertStyle", QStringLiteral("critical"));
  alert->setMessageText(DocumentText_Deskel(message));
  alert->setInformativeText(DocumentText_Deskel(informative));
  // Cancel is added before Continue, so the handlers of both confirmations test for the second
  // button. A change of order here has to be followed there.
  alert->addButtonWithTitle(DocumentText_Deskel("kCancel"));
  alert->addButtonWithTitle(DocumentText_Deskel("kContinue"));
  const QPixmap icon = UIKit_ImageNamed(QStringLiteral("Wavedrive"), 2.0);
  // The picture goes above the texts if it was found and the alert has a vertical layout;
  // otherwise the alert is shown without it.
  if (auto* layout = qobject_cast<QVBoxLayout*>(alert->layout()); layout && !icon.isNull()) {
    auto* image = new QLabel(alert);
    image->setObjectName(QStringLiteral("alertIcon"));
    image->setPixmap(icon);
    layout->insertWidget(0, image);
  }
  return alert;
}

void WBDisksViewController::confirmEraseSheet() {
  WBAlert* alert = makeConfirmation("EraseAreYouSure", "EraseConfirmStrong");
  alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
      paneWindow(), SheetDidEnd::make(this, &WBDisksViewController::eraseConfirmationDidEnd), nullptr);
}

void WBDisksViewController::eraseConfirmationDidEnd(QWidget* alert, int returnCode, void*) {
  // The handler disposes of the alert, since makeConfirmation() leaves it alive for as long as it
  // is shown.
  if (alert) alert->deleteLater();
  if (returnCode != kAlertSecondButtonReturn) return;
  // The sheet has closed, but its widgets live on with the view, so method and name are read from
  // them here.
  const int method = m_eraseUi->eraseSheetMethod->currentIndex();
  const QString name = m_eraseUi->eraseSheetName->text();
  // Looked up only now, because the model may have loaded new data while the sheet or the alert
  // was open. The uuid names the disk in the request, so without one no task is started.
  WBDiskPartition* internal = internalPartition();
  if (method < 0 || method >= kEraseMethodCount || name.isNull() || m_model->partitionList().empty() || !internal ||
      internal->uuid().isNull()) {
    WB_LOG(disks_pane, kLogLevelNotice, "erase not asked: no method, name or built-in partition\n");
    return;
  }
  auto request = wb::Dictionary::create(true, 4);
  request->set(kDiskTaskRequest_Method, wb::MakeNumber(method));
  request->set(kDiskTaskRequest_VolumeName, wb::MakeString(name.toStdString()));
  request->set(kDiskTaskRequest_Message, wb::MakeString(DocumentText_Deskel("WillBeDisconnectedMessage").toStdString()));
  request->set(kDiskTaskRequest_UUID, _Data(internal->uuid()));
  startTask(true, request.get());
}

// --- Archive ---

void WBDisksViewController::archiveButton() {
  WB_LOG(disks_pane, kLogLevelTrace, "%s\n", __func__);
  populateArchiveDestinationMenu();
  // Set while the sheet is open, so that newly loaded data refreshes the destinations on screen.
  m_archiveSheetShowing = true;
  NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
      paneWindow(), m_archiveSheet, SheetDidEnd::make(this, &WBDisksViewController::archiveSheetDidEnd), nullptr);
}

void WBDisksViewController::archiveSheetOK() {
  NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(paneWindow(), m_archiveSheet, 1);
}

void WBDisksViewController::archiveSheetCancel() {
  NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(paneWindow(), m_archiveSheet, 0);
}

void WBDisksViewController::archiveSheetDidEnd(QWidget*, int returnCode, void*) {
  // Cleared before anything else. A later load then leaves the menu alone, and the confirmation
  // reads the destination the user accepted.
  m_archiveSheetShowing = false;
  if (returnCode != 1) return;
  // As with the erase, the confirmation waits for the next main loop pass, and the guard covers a
  // pane that has gone by then.
  QPointer<WBDisksViewController> self(this);
  MainLoop_Post([self] {
    if (self) self->confirmArchiveSheet();
  });
}

void WBDisksViewController::populateArchiveDestinationMenu() {
  QComboBox* menu = m_archiveUi->archiveSheetDestinationMenu;
  QPushButton* ok = m_archiveUi->archiveSheetOK;
  QLabel* description = m_archiveUi->archiveSheetDescription;
  WBDiskPartition* internal = internalPartition();
  // Without a built-in partition there is nothing to archive, so the menu stays as it was and only
  // the OK button changes.
  if (m_model->partitionList().empty() || !internal) {
    ok->setEnabled(false);
    return;
  }
  // Read before the menu is cleared. A uuid still names the same partition when the new list has
  // another order, which an index would not.
  const QByteArray remembered = menu->currentIndex() >= 0 ? menu->currentData().toByteArray() : QByteArray();
  // A combo box has a standard item model by default, and only through its items can single
  // entries be disabled. The cast gives null for another kind of model, hence the checks below.
  auto* items = qobject_cast<QStandardItemModel*>(menu->model());
  menu->clear();
  const qint64 used = _Units(internal->sizeUsed());
  for (const auto& partition : m_model->partitionList()) {
    // The built-in partition is the source of the archive and cannot be its destination as well.
    if (partition->builtInDisk()) continue;
    const WBDisk* disk = partition->disk();
    QString name = partition->partitionName();
    if (name.isEmpty() && disk) name = disk->info();
    // A negative free size is raised to 0 before the cast to unsigned, which would otherwise turn
    // it into an enormous number.
    const QString freeText = _Qt(LocString_FileSizeDescription(
        static_cast<uint64_t>(std::max<qint64>(0, _Units(partition->sizeFree()))) * kBytesPerMiB));
    // One partition that cannot be described ends the refill, with the OK button off.
    if (name.isEmpty() || freeText.isEmpty()) {
      ok->setEnabled(false);
      return;
    }
    QString title;
    bool enabled = false;
    // A locked disk is listed, so that the user sees why it is missing from the choices, but its
    // entry stays disabled however much space it has.
    if (disk && disk->locked()) {
      title = DocumentText_Fill(DocumentText_Settings("DiskArchiveNameDiskIsLocked"), name);
    } else {
      // The pessimistic text is the default. With 500 units used, 501 free is still too little and
      // 502 is enough.
      const char* format = "DiskArchiveNameFreeSpaceInsufficientSpace";
      // Free space in the device's units must exceed what the built-in partition uses by more than one.
      enabled = _Units(partition->sizeFree()) > used + 1;
      if (enabled) format = "DiskArchiveNameFreeSpaceFormat";
      const QString pattern = DocumentText_Settings(format);
      title = _Qt(LocString_FillFormat(pattern.toStdString(), {name.toStdString(), freeText.toStdString()}));
    }
    // The uuid travels as the item's data. It is read back as the remembered choice on the next
    // refill and as the destination when the archive is confirmed.
    menu->addItem(title, partition->uuid());
    const int at = menu->count() - 1;
    if (items) items->item(at)->setEnabled(enabled);
    // The first item added is selected by itself, even when it is then disabled. The branch for a
    // fresh menu therefore replaces a disabled current item as well as a missing one.
    if (!remembered.isNull() && remembered == partition->uuid()) {
      menu->setCurrentIndex(at);
    } else if (remembered.isNull() && enabled && (menu->currentIndex() < 0 || !items ||
                                                  !items->item(menu->currentIndex())->isEnabled())) {
      // The first destination that can take the archive.
      menu->setCurrentIndex(at);
    }
  }
  bool anyEnabled = false;
  // Without an item model the result stays false, so the code under anyEnabled can use items
  // without a check.
  for (int at = 0; items && at < menu->count(); ++at) anyEnabled = anyEnabled || items->item(at)->isEnabled();
  // An earlier refill with no destinations disabled the whole menu; this undoes it.
  if (menu->count() > 0) menu->setEnabled(true);
  if (anyEnabled) {
    // Never a destination that cannot take the archive, even a remembered one.
    if (menu->currentIndex() < 0 || !items->item(menu->currentIndex())->isEnabled()) {
      // Happens, for example, when the remembered disk has been locked since: the first entry that
      // can still be chosen takes its place.
      for (int at = 0; at < menu->count(); ++at) {
        if (items->item(at)->isEnabled()) {
          menu->setCurrentIndex(at);
          break;
        }
      }
    }
    description->hide();
    ok->setEnabled(true);
    return;
  }
  // Shown only when no destination can be used, in the two cases that follow.
  description->show();
  if (menu->count() > 0) {
    // There are destinations but none is usable. The menu stays open to the user, as each title
    // tells what is wrong with that disk.
    menu->setCurrentIndex(0);
  } else {
    // The placeholder carries no data, so it yields a null uuid and can be taken neither for a
    // remembered choice nor for a destination.
    menu->addItem(DocumentText_Settings("DiskArchiveNoDestPartitions"));
    if (items) items->item(0)->setEnabled(false);
    menu->setCurrentIndex(0);
    menu->setEnabled(false);
  }
  ok->setEnabled(false);
}

void WBDisksViewController::confirmArchiveSheet() {
  WBAlert* alert = makeConfirmation("ArchiveAreYouSure", "ArchiveConfirmStrong");
  alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
      paneWindow(), SheetDidEnd::make(this, &WBDisksViewController::archiveConfirmationDidEnd), nullptr);
}

void WBDisksViewController::archiveConfirmationDidEnd(QWidget* alert, int returnCode, void*) {
  if (alert) alert->deleteLater();
  if (returnCode != kAlertSecondButtonReturn) return;
  // Looked up again, as new data may have arrived since the sheet was filled.
  WBDiskPartition* internal = internalPartition();
  QComboBox* menu = m_archiveUi->archiveSheetDestinationMenu;
  const QByteArray destination = menu->currentIndex() >= 0 ? menu->currentData().toByteArray() : QByteArray();
  auto* items = qobject_cast<QStandardItemModel*>(menu->model());
  // An entry for a locked or full disk has a uuid too, so the item's enabled state has to be
  // checked as well as its data.
  const bool offered = items && menu->currentIndex() >= 0 && items->item(menu->currentIndex())->isEnabled();
  if (!internal || internal->uuid().isNull() || destination.isNull() || !offered) {
    WB_LOG(disks_pane, kLogLevelNotice, "archive not asked: no built-in partition or destination\n");
    return;
  }
  auto request = wb::Dictionary::create(true, 4);
  request->set(kDiskTaskRequest_ArchiveName, wb::MakeString(DocumentText_Settings("VaultboxArchive").toStdString()));
  request->set(kDiskTaskRequest_Message, wb::MakeString(DocumentText_Deskel("WillBeDisconnectedMessage").toStdString()));
  // Source and destination are given by uuid and not by name, since a partition's name can be
  // empty.
  request->set(kDiskTaskRequest_SourceUUID, _Data(internal->uuid()));
  request->set(kDiskTaskRequest_DestinationUUID, _Data(destination));
  startTask(false, request.get());
}

// --- Starting a task ---

void WBDisksViewController::startTask(bool erase, const wb::Dictionary* request) {
  // The last step of both tasks. The flag chooses the starter and the texts, so the request must
  // have been built for the same kind of task.
  WBSetupController* controller = setupController();
  const MXPStatus status = erase ? WBDiskTaskController::startDiskEraseTaskForController(request, controller)
                                 : WBDiskTaskController::startDiskArchiveTaskForController(request, controller);
  if (status != kMXPStatus_NoError) {
    // The device runs nothing: say so and stay in the document.
    WB_LOG(disks_pane, kLogLevelError, "### %s not started: %#m\n", erase ? "erase" : "archive", status);
    WBAlert* alert = new WBAlert(paneWindow());
    alert->setMessageText(DocumentText_Deskel(erase ? "EraseDiskFailed" : "ArchiveDiskError"));
    // The bare status number is shown, which ties the alert to the line in the log.
    alert->setInformativeText(QString::number(status));
    alert->addButtonWithTitle(DocumentText_Settings("OK"));
    alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
        paneWindow(), SheetDidEnd::make(this, &WBDisksViewController::taskErrorAlertDidEnd), nullptr);
    return;
  }
  // Reached only when the task has started. A pane without a document has nothing to return from,
  // and the task runs regardless.
  if (WBDocument* owner = document()) owner->returnToTopo(false);
}

void WBDisksViewController::taskErrorAlertDidEnd(QWidget* alert, int, void*) {
  // The alert has a single button, so there is no answer to evaluate and only the alert to dispose
  // of.
  if (alert) alert->deleteLater();
}

void WBDisksViewController_Register() {
  // The registry gets a factory and not an instance, so a pane made through it has its own model,
  // view and observers.
  PaneRegistry_Register(kTabDisks, [] { return std::make_unique<WBDisksViewController>(); });
}
