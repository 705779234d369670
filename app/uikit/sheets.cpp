/*
 * Runs dialogs as window-modal sheets, animates window resizes and provides an alert built on the
 * same sheets. Beginning a sheet stores a record in gSheets and hands the dialog to the current
 * presenter; the dialog's finished signal removes the record and then sends the end selector.
 * Ending a sheet therefore just calls done() and leaves the rest to that signal. An alert's
 * buttons take the same path, each with its own return code.
 */
#include "app/uikit/sheets.h"

#include "core/log/log.h"
#include "host/runtime/clock.h"
#include "host/runtime/main_loop.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <climits>
#include <cmath>
#include <map>

WB_LOG_CATEGORY_DEFINE(uikit_sheets, "uikit_sheets", kLogLevelOff, 0);

namespace {

// The host is not needed here: _BeginSheet has already made its window the dialog's parent. open()
// returns at once, while exec() blocks until the dialog ends.
class OpeningPresenter final : public SheetPresenter {
 public:
  void presentSheet(QWidget*, QDialog* sheet) override { sheet->open(); }
  int runModal(QDialog* dialog) override { return dialog->exec(); }
};

OpeningPresenter gOpeningPresenter;
// Never null, since SheetPresenter_Install falls back to the opening presenter. An installed
// presenter is not owned and has to outlive its use.
SheetPresenter* gPresenter = &gOpeningPresenter;

// `host` is the widget exactly as the caller passed it, which may be a child of the window the
// sheet belongs to.
struct SheetRecord {
  QWidget* host;
  SheetDidEnd didEnd;
  void* context;
  QMetaObject::Connection finished;
};
// Holds a sheet from its beginning until it finishes or is destroyed; being in here is what counts
// as being up.
std::map<const QDialog*, SheetRecord> gSheets;

void _BeginSheet(QWidget* host, QDialog* sheet, SheetDidEnd didEnd, void* context) {
  if (!sheet) return;
  if (gSheets.count(sheet)) {
    WB_LOG(uikit_sheets, kLogLevelNotice, "### sheet begun twice; the first end stays\n");
    return;
  }
  // Passing the flags along matters, as setParent() with the parent alone would reset them.
  // Without a host the dialog keeps the parent it has.
  if (host && sheet->parentWidget() != host->window()) {
    sheet->setParent(host->window(), sheet->windowFlags() | Qt::Sheet);
  }
  sheet->setWindowModality(Qt::WindowModal);
  SheetRecord record{host, std::move(didEnd), context, {}};
  // Every way a sheet ends (its own buttons, done(), an end asked of the
  // host) passes here once: the record goes first, then the end selector.
  record.finished = QObject::connect(sheet, &QDialog::finished, sheet, [sheet](int code) {
    auto found = gSheets.find(sheet);
    if (found == gSheets.end()) return;
    // Taken out of the map before the selector runs, so the handler may begin the same sheet
    // again; the old connection is cut so that it cannot act on that second run.
    SheetRecord ended = std::move(found->second);
    gSheets.erase(found);
    QObject::disconnect(ended.finished);
    ended.didEnd.send(sheet, code, ended.context);
  });
  // A sheet deleted without finishing loses its record and sends no end. The pointer serves only
  // as a key here, the dialog being already half destroyed.
  QObject::connect(sheet, &QObject::destroyed, [sheet]() { gSheets.erase(sheet); });
  // Stored before presenting, so a presenter that ends the dialog straight away still finds the
  // record and the end is delivered.
  gSheets.emplace(sheet, std::move(record));
  gPresenter->presentSheet(host, sheet);
}

}  // namespace

void SheetPresenter_Install(SheetPresenter* presenter) { gPresenter = presenter ? presenter : &gOpeningPresenter; }

void NSWindowModalSheetCompat::beginSheetModalForSheetWindow(QWidget* host, QDialog* sheet) {
  _BeginSheet(host, sheet, SheetDidEnd(), nullptr);
}

void NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
    QWidget* host, QDialog* sheet, SheetDidEnd didEnd, void* contextInfo) {
  _BeginSheet(host, sheet, std::move(didEnd), contextInfo);
}

void NSWindowModalSheetCompat::endSheetModalForSheetWindow(QWidget* host, QDialog* sheet) {
  endSheetModalForSheetWindowReturnCode(host, sheet, kModalResponseStop);
}

void NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(QWidget* host, QDialog* sheet, int returnCode) {
  if (!sheet) return;
  auto found = gSheets.find(sheet);
  // A null host matches any; otherwise it has to be the very widget given at the beginning, not
  // merely one in the same window. On a mismatch the dialog is hidden without done(), so the
  // return code is not delivered.
  if (found == gSheets.end() || (host && found->second.host != host)) {
    WB_LOG(uikit_sheets, kLogLevelNotice, "### end of a sheet that is not up on this window\n");
    sheet->hide();
    return;
  }
  sheet->done(returnCode);  // finished(returnCode) delivers the end selector
}

QDialog* NSWindowModalSheetCompat::attachedSheet(const QWidget* host) {
  for (const auto& [sheet, record] : gSheets) {
    // Looser than the check when ending: any widget in the same window finds the sheet. A null
    // host finds only sheets begun without one.
    if (record.host == host || (host && record.host && record.host->window() == host->window())) {
      return const_cast<QDialog*>(sheet);
    }
  }
  return nullptr;
}

// Blocks the caller in a nested event loop until the animation is over, while other events keep
// being handled. The observer gets each frame after the window has taken it.
void NSWindowModalSheetCompat::resizeWindowByHeightDeltaWidthDelta(
    QWidget* window, double heightDelta, double widthDelta, const std::function<void(const QRect&)>& frameObserver) {
  if (!window) return;
  const QRect from = window->geometry();
  // The top edge stays (Qt's y grows downwards) and the window grows about
  // its horizontal centre; the half width is taken in single precision.
  const int halfWidth = (int)std::floor((float)widthDelta * 0.5f);
  // A width change of 41 gives a half of 20, so a window at x 100 moves to 80 and gains 41; for
  // -41 the floor gives -21.
  const QRect to(from.x() - halfWidth, from.y(), from.width() + (int)widthDelta, from.height() + (int)heightDelta);
  // With nothing to change the loop still runs for the shorter time and the observer is still
  // called.
  const double seconds = (heightDelta != 0 || widthDelta != 0) ? 0.3 : 0.1;
  const ClockDuration duration = std::chrono::duration_cast<ClockDuration>(std::chrono::duration<double>(seconds));
  const ClockDuration frame = std::chrono::duration_cast<ClockDuration>(std::chrono::duration<double>(1.0 / 60.0));
  const MonotonicTime start = Clock_MonotonicNow();

  QEventLoop loop;
  bool done = false;
  const QPointer<QWidget> guarded(window);  // the loop runs other events: the window may close
  auto step = [&]() {
    if (done) return;
    if (!guarded) {
      done = true;
      loop.quit();
      return;
    }
    const ClockDuration elapsed = Clock_MonotonicNow() - start;
    // The frame follows from the elapsed time, not from a count of ticks, so late ticks skip
    // ahead. Halfway through, an x going from 100 to 80 stands at 90.
    const double t = std::min(1.0, (double)elapsed.count() / (double)duration.count());
    const QRect now(from.x() + (int)std::lround((to.x() - from.x()) * t), from.y() + (int)std::lround((to.y() - from.y()) * t),
                    from.width() + (int)std::lround((to.width() - from.width()) * t),
                    from.height() + (int)std::lround((to.height() - from.height()) * t));
    window->setGeometry(now);
    if (frameObserver) frameObserver(now);
    if (t >= 1.0 || elapsed > duration + std::chrono::seconds(1)) {
      done = true;
      loop.quit();
    }
  };
  DispatchTimerRef timer = MainLoop_CreateTimer(frame, frame, step);
  // Without a timer nothing would ever quit the loop, so it must not be entered.
  if (!timer) {
    WB_LOG(uikit_sheets, kLogLevelNotice, "### no frame timer; the window takes its frame at once\n");
    window->setGeometry(to);
    if (frameObserver) frameObserver(to);
    return;
  }
  loop.exec();
  // The step refers to local variables of this function, so the timer has to stop before they go
  // out of scope.
  DispatchTimer_Cancel(timer);
  // Brings the window to its target if the loop ended before the last step; the observer is not
  // told of this correction.
  if (guarded && guarded->geometry() != to) guarded->setGeometry(to);
}

double NSWindowModalSheetCompat::toolbarHeight(const QWidget* window) {
  const auto* main = qobject_cast<const QMainWindow*>(window);
  if (!main) return 0;
  int top = INT_MAX, bottom = INT_MIN;
  // Measures from the top of the highest visible bar to the bottom of the lowest: two stacked bars
  // of 30 pixels give 60. QRect::bottom() is the last row inside, hence the + 1, and `top` left at
  // INT_MAX means no bar was found.
  for (const QToolBar* bar : main->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
    if (!bar->isVisible() || main->toolBarArea(const_cast<QToolBar*>(bar)) != Qt::TopToolBarArea) continue;
    top = std::min(top, bar->geometry().top());
    bottom = std::max(bottom, bar->geometry().bottom() + 1);
  }
  return top == INT_MAX ? 0 : bottom - top;
}

WBAlert::WBAlert(QWidget* parent) : QDialog(parent) {
  auto* layout = new QVBoxLayout(this);
  m_message = new QLabel(this);
  m_message->setObjectName("messageText");
  m_message->setWordWrap(true);
  QFont bold = m_message->font();
  bold.setBold(true);
  m_message->setFont(bold);
  m_informative = new QLabel(this);
  m_informative->setObjectName("informativeText");
  m_informative->setWordWrap(true);
  m_buttonRow = new QWidget(this);
  auto* row = new QHBoxLayout(m_buttonRow);
  row->setContentsMargins(0, 0, 0, 0);
  // The stretch stays at index 0 and pushes the buttons to the right; addButtonWithTitle relies on
  // it by inserting at index 1.
  row->addStretch();
  layout->addWidget(m_message);
  layout->addWidget(m_informative);
  layout->addWidget(m_buttonRow);
}

void WBAlert::setMessageText(const QString& text) { m_message->setText(text); }
void WBAlert::setInformativeText(const QString& text) { m_informative->setText(text); }
// Takes over the view and deletes the one before, so passing the current view again has to return
// early. Null just removes it.
void WBAlert::setAccessoryView(QWidget* view) {
  if (view == m_accessory) return;
  delete m_accessory;
  m_accessory = view;
  if (!view) return;
  auto* column = static_cast<QVBoxLayout*>(layout());
  column->insertWidget(column->indexOf(m_buttonRow), view);
}

QString WBAlert::messageText() const { return m_message->text(); }
QString WBAlert::informativeText() const { return m_informative->text(); }

QPushButton* WBAlert::addButtonWithTitle(const QString& title) {
  auto* button = new QPushButton(title, m_buttonRow);
  // Codes follow the order of adding: the third button returns kAlertFirstButtonReturn + 2.
  const int code = kAlertFirstButtonReturn + (int)m_buttons.size();
  button->setObjectName(QStringLiteral("button%1").arg(code));
  // An auto-default button would become the default as soon as it had the focus; this keeps that
  // role with the first one.
  button->setAutoDefault(false);
  if (m_buttons.empty()) button->setDefault(true);
  if (title == QLatin1String("Cancel")) setKeyEquivalent(button, QKeySequence(Qt::Key_Escape));
  // Buttons read from the right in the order added, as the platform lays them out.
  static_cast<QHBoxLayout*>(m_buttonRow->layout())->insertWidget(1, button);
  connect(button, &QPushButton::clicked, this, [this, code]() { done(code); });
  m_buttons.push_back(button);
  return button;
}

// Keeps one key per button: a new key replaces the old one, including the Escape given to
// "Cancel".
void WBAlert::setKeyEquivalent(QPushButton* button, const QKeySequence& key) {
  for (auto& entry : m_keyEquivalents) {
    if (entry.first == button) {
      entry.second = key;
      return;
    }
  }
  m_keyEquivalents.emplace_back(button, key);
}

void WBAlert::beginSheetModalForHostingWindow(QWidget* host) {
  NSWindowModalSheetCompat::beginSheetModalForSheetWindow(host, this);
}

void WBAlert::beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(QWidget* host, SheetDidEnd didEnd,
                                                                                  void* contextInfo) {
  NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(host, this,
                                                                                              std::move(didEnd), contextInfo);
}

// Goes straight to the presenter without a record in gSheets, so attachedSheet() does not find the
// alert and no end selector is sent.
int WBAlert::runModal() { return gPresenter->runModal(this); }

// Key equivalents are tried before the Return rule, so a button that claims Return wins over the
// first one. A disabled button is passed over and the search goes on.
void WBAlert::keyPressEvent(QKeyEvent* event) {
  const QKeySequence pressed(event->keyCombination());
  for (const auto& [button, key] : m_keyEquivalents) {
    if (key == pressed && button->isEnabled()) {
      button->click();
      return;
    }
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_buttons.empty()) {
    m_buttons.front()->click();
    return;
  }
  // QDialog would reject the dialog here and end it with a code that belongs to none of the
  // buttons.
  if (event->key() == Qt::Key_Escape) return;  // only a button with that key equivalent ends the alert
  QDialog::keyPressEvent(event);
}
