/*
 * Shows the general model's statistics as a two-level outline and edits the model's opt-in
 * directly. The constructor notes the opening choice and starts observing; the form is then built,
 * and viewDidLoad binds its controls and fills the tree. Each later change of the statistics
 * rebuilds the whole tree through reloadOutline. Since a click changes the model at once, undoing
 * the edit depends on the value noted at the start, which an undo action registered in
 * loadDataForIndex puts back.
 */
#include "document/sheets/wb_diags_and_usage_view_controller.h"

#include "app/uikit/custom_controls.h"
#include "app/uikit/desktop_seams.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "document/models/wb_general_model.h"
#include "document/models/wb_undo_manager.h"
#include "document/panes/wb_binding.h"
#include "ui_WBDiagsAndUsageViewController.h"

#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>

WB_LOG_CATEGORY_DEFINE(diags_sheet, "diags_sheet", kLogLevelNotice, 0);

namespace {

constexpr int kTitleRowHeight = 17;
constexpr int kMaximumSheetHeight = 9999;
constexpr char kStatsPath[] = "self.anonymousStats";
// Marks the value rows in the item model, so the delegate can tell them from title rows without
// looking at their depth.
constexpr int kLeafRole = Qt::UserRole + 1;

QString _Settings(const char* key) {
  const wb::Ref<wb::String> text = LocString_FromTable(key, kStringTable_WaveboxSettings);
  return QString::fromStdString(text->str());
}

// Rows as high as their text needs at the column's width.
class StatisticsRowDelegate final : public QStyledItemDelegate {
 public:
  // The view becomes the delegate's parent and so deletes it; the kept pointer is needed for the
  // column's width.
  explicit StatisticsRowDelegate(QTreeView* view) : QStyledItemDelegate(view), m_view(view) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool leaf = index.data(kLeafRole).toBool();
    // Two indentation steps come off the column, as a value sits one level down: a column of 300
    // with an indentation of 20 leaves 260 for the text.
    const int width = m_view->columnWidth(0) - m_view->indentation() * 2;
    // rowHeight takes a node of the statistics tree, so the row's text is wrapped in a map with
    // the same key.
    const QVariantMap node{{"title", index.data(Qt::DisplayRole)}};
    return {option.rect.width(), WBDiagsAndUsageViewController::rowHeight(node, leaf, option.font, width)};
  }

 private:
  QTreeView* m_view;
};

}  // namespace

WBDiagsAndUsageViewController::WBDiagsAndUsageViewController(WBGeneralModel* model, QObject* document,
                                                             WBSheetViewControllerDelegate* delegate)
    : WBSheetViewController(model, QStringLiteral("self"), 0, document, delegate),
      m_model(model),
      m_ui(std::make_unique<Ui::WBDiagsAndUsageViewController>()) {
  WB_LOG(diags_sheet, kLogLevelTrace, "%s\n", __func__);
  // Must be read before the user can edit, since both settingChanged and the undo action compare
  // or restore against it. Without a model it is false.
  m_previousSettingValue = model && model->sendAnonymousStatsToVanto();
  if (model) {
    // Statistics may change before the form is loaded; reloadOutline then returns early, and
    // viewDidLoad fills the tree later.
    KeyValue_AddObserver(model, this, QString::fromLatin1(kStatsPath), kKeyValueObservingOption_New);
    // settingChanged is computed from the opt-in, so a change of the opt-in is passed on as its
    // notification, also when the value returns to the opening one.
    connect(model, &WBGeneralModel::sendAnonymousStatsToVantoChanged, this,
            &WBDiagsAndUsageViewController::settingChangedChanged);
  }
  setShowResizeUI(true);
}

// Defined here, where the form class is complete, as the unique_ptr to it requires. The
// observations are removed so that the model does not call a destroyed sheet.
WBDiagsAndUsageViewController::~WBDiagsAndUsageViewController() {
  WB_LOG(diags_sheet, kLogLevelTrace, "%s\n", __func__);
  KeyValue_RemoveAllObservations(this);
}

WBDataModel* WBDiagsAndUsageViewController::loadDataForIndex(const QList<QObject*>*, int) {
  // The general model itself is edited: Cancel puts its opt-in back.
  if (WBUndoManager* undo = undoManager(); undo && m_model) {
    // The closure carries its own copy of the value and a guarded pointer, so an undo that runs
    // after the sheet is gone does nothing.
    const bool previous = m_previousSettingValue;
    QPointer<WBDiagsAndUsageViewController> self(this);
    undo->registerUndoWithTarget(m_model, [self, previous] {
      if (self) self->restoreDataModel(previous);
    });
  }
  return m_model;
}

QWidget* WBDiagsAndUsageViewController::makeViewFromForm(const QString& name) {
  if (name != nibName()) return nullptr;
  auto* view = new QWidget;
  // Fills in the widget pointers of m_ui; viewDidLoad and the accessors depend on this having run.
  m_ui->setupUi(view);
  // The sheet grows in height only, from its form's size.
  setMinimumSize(view->size());
  setMaximumSize(QSize(view->width(), kMaximumSheetHeight));
  return view;
}

void WBDiagsAndUsageViewController::viewDidLoad() {
  m_ui->helpVantoTextField->setText(_Settings("DiagsAndUsageHelpVantoText"));
  // The privacy page is a file of the program's own resources.
  const QString address = QStringLiteral("help:anchor=%1 bookID=%2")
                              .arg(QLatin1String(kDiagsAndUsage_PrivacyAnchor), QStringLiteral("WaveboxUtilityHelp"));
  m_ui->urlTextField->substituteHyperlinkWithURLDescriptionInFormatString(
      address, _Settings("DiagsAndUsageVantoPrivacyHelpTitle"), QStringLiteral("%@"));
  // Removes every handler already connected to the link, so that a click runs only the one
  // connected below. That handler ignores the address and opens the page itself.
  disconnect(m_ui->urlTextField, &QLabel::linkActivated, nullptr, nullptr);
  connect(m_ui->urlTextField, &QLabel::linkActivated, this, [this](const QString&) { showDiagsAndUsageHelp(); });

  // One item model serves for the life of the view; a reload clears and refills it, so the outline
  // keeps its model.
  m_tree = new QStandardItemModel(m_ui->dataOutlineView);
  m_ui->dataOutlineView->setModel(m_tree);
  m_ui->dataOutlineView->setItemDelegate(new StatisticsRowDelegate(m_ui->dataOutlineView));
  if (m_model) {
    // A click on the check box reaches the model immediately and does not wait for OK.
    WBBinding::bind(m_ui->sendDataButton, "checked", m_model, QStringLiteral("sendAnonymousStatsToVanto"));
    auto showNotSent = [this] {
      m_ui->dataWillNotBeSentLabel->setVisible(m_model && m_model->showAnonymousDataNotSentMessage());
    };
    // Called once for the present state; the connection covers later changes.
    showNotSent();
    connect(m_model, &WBGeneralModel::showAnonymousDataNotSentMessageChanged, this, showNotSent);
    m_ui->noDataCollectedLabel->setVisible(m_model->showNoDataCollectedLabel());
  }
  reloadOutline();
}

void WBDiagsAndUsageViewController::reloadOutline() {
  if (!m_tree) return;
  // Cleared before the model is checked, so a model that has gone leaves an empty outline and no
  // stale rows.
  m_tree->clear();
  if (!m_model) return;
  for (const QVariant& element : m_model->anonymousStats()) {
    const QVariantMap node = element.toMap();
    auto* row = new QStandardItem(node.value("title").toString());
    row->setData(false, kLeafRole);
    for (const QVariant& child : node.value("children").toList()) {
      auto* leaf = new QStandardItem(child.toMap().value("title").toString());
      leaf->setData(true, kLeafRole);
      row->appendRow(leaf);
    }
    // The row takes ownership of its leaves and the tree of the row. Attaching the row last means
    // the view sees it arrive complete with its children.
    m_tree->appendRow(row);
  }
}

// Only one key path is observed, so the arguments need no checking.
void WBDiagsAndUsageViewController::observeValueForKeyPath(const QString&, QObject*, const KeyValueChange&, void*) {
  reloadOutline();
}

bool WBDiagsAndUsageViewController::settingChanged() const {
  return m_model && m_model->sendAnonymousStatsToVanto() != m_previousSettingValue;
}

void WBDiagsAndUsageViewController::restoreDataModel(bool previous) {
  // An unchanged value is not set again, so undoing a sheet without a net change does not touch
  // the model.
  if (m_model && m_model->sendAnonymousStatsToVanto() != previous) m_model->setSendAnonymousStatsToVanto(previous);
}

void WBDiagsAndUsageViewController::showDiagsAndUsageHelp() {
  if (!UI_OpenResourceFile(QString::fromLatin1(kDiagsAndUsage_HelpPage))) {
    WB_LOG(diags_sheet, kLogLevelError, "### the privacy page did not open\n");
  }
}

int WBDiagsAndUsageViewController::rowHeight(const QVariantMap& node, bool isLeaf, const QFont& font, int width) {
  if (!isLeaf) return kTitleRowHeight;
  const QFontMetrics metrics(font);
  // A column narrower than its indentation would give a width of 0 or less, hence the minimum of
  // 1. The tall rectangle leaves room for any wrapped text of ordinary length.
  const QRect needed = metrics.boundingRect(QRect(0, 0, std::max(width, 1), 100000), Qt::TextWordWrap,
                                            node.value("title").toString());
  // Two points of spacing are added, and no row is lower than a title: a text 14 high gives
  // max(17, 16) = 17, one 64 high gives 66.
  return std::max(kTitleRowHeight, needed.height() + 2);
}

QCheckBox* WBDiagsAndUsageViewController::sendDataButton() const { return m_ui->sendDataButton; }
QTreeView* WBDiagsAndUsageViewController::dataOutlineView() const { return m_ui->dataOutlineView; }
HyperlinkTextField* WBDiagsAndUsageViewController::urlTextField() const { return m_ui->urlTextField; }
