/*
 * Carries one entry sheet from set-up to self-deletion. load builds the form, takes the entry,
 * wires the buttons, lets the subclass bind its controls and only then puts the window up. An end
 * by button, Escape or loss of the window comes to endOfSheet, where m_up lets it run once; it
 * stores or undoes, then tells the subclass and the delegate. In-place editing works on the live
 * record and relies on m_undoManager for Cancel, while copy editing has no undo manager and
 * touches the container only in storeCopy and saveData.
 */
#include "document/sheets/wb_sheet_view_controller.h"

#include "app/uikit/custom_controls.h"
#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "document/models/key_value_coding.h"
#include "document/models/wb_data_model.h"
#include "document/records/wb_record_list_owner.h"
#include "document/records/wb_subproperty.h"
#include "document/sheets/sheet_document.h"
#include "document/sheets/sheet_editing.h"
#include "document/sheets/sheet_window.h"

#include <QPushButton>
#include <QVBoxLayout>

WB_LOG_CATEGORY_DEFINE(sheet_view_controller, "sheet_view_controller", kLogLevelNotice, 0);

namespace {

std::string _ClassName(const QObject* object) { return object->metaObject()->className(); }

}  // namespace

// m_delegateIsObject records that the delegate was a QObject, since m_delegateObject turns null
// when that object dies and could then not be told from a plain delegate.
WBSheetViewController::WBSheetViewController(QObject* container, const QString& keyPath, int index, QObject* document,
                                             WBSheetViewControllerDelegate* delegate)
    : m_container(container),
      m_document(document),
      m_delegate(delegate),
      m_delegateObject(dynamic_cast<QObject*>(delegate)),
      m_delegateIsObject(m_delegateObject != nullptr),
      m_keyPath(keyPath),
      m_index(index),
      m_undoManager(std::make_unique<WBUndoManager>()) {}

// arrayController must not be null: load and editsCopy recognise copy editing by it, and no undo
// manager is made here.
WBSheetViewController::WBSheetViewController(WBArrayController* arrayController, QObject* container,
                                             const QString& keyPath, int index, QObject* document,
                                             WBSheetViewControllerDelegate* delegate)
    : m_container(container),
      m_document(document),
      m_delegate(delegate),
      m_delegateObject(dynamic_cast<QObject*>(delegate)),
      m_delegateIsObject(m_delegateObject != nullptr),
      m_arrayController(arrayController),
      m_keyPath(keyPath),
      m_index(index) {}

WBSheetViewController::~WBSheetViewController() {
  WB_LOG(sheet_view_controller, kLogLevelTrace, "%s\n", __func__);
  m_dataModel = nullptr;
  // The undo actions capture this, so they go before the members they use.
  m_undoManager.reset();
  // The controller goes after its sheet's end, so the window is not ending its sheet now.
  delete m_sheet.data();
  // Once in the sheet window the view is its child and has gone with it, leaving this pointer
  // null. It is still set when load threw before putSheetUp.
  delete m_view.data();  // a view never put in a window
}

QString WBSheetViewController::nibNameForDocument(QObject*) const { return nibName(); }

// load gets here only when the index equals the list's count, so a subclass that adds no entries
// need not override it.
std::unique_ptr<WBSubproperty> WBSheetViewController::createNewSubproperty() {
  throw WBUnimplementedException("createNewSubproperty was called in WBSheetViewController");
}

QObject* WBSheetViewController::dataModelObject() const { return m_dataModel.data(); }

// ---- set-up

void WBSheetViewController::load() {
  WB_LOG(sheet_view_controller, kLogLevelTrace, "%s %s\n", __func__, metaObject()->className());
  // The form first: a class that cannot build one leaves the container as it was.
  const QString name = nibNameForDocument(m_document);
  QWidget* view = name.isEmpty() ? nullptr : makeViewFromForm(name);
  if (!view) {
    WB_LOG(sheet_view_controller, kLogLevelNotice, "### %s names no form it can build ('%s')\n",
           metaObject()->className(), qUtf8Printable(name));
    throw WBUnimplementedException("nibName was called in WBSheetViewController: " + _ClassName(this) +
                                   " has no form named '" + name.toStdString() + "'");
  }
  m_view = view;

  if (m_arrayController) {
    const QVariantList& arranged = m_arrayController->arrangedObjects();
    auto* original = m_index >= 0 && m_index < arranged.size()
                         ? qobject_cast<WBSubproperty*>(KeyValue_ObjectOfValue(arranged.at(m_index)))
                         : nullptr;
    m_copy = original ? original->copySubproperty() : nullptr;
    if (!m_copy) {
      WB_LOG(sheet_view_controller, kLogLevelNotice, "### %s: no entry to copy at index %d\n",
             metaObject()->className(), m_index);
      throw std::out_of_range("no entry to copy at index " + std::to_string(m_index));
    }
    m_original = original;
    // The controls write to the copy, so the original stays as it was until storeCopy, and Cancel
    // has nothing to undo.
    m_dataModel = m_copy.get();
  } else {
    const QVariant value = KeyValue_ValueForKeyPath(m_container, m_keyPath);
    // The value's type decides, not its content: an empty list is still a list, so index 0 adds
    // its first entry.
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
      const QList<QObject*> records = WBRecordList_Records(m_container, m_keyPath);
      m_dataModel = loadDataForIndex(&records, m_index);
    } else {
      m_dataModel = loadDataForIndex(nullptr, m_index);
    }
  }
  emit dataModelChanged();

  wireButton("okButton", &WBSheetViewController::finishSheet);
  wireButton("cancelButton", &WBSheetViewController::cancelSheet);
  viewDidLoad();
  putSheetUp();
}

WBDataModel* WBSheetViewController::loadDataForIndex(const QList<QObject*>* list, int index) {
  WB_LOG(sheet_view_controller, kLogLevelTrace, "%s %d\n", __func__, index);
  // With 3 records, index 3 adds, 0 to 2 edit, and -1 or 4 throws. The index is not used to pick a
  // record when list is null.
  if (list && index == list->size()) {
    std::unique_ptr<WBSubproperty> entry = createNewSubproperty();
    WBSubproperty* added = entry.get();
    if (!added || !WBRecordList_Insert(m_container, m_keyPath, index, added)) {
      throw std::logic_error("no entry added to '" + m_keyPath.toStdString() + "'");
    }
    entry.release();  // now the list's
    m_undoManager->registerUndoWithTarget(this, [this]() { removeDataModel(); });
    return added;
  }
  QObject* element = nullptr;
  if (list) {
    if (index < 0 || index >= list->size()) throw std::out_of_range("no entry at index " + std::to_string(index));
    element = list->at(index);
  } else {
    element = KeyValue_ObjectOfValue(KeyValue_ValueForKeyPath(m_container, m_keyPath));
  }
  auto* record = qobject_cast<WBSubproperty*>(element);
  if (!record) throw std::logic_error("'" + m_keyPath.toStdString() + "' names no entry record");
  // Taken before viewDidLoad binds the controls, so it holds the values from before editing.
  m_undoCopy = record->copySubproperty();
  if (m_undoCopy) {
    m_undoManager->registerUndoWithTarget(this, [this]() {
      if (m_undoCopy) restoreDataModel(std::move(m_undoCopy));
    });
  }
  return record;
}

void WBSheetViewController::wireButton(const char* name, void (WBSheetViewController::*action)()) {
  if (auto* button = m_view->findChild<QPushButton*>(name)) {
    connect(button, &QPushButton::clicked, this, [this, action]() { (this->*action)(); });
  }
}

void WBSheetViewController::putSheetUp() {
  auto* window = new SheetWindow([this]() { cancelSheet(); });  // Escape and the close box are Cancel
  m_sheet = window;
  // A hosting window closed under the sheet takes the sheet with it: that end is a Cancel.
  connect(window, &QObject::destroyed, this, [this]() {
    // endOfSheet clears m_up, so the destruction that follows a normal end stops here. The null
    // sheet passed below means there is no window left to hide.
    if (!m_up) return;
    WB_LOG(sheet_view_controller, kLogLevelNotice, "### entry sheet closed with its window; taken as Cancel\n");
    endOfSheet(nullptr, kSheetViewControllerReturn_Cancel, nullptr);
  });
  window->setWindowTitle(m_view->windowTitle());
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
  // A 400 x 300 form gives a 400 x 344 window.
  const QSize size(m_view->width(), m_view->height() + kSheetViewControllerExtraHeight);
  window->resize(size);
  if (m_showResizeUI) {
    // The limits are the sheet's own, not the layout's.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    window->setSizeGripEnabled(true);
    // isNull holds only for (0, 0); a size such as (300, 0) is still applied.
    if (!m_minimumSize.isNull()) window->setMinimumSize(m_minimumSize);
    if (!m_maximumSize.isNull()) window->setMaximumSize(m_maximumSize);
  } else {
    window->setFixedSize(size);
  }
  // Kept apart from m_hostingWindow, which the caller can change while the sheet is up;
  // finishSheet and cancelSheet have to name the window it went up on.
  m_sheetHost = SheetDocument_DefaultHostingWindow();
  if (!m_hostingWindow) m_hostingWindow = m_sheetHost;
  // Set before the call, so that an end arriving during it would not be dropped by endOfSheet.
  m_up = true;
  NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
      m_sheetHost, window, SheetDidEnd::make(this, &WBSheetViewController::endOfSheet), nullptr);
}

// ---- actions

void WBSheetViewController::finishSheet() {
  WB_LOG(sheet_view_controller, kLogLevelTrace, "%s\n", __func__);
  if (!m_up || !preflightFinishSheet()) return;
  NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(m_sheetHost, m_sheet, kSheetViewControllerReturn_OK);
}

void WBSheetViewController::cancelSheet() {
  WB_LOG(sheet_view_controller, kLogLevelTrace, "%s\n", __func__);
  // No preflight here: an entry that is not valid must not keep the user from leaving.
  if (!m_up) return;
  NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(m_sheetHost, m_sheet,
                                                                  kSheetViewControllerReturn_Cancel);
}

bool WBSheetViewController::preflightFinishSheet() {
  WB_LOG(sheet_view_controller, kLogLevelTrace, "%s\n", __func__);
  // Pending text is committed first because valid() looks at the entry, not at the fields. An
  // entry that has been destroyed also keeps the sheet up. The test below asks the entry's
  // valid(), not this controller's.
  if (!SheetEditing_EndEditing(m_sheet) || !m_dataModel) return false;
  if (m_dataModel->valid()) return true;
  WB_LOG(sheet_view_controller, kLogLevelNotice, "### entry not valid; the sheet stays up\n");
  const wb::Ref<wb::Array> errors = settingsErrors();
  displayErrors(errors.get());
  return false;
}

void WBSheetViewController::displayErrors(const wb::Array* errors) {
  WB_LOG(sheet_view_controller, kLogLevelTrace, "%s\n", __func__);
  SheetEditing_DisplayErrors(m_sheet, errors);
}

bool WBSheetViewController::saveData() {
  WB_LOG(sheet_view_controller, kLogLevelTrace, "%s\n", __func__);
  // indexOfProperty finds declared properties only, not dynamic ones. A container without this one
  // is left alone and the result is still true.
  if (m_container && m_container->metaObject()->indexOfProperty("modelChanged") >= 0) {
    KeyValue_SetValueForKeyPath(m_container, QStringLiteral("modelChanged"), true);
  }
  return true;
}

wb::Ref<wb::Array> WBSheetViewController::settingsErrors() { return m_dataModel ? m_dataModel->errors() : nullptr; }

// ---- undo

void WBSheetViewController::restoreDataModel(std::unique_ptr<WBSubproperty> record) {
  WB_LOG(sheet_view_controller, kLogLevelTrace, "%s\n", __func__);
  if (!record || !m_container) return;
  const QVariant value = KeyValue_ValueForKeyPath(m_container, m_keyPath);
  if (value.metaType() == QMetaType::fromType<QVariantList>()) {
    // The edited element is put back where it is now (the list may have moved it).
    const int at = WBRecordList_IndexOf(m_container, m_keyPath, m_dataModel);
    // The list takes the record only when the replace succeeds; otherwise the unique_ptr deletes
    // it.
    if (WBRecordList_Replace(m_container, m_keyPath, at >= 0 ? at : m_index, record.get())) record.release();
    return;
  }
  // Parented first, so the container already owns the record when the setter runs. If the value is
  // refused, the parent is taken off again and the record is deleted on return.
  record->setParent(m_container);
  if (KeyValue_SetValueForKeyPath(m_container, m_keyPath, WBRecordList_Value(record.get()))) {
    record.release();  // the container's child now
  } else {
    WB_LOG(sheet_view_controller, kLogLevelNotice, "### '%s' could not be restored\n", qUtf8Printable(m_keyPath));
    record->setParent(nullptr);
  }
}

void WBSheetViewController::removeDataModel() {
  WB_LOG(sheet_view_controller, kLogLevelTrace, "%s\n", __func__);
  // Looked up by the record because the list may have been reordered: an entry added at 3 and now
  // at 0 is removed at 0.
  const int at = WBRecordList_IndexOf(m_container, m_keyPath, m_dataModel);
  WBRecordList_Remove(m_container, m_keyPath, at >= 0 ? at : m_index);
}

// ---- end

void WBSheetViewController::storeCopy() {
  WBSubproperty* copied = m_copy.get();
  if (!copied) return;
  if (m_arrayController) {
    QVariantList arranged = m_arrayController->arrangedObjects();
    if (m_index >= 0 && m_index < arranged.size()) {
      // Remove then insert keeps the position: with index 1, a b c becomes a c and then a copy c.
      arranged.removeAt(m_index);
      arranged.insert(m_index, WBRecordList_Value(copied));
      m_arrayController->setArrangedObjects(arranged);
    }
  }
  // The container's list follows: the one at the key path, else whichever holds the original.
  QString listPath = m_keyPath;
  int at = WBRecordList_IndexOf(m_container, listPath, m_original);
  QByteArray key;
  // Covers a key path such as "self" that is not the list holding the original: the search
  // supplies both the list's key and the position in it.
  if (at < 0 && WBRecordList_Find(m_container, m_original, &key, &at)) listPath = QString::fromUtf8(key);
  if (at >= 0 && WBRecordList_Replace(m_container, listPath, at, copied)) {
    m_copy.release();  // the list's now
    return;
  }
  WB_LOG(sheet_view_controller, kLogLevelNotice, "### the edited copy is in no list of %s; only the table has it\n",
         m_container ? m_container->metaObject()->className() : "a container gone");
  // The arranged objects hold a bare pointer to the copy, so it needs an owner other than this
  // controller, which is about to go.
  m_copy->setParent(m_container ? m_container.data() : m_arrayController.data());
  m_copy.release();
}

void WBSheetViewController::endOfSheet(QWidget* sheet, int returnCode, void*) {
  WB_LOG(sheet_view_controller, kLogLevelTrace, "%s %d\n", __func__, returnCode);
  if (!m_up) return;
  // Cleared before the steps below, so an end that comes again while they run returns at the check
  // above.
  m_up = false;
  if (sheet) sheet->hide();
  if (returnCode != kSheetViewControllerReturn_OK) {
    // The manager is null for copy editing, where it is enough that m_copy is dropped with the
    // controller.
    if (m_undoManager) m_undoManager->undo();
  } else {
    if (editsCopy()) storeCopy();
    saveData();
  }
  sheetDidEnd(returnCode);
  // A delegate that is an object is told only while it lives.
  if (m_delegate && (m_delegateObject || !m_delegateIsObject)) m_delegate->wbSheetViewControllerDidEnd(this, returnCode);
  // Not a plain delete: the click or window callback that led here may still be running in this
  // object.
  deleteLater();  // kept alive from putting the sheet up until here
}
