/*
 * Puts up a sheet with OK and Cancel, carries its answer to the code that acts on it, and then
 * frees the controller. A derived constructor fills its form, connects the buttons and calls
 * putSheetUp, which wraps the view in a SheetWindow and begins the sheet with endOfSheet as its
 * callback. finishSheet and cancelSheet merely ask for the end; the return code comes back through
 * endOfSheet, which hands it to the virtual sheetDidEnd and then calls deleteLater. m_up is true
 * between the start and the end, so a late click or the window's own destruction does not answer a
 * second time.
 */
#include "document/sheets/confirmation_sheets.h"

#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "document/sheets/sheet_app_delegate.h"
#include "document/sheets/sheet_document.h"
#include "document/sheets/sheet_window.h"
#include "host/prefs/preferences.h"
#include "ui_RestartBaseStationViewController.h"
#include "ui_RestoreDefaultsSheetViewController.h"

#include <QVBoxLayout>

WB_LOG_CATEGORY_DEFINE(confirmation_sheets, "confirmation_sheets", kLogLevelNotice, 0);

// ConfirmationSheetViewController

ConfirmationSheetViewController::ConfirmationSheetViewController(QObject* contextInfo) : m_contextInfo(contextInfo) {}

// The derived parts are gone by now, so the window's destroyed handler must not reach the pure
// virtual sheetDidEnd. Both paths to deleteLater clear m_up first, and the handler returns on
// that. If the window went first, m_window is null and the delete does nothing.
ConfirmationSheetViewController::~ConfirmationSheetViewController() {
  m_hostingWindow = nullptr;
  m_contextInfo = nullptr;
  // The controller goes later than its sheet's end, so the window is not
  // ending its sheet now.
  delete m_window.data();
}

void ConfirmationSheetViewController::putSheetUp(QWidget* view, QWidget* attachToWindow, int extraHeight) {
  // This runs inside a constructor, so the class name is that of the constructor at work: an
  // update sheet logs as RestartBaseStationViewController.
  WB_LOG(confirmation_sheets, kLogLevelTrace, "%s %s\n", __func__, metaObject()->className());
  m_view = view;
  m_hostingWindow = attachToWindow ? attachToWindow : SheetDocument_DefaultHostingWindow();
  // A form without this label is simply left without an icon.
  if (auto* icon = view->findChild<QLabel*>("_icon")) {
    icon->setPixmap(SheetDocument_ApplicationIcon(icon->maximumSize()));
  }
  auto* window = new SheetWindow([this]() { cancelSheet(); });  // Escape and the close box are Cancel
  m_window = window;
  // A hosting window closed under the sheet takes the sheet with it: that
  // end is a Cancel.
  connect(window, &QObject::destroyed, this, [this]() {
    // After a normal end m_up is already false, so deleting the window later is not taken as a
    // second answer.
    if (!m_up) return;
    WB_LOG(confirmation_sheets, kLogLevelNotice, "### confirmation sheet closed with its window; taken as Cancel\n");
    m_up = false;
    sheetDidEnd(kConfirmationSheetReturn_Cancel);
    deleteLater();
  });
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  // The size the form gave the view. A view 150 high with an extraHeight of 44 gets a window 194
  // high.
  const QSize viewSize = view->size();
  window->resize(viewSize.width(), viewSize.height() + extraHeight);
  // Set before the sheet begins, so a cancel or a destroyed window during that call is not
  // ignored.
  m_up = true;
  NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
      m_hostingWindow, window, SheetDidEnd::make(this, &ConfirmationSheetViewController::endOfSheet),
      m_contextInfo.data());
}

// Does not act on the answer itself; that waits for endOfSheet. Once the sheet has ended, a
// further call does nothing.
void ConfirmationSheetViewController::finishSheet() {
  WB_LOG(confirmation_sheets, kLogLevelTrace, "%s\n", __func__);
  if (m_up) NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(m_hostingWindow, m_window, kConfirmationSheetReturn_OK);
}

void ConfirmationSheetViewController::cancelSheet() {
  WB_LOG(confirmation_sheets, kLogLevelTrace, "%s\n", __func__);
  if (m_up) {
    NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(m_hostingWindow, m_window,
                                                                    kConfirmationSheetReturn_Cancel);
  }
}

// The raw context argument is ignored: m_contextInfo is a QPointer and turns null when its object
// is destroyed, which the raw pointer cannot show. The sheet is hidden before sheetDidEnd, so the
// action starts with it out of the way.
void ConfirmationSheetViewController::endOfSheet(QWidget* sheet, int returnCode, void*) {
  WB_LOG(confirmation_sheets, kLogLevelTrace, "%s %d\n", __func__, returnCode);
  m_up = false;
  if (sheet) sheet->hide();
  sheetDidEnd(returnCode);
  deleteLater();  // kept alive from putting the sheet up until here
}

// RestartBaseStationViewController

RestartBaseStationViewController::RestartBaseStationViewController(QWidget* attachToWindow, QObject* contextInfo)
    : ConfirmationSheetViewController(contextInfo), m_ui(std::make_unique<Ui::RestartBaseStationViewController>()) {
  auto* view = new QWidget;
  m_ui->setupUi(view);
  connect(m_ui->_ok, &QPushButton::clicked, this, [this]() { finishSheet(); });
  connect(m_ui->_cancel, &QPushButton::clicked, this, [this]() { cancelSheet(); });
  // The default is written at the click and not at OK, so the choice holds even if the sheet is
  // then cancelled. Unticking the box writes false.
  connect(m_ui->_dontWarnCheckbox, &QCheckBox::clicked, this, [](bool checked) {
    wb::Preferences::Standard().setValue(kConfirmationSheetDefault_DontPerformBaseRestartWarning,
                                         wb::Boolean::get(checked).get());
  });
  // The restart-style sheets are made taller than their view.
  putSheetUp(view, attachToWindow, 44);
}

// Defined here because the unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
RestartBaseStationViewController::~RestartBaseStationViewController() = default;

void RestartBaseStationViewController::sheetDidEnd(int returnCode) {
  if (returnCode == kConfirmationSheetReturn_OK) WBSheetAppDelegate_Shared().restartBaseStationDoIt();
}

// UpdateBaseStationViewController

UpdateBaseStationViewController::UpdateBaseStationViewController(QWidget* attachToWindow, QObject* document)
    : RestartBaseStationViewController(attachToWindow, document) {}

// Replaces the restart sheet's action without calling it, so no restart is requested from here.
// The cast goes from QObject across to WBSheetDocument and gives null if the document was
// destroyed while the sheet was up.
void UpdateBaseStationViewController::sheetDidEnd(int returnCode) {
  if (returnCode != kConfirmationSheetReturn_OK) return;
  auto* document = dynamic_cast<WBSheetDocument*>(contextInfo());
  if (!document) {
    WB_LOG(confirmation_sheets, kLogLevelNotice, "### update confirmed, but its document is gone; nothing is written\n");
    return;
  }
  document->dismissSheetOrCloseWindowAndCommitChanges(true);
}

// RestoreDefaultsSheetViewController

RestoreDefaultsSheetViewController::RestoreDefaultsSheetViewController()
    : ConfirmationSheetViewController(nullptr), m_ui(std::make_unique<Ui::RestoreDefaultsSheetViewController>()) {
  auto* view = new QWidget;
  m_ui->setupUi(view);
  connect(m_ui->_ok, &QPushButton::clicked, this, [this]() { finishSheet(); });
  connect(m_ui->_cancel, &QPushButton::clicked, this, [this]() { cancelSheet(); });
  putSheetUp(view, nullptr, 0);
}

RestoreDefaultsSheetViewController::~RestoreDefaultsSheetViewController() = default;

void RestoreDefaultsSheetViewController::sheetDidEnd(int returnCode) {
  if (returnCode == kConfirmationSheetReturn_OK) {
    WBSheetAppDelegate_Shared().restoreBaseStationToDefaultsDoIt();
  } else {
    // Reached for Cancel and also when the window is destroyed under the sheet; without it the
    // Edit button would stay disabled after either.
    WBSheetAppDelegate_Shared().enablePopoverEditButton(true);
  }
}
