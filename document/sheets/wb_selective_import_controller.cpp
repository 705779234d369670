/*
 * Runs a sheet of import choices in which m_state, one flag per row, is the reference, and the
 * table and the full-configuration box are brought into line with it. A click on a row or on the
 * box goes through checkboxChangedState, which settles the flags, the box and the OK button and
 * then refills the table. OK and Cancel first end the sheet and then call the delegate, which has
 * to be set beforehand to hear the answer.
 */
#include "document/sheets/wb_selective_import_controller.h"

#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "document/sheets/sheet_document.h"
#include "document/sheets/sheet_window.h"

#include "ui_WBSelectiveImport.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QVBoxLayout>

WB_LOG_CATEGORY_DEFINE(selective_import, "selective_import", kLogLevelNotice, 0);

// m_state can take its size from m_checkboxes because m_checkboxes is declared, and so
// initialised, before it; choices itself has been moved from by then.
WBSelectiveImportController::WBSelectiveImportController(std::vector<WBSelectiveImportChoice> choices)
    : m_ui(std::make_unique<Ui::WBSelectiveImport>()),
      m_checkboxes(std::move(choices)),
      m_state(m_checkboxes.size(), true) {
  WB_LOG(selective_import, kLogLevelTrace, "%s %zu rows\n", __func__, m_checkboxes.size());
  auto* window = new SheetWindow([this]() { cancelPressed(); });  // Escape and the close box are Cancel
  m_window = window;
  auto* view = new QWidget(window);
  m_ui->setupUi(view);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  m_ui->_icon->setPixmap(SheetDocument_ApplicationIcon(m_ui->_icon->maximumSize()));

  QTableWidget* table = m_ui->checkboxTable;
  table->setColumnCount(1);
  table->setFocusPolicy(Qt::NoFocus);
  connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!m_reloading && item) setRowState(item->row(), item->checkState() == Qt::Checked);
  });
  connect(m_ui->checkboxFullDevice, &QCheckBox::clicked, this,
          [this]() { checkboxChangedState(m_ui->checkboxFullDevice); });
  connect(m_ui->okButton, &QPushButton::clicked, this, [this]() { okPressed(); });
  connect(m_ui->cancelButton, &QPushButton::clicked, this, [this]() { cancelPressed(); });
  reloadTable();
  // Every row shows without scrolling.
  const int rowHeight = table->verticalHeader()->defaultSectionSize();
  // With 4 rows and a section height of 30 this gives 4 * 33 = 132 pixels.
  table->setFixedHeight(static_cast<int>(m_checkboxes.size()) * (rowHeight + 3));
  window->adjustSize();
}

WBSelectiveImportController::~WBSelectiveImportController() {
  // A sheet still up is ended before its window is deleted, so the hosting window is not left with
  // a dead sheet. The form's widgets are the window's children and go with it.
  if (m_window) {
    if (NSWindowModalSheetCompat::attachedSheet(m_hostingWindow) == m_window) {
      NSWindowModalSheetCompat::endSheetModalForSheetWindow(m_hostingWindow, m_window);
    }
    delete m_window.data();
  }
}

QLabel* WBSelectiveImportController::promptLabel() const { return m_ui->promptLabel; }
QLabel* WBSelectiveImportController::warningLabel() const { return m_ui->warningLabel; }
QCheckBox* WBSelectiveImportController::checkboxFullDevice() const { return m_ui->checkboxFullDevice; }
QTableWidget* WBSelectiveImportController::checkboxTable() const { return m_ui->checkboxTable; }
QPushButton* WBSelectiveImportController::okButton() const { return m_ui->okButton; }
QPushButton* WBSelectiveImportController::cancelButton() const { return m_ui->cancelButton; }
QLabel* WBSelectiveImportController::icon() const { return m_ui->_icon; }

void WBSelectiveImportController::reloadTable() {
  // Filling the cells fires itemChanged too. A new item has no check state yet and reads as
  // unchecked, so without this flag setText on a fresh row would reach setRowState with false and
  // turn the row off.
  m_reloading = true;
  QTableWidget* table = m_ui->checkboxTable;
  table->setRowCount(numberOfRows());
  for (int row = 0; row < numberOfRows(); ++row) {
    QTableWidgetItem* item = table->item(row, 0);
    if (!item) {
      item = new QTableWidgetItem;
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      table->setItem(row, 0, item);
    }
    item->setText(m_checkboxes[row].name);
    item->setData(Qt::UserRole, static_cast<qulonglong>(m_checkboxes[row].tag));
    item->setCheckState(m_state[row] ? Qt::Checked : Qt::Unchecked);
  }
  m_reloading = false;
}

void WBSelectiveImportController::setRowState(int row, bool on) {
  if (row < 0 || row >= numberOfRows()) return;
  m_state[row] = on;
  // A sender other than the full-configuration box means the rows changed, so the flags are
  // counted afresh.
  checkboxChangedState(this);
}

void WBSelectiveImportController::checkboxChangedState(QObject* sender) {
  WB_LOG(selective_import, kLogLevelTrace, "%s\n", __func__);
  QCheckBox* full = m_ui->checkboxFullDevice;
  const QSignalBlocker blocker(full);
  if (sender != full) {
    size_t on = 0;
    for (bool state : m_state) on += state ? 1 : 0;
    // Tested before the zero case, so an empty list counts as all on and leaves OK enabled. With 5
    // rows, 5 on gives checked, 3 partial, and 0 unchecked with OK disabled.
    if (on == m_state.size()) {
      full->setCheckState(Qt::Checked);
      m_ui->okButton->setEnabled(true);
    } else if (on == 0) {
      full->setCheckState(Qt::Unchecked);
      m_ui->okButton->setEnabled(false);
    } else {
      full->setCheckState(Qt::PartiallyChecked);
      m_ui->okButton->setEnabled(true);
    }
  } else if (full->checkState() == Qt::Unchecked) {
    m_state.assign(m_state.size(), false);
    m_ui->okButton->setEnabled(false);
  } else {
    // Once the box has been partial it is tristate in Qt, so a click on the unchecked box makes it
    // partial first. That click still means all on, hence the forced Checked.
    m_state.assign(m_state.size(), true);
    full->setCheckState(Qt::Checked);
    m_ui->okButton->setEnabled(true);
  }
  reloadTable();
}

void WBSelectiveImportController::runSheet() {
  WB_LOG(selective_import, kLogLevelTrace, "%s\n", __func__);
  if (!m_hostingWindow || !m_window) {
    WB_LOG(selective_import, kLogLevelNotice, "### selective import without a hosting window; not shown\n");
    return;
  }
  // Starts as not OK, so endSheet called without okPressed reports Cancelled. The row flags are
  // kept, so a second run shows the last choices.
  m_okPressed = false;
  reloadTable();
  NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
      m_hostingWindow, m_window, SheetDidEnd::make(this, &WBSelectiveImportController::sheetDidEnd), nullptr);
}

void WBSelectiveImportController::endSheet() {
  // A sheet that is not attached is left alone, so a second call does nothing.
  if (m_window && NSWindowModalSheetCompat::attachedSheet(m_hostingWindow) == m_window) {
    NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(m_hostingWindow, m_window,
                                                                    m_okPressed ? kSelectiveImportStatus_OK
                                                                                : kSelectiveImportStatus_Cancelled);
  }
}

void WBSelectiveImportController::sheetDidEnd(QWidget*, int returnCode, void*) {
  WB_LOG(selective_import, kLogLevelTrace, "%s %d\n", __func__, returnCode);
}

void WBSelectiveImportController::okPressed() {
  WB_LOG(selective_import, kLogLevelTrace, "%s\n", __func__);
  // Set before endSheet, which picks its return code from it.
  m_okPressed = true;
  WBSelectiveImportResult result;
  result.importFull = m_ui->checkboxFullDevice->checkState() == Qt::Checked;
  for (size_t row = 0; row < m_checkboxes.size(); ++row) {
    // A row with tag 0 answers by its key. A row with tag 7 that is on and one with tag 0 and key
    // "other" that is off give codes {7: true} and keys {"other": false}. Of two rows with the
    // same tag the later one wins.
    if (m_checkboxes[row].tag != 0) {
      result.codes[m_checkboxes[row].tag] = m_state[row];
    } else {
      result.keys[m_checkboxes[row].key] = m_state[row];
    }
  }
  endSheet();
  // result is a local, so the delegate may use the pointer only during this call.
  if (m_delegate) m_delegate->selectiveImportEndedWithStatusResultDict(kSelectiveImportStatus_OK, &result);
}

void WBSelectiveImportController::cancelPressed() {
  WB_LOG(selective_import, kLogLevelTrace, "%s\n", __func__);
  m_okPressed = false;
  endSheet();
  if (m_delegate) m_delegate->selectiveImportEndedWithStatusResultDict(kSelectiveImportStatus_Cancelled, nullptr);
}
