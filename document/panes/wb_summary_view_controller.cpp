/*
 * Shows a device's identity, firmware, problems and connected clients, and starts firmware updates
 * from the same pane. Plain values are bound to the model once, while the lists, the firmware menu
 * and the layout are rebuilt each time the model reports that it has loaded. The problem menu
 * remembers the problem it was opened on, and its actions work on that one. An update runs from a
 * button, menu or file choice, through a confirmation unless a preference turns it off, to a task
 * aimed at the model's setup controller.
 */
#include "document/panes/wb_summary_view_controller.h"

#include "app/uikit/custom_controls.h"
#include "app/uikit/desktop_seams.h"
#include "app/uikit/value_transformers.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "device/properties/property_queries.h"
#include "document/core/document_tabs.h"
#include "document/panes/wb_binding.h"
#include "document/panes/wb_firmware_menu.h"
#include "document/sheets/confirmation_sheets.h"
#include "document/sheets/sheet_document.h"
#include "document/transformers/wb_problem_gem_transformer.h"
#include "document/window/document_texts.h"
#include "document/window/pane_registry.h"
#include "document/window/wb_document.h"
#include "host/prefs/preferences.h"
#include "setup/controllers/wb_setup_controller.h"
#include "ui_WBSummaryViewController.h"

#include <QAbstractTableModel>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <vector>

WB_LOG_CATEGORY_DEFINE(controller_summary, "controller_summary", kLogLevelNotice, 0);

namespace {

QString _Deskel(const char* key) { return SheetDocument_DeskelText(key); }

// Accepts a boolean or a number, where nonzero means true. A missing value or one of another type
// reads as false, so the restart warning is shown unless it was plainly turned off.
bool _BoolPref(const char* key) {
  wb::ValuePtr value = wb::Preferences::Standard().copyValue(key);
  if (!value) return false;
  if (const wb::Boolean* flag = value->asBoolean()) return flag->value();
  if (const wb::Number* number = value->asNumber()) return number->int64Value() != 0;
  return false;
}

}  // namespace

// The problem list as the table shows it: the "Ignored" column's light
// through the registered transformer, the "Problem" column's title.
class WBProblemTableModel : public QAbstractTableModel {
 public:
  enum Column { kIgnored = 0, kProblem = 1 };
  explicit WBProblemTableModel(WBSummaryModel* model, QObject* parent) : QAbstractTableModel(parent), m_model(model) {}
  int rowCount(const QModelIndex& parent) const override {
    // The table is flat: rows exist only under the invalid root index. Returning a count for a
    // valid parent would make each cell look like a tree node with children.
    return parent.isValid() ? 0 : static_cast<int>(m_model->arrangedProblems().size());
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    return section == kIgnored ? QStringLiteral("Ignored") : QStringLiteral("Problem");
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount(QModelIndex())) return QVariant();
    const WBProblemCode* problem = m_model->arrangedProblems().at(index.row());
    if (index.column() == kIgnored && role == Qt::DecorationRole) {
      // The transformer is looked up by name for each request, and a cell whose transformer isn't
      // registered simply has no light.
      WBValueTransformerRef gem = ValueTransformer_ForName(QString::fromLatin1(kProblemGemTransformerName));
      return gem ? gem->transformedValue(problem->ignored()) : QVariant();
    }
    if (index.column() == kProblem && role == Qt::DisplayRole) return problem->localizedProblemCode();
    return QVariant();
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }
  // The rows are the model's problems now; each one's light follows its
  // "ignored" (the connections to the problems of the last load go).
  void reload() {
    // Nothing happens between the two calls because the rows are read straight from the pane's
    // model; the reset only makes the views drop what they hold and ask again.
    beginResetModel();
    endResetModel();
    for (const QMetaObject::Connection& connection : m_problemConnections) QObject::disconnect(connection);
    m_problemConnections.clear();
    for (WBProblemCode* problem : m_model->arrangedProblems()) {
      m_problemConnections.push_back(QObject::connect(problem, &WBProblemCode::ignoredChanged, this, [this, problem] {
        // The row is looked up when the signal comes, not captured, because the list may have
        // changed since the connection was made. A problem no longer listed gives -1 and is passed
        // over.
        const int row = static_cast<int>(m_model->arrangedProblems().indexOf(problem));
        if (row >= 0) emit dataChanged(index(row, kIgnored), index(row, kIgnored));
      }));
    }
  }

 private:
  WBSummaryModel* m_model;  // not owned: the pane's model
  std::vector<QMetaObject::Connection> m_problemConnections;
};

WBSummaryViewController::WBSummaryViewController()
    : m_dataModel(std::make_unique<WBSummaryModel>()), m_ui(std::make_unique<Ui::WBSummaryViewController>()) {
  WB_LOG(controller_summary, kLogLevelTrace, "%s\n", __func__);
  m_dataModel->setDelegate(this);
  m_view = new QWidget;
  m_ui->setupUi(m_view);
  awakeFromNib();
}

WBSummaryViewController::~WBSummaryViewController() {
  // The delegate is cleared before anything is torn down, so the model can't call back into a pane
  // that is half gone.
  m_dataModel->setDelegate(nullptr);
  delete m_view.data();
}

QPushButton* WBSummaryViewController::versionButton() const { return m_ui->versionButton; }
QWidget* WBSummaryViewController::dynamicView() const { return m_ui->dynamicView; }
QWidget* WBSummaryViewController::statusView() const { return m_ui->statusView; }
QWidget* WBSummaryViewController::clientView() const { return m_ui->clientView; }
MousyTableView* WBSummaryViewController::statusTable() const { return m_ui->statusTable; }
QTreeView* WBSummaryViewController::clientTable() const { return m_ui->clientTable; }

// Finds an action by the tag stored as its data. showProblemMenuForEvent uses the result without a
// null check, so awakeFromNib must keep giving an action to each tag asked for there.
QAction* WBSummaryViewController::problemMenuItem(int tag) const {
  for (QAction* action : m_problemMenu->actions()) {
    if (action->data().toInt() == tag) return action;
  }
  return nullptr;
}

// Runs once, from the constructor after setupUi: it builds the problem menu, binds the fixed
// values and gives the two tables their models, which stay empty until the first load.
void WBSummaryViewController::awakeFromNib() {
  // The problem menu: its description, then ignore, fix and more information.
  m_problemMenu = new QMenu(m_view);
  m_problemDescriptionView = new QWidget;
  auto* layout = new QVBoxLayout(m_problemDescriptionView);
  m_problemTitle = new QLabel;
  QFont bold = m_problemTitle->font();
  bold.setBold(true);
  m_problemTitle->setFont(bold);
  m_problemDescriptionText = new QLabel;
  m_problemDescriptionText->setWordWrap(true);
  // Word wrap needs a known width to work out a height; with 260 fixed, adjustSize can fit the
  // description to each problem's text before the menu opens.
  m_problemDescriptionText->setFixedWidth(260);
  layout->addWidget(m_problemTitle);
  layout->addWidget(m_problemDescriptionText);
  m_problemItem = new QWidgetAction(m_problemMenu);
  // The action takes ownership of the widget, so the description goes with the menu.
  m_problemItem->setDefaultWidget(m_problemDescriptionView);
  m_problemItem->setData(kSummaryProblemMenuTag_Problem);
  m_problemMenu->addAction(m_problemItem);
  m_problemMenu->addSeparator();
  QAction* ignore = m_problemMenu->addAction(_Deskel("IgnoreProblem"), this, &WBSummaryViewController::toggleIgnore);
  ignore->setData(kSummaryProblemMenuTag_Ignore);
  ignore->setCheckable(true);
  QAction* fix = m_problemMenu->addAction(_Deskel("FixProblem"), this, &WBSummaryViewController::fixProblem);
  fix->setData(kSummaryProblemMenuTag_Fix);
  QAction* more = m_problemMenu->addAction(_Deskel("MoreInfoProblem"), this, &WBSummaryViewController::showMoreInfo);
  more->setData(kSummaryProblemMenuTag_MoreInfo);

  WBSummaryModel* model = m_dataModel.get();
  WBBinding::bind(m_ui->modelValue, "text", model, QStringLiteral("fullProductName"));
  WBBinding::bind(m_ui->serialNumberValue, "text", model, QStringLiteral("serialNumber"));
  WBBinding::bind(m_ui->versionValue, "text", model, QStringLiteral("firmwareVersion"));
  WBBinding::bind(m_ui->ethernetValue, "text", model, QStringLiteral("wanMacAddress"));
  WBBinding::bind(m_ui->wifi1MACAddress, "text", model, QStringLiteral("twoPointFourGHzMacAddress"));
  WBBinding::bind(m_ui->wifi1Channel, "text", model, QStringLiteral("self.twoDotFourChannel"));
  WBBinding::bind(m_ui->wifi2MACAddress, "text", model, QStringLiteral("fiveGHzMacAddress"));
  WBBinding::bind(m_ui->wifi2Channel, "text", model, QStringLiteral("self.fiveChannel"));

  connect(m_ui->versionButton, &QPushButton::clicked, this, [this] { updateFirmwareButtonClicked(m_ui->versionButton); });
  // Hovering is how the pane learns which firmware entry is meant: the index is noted here and
  // read when the entry is chosen.
  connect(m_ui->versionValue->menu(), &QMenu::hovered, this, &WBSummaryViewController::menuWillHighlightItem);
  m_ui->versionButton->hide();
  // The form's own width is kept before any load narrows the field, so that it can be restored
  // when there is no update button beside it.
  m_fullVersionWidth = m_ui->versionValue->width();

  m_problemTable = new WBProblemTableModel(model, this);
  m_ui->statusTable->setModel(m_problemTable);
  m_clientTree = new QStandardItemModel(this);
  m_ui->clientTable->setModel(m_clientTree);
}

// Names the one delegate callback this pane answers, dataModelDidLoadData.
bool WBSummaryViewController::implements(WBModelDelegate::Operation operation) const {
  return operation == WBModelDelegate::Operation::DidLoadData;
}

// Brings the unbound parts up to date after a load. showProblems must run before showClients,
// which places the client list according to whether the problem list is showing.
void WBSummaryViewController::dataModelDidLoadData(WBDataModel*) {
  WB_LOG(controller_summary, kLogLevelTrace, "%s\n", __func__);
  WBSummaryModel* model = m_dataModel.get();
  // With a single radio the second Wi-Fi row is hidden and the first one gets a label that names
  // no band.
  const bool twoRadios = model->itsADuelly();
  if (!twoRadios) m_ui->wifi1Label->setText(_Deskel("wi-fi_Label"));
  m_ui->wifi2Label->setVisible(twoRadios);
  m_ui->wifi2MACAddress->setVisible(twoRadios);
  m_ui->wifi2Channel->setVisible(twoRadios);

  QRect field = m_ui->versionValue->geometry();
  const QString newest = model->newestFirmwareVersion();
  if (!newest.isEmpty()) {
    m_ui->versionButton->show();
    // The field ends 8 pixels short of the button. With the button at x 300 and the field at x
    // 100, the width is 300 - 8 - 100 = 192.
    field.setWidth(m_ui->versionButton->x() - 8 - field.x());
    m_ui->versionButton->setToolTip(DocumentText_Fill(_Deskel("SoftwareUpdateUpdateToVersionButton"), newest));
  } else {
    m_ui->versionButton->hide();
    field.setWidth(m_fullVersionWidth);
  }
  m_ui->versionValue->setGeometry(field);
  m_ui->versionValue->setTargetActionObject(ControlAction::make(this, &WBSummaryViewController::versionFieldAction),
                                            QVariant());
  populateFirmwareMenu();
  showProblems();
  showClients();
}

void WBSummaryViewController::populateFirmwareMenu() {
  QMenu* menu = m_ui->versionValue->menu();
  WBFirmwareMenu_Fill(menu, m_dataModel->firmwareMenuItems(), this,
                      {[this](QAction* action) { updateFirmwareButtonClicked(action); },
                       [this] { updateFirmwareOtherButtonClicked(); }});
}

void WBSummaryViewController::showProblems() {
  // Reloading comes before the empty check, so that an empty list also clears the old rows and
  // drops the connections to the old problems.
  m_problemTable->reload();
  QWidget* status = m_ui->statusView;
  if (m_dataModel->arrangedProblems().isEmpty()) {
    status->hide();
    return;
  }
  // Changing a widget's parent hides it, which is why show() has to come after this.
  if (status->parentWidget() != m_ui->dynamicView) status->setParent(m_ui->dynamicView);
  status->move(status->x(), 0);  // the container's top
  status->show();
  MousyTableView* table = m_ui->statusTable;
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->horizontalHeader()->setStretchLastSection(true);
  table->horizontalHeader()->setSectionResizeMode(WBProblemTableModel::kIgnored, QHeaderView::Fixed);
  table->setColumnWidth(WBProblemTableModel::kIgnored, 24);
  table->verticalHeader()->hide();
  table->horizontalHeader()->hide();
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setMenuDelegate(this);
}

void WBSummaryViewController::showClients() {
  // Clearing removes the header labels along with the rows, so they are set again each time.
  m_clientTree->clear();
  m_clientTree->setHorizontalHeaderLabels({QStringLiteral("key"), QStringLiteral("value")});
  const QFont small = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
  for (const WBConnectedClientNode& node : m_dataModel->connectedDeviceTree()) {
    auto* top = new QStandardItem(node.key);
    auto* topValue = new QStandardItem(node.value);
    for (QStandardItem* item : {top, topValue}) {
      item->setEditable(false);
      item->setFont(small);
    }
    // Only one level of children is shown: each client is a top row and its facts are the rows
    // beneath it.
    for (const WBConnectedClientNode& fact : node.children) {
      auto* key = new QStandardItem(fact.key);
      auto* value = new QStandardItem(fact.value);
      for (QStandardItem* item : {key, value}) {
        item->setEditable(false);
        item->setFont(small);
      }
      top->appendRow({key, value});
    }
    m_clientTree->appendRow({top, topValue});
  }
  QWidget* clients = m_ui->clientView;
  if (m_dataModel->connectedDeviceTree().empty()) {
    clients->hide();
    return;
  }
  if (clients->parentWidget() != m_ui->dynamicView) clients->setParent(m_ui->dynamicView);
  // isVisibleTo asks whether the status view would show if the pane did, so the answer is right
  // even while the pane's tab is hidden. A status view 120 pixels high puts the clients at y 120;
  // without problems they start at 0.
  const int top = m_ui->statusView->isVisibleTo(m_view) && !m_dataModel->arrangedProblems().isEmpty()
                      ? m_ui->statusView->height()
                      : 0;
  clients->move(clients->x(), top);
  clients->show();
  QTreeView* outline = m_ui->clientTable;
  outline->setEditTriggers(QAbstractItemView::NoEditTriggers);
  outline->setIndentation(6);
  outline->setHeaderHidden(true);
  outline->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  // Expands only the rows that exist now, so it has to follow the filling of the tree.
  outline->expandAll();
}

WBDocument* WBSummaryViewController::document() const { return qobject_cast<WBDocument*>(m_dataModel->document()); }

// Sheets hang on the document's window; without a document, or when it has no window, the default
// hosting window stands in.
QWidget* WBSummaryViewController::windowForSheet() const {
  WBDocument* owner = document();
  QWidget* window = owner ? owner->windowForSheet() : nullptr;
  return window ? window : SheetDocument_DefaultHostingWindow();
}

void WBSummaryViewController::showProblemMenuForEvent(QMouseEvent* event) {
  MousyTableView* table = m_ui->statusTable;
  // rowAt expects coordinates of the viewport, not of the table with its frame, so the event's
  // global position is mapped there. A click below the last row gives -1 and opens no menu.
  const QPoint inTable = table->viewport()->mapFromGlobal(event->globalPosition().toPoint());
  const int row = table->rowAt(inTable.y());
  const auto& problems = m_dataModel->arrangedProblems();
  if (row < 0 || row >= problems.size()) return;
  WBProblemCode* problem = problems.at(row);
  // popup returns at once and the action fires later, so the problem has to be remembered for the
  // handlers.
  m_menuProblem = problem;
  const uint32_t setting = BSProblemCodeGetSettingCode(problem->problemCode());
  QAction* ignore = problemMenuItem(kSummaryProblemMenuTag_Ignore);
  ignore->setEnabled(problem->ignorable());
  // A problem that can't be ignored never shows a tick, whatever its flag says.
  ignore->setChecked(problem->ignorable() && problem->ignored());
  // A setting code of 0 means that no control belongs to the problem, so there is nothing to go
  // to; fixProblem makes the same check.
  problemMenuItem(kSummaryProblemMenuTag_Fix)->setEnabled(setting != 0);
  const uint32_t code = problem->problemCode();
  problemMenuItem(kSummaryProblemMenuTag_MoreInfo)->setEnabled(code == 'waNI' || code == 'waNL');
  m_problemTitle->setText(problem->localizedProblemCode());
  m_problemDescriptionText->setText(problem->descriptiveText());
  m_problemDescriptionView->adjustSize();
  m_problemMenu->popup(table->viewport()->mapToGlobal(inTable));
}

WBProblemCode* WBSummaryViewController::carriedProblem() const { return m_menuProblem.data(); }

void WBSummaryViewController::toggleIgnore() {
  WBProblemCode* carried = carriedProblem();
  if (!carried) return;
  // The list may have been reloaded while the menu was open, so the problem is found again by its
  // code and the current list's object is the one changed.
  const int64_t index = m_dataModel->indexOfProblemWithProblemCode(carried->problemCode());
  if (index == kWBSummaryNotFound) return;
  WBProblemCode* problem = m_dataModel->arrangedProblems().at(static_cast<qsizetype>(index));
  const std::shared_ptr<WBSetupController>& controller = m_dataModel->setupController();
  if (!controller) return;
  const QList<int> changed = {static_cast<int>(index)};
  // Observers are told before and after the change with the same key, kind and row index; a return
  // placed between the two calls would leave the pair unbalanced.
  KeyValue_WillChange(m_dataModel.get(), "problem.ignored", KeyValueChangeKind::Setting, changed);
  const MXPStatus status = problem->ignored() ? controller->unIgnoreProblemCode(problem->problemCode())
                                              : controller->ignoreProblemCode(problem->problemCode());
  if (status != kMXPStatus_NoError) {
    WB_LOG(controller_summary, kLogLevelError, "### problem ignore state not changed: %d\n", status);
  }
  problem->setIgnored(!problem->ignored());
  KeyValue_DidChange(m_dataModel.get(), "problem.ignored", KeyValueChangeKind::Setting, changed);
  m_dataModel->setModelChanged(true);
}

void WBSummaryViewController::fixProblem() {
  WBProblemCode* problem = carriedProblem();
  if (!problem) return;
  const uint32_t setting = BSProblemCodeGetSettingCode(problem->problemCode());
  if (setting == 0) return;
  if (WBDocument* owner = document()) owner->showControlForSetting(setting);
}

void WBSummaryViewController::showMoreInfo() {
  WBProblemCode* problem = carriedProblem();
  WBDocument* owner = document();
  const std::shared_ptr<WBSetupController>& controller = m_dataModel->setupController();
  if (!problem || problem->problemCode() == 0 || !owner || !controller) return;
  // The cast gives null both when the document has no topology view and when that view can't
  // present the sheet.
  auto* presenter = dynamic_cast<WBProblemMoreInfoPresenter*>(owner->topoViewController());
  if (!presenter) {
    WB_LOG(controller_summary, kLogLevelNotice, "### more information: no topology view to show it\n");
    return;
  }
  presenter->startProblemMoreInfoSheetForBaseStationProblemCode(controller->hailnetRecord(), problem->problemCode());
}

// Switches between the version and the source version by comparing the text on show, so no flag is
// kept. Any text other than the version leads back to the version.
void WBSummaryViewController::versionClicked() {
  ClickableTextField* field = m_ui->versionValue;
  WBSummaryModel* model = m_dataModel.get();
  field->setText(field->text() == model->firmwareVersion() ? model->firmwareSourceVersion() : model->firmwareVersion());
  field->adjustSize();
}

void WBSummaryViewController::menuWillHighlightItem(QAction* item) {
  QMenu* menu = m_ui->versionValue->menu();
  if (!item) return;
  m_selectedFWIndex = menu->actions().indexOf(item);
}

void WBSummaryViewController::updateFirmwareButtonClicked(QObject* sender) {
  // The list is newest first: the button always takes the first entry.
  const int64_t index = sender == m_ui->versionButton ? 0 : m_selectedFWIndex;
  if (_BoolPref(kConfirmationSheetDefault_DontPerformBaseRestartWarning)) {
    updateFirmwareByIndex(index);
    return;
  }
  m_lastConfirmation =
      ConfirmFirmwareUpdateViewController::confirmFirmwareUpdateViewControllerFirmwareIndexContextInfo(windowForSheet(),
                                                                                                       index, this);
}

void WBSummaryViewController::updateFirmwareOtherButtonClicked() {
  const QString path = UIHost_Current().runOpenPanel(windowForSheet(), QString(), {QStringLiteral("(*.basebinary)")});
  // An empty path means that the panel was cancelled.
  if (path.isEmpty()) return;
  if (_BoolPref(kConfirmationSheetDefault_DontPerformBaseRestartWarning)) {
    updateFirmwareByURL(path);
    return;
  }
  m_lastConfirmation =
      ConfirmFirmwareUpdateViewController::confirmFirmwareUpdateViewControllerFirmwareFileContextInfo(windowForSheet(),
                                                                                                      path, this);
}

// Starts the download and installation of one listed version. With three versions, indexes 0 to 2
// pass while 3 and -1 are refused. The sign is tested before the cast, since -1 as a size_t would
// be a huge number.
void WBSummaryViewController::updateFirmwareByIndex(int64_t index) {
  const wb::Ref<wb::Array>& versions = m_dataModel->firmwareVersions();
  if (!versions || index < 0 || static_cast<size_t>(index) >= versions->count()) return;
  const wb::Value* entry = versions->at(static_cast<size_t>(index));
  std::shared_ptr<WBFirmwareUpdateTaskController> task = WBFirmwareUpdateTaskController::create();
  WBDocument* owner = document();
  task->setDelegate(owner);
  task->modalTaskController()->setHostingWindow(windowForSheet());
  // Without a document there is no topology view to ask, so the task gets null.
  task->setTopoViewController(owner ? dynamic_cast<WBFirmwareTaskTopology*>(owner->topoViewController()) : nullptr);
  task->setTargetSetupController(m_dataModel->setupController());
  m_lastTask = task;
  // Starting comes last, once the task has its delegate, hosting window, topology and target. An
  // entry that isn't a dictionary is passed on as null.
  task->startDownloadAndInstallForDevice(entry ? entry->asDictionary() : nullptr);
}

// Sets the task up as updateFirmwareByIndex does, but installs the chosen file instead of
// downloading a listed version.
void WBSummaryViewController::updateFirmwareByURL(const QString& path) {
  std::shared_ptr<WBFirmwareUpdateTaskController> task = WBFirmwareUpdateTaskController::create();
  WBDocument* owner = document();
  task->setDelegate(owner);
  task->modalTaskController()->setHostingWindow(windowForSheet());
  task->setTopoViewController(owner ? dynamic_cast<WBFirmwareTaskTopology*>(owner->topoViewController()) : nullptr);
  task->setTargetSetupController(m_dataModel->setupController());
  m_lastTask = task;
  task->startLocalInstallForDevice(path);
}

void WBSummaryViewController_Register() {
  // The registry gets a factory, so each call builds a separate pane with its own model and view.
  PaneRegistry_Register(kTabSummary, [] { return std::make_unique<WBSummaryViewController>(); });
}
