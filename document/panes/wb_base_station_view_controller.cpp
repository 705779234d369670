/*
 * Runs the base station tab: it ties the name and password fields to a WBGeneralModel, lists the
 * remote-access users and opens the sheets that edit them. Changes in the model arrive through two
 * observed key paths and a few Qt signals, and awakeFromNib() connects them all. A row picked in
 * the table is mirrored into the array controller, from which editing and removing take their
 * index. Adding the first user may go through a port conflict alert, whose answer continues the
 * work later. The sheet opened last is remembered so that the destructor can cancel it while the
 * model still exists.
 */
#include "document/panes/wb_base_station_view_controller.h"

#include "app/mainwindow/wb_document_services.h"
#include "app/uikit/custom_controls.h"
#include "app/uikit/desktop_seams.h"
#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/platform/system_version.h"
#include "device/bsref/bs_dhcp_portmap.h"
#include "document/core/document_tabs.h"
#include "document/formatters/formatter_validator.h"
#include "document/models/wb_base_model.h"
#include "document/models/wb_network_model.h"
#include "document/panes/wb_binding.h"
#include "document/records/wb_flnk_user_info.h"
#include "document/records/wb_port_mapping.h"
#include "document/records/wb_record_list_owner.h"
#include "document/sheets/equivalent_network_password_view_controller.h"
#include "document/sheets/sheet_document.h"
#include "document/sheets/wb_diags_and_usage_view_controller.h"
#include "document/sheets/wb_flnk_user_info_view_controller.h"
#include "document/transformers/wb_flnk_transformers.h"
#include "document/window/pane_registry.h"
#include "host/runtime/main_loop.h"
#include "setup/controllers/wb_setup_controller.h"
#include "ui_WBBaseStationViewController.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <chrono>

WB_LOG_CATEGORY_DEFINE(pane_basestation, "pane_basestation", kLogLevelNotice, 0);

namespace {

// The key paths serve twice, to register the observer and to recognise the change in
// observeValueForKeyPath(), so both places have to use the same constants.
constexpr char kShowStatsPath[] = "showAnonymousStatsUI";
constexpr char kUsersKey[] = "flnkUsers";
constexpr char kFLNKPorts[] = "500,4500";
constexpr auto kBadUserDelay = std::chrono::seconds(1);

// A null entry, a missing key and a value that is not a boolean all read as false, so callers can
// pass the result of asDictionary() unchecked.
bool _Flag(const wb::Dictionary* entry, const char* key) {
  const wb::Value* value = entry ? entry->get(key) : nullptr;
  return value && value->asBoolean() && value->asBoolean()->value();
}

bool _IsIPv6Entry(const wb::Dictionary* entry) { return _Flag(entry, kFirewallEntryKey_IsIPv6); }

// Looks in the settings string table; the texts fetched with SheetDocument_DeskelText() in this
// pane take another route, so a key belongs to one of the two.
QString _Settings(const char* key) {
  const wb::Ref<wb::String> text = LocString_FromTable(key, kStringTable_WaveboxSettings);
  return QString::fromStdString(text->str());
}

}  // namespace

// The users as the table shows them: the status light and the account name.
class WBFLNKUsersTableModel final : public QAbstractTableModel {
 public:
  WBFLNKUsersTableModel(WBGeneralModel* model, QObject* parent) : QAbstractTableModel(parent), m_model(model) {}
  // Takes a fresh snapshot of the user list. The reset calls around it make attached views drop
  // their old indexes, which could otherwise point past a shortened list.
  void reload() {
    beginResetModel();
    m_users.clear();
    if (m_model) {
      for (WBFLNKUserInfo* user : m_model->users()) m_users.append(user);
    }
    endResetModel();
  }
  // The table is flat: a valid parent is a cell, and cells have no children.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_users.size()); }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }
  QVariant data(const QModelIndex& index, int role) const override {
    const int row = index.isValid() ? index.row() : -1;
    // A user deleted since the last reload() leaves a null pointer in its row, which then shows
    // blank until the next reload. An invalid index ends the same way.
    WBFLNKUserInfo* user = row >= 0 && row < m_users.size() ? m_users[row].data() : nullptr;
    if (!user) return role == Qt::ToolTipRole ? QVariant(QString()) : QVariant();
    switch (role) {
      case Qt::DecorationRole:
        return index.column() == 0 ? WBFLNKStatusToImageTransformer().transformedValue(user->status()) : QVariant();
      case Qt::DisplayRole: return index.column() == 1 ? QVariant(user->vantoID()) : QVariant();
      case Qt::ToolTipRole: return user->statusMessage().isNull() ? QString() : user->statusMessage();
      default: return QVariant();
    }
  }

 private:
  // Weak on purpose: this object is a child of the pane and is deleted by the QObject base
  // destructor, after the pane's own members and thus after the general model.
  QPointer<WBGeneralModel> m_model;
  QList<QPointer<WBFLNKUserInfo>> m_users;
};

// Inverts the usual conversion: true gives index 0, while false or an invalid variant gives 1.
QVariant WBGeneralTabTransformer::transformedValue(const QVariant& value) const { return value.toBool() ? 0 : 1; }

// The model exists before the widgets, since awakeFromNib() binds the one to the other and needs
// both.
WBBaseStationViewController::WBBaseStationViewController()
    : m_model(std::make_unique<WBGeneralModel>()), m_ui(std::make_unique<Ui::WBBaseStationViewController>()) {
  WB_LOG(pane_basestation, kLogLevelTrace, "%s\n", __func__);
  m_model->setDelegate(this);
  KeyValue_AddObserver(m_model.get(), this, QString::fromLatin1(kShowStatsPath), kKeyValueObservingOption_New);
  // Created without a parent. Whoever places it in a window becomes its owner through Qt's parent
  // link; the destructor deletes it only if that never happened.
  m_view = new QWidget;
  m_ui->setupUi(m_view);
  awakeFromNib();
}

WBBaseStationViewController::~WBBaseStationViewController() {
  WB_LOG(pane_basestation, kLogLevelTrace, "%s\n", __func__);
  // A sheet still up (the document closes under it) ends as a Cancel while
  // its model and this delegate are still there: its edit and its snapshot
  // are taken back.
  if (m_openSheet && m_openSheet->isUp()) m_openSheet->cancelSheet();
  // From here on the sources of callbacks are shut off one by one, timer, observations, then
  // delegate, before the members they would touch are destroyed.
  if (m_badUserTimer) DispatchTimer_Cancel(m_badUserTimer);
  KeyValue_RemoveAllObservations(this);
  m_model->setDelegate(nullptr);
  m_enpvc.reset();
  if (m_view && m_view->parent() == nullptr) delete m_view;
}

// Needs the widgets that setupUi() creates. It connects the fields, then the users table, then the
// visibility rules, and at the end restricts the controls where users cannot be edited.
void WBBaseStationViewController::awakeFromNib() {
  WVFormatterValidator::attachNamed(m_ui->baseStationName, "WBSystemNameFormatter");
  WVFormatter_AttachNamedFormatters(m_view);
  WBGeneralModel* model = m_model.get();
  WBBinding::bind(m_ui->baseStationName, "text", model, QStringLiteral("baseStationName"));
  WBBinding::bind(m_ui->baseStationPassword, "text", model, QStringLiteral("baseStationPassword"));
  WBBinding::bind(m_ui->baseStationPasswordVerify, "text", model, QStringLiteral("baseStationPasswordVerify"));
  WBBinding::bind(m_ui->allowSetupOverWAN, "checked", model, QStringLiteral("allowSetupOverWAN"));
  // This box has no binding because unchecking it may need a confirmation first. clicked, unlike
  // toggled, is not emitted by setChecked(), so loading data or restoring the box from code does
  // not run the handler.
  connect(m_ui->baseStationPasswordRememberInKeychain, &QCheckBox::clicked, this,
          [this] { basestationKeychainChecked(); });

  // The users are held twice: the array controller keeps the objects and the selection for the
  // sheets, the table model feeds the view. usersChanged() refreshes both together.
  m_usersController = new WBArrayController(this);
  m_usersTable = new WBFLNKUsersTableModel(model, this);
  // Has to come before the selectionChanged connection below, because setModel() gives the view a
  // new selection model and a connection to the former one would never fire.
  m_ui->flnkUsersTableView->setModel(m_usersTable);
  m_ui->flnkUsersTableView->setColumnWidth(0, 24);
  connect(m_ui->flnkUsersTableView, &QTableView::doubleClicked, this, [this] { editFLNKUserInfo(); });
  connect(m_ui->flnkUsersTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    // Row -1 means nothing is selected and becomes an empty index list. Only the delete button
    // follows the selection; the edit action checks for itself and does nothing without a row.
    const int row = selectedRow();
    m_usersController->setSelectionIndexes(row < 0 ? QList<int>() : QList<int>{row});
    m_ui->flnkUsersDeleteButton->setEnabled(row >= 0);
  });
  KeyValue_AddObserver(model, this, QString::fromLatin1(kUsersKey), kKeyValueObservingOption_New);
  // Fills the table with the users already there; the observer above takes care of later changes.
  usersChanged();
  m_ui->flnkUsersErrorText->setText(QStringLiteral(""));

  // The description shows with the users.
  auto showUsers = [this] { m_ui->flnkDescription->setVisible(m_model->showFLNKUsers()); };
  // Each visibility rule in this method runs once for the current state and is then connected for
  // later changes. The widget given as context ends the connection when it is destroyed.
  showUsers();
  connect(model, &WBGeneralModel::showFLNKUsersChanged, m_ui->flnkDescription, showUsers);
  auto showSection = [this] {
    const bool shown = m_model->supportsNimbra();
    // The casts give every element the same type, without which the braced list could not be
    // deduced for the loop.
    for (QWidget* widget : {static_cast<QWidget*>(m_ui->flnkUsersLabel), static_cast<QWidget*>(m_ui->flnkUsersTableView),
                            static_cast<QWidget*>(m_ui->flnkUsersAddButton),
                            static_cast<QWidget*>(m_ui->flnkUsersDeleteButton),
                            static_cast<QWidget*>(m_ui->flnkUsersEditButton)}) {
      widget->setVisible(shown);
    }
  };
  showSection();
  connect(model, &WBGeneralModel::supportsNimbraChanged, m_view, showSection);
  auto showDiagnostics = [this] { m_ui->diagsAndUsageButton->setVisible(m_model->canShowAnonymousStatsUI()); };
  showDiagnostics();
  connect(model, &WBGeneralModel::canShowAnonymousStatsUIChanged, m_view, showDiagnostics);
  connect(m_ui->diagsAndUsageButton, &QPushButton::clicked, this, [this] { showDiagsAndUsage(); });
  connect(m_ui->flnkUsersAddButton, &QPushButton::clicked, this, [this] { addFLNKUserInfo(); });
  connect(m_ui->flnkUsersEditButton, &QPushButton::clicked, this, [this] { editFLNKUserInfo(); });
  connect(m_ui->flnkUsersDeleteButton, &QPushButton::clicked, this, [this] { removeFLNKUserInfo(); });
  m_ui->flnkUsersDeleteButton->setEnabled(false);

  // Add and edit are switched off for good here, but the delete button still follows the
  // selection, so existing users can be removed.
  if (!editFLNKUsers()) {
    m_ui->flnkDescription->setText(_Settings("FLNKDeactivatedDescription"));
    m_ui->flnkDescription->setWordWrap(true);
    const int width = m_ui->flnkDescription->width();
    // With word wrap on, the new text may take more lines, so the label keeps its width and grows
    // to the height the wrapped text needs.
    m_ui->flnkDescription->resize(width, m_ui->flnkDescription->heightForWidth(width));
    m_ui->flnkUsersAddButton->setEnabled(false);
    m_ui->flnkUsersEditButton->setEnabled(false);
  }
}

// False from system version 10.15 on, which makes the list of users read and delete only.
bool WBBaseStationViewController::editFLNKUsers() { return !SystemVersion_IsAtLeast10_15(); }

std::shared_ptr<WBSetupController> WBBaseStationViewController::setupController() const {
  return m_model->setupController();
}

// Prefers the document the model belongs to and falls back to the current sheet document. The
// result can be null if neither yields a QObject.
QObject* WBBaseStationViewController::document() const {
  if (QObject* own = m_model->document()) return own;
  return dynamic_cast<QObject*>(SheetDocument_CurrentDocument());
}

// A null document fails the cast, and a document without a sheet window fails the inner test; both
// end at the default hosting window.
QWidget* WBBaseStationViewController::documentSheetWindow() const {
  if (auto* sheetDocument = dynamic_cast<WBSheetDocument*>(document())) {
    if (QWidget* window = sheetDocument->windowForSheet()) return window;
  }
  return SheetDocument_DefaultHostingWindow();
}

// ---- loading and observing

void WBBaseStationViewController::dataModelDidLoadData(WBDataModel*) {
  // Set by hand, as the box has no binding to the model.
  m_ui->baseStationPasswordRememberInKeychain->setChecked(m_model->baseStationPasswordRememberInKeychain());
}

void WBBaseStationViewController::observeValueForKeyPath(const QString& keyPath, QObject*, const KeyValueChange& change,
                                                         void*) {
  if (keyPath == QLatin1String(kShowStatsPath)) {
    if (change.newValue.toBool()) {
      // The flag acts as a one-time request. It goes back to false before the sheet opens, so the
      // next request is a change again; the notification for the reset itself carries false and is
      // ignored by the test above.
      m_model->setShowAnonymousStatsUI(false);
      showDiagsAndUsage();
    }
  } else if (keyPath == QLatin1String(kUsersKey)) {
    usersChanged();
  }
}

void WBBaseStationViewController::usersChanged() {
  m_usersController->setArrangedObjects(m_model->flnkUsers());
  m_usersTable->reload();
  // Resetting a table model clears the view's selection without emitting selectionChanged, so the
  // handler in awakeFromNib() does not run. The array controller and the delete button must
  // therefore be reset here, or they would keep a stale row.
  m_usersController->setSelectionIndexes({});
  m_ui->flnkUsersDeleteButton->setEnabled(false);
}

// Counts only rows selected across all columns, as selectedRows() does, and returns -1 if there is
// none.
int WBBaseStationViewController::selectedRow() const {
  const QModelIndexList rows = m_ui->flnkUsersTableView->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void WBBaseStationViewController::selectRow(int row) {
  m_ui->flnkUsersTableView->selectRow(row);
  // Selecting a row that is already selected emits no signal, so the array controller is set
  // directly as well.
  m_usersController->setSelectionIndexes({row});
}

QString WBBaseStationViewController::toolTipForRow(int row) const {
  // A row out of range gives an invalid index, for which data() returns an empty tool tip.
  return m_usersTable->data(m_usersTable->index(row, 1), Qt::ToolTipRole).toString();
}

// ---- focus

QWidget* WBBaseStationViewController::controlForSetting(const QString& setting) const {
  if (setting == QLatin1String("syNm")) return m_ui->baseStationName;
  if (setting == QLatin1String("syPW")) return m_ui->baseStationPassword;
  if (setting == QLatin1String("bsBT")) return m_ui->flnkUsersTableView;
  if (setting == QLatin1String("bsWC")) return m_ui->allowSetupOverWAN;
  return nullptr;
}

void WBBaseStationViewController::focusOnControlForSetting(const QString& setting) {
  QWidget* control = controlForSetting(setting);
  if (!control) return;
  control->setFocus(Qt::OtherFocusReason);
  // Only the users table needs a second step, choosing the row at fault. It waits kBadUserDelay
  // after the focus moves.
  if (control != m_ui->flnkUsersTableView) return;
  // A repeated request replaces the pending one, so the delay counts from the latest call. The
  // guarded pointer covers a timer that fires after the pane is gone.
  if (m_badUserTimer) DispatchTimer_Cancel(m_badUserTimer);
  QPointer<WBBaseStationViewController> self(this);
  m_badUserTimer = MainLoop_CreateTimer(kBadUserDelay, ClockDuration::zero(), [self] {
    if (self) self->showBadFLNKUser();
  });
}

void WBBaseStationViewController::showBadFLNKUser() {
  if (m_badUserTimer) DispatchTimer_Cancel(m_badUserTimer);
  m_badUserTimer.reset();
  const QList<WBFLNKUserInfo*> users = m_model->users();
  // The first user with a valid status wins: if only the second and third of three users have one,
  // row 1 is selected.
  for (int row = 0; row < users.size(); ++row) {
    if (users[row]->status().isValid()) {
      selectRow(row);
      return;
    }
  }
  // No user has a status. A lone user is still the obvious choice, but among several none is
  // picked, and the selection stays as it is.
  if (users.size() == 1) selectRow(0);
}

// ---- remember the password

void WBBaseStationViewController::basestationKeychainChecked() {
  QCheckBox* box = m_ui->baseStationPasswordRememberInKeychain;
  // The question appears only when the box is being unchecked, no removal was confirmed before in
  // this pane and the Option key is not held. Every other click goes straight to the model.
  if (!box->isChecked() && !m_showedRemoveFromKeychainAlertAndRemoved && !UIModifiers_Current().option) {
    auto* alert = new WBAlert(m_view->window());
    alert->setMessageText(SheetDocument_DeskelText("KeychainRemoveAreYouSure"));
    alert->setInformativeText(SheetDocument_DeskelText("KeychainRemoveExplain"));
    alert->addButtonWithTitle(SheetDocument_DeskelText("DontRemove"));
    alert->addButtonWithTitle(SheetDocument_DeskelText("Remove"));
    alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
        m_view->window(), SheetDidEnd::make(this, &WBBaseStationViewController::baseStationPasswordRemoveSheetDidEnd),
        box);
    // The model is still unchanged here while the box already shows unchecked;
    // baseStationPasswordRemoveSheetDidEnd() brings the two back together.
    return;
  }
  m_model->setBaseStationPasswordRememberInKeychain(box->isChecked());
}

void WBBaseStationViewController::baseStationPasswordRemoveSheetDidEnd(QWidget* alert, int returnCode, void*) {
  if (alert) {
    alert->hide();
    alert->deleteLater();
  }
  // The second button is "Remove", following the order in which the buttons were added; reordering
  // them would swap the meaning of the answers.
  if (returnCode == kAlertSecondButtonReturn) {
    m_model->setBaseStationPasswordRememberInKeychain(false);
    // Later unchecks in this pane skip the question.
    m_showedRemoveFromKeychainAlertAndRemoved = true;
  } else {
    m_ui->baseStationPasswordRememberInKeychain->setChecked(true);
  }
}

// ---- remote-access users

void WBBaseStationViewController::editFLNKUserInfo() {
  // A double click in the table arrives here too, even where the edit button is disabled, so the
  // check is needed in addition to the button's state.
  if (editFLNKUsers()) editFLNKUserInfoAndSignIn(false);
}

void WBBaseStationViewController::editFLNKUserInfoAndSignIn(bool signIn) {
  const QList<int> selection = m_usersController->selectionIndexes();
  // The stored index is compared with the present list, since an index beyond its end must not
  // reach the sheet.
  if (selection.isEmpty() || selection.first() >= m_usersController->arrangedObjects().size()) return;
  auto* sheet = WBSheetViewController::begin<WBFLNKUserInfoViewController>(
      m_usersController, m_model.get(), QStringLiteral("self"), selection.first(), document(), this);
  sheet->setHostingWindow(documentSheetWindow());
  m_openSheet = sheet;
  if (signIn) sheet->signInEndingSheet(true);
}

void WBBaseStationViewController::addFLNKUserInfo() {
  // Only the first user triggers the port check. If it reports a conflict, an alert is already up
  // and confirmFLNKConflictSheetDidEnd() goes on with adding.
  if (!m_model->users().isEmpty() || !checkForFLNKPortConflict()) addFLNKUser();
}

void WBBaseStationViewController::addFLNKUser() {
  // The index one past the last user stands for a new entry: with two users, at 0 and 1, the sheet
  // gets 2.
  auto* sheet = WBSheetViewController::begin<WBFLNKUserInfoViewController>(
      m_model.get(), QString::fromLatin1(kUsersKey), int(m_model->users().size()), document(), this);
  sheet->setHostingWindow(documentSheetWindow());
  m_openSheet = sheet;
}

void WBBaseStationViewController::removeFLNKUserInfo() {
  const QList<int> selection = m_usersController->selectionIndexes();
  if (selection.isEmpty() || selection.first() >= m_model->users().size()) return;
  WBRecordList_Remove(m_model.get(), QString::fromLatin1(kUsersKey), selection.first());
  // Removing a record edits the list in place, so the model is marked as changed explicitly.
  m_model->setModelChanged(true);
}

// Returns true only when it has put up the alert, which tells the caller to wait. Hidden users, no
// network model or no clash all give false, and adding proceeds at once.
bool WBBaseStationViewController::checkForFLNKPortConflict() {
  if (!m_model->showFLNKUsers()) return false;
  auto* network = qobject_cast<WBNetworkModel*>(m_model->base() ? m_model->base()->network() : nullptr);
  if (!network) return false;
  wb::Ref<wb::Array> entries = network->firewallEntries();
  // IPv6 firewall entries are no port mappings (they have no switch the
  // check reads): the check sees the IPv4 ones, shared with `entries`, so
  // that it switches the clashing ones off there too.
  auto mappings = wb::Array::create(true, entries->count());
  for (const wb::ValuePtr& entry : entries->items()) {
    if (!_IsIPv6Entry(entry->asDictionary())) mappings->append(entry);
  }
  if (BSSettings_CheckPortMapEntriesConflict(mappings.get(), -1, nullptr, kFLNKPorts) != kMXPStatus_InUse) return false;
  // Keeps the entries alive until the alert is answered, as the callback takes them from this
  // member and ignores its context pointer.
  m_conflictEntries = entries;
  auto* alert = new WBAlert(m_view->window());
  alert->setMessageText(_Settings("EnablingFLNKPortConflict"));
  alert->setInformativeText(_Settings("PortWillBeDeleted"));
  alert->addButtonWithTitle(SheetDocument_DeskelText("kCancel"));
  alert->addButtonWithTitle(SheetDocument_DeskelText("kContinue"));
  alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
      m_view->window(), SheetDidEnd::make(this, &WBBaseStationViewController::confirmFLNKConflictSheetDidEnd),
      entries.get());
  return true;
}

void WBBaseStationViewController::confirmFLNKConflictSheetDidEnd(QWidget* alert, int returnCode, void*) {
  if (alert) {
    alert->hide();
    alert->deleteLater();
  }
  // Cancelled, the network model keeps its mappings as they were: the question worked on a copy.
  const wb::Ref<wb::Array> entries = std::exchange(m_conflictEntries, nullptr);
  // Anything but "Continue", the second button, stops here. The member was emptied beforehand, so
  // the entries cannot be used again by a later alert.
  if (returnCode != kAlertSecondButtonReturn || !entries) return;
  // The conflict check switched the clashing mappings off, so they drop out here. From one IPv6
  // entry, one enabled mapping and one clashing mapping, the first two are kept. Values that are
  // not dictionaries are left out too.
  auto kept = wb::Array::create(true, entries->count());
  for (const wb::ValuePtr& entry : entries->items()) {
    const wb::Dictionary* mapping = entry->asDictionary();
    if (!mapping) continue;
    if (_IsIPv6Entry(mapping) || _Flag(mapping, kFirewallEntryKey_Enabled)) kept->append(entry);
  }
  // Looked up again and not carried over, because time has passed while the alert was up and the
  // model may have changed.
  auto* network = qobject_cast<WBNetworkModel*>(m_model->base() ? m_model->base()->network() : nullptr);
  if (network) network->setFirewallEntries(kept.get());
  addFLNKUser();
}

// ---- sheets

void WBBaseStationViewController::showDiagsAndUsage() {
  // The order matters: pending field edits are saved before the snapshot is taken, so cancelling
  // the sheet takes back only what happened in the sheet.
  if (auto* documentInterface = dynamic_cast<WBDocumentInterface*>(document())) documentInterface->saveSubviewEdits();
  if (auto controller = setupController()) controller->snapshotPush();
  auto* sheet = WBSheetViewController::begin<WBDiagsAndUsageViewController>(m_model.get(), document(), this);
  sheet->setHostingWindow(documentSheetWindow());
  m_openSheet = sheet;
}

void WBBaseStationViewController::wbSheetViewControllerDidEnd(WBSheetViewController* sheet, int returnCode) {
  // Only the diagnostics sheet is opened with a snapshot pushed. Popping for a cancelled user
  // sheet would unbalance the stack, hence the type check.
  if (qobject_cast<WBDiagsAndUsageViewController*>(sheet) && returnCode == kSheetViewControllerReturn_Cancel) {
    if (auto controller = setupController()) controller->snapshotPop(true);
  }
}

void WBBaseStationViewController::showPasswords() {
  WB_LOG(pane_basestation, kLogLevelTrace, "%s\n", __func__);
  // The wireless model writes its values out before the sheet opens, so that edits still held
  // there are not missed.
  if (WBDataModel* wireless = m_model->base() ? m_model->base()->wireless() : nullptr) wireless->saveData();
  // Replaces, and thereby destroys, the controller of an earlier call; this pane owns it, and the
  // destructor releases it before the remaining members.
  m_enpvc = std::make_unique<EquivalentNetworkPasswordViewController>(document());
  m_enpvc->setHostingWindow(documentSheetWindow());
  m_enpvc->beginSheet();
}

// ---- outlets

QLineEdit* WBBaseStationViewController::baseStationName() const { return m_ui->baseStationName; }
QLineEdit* WBBaseStationViewController::baseStationPassword() const { return m_ui->baseStationPassword; }
QLineEdit* WBBaseStationViewController::baseStationPasswordVerify() const { return m_ui->baseStationPasswordVerify; }
QCheckBox* WBBaseStationViewController::baseStationPasswordRememberInKeychain() const {
  return m_ui->baseStationPasswordRememberInKeychain;
}
QCheckBox* WBBaseStationViewController::allowSetupOverWAN() const { return m_ui->allowSetupOverWAN; }
QLabel* WBBaseStationViewController::flnkDescription() const { return m_ui->flnkDescription; }
QTableView* WBBaseStationViewController::flnkUsersTableView() const { return m_ui->flnkUsersTableView; }
// QTableView is itself a scroll area, so the same widget serves as both table and scroll view.
QWidget* WBBaseStationViewController::flnkUsersScrollView() const { return m_ui->flnkUsersTableView; }
QPushButton* WBBaseStationViewController::flnkUsersAddButton() const { return m_ui->flnkUsersAddButton; }
QPushButton* WBBaseStationViewController::flnkUsersDeleteButton() const { return m_ui->flnkUsersDeleteButton; }
QPushButton* WBBaseStationViewController::flnkUsersEditButton() const { return m_ui->flnkUsersEditButton; }
QPushButton* WBBaseStationViewController::diagsAndUsageButton() const { return m_ui->diagsAndUsageButton; }

void WBBaseStationViewController_Register() {
  // Registers the named transformers along with the pane, so they are available by name before the
  // factory below builds a first instance. Each call of the factory yields a new controller with
  // its own model.
  WBFLNKTransformers_Register();
  ValueTransformer_SetForName(QStringLiteral("WBGeneralTabTransformer"), std::make_shared<WBGeneralTabTransformer>());
  PaneRegistry_Register(kTabBaseStation, [] { return std::make_unique<WBBaseStationViewController>(); });
}
