/*
 * Runs the timed access sheet: a list of entries, a form for the selected one and a table of its
 * access times. Edits go to the sheet's own model through bindings, and two key-value observations
 * rebuild the list or the times when the model changes, so the add and remove methods change
 * records and leave the drawing to them. selectEntry is the one place where the selection moves,
 * and it keeps the controller, list and form in step. m_refreshing marks list changes made by the
 * code, so they are not taken for clicks. Done commits, validates and ends the sheet; Cancel ends
 * it at once.
 */
#include "document/sheets/wb_access_control_view_controller.h"

#include "app/uikit/custom_controls.h"
#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "document/formatters/field_formatters.h"
#include "document/formatters/formatter_validator.h"
#include "document/models/wb_access_control_model.h"
#include "document/panes/wb_binding.h"
#include "document/records/record_texts.h"
#include "document/records/wb_access_control_entry.h"
#include "document/records/wb_wireless_access_time.h"
#include "document/sheets/sheet_editing.h"
#include "document/sheets/sheet_window.h"
#include "document/transformers/wb_access_control_transformers.h"
#include "ui_WBAccessControlViewControllerFancy.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTimeEdit>

WB_LOG_CATEGORY_DEFINE(access_control_sheet, "access_control_sheet", kLogLevelNotice, 0);

namespace {

constexpr char kKeyPathEntries[] = "self.accessControlEntries";
constexpr char kKeyPathSelectedTimes[] = "self.selectedEntry.wirelessAccessTimes";
constexpr char kDeskelTable[] = "WaveboxUtilityDeskel";

// The end of the day shows as the last minute a time edit has.
QTime _TimeOfDay(int seconds) { return seconds >= 24 * 3600 ? QTime(23, 59, 59) : QTime(0, 0).addSecs(seconds); }

// A time edit that follows one of the rule's two times, and back.
void _BindTime(QTimeEdit* edit, WBWirelessAccessTime* time, bool begin) {
  // Reads the record afresh at each call, so both directions compare with the present time and not
  // with one captured earlier.
  auto seconds = [time, begin]() { return begin ? time->beginSecondsOfDay() : time->endSecondsOfDay(); };
  auto show = [edit, seconds]() {
    const QTime shown = _TimeOfDay(seconds());
    // Skipping an equal time keeps the edit from being rewritten under the user while their own
    // change comes back from the record.
    if (edit->time() != shown) edit->setTime(shown);
  };
  show();
  // The edit is the context, so the connection ends when its row is rebuilt, even if the record
  // lives on.
  QObject::connect(time, begin ? &WBWirelessAccessTime::beginTimeChanged : &WBWirelessAccessTime::endTimeChanged,
                   edit, show);
  QObject::connect(edit, &QTimeEdit::timeChanged, time, [time, begin, seconds](const QTime& value) {
    // Stops the echo of `show`, and protects the end of the day: 86400 seconds show as 23:59:59,
    // and the edit's signal brings 23:59:59 back. Without this check the record would be changed
    // to 23:59:00.
    if (_TimeOfDay(seconds()) == value) return;
    const QDateTime date = WBWirelessAccessTime::dateWithDailyHourMinuteSecond(value.hour(), value.minute(), 0);
    begin ? time->setBeginTime(date) : time->setEndTime(date);
  });
}

}  // namespace

// Order matters here: the form is built first, then bound and connected, then the observations are
// added, and the first fill comes last, when everything it touches exists.
WBAccessControlViewController::WBAccessControlViewController()
    : m_ui(std::make_unique<Ui::WBAccessControlViewControllerFancy>()),
      m_model(std::make_unique<WBAccessControlModel>()),
      m_entriesController(std::make_unique<WBArrayController>()),
      m_timesController(std::make_unique<WBArrayController>()) {
  WB_LOG(access_control_sheet, kLogLevelTrace, "%s\n", __func__);
  WBAccessControlTransformers_Register();
  auto* window = new SheetWindow([this]() { cancelSheet(); });  // Escape and the close box are Cancel
  m_window = window;
  auto* view = new QWidget;
  m_ui->setupUi(view);
  m_view = view;
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  window->resize(view->size());

  // The address field refuses the default entry's all-zero address.
  WVFormatterValidator::attach(m_ui->accessControlEntryMACAddress, std::make_shared<WBNonZeroMACAddressFormatter>());
  // The paths go through selectedEntry and not through one record, so a single set of bindings
  // serves whichever entry is selected.
  WBBinding::bind(m_ui->accessControlEntryDescription, "text", this, "self.selectedEntry.description");
  WBBinding::bind(m_ui->accessControlEntryMACAddress, "text", this, "self.selectedEntry.macAddress");
  WBBinding::bind(m_ui->accessControlEntryExplanation, "text", this, "self.selectedEntry.explanation");
  WBBinding::bind(m_ui->accessControlEntryTableAppliesToGuestNetwork, "checked", this,
                  "self.selectedEntry.appliesToGuestNetwork");
  m_ui->accessControlEntryTableAppliesToGuestNetwork->hide();  // no model shows it
  m_ui->accessControlEntryAccessTimesTable->setColumnCount(1);
  m_ui->accessControlEntryAccessTimesTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

  connect(m_ui->accessControlEntryDoneButton, &QPushButton::clicked, this, [this]() { finishSheet(); });
  connect(m_ui->accessControlEntryCancelButton, &QPushButton::clicked, this, [this]() { cancelSheet(); });
  connect(m_ui->accessControlEntryAddButton, &QPushButton::clicked, this, [this]() { addEntry(); });
  connect(m_ui->accessControlEntryRemoveButton, &QPushButton::clicked, this, [this]() { removeEntry(); });
  connect(m_ui->accessControlEntryAccessTimesAddButton, &QPushButton::clicked, this, [this]() { addAccessTime(); });
  connect(m_ui->accessControlEntryAccessTimesRemoveButton, &QPushButton::clicked, this,
          [this]() { removeAccessTime(); });
  connect(m_ui->accessControlEntryTable, &QListWidget::currentRowChanged, this, [this](int row) {
    // Rows set by refreshEntries and selectEntry also raise this signal; the flag keeps them from
    // selecting again halfway through.
    if (!m_refreshing) selectEntry(row);
  });
  connect(m_model.get(), &WBAccessControlModel::validChanged, this, [this]() { refreshDoneButton(); });

  KeyValue_AddObserver(m_model.get(), this, kKeyPathEntries, kKeyValueObservingOption_New);
  // Observes this object and not an entry, since the path starts at the selection and the entry at
  // its head changes.
  KeyValue_AddObserver(this, this, kKeyPathSelectedTimes, kKeyValueObservingOption_New);
  // The observations ask only for new values, so the first fill is made directly.
  refreshEntries();
}

WBAccessControlViewController::~WBAccessControlViewController() {
  WB_LOG(access_control_sheet, kLogLevelTrace, "%s\n", __func__);
  // Comes first, so that no change made during the teardown calls back into a half-destroyed
  // object.
  KeyValue_RemoveAllObservations(this);
  // The bindings go with their widgets, before the model they follow.
  delete m_window.data();
}

WBDataModel* WBAccessControlViewController::dataModel() const { return m_model.get(); }

void WBAccessControlViewController::setDataModel(WBDataModel* model) {
  // Passing the model it already has is accepted silently; another one is logged and ignored,
  // because the connections and observations made in the constructor belong to m_model.
  if (model != m_model.get()) {
    WB_LOG(access_control_sheet, kLogLevelNotice, "### the timed access sheet keeps its own model\n");
  }
}

QWidget* WBAccessControlViewController::view() const { return m_view; }

QObject* WBAccessControlViewController::selectedEntryObject() const { return m_selectedEntry.data(); }

// ---- ending

void WBAccessControlViewController::finishSheet() {
  WB_LOG(access_control_sheet, kLogLevelTrace, "%s\n", __func__);
  // Must come before the validation: it moves typed text into the model, including that of a field
  // which still has the focus. On a refusal the sheet stays up.
  if (!SheetEditing_EndEditing(m_window)) return;
  if (m_model->validateModel(nullptr)) {
    endSheet(kAccessControlSheetReturn_Done);
    return;
  }
  // The validation above is asked only for its verdict; the errors to show are collected
  // separately, and the sheet stays up under the alert.
  const wb::Ref<wb::Array> errors = settingsErrors();
  displayErrors(errors.get());
}

// Neither commits the focused field nor validates, so an entry that is not valid cannot hold the
// sheet open.
void WBAccessControlViewController::cancelSheet() {
  WB_LOG(access_control_sheet, kLogLevelTrace, "%s\n", __func__);
  endSheet(kAccessControlSheetReturn_Cancel);
}

void WBAccessControlViewController::endSheet(int returnCode) {
  NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(m_hostingWindow, m_window, returnCode);
}

void WBAccessControlViewController::displayErrors(const wb::Array* errors) { SheetEditing_DisplayErrors(m_window, errors); }

// ---- the entries

void WBAccessControlViewController::addEntry() {
  auto entry = std::make_unique<WBAccessControlEntry>();
  // The size before the insertion is the index of the new last row: with two entries the new one
  // gets row 2.
  const int row = int(m_model->entries().size());
  // When the insertion is refused, `entry` still owns the record and deletes it on return.
  if (!WBRecordList_Insert(m_model.get(), "accessControlEntries", row, entry.get())) return;
  entry.release();  // the model's
  selectEntry(row);
  m_ui->accessControlEntryDescription->setFocus();
}

void WBAccessControlViewController::removeEntry() {
  // Read before the removal, because rebuilding the list can change its current row.
  const int row = m_ui->accessControlEntryTable->currentRow();
  if (row < 0) return;
  WBRecordList_Remove(m_model.get(), "accessControlEntries", row);
  // Selects the entry that moved up into the gap, or the new last one. With three entries,
  // removing row 2 gives min(2, 1) = 1; removing the only entry gives min(0, -1) = -1, which
  // clears the selection.
  selectEntry(std::min(row, int(m_model->entries().size()) - 1));
}

// A row outside the list, -1 included, means no selection. Safe to call with the row already
// selected.
void WBAccessControlViewController::selectEntry(int row) {
  const QList<WBAccessControlEntry*> entries = m_model->entries();
  WBAccessControlEntry* entry = row >= 0 && row < entries.size() ? entries[row] : nullptr;
  m_entriesController->setSelectionIndexes(entry ? QList<int>{row} : QList<int>{});
  if (m_ui->accessControlEntryTable->currentRow() != (entry ? row : -1)) {
    m_refreshing = true;
    m_ui->accessControlEntryTable->setCurrentRow(entry ? row : -1);
    m_refreshing = false;
  }
  // Checked after the controller and the list are updated, since the same entry may now stand at
  // another row while the form needs no change.
  if (entry == m_selectedEntry) return;
  m_selectedEntry = entry;
  // Sent after the member is set, so a listener that reads the selection gets the new entry.
  emit selectedEntryChanged();
  refreshSelectionControls();
  refreshAccessTimes();
}

void WBAccessControlViewController::refreshEntries() {
  const QList<WBAccessControlEntry*> entries = m_model->entries();
  QVariantList arranged;
  for (WBAccessControlEntry* entry : entries) arranged << WBRecordList_Value(entry);
  m_entriesController->setArrangedObjects(arranged);
  // Clearing and refilling the list moves its current row, and those signals must not reach
  // selectEntry.
  m_refreshing = true;
  QListWidget* table = m_ui->accessControlEntryTable;
  table->clear();
  m_entryWatch = std::make_unique<QObject>();  // ends the previous rows' connections
  for (WBAccessControlEntry* entry : entries) {
    new QListWidgetItem(entry->tableCellDescription(), table);
    connect(entry, &WBAccessControlEntry::tableCellDescriptionChanged, m_entryWatch.get(), [this, entry]() {
      // The row is looked up at the time of the change, as it may have shifted since the
      // connection was made. An entry no longer in the model gives -1, for which the list has no
      // item.
      const int at = int(m_model->entries().indexOf(entry));
      if (QListWidgetItem* shown = m_ui->accessControlEntryTable->item(at)) shown->setText(entry->tableCellDescription());
    });
  }
  m_refreshing = false;
  // The selection follows the record, not the row: if the entry at row 1 is selected and row 0 is
  // removed, it is kept at row 0. If the record itself is gone, the first entry is taken, or none
  // in an empty list.
  const int kept = m_selectedEntry ? int(entries.indexOf(m_selectedEntry.data())) : -1;
  if (kept >= 0) {
    m_refreshing = true;
    table->setCurrentRow(kept);
    m_refreshing = false;
  }
  selectEntry(kept >= 0 ? kept : (entries.isEmpty() ? -1 : 0));
  // selectEntry returns early when the entry is unchanged, so the controls are refreshed here in
  // any case.
  refreshSelectionControls();
  refreshDoneButton();
}

void WBAccessControlViewController::refreshSelectionControls() {
  WBAccessControlEntry* entry = m_selectedEntry;
  m_ui->accessControlEntryBox->setEnabled(entry != nullptr);
  m_ui->accessControlEntryRemoveButton->setEnabled(entry != nullptr);
  // The default entry has no address to show.
  const bool hideAddress = entry && entry->isDefaultEntry();
  m_ui->accessControlEntryMACAddress->setHidden(hideAddress);
  m_ui->accessControlEntryMACAddressLabel->setHidden(hideAddress);
}

// Follows the model's own verdict as it changes; finishSheet validates again, since ending the
// edit can still alter the model.
void WBAccessControlViewController::refreshDoneButton() {
  m_ui->accessControlEntryDoneButton->setEnabled(m_model->isValid());
}

// ---- the selected entry's rules

void WBAccessControlViewController::addAccessTime() {
  if (!m_selectedEntry) return;
  // Appends after the last rule. The table is not touched here; the observation of the selected
  // times redraws it.
  const int row = int(m_selectedEntry->accessTimes().size());
  WBRecordList_Insert(m_selectedEntry, "wirelessAccessTimes", row, new WBWirelessAccessTime);
}

void WBAccessControlViewController::removeAccessTime() {
  if (!m_selectedEntry) return;
  const int row = m_ui->accessControlEntryAccessTimesTable->currentRow();
  // The button is enabled as soon as there is a rule, so it can be clicked with no current row;
  // nothing is removed then.
  if (row >= 0) WBRecordList_Remove(m_selectedEntry, "wirelessAccessTimes", row);
}

// Rebuilds the rows from the selected entry's rules, and leaves an empty table when no entry is
// selected.
void WBAccessControlViewController::refreshAccessTimes() {
  QTableWidget* table = m_ui->accessControlEntryAccessTimesTable;
  table->clearContents();
  const QList<WBWirelessAccessTime*> times =
      m_selectedEntry ? m_selectedEntry->accessTimes() : QList<WBWirelessAccessTime*>();
  QVariantList arranged;
  for (WBWirelessAccessTime* time : times) arranged << WBRecordList_Value(time);
  m_timesController->setArrangedObjects(arranged);
  table->setRowCount(int(times.size()));
  for (int row = 0; row < times.size(); ++row) {
    QWidget* cell = makeAccessTimeRow(times[row], row);
    // The table takes ownership of the cell and deletes it when the row is replaced or dropped.
    table->setCellWidget(row, 0, cell);
    table->setRowHeight(row, cell->sizeHint().height());
  }
  m_ui->accessControlEntryAccessTimesRemoveButton->setEnabled(!times.isEmpty());
}

QWidget* WBAccessControlViewController::makeAccessTimeRow(WBWirelessAccessTime* time, int row) {
  auto* cell = new QWidget;
  cell->setObjectName(QStringLiteral("accessTime%1").arg(row));
  auto* layout = new QHBoxLayout(cell);
  layout->setContentsMargins(2, 1, 2, 1);
  auto* days = new QComboBox(cell);
  days->setObjectName("daySelection");
  // The texts are keys, translated for display. The menu is bound by index, so the items must stay
  // in the order the record gives them.
  for (const QString& dayText : time->daySelectionValues()) {
    days->addItem(RecordText_FromTable(dayText.toLatin1().constData(), kDeskelTable));
  }
  auto* coarse = new QComboBox(cell);
  coarse->setObjectName("coarseTimeSelection");
  coarse->addItems(time->coarseTimeSelectionValues());
  auto* begin = new QTimeEdit(cell);
  begin->setObjectName("beginTime");
  begin->setDisplayFormat("HH:mm");
  auto* separator = new QLabel(time->accessTimeSeperator(), cell);
  auto* end = new QTimeEdit(cell);
  end->setObjectName("endTime");
  end->setDisplayFormat("HH:mm");
  auto* phrase = new QLabel(cell);
  phrase->setObjectName("daySelectionDescription");
  for (QComboBox* menu : {days, coarse}) menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (QWidget* widget : std::initializer_list<QWidget*>{days, coarse, begin, separator, end, phrase}) {
    layout->addWidget(widget);
  }
  layout->addStretch();
  // Measured before showTimes hides anything, so the row keeps room for the time fields when they
  // appear later.
  cell->setMinimumWidth(cell->sizeHint().width());
  // Bound after the menus are filled: an empty menu cannot hold an index, and filling a bound one
  // would move its index to 0.
  WBBinding::bind(days, "currentIndex", time, "daySelection");
  WBBinding::bind(coarse, "currentIndex", time, "coarseTimeSelection");
  WBBinding::bind(phrase, "text", time, "daySelectionDescription");
  _BindTime(begin, time, true);
  _BindTime(end, time, false);
  // No times to choose on a day without access, nor all day.
  auto showTimes = [time, coarse, begin, separator, end]() {
    const bool noAccess = time->daySelection() == WBWirelessAccessTime::kNoAccessIndex;
    // The time fields need both a coarse choice other than 0 and a day with access. Choice 1 shows
    // them, but on a no-access day they are hidden, and the coarse menu with them.
    const bool window = time->coarseTimeSelection() != 0 && !noAccess;
    coarse->setHidden(noAccess);
    for (QWidget* widget : std::initializer_list<QWidget*>{begin, separator, end}) widget->setHidden(!window);
  };
  // The signals report later changes only, so the starting state is set by hand.
  showTimes();
  connect(time, &WBWirelessAccessTime::daySelectionChanged, cell, showTimes);
  connect(time, &WBWirelessAccessTime::coarseTimeSelectionChanged, cell, showTimes);
  return cell;
}

void WBAccessControlViewController::observeValueForKeyPath(const QString& keyPath, QObject*, const KeyValueChange&,
                                                           void*) {
  // Both observations arrive here and the key path tells them apart; each rebuilds its whole list,
  // so the details of the change are not needed.
  if (keyPath == QLatin1String(kKeyPathEntries)) {
    refreshEntries();
  } else if (keyPath == QLatin1String(kKeyPathSelectedTimes)) {
    refreshAccessTimes();
  }
}
