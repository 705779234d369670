#pragma once
// WBSheetViewController: the base of the sheets that add or edit one entry
// of a pane model's list, or one option record of a model (the file-sharing
// account, DHCP reservation, port mapping, RADIUS, remote-access user and
// diagnostics sheets). It builds the subclass's form into a sheet window on
// the current document, keeps an undo manager that takes the change back on
// Cancel, checks the entry before the sheet may close, shows the entry's
// first problem, and on OK stores the entry and marks the owning model
// changed. OK (finishSheet) ends with 0, Cancel (cancelSheet), Escape and
// the close box with 1.
//
// Two ways of editing:
// - in place: the sheet edits the element at `index` of the record list at
//   `keyPath` of the container (wb_record_list_owner.h); `index` equal to
//   the list's count appends a new entry from createNewSubproperty. When the
//   key path names one record instead of a list, that record is edited.
//   Cancel undoes: the added entry is removed again, or the element (or the
//   record) is put back from the copy taken when the sheet opened.
// - on a copy: the sheet edits a copy of the array controller's arranged
//   object at `index`; OK puts the copy in the original's place, in the
//   controller's arranged objects and in the container's list that holds
//   the original (the list at `keyPath`, or, for "self", whichever of the
//   container's record lists holds it). Cancel drops the copy.
// Both copy an entry with WBSubproperty::copySubproperty.
//
// A subclass names its form (nibName), builds it (makeViewFromForm), makes
// its empty entry (createNewSubproperty) and binds its controls in
// viewDidLoad. Put a sheet up with begin<Subclass>(arguments of one of the
// base constructors): the subclass cannot be used before it is loaded,
// because the base's set-up calls its overrides. The controller keeps
// itself alive from putting its sheet up until the sheet has ended (the
// delegate has been told), then goes with the event loop's next turn; hold
// it in a QPointer.
//
// Main thread only.
#include "document/models/wb_undo_manager.h"
#include "host/values/value.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>
#include <stdexcept>
#include <string>

class QDialog;
class QWidget;
class WBArrayController;
class WBDataModel;
class WBSheetViewController;
class WBSubproperty;

inline constexpr int kSheetViewControllerReturn_OK = 0;
inline constexpr int kSheetViewControllerReturn_Cancel = 1;

// The window is this much taller than the form's view.
inline constexpr int kSheetViewControllerExtraHeight = 44;

// What a sheet class that does not supply what the base needs (its form,
// its new entry) raises; name() is the program's name for it.
class WBUnimplementedException : public std::logic_error {
 public:
  explicit WBUnimplementedException(const std::string& reason) : std::logic_error(reason) {}
  static const char* name() { return "Unimplemented Exception"; }
};

class WBSheetViewControllerDelegate {
 public:
  virtual ~WBSheetViewControllerDelegate() = default;
  // The sheet ended with `returnCode` (0 OK, 1 Cancel); the entry has been
  // stored or reverted. The controller goes after this returns. A delegate
  // that is also a QObject is told only while it lives.
  virtual void wbSheetViewControllerDidEnd(WBSheetViewController* sheet, int returnCode) = 0;
};

class WBSheetViewController : public QObject {
  Q_OBJECT
  // The edited entry, for the form's bindings ("self.dataModel.name").
  Q_PROPERTY(QObject* dataModel READ dataModelObject NOTIFY dataModelChanged)
  Q_PROPERTY(bool valid READ valid)

 public:
  // Constructs a Sheet with `args` and loads it: builds the form, takes the
  // entry and puts the sheet up. Throws WBUnimplementedException (leaving
  // the container as it was) when the class names no form it can build.
  template <class Sheet, class... Args>
  static Sheet* begin(Args&&... args) {
    // A subclass's constructors are public, or it befriends WBSheetViewController.
    std::unique_ptr<Sheet> sheet(new Sheet(std::forward<Args>(args)...));
    sheet->load();
    return sheet.release();  // it keeps itself alive until its sheet ends
  }

  // Clears the entry, the undo manager and the sheet window.
  ~WBSheetViewController() override;

  // --- What a subclass supplies ---

  // The name of its form.
  virtual QString nibName() const = 0;
  // The form for the document (null: none given); nibName here.
  virtual QString nibNameForDocument(QObject* document) const;
  // A new empty entry (owned by the caller); raises WBUnimplementedException here.
  virtual std::unique_ptr<WBSubproperty> createNewSubproperty();
  // Whether the sheet's entry may be stored; false here.
  virtual bool valid() const { return false; }

  // --- Actions ---

  // OK: ends the sheet with 0 when preflightFinishSheet agrees.
  void finishSheet();
  // Cancel: ends the sheet with 1.
  void cancelSheet();

  // Before OK: a focused field whose formatter refuses its text loses the
  // focus and keeps the sheet up; otherwise the focused control's edit goes
  // to the entry; then the entry must be valid, else its first problem is
  // shown. True when the sheet may close.
  virtual bool preflightFinishSheet();
  // An alert (one default button) on the sheet window for the first error
  // dictionary of `errors`; nothing for none.
  void displayErrors(const wb::Array* errors);
  // Marks the container changed (its "modelChanged", when it has one); true.
  virtual bool saveData();
  // The entry's errors.
  virtual wb::Ref<wb::Array> settingsErrors();

  // Undo actions. restoreDataModel puts `record` (the copy taken when the
  // sheet opened) back in the edited element's place in the list, or sets
  // it as the record the key path names; removeDataModel takes the added
  // entry out of the list again. Subclasses whose key path names one option
  // record elsewhere override restoreDataModel.
  virtual void restoreDataModel(std::unique_ptr<WBSubproperty> record);
  void removeDataModel();

  // --- State ---

  WBDataModel* dataModel() const { return m_dataModel; }
  QObject* dataModelObject() const;
  WBUndoManager* undoManager() const { return m_undoManager.get(); }  // null for copy editing
  QObject* containerDataModel() const { return m_container; }
  QObject* containerDocument() const { return m_document; }
  const QString& containerKeyPath() const { return m_keyPath; }
  int editedIndex() const { return m_index; }
  bool editsCopy() const { return m_arrayController != nullptr; }
  // The window the caller names for the sheet's end (not owned); the sheet
  // ends on the window it went up on.
  QWidget* hostingWindow() const { return m_hostingWindow; }
  void setHostingWindow(QWidget* window) { m_hostingWindow = window; }
  // The sheet window and the form's view in it; null before the sheet is up.
  QDialog* sheet() const { return m_sheet; }
  QWidget* view() const { return m_view; }
  bool isUp() const { return m_up; }

  // Set in the subclass's constructor, before load: the sheet window can be
  // resized, within the limits; (0, 0) is no limit.
  bool showResizeUI() const { return m_showResizeUI; }
  void setShowResizeUI(bool show) { m_showResizeUI = show; }
  QSize minimumSize() const { return m_minimumSize; }
  void setMinimumSize(const QSize& size) { m_minimumSize = size; }
  QSize maximumSize() const { return m_maximumSize; }
  void setMaximumSize(const QSize& size) { m_maximumSize = size; }

 signals:
  void dataModelChanged();

 protected:
  // In place: the element at `index` of the list at `keyPath` of
  // `container` (the count to add), or the record `keyPath` names. Not
  // owned: container, document, delegate.
  WBSheetViewController(QObject* container, const QString& keyPath, int index, QObject* document = nullptr,
                        WBSheetViewControllerDelegate* delegate = nullptr);
  // On a copy of arranged object `index` of `arrayController` (not owned).
  WBSheetViewController(WBArrayController* arrayController, QObject* container, const QString& keyPath, int index,
                        QObject* document = nullptr, WBSheetViewControllerDelegate* delegate = nullptr);

  // The view built from the form `nibName`, with the sheet's controls (not
  // yet bound); null for a name the class has no form for.
  virtual QWidget* makeViewFromForm(const QString& nibName) = 0;
  // The entry is loaded and the view built: bind the controls. A QPushButton
  // named "okButton" or "cancelButton" in the view is already wired to
  // finishSheet or cancelSheet. Nothing here.
  virtual void viewDidLoad() {}
  // In-place editing: the entry to edit from `list` (the container's
  // records at the key path, or the one record it names when `list` is
  // null) at `index`, with the undo that takes the edit back registered.
  virtual WBDataModel* loadDataForIndex(const QList<QObject*>* list, int index);
  // After the sheet ended, before the delegate hears of it. Nothing here.
  virtual void sheetDidEnd(int /*returnCode*/) {}

 private:
  void load();
  void putSheetUp();
  void endOfSheet(QWidget* sheet, int returnCode, void* contextInfo);
  void storeCopy();
  void wireButton(const char* name, void (WBSheetViewController::*action)());

  QPointer<QObject> m_container;
  QPointer<QObject> m_document;
  WBSheetViewControllerDelegate* m_delegate = nullptr;  // not owned
  QPointer<QObject> m_delegateObject;                  // the delegate, when it is an object
  bool m_delegateIsObject = false;
  QPointer<WBArrayController> m_arrayController;
  QString m_keyPath;
  int m_index = 0;
  QPointer<WBDataModel> m_dataModel;
  std::unique_ptr<WBSubproperty> m_copy;  // copy editing: the edited copy until OK stores it
  std::unique_ptr<WBSubproperty> m_undoCopy;  // in-place editing: what Cancel puts back
  QPointer<QObject> m_original;           // copy editing: the element the copy replaces
  std::unique_ptr<WBUndoManager> m_undoManager;
  QPointer<QWidget> m_hostingWindow;
  QPointer<QWidget> m_sheetHost;  // the window the sheet went up on
  QPointer<QDialog> m_sheet;
  QPointer<QWidget> m_view;
  bool m_showResizeUI = false;
  QSize m_minimumSize{0, 0};
  QSize m_maximumSize{0, 0};
  bool m_up = false;
};
