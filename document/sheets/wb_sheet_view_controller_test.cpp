/*
 * Drives entry sheets against a small record model and checks what each way of ending them leaves
 * behind. The begin call decides the kind of edit: index 2, one past the two starting entries,
 * adds a record, a lower index edits the record itself, and the overload with an array controller
 * edits a copy. A typical test then types into the name field, ends the sheet, and compares the
 * list, the change notifications and the delegate's codes. Sheets are held in QPointer because
 * they delete themselves later, when deferred deletes are delivered.
 */
#include "document/sheets/wb_sheet_view_controller.h"

#include "app/uikit/custom_controls.h"
#include "app/uikit/uikit_test_support.h"
#include "device/bsref/bsref.h"
#include "document/formatters/formatter_validator.h"
#include "document/models/key_value_observing.h"
#include "document/panes/wb_binding.h"
#include "document/records/wb_record_list_owner.h"
#include "document/records/wb_subproperty.h"
#include "document/sheets/sheets_test_support.h"

#include <QDialog>
#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

// One list entry: valid with a name; its problem names the setting "naMe".
class SheetTestEntry : public WBSubproperty {
  Q_OBJECT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  Q_PROPERTY(int port READ port WRITE setPort NOTIFY portChanged)
 public:
  // Q_INVOKABLE lets code that holds an entry only as a QObject create another of the same class
  // through its meta-object.
  Q_INVOKABLE explicit SheetTestEntry(QObject* parent = nullptr) : WBSubproperty(parent) {
    startObservingModelChangePropertiesWithIgnoreList({});
  }
  // Observation starts in the delegated constructor, but the fields are assigned directly, so
  // filling a fixture entry emits no change signal.
  SheetTestEntry(const QString& name, int port) : SheetTestEntry() {
    m_name = name;
    m_port = port;
  }
  QString name() const { return m_name; }
  void setName(const QString& name) {
    m_name = name;
    emit nameChanged();
  }
  int port() const { return m_port; }
  void setPort(int port) {
    m_port = port;
    emit portChanged();
  }
  // Only the name counts. A fresh entry has an empty name and port 0, and becomes valid as soon as
  // a name is typed.
  bool isValid() override { return !m_name.isEmpty(); }
  // Tests the same condition as isValid, so an invalid entry has exactly one error and a valid one
  // gives an empty array.
  wb::Ref<wb::Array> errors() override {
    wb::Ref<wb::Array> errors = wb::Array::create();
    if (m_name.isEmpty()) errors->append(createErrorForSetting('gErE', 'naMe'));
    return errors;
  }
 signals:
  void nameChanged();
  void portChanged();

 private:
  QString m_name;
  int m_port = 0;
};

// A pane model with a record list "entries" and one option record "options".
class SheetTestModel : public WBDataModel, public WBRecordListOwner {
  Q_OBJECT
  Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
  Q_PROPERTY(QObject* options READ options WRITE setOptions NOTIFY optionsChanged)
 public:
  SheetTestModel() {
    // Gives "ftp" index 0 and "web" index 1, both with port 21. The tests rely on these positions
    // and on a size of 2.
    for (const char* name : {"ftp", "web"}) m_entries << WBRecordList_Value(new SheetTestEntry(name, 21));
    // The model owns its entries through QObject parenting. Tests check this parent again after a
    // sheet has added or restored a record.
    for (const QVariant& entry : m_entries) entry.value<QObject*>()->setParent(this);
    m_options = new SheetTestEntry("opts", 1);
    m_options->setParent(this);
  }
  QVariantList entries() const { return m_entries; }
  QObject* options() const { return m_options; }
  // Only swaps the pointer: the old record is not deleted and the new one is not given a parent.
  // The caller has to see to both.
  void setOptions(QObject* options) {
    m_options = options;
    emit optionsChanged();
  }
  // Hands out the member itself, so callers change the list directly and no entriesChanged is
  // emitted here. Null for another key tells the caller that it names no list, as with "options".
  QVariantList* mutableRecordList(const QByteArray& key) override { return key == "entries" ? &m_entries : nullptr; }
  QList<QByteArray> recordListKeys() const override { return {"entries"}; }
  // An index out of range gives an invalid QVariant and so a null pointer.
  SheetTestEntry* entry(int i) const { return qobject_cast<SheetTestEntry*>(m_entries.value(i).value<QObject*>()); }
  QStringList names() const {
    QStringList names;
    for (const QVariant& e : m_entries) names << qobject_cast<SheetTestEntry*>(e.value<QObject*>())->name();
    return names;
  }
 signals:
  void entriesChanged();
  void optionsChanged();

 private:
  QVariantList m_entries;
  QObject* m_options = nullptr;
};

// An entry sheet with a name field bound to the entry.
class SheetTestSheet : public WBSheetViewController {
  Q_OBJECT
 public:
  using WBSheetViewController::WBSheetViewController;
  // Reads the shared static, so a test can make the class name a form that makeViewFromForm does
  // not know.
  QString nibName() const override { return form; }
  std::unique_ptr<WBSubproperty> createNewSubproperty() override { return std::make_unique<SheetTestEntry>(); }
  bool valid() const override { return true; }
  QLineEdit* nameField() const { return view()->findChild<QLineEdit*>("nameField"); }
  SheetTestEntry* entry() const { return qobject_cast<SheetTestEntry*>(dataModel()); }
  // Shared by all sheets of this class. A test that changes it has to put it back, or later sheets
  // fail to build their view.
  inline static QString form = QStringLiteral("SheetTestSheet");

 protected:
  QWidget* makeViewFromForm(const QString& name) override {
    // An unknown name gives no view, which is how the "unknown form" case gets its exception.
    if (name != QLatin1String("SheetTestSheet")) return nullptr;
    auto* view = new QWidget;
    // The window size test builds on these numbers: a form of 360 by 120 must give a window of 360
    // by 164.
    view->resize(360, 120);
    auto* column = new QVBoxLayout(view);
    auto* form = new QFormLayout;
    auto* field = new QLineEdit(view);
    // Object names are the link to the tests: nameField() and Click find their widgets by these
    // strings.
    field->setObjectName("nameField");
    form->addRow(new QLabel("Service name:", view), field);
    column->addLayout(form);
    column->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton("Cancel", view);
    cancel->setObjectName("cancelButton");
    auto* ok = new QPushButton("OK", view);
    ok->setObjectName("okButton");
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    return view;
  }
  // The path starts at the sheet and goes through its dataModel, so the field shows the record
  // being edited, be it the original or a copy. The field must already exist, since nameField()
  // searches the finished view.
  void viewDidLoad() override { WBBinding::bind(nameField(), "text", this, "self.dataModel.name"); }
};

// A sheet class that names no form it has.
class SheetWithoutForm : public WBSheetViewController {
  Q_OBJECT
 public:
  using WBSheetViewController::WBSheetViewController;
  QString nibName() const override { return {}; }

 protected:
  // Builds a view whatever the name, so the exception expected from this class comes from its form
  // name and not from a failed build.
  QWidget* makeViewFromForm(const QString&) override { return new QWidget; }
};

// A sheet class with a form but no new entry of its own.
class SheetWithoutEntry : public SheetTestSheet {
  Q_OBJECT
 public:
  using SheetTestSheet::SheetTestSheet;
  // Skips the override in SheetTestSheet and calls the base version, which the "no entry" case
  // expects to raise.
  std::unique_ptr<WBSubproperty> createNewSubproperty() override {
    return WBSheetViewController::createNewSubproperty();
  }
};

namespace {

struct ListChange {
  KeyValueChangeKind kind;
  QList<int> indexes;
  bool operator==(const ListChange&) const = default;
};

class ListObserver : public KeyValueObserving {
 public:
  // Registers at construction, so it must be created before the sheet begins if the insertion made
  // at opening is to be heard.
  ListObserver(QObject* model, const char* key) { KeyValue_AddObserver(model, this, key, kKeyValueObservingOption_New); }
  void observeValueForKeyPath(const QString&, QObject*, const KeyValueChange& change, void*) override {
    heard.push_back({change.kind, change.indexes});
  }
  std::vector<ListChange> heard;
};

class RecordingDelegate : public WBSheetViewControllerDelegate {
 public:
  // Keeps the code and not the sheet pointer, because the sheet is deleted some time after it
  // ends.
  void wbSheetViewControllerDidEnd(WBSheetViewController*, int returnCode) override { codes.push_back(returnCode); }
  std::vector<int> codes;
};

// Objects released with deleteLater stay alive until their event is delivered. This delivers those
// events at once, so a QPointer to an ended sheet can be checked for null.
void DeleteLaterNow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Types into a field of a sheet shown active, as the user would.
void Type(QLineEdit* field, const QString& text) {
  QWidget* window = field->window();
  if (!window->isActiveWindow()) {
    window->show();
    // A failed ASSERT returns from this helper only. The calling test goes on, with nothing typed.
    ASSERT_TRUE(ShowActive(window));
  }
  field->setFocus();
  // Selecting the old text makes the typed keys replace it: "web" becomes "changed", not
  // "webchanged".
  field->selectAll();
  QTest::keyClicks(field, text);
}

// Looks the button up by object name inside the sheet's own view. If it is missing, the helper
// records a failure and returns without clicking.
void Click(WBSheetViewController* sheet, const char* button) {
  auto* found = sheet->view()->findChild<QPushButton*>(button);
  ASSERT_NE(found, nullptr) << button;
  QTest::mouseClick(found, Qt::LeftButton);
}

// Counts the alerts presented since the presenter was created, including those already dismissed.
// Each successful cast adds 1, and sheets of other kinds add 0.
size_t AlertsUp(const RecordingSheetPresenter& presenter) {
  size_t alerts = 0;
  for (const auto& shown : presenter.presented) alerts += qobject_cast<WBAlert*>(shown.sheet) != nullptr;
  return alerts;
}

class WBSheetViewControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ShowActive(&document.window)); }
  // Runs before the fixture's members are destroyed, so ended sheets are deleted while their
  // model, delegate and document still exist.
  void TearDown() override { DeleteLaterNow(); }
  RecordingSheetDocument document;
  SheetTestModel model;
  RecordingDelegate delegate;
};

TEST_F(WBSheetViewControllerTest, AddThenCancelLeavesTheListAsItWasWithBothNotificationsAtThatIndex) {
  const QVariantList before = model.entries();
  ListObserver observer(&model, "entries");
  QPointer<SheetTestSheet> sheet =
      WBSheetViewController::begin<SheetTestSheet>(&model, "entries", 2, &document, &delegate);
  // The new entry is in the list as soon as the sheet opens, before anything is typed. Cancel
  // therefore has to take it out again.
  ASSERT_EQ(model.entries().size(), 3);
  EXPECT_EQ(sheet->dataModel(), model.entry(2));
  EXPECT_EQ(NSWindowModalSheetCompat::attachedSheet(&document.window), sheet->sheet());
  Type(sheet->nameField(), "ssh");
  Click(sheet, "cancelButton");
  EXPECT_EQ(model.entries(), before);
  // One insertion from opening and one removal from Cancel, both at index 2. Typing the name adds
  // no list change.
  const std::vector<ListChange> expected = {{KeyValueChangeKind::Insertion, {2}}, {KeyValueChangeKind::Removal, {2}}};
  EXPECT_EQ(observer.heard, expected);
  // Neither the insertion, the typing nor the removal may leave the model marked as changed.
  EXPECT_FALSE(model.modelChanged());
  EXPECT_EQ(delegate.codes, std::vector<int>{kSheetViewControllerReturn_Cancel});
  DeleteLaterNow();
  EXPECT_EQ(sheet, nullptr);
}

TEST_F(WBSheetViewControllerTest, AddThenOKKeepsTheEntryAndMarksTheModelChanged) {
  QPointer<SheetTestSheet> sheet =
      WBSheetViewController::begin<SheetTestSheet>(&model, "entries", 2, &document, &delegate);
  Type(sheet->nameField(), "ssh");
  Click(sheet, "okButton");
  EXPECT_EQ(model.names(), QStringList({"ftp", "web", "ssh"}));
  // The kept entry must belong to the model, or it would not be sure to outlive the sheet that
  // created it.
  EXPECT_EQ(model.entry(2)->parent(), &model);
  EXPECT_TRUE(model.modelChanged());
  EXPECT_EQ(delegate.codes, std::vector<int>{kSheetViewControllerReturn_OK});
}

TEST_F(WBSheetViewControllerTest, InPlaceEditThenCancelPutsBackTheCopyTakenAtOpening) {
  // An element of the list, and the one record an option sheet's key path names.
  struct {
    const char* what;
    const char* keyPath;
    int index;
    // Reads the record from the model on each call, because Cancel puts another object in its
    // place and a pointer kept from before would be stale.
    std::function<SheetTestEntry*()> edited;
  } cases[] = {
      {"list element", "entries", 1, [this]() { return model.entry(1); }},
      {"option record", "options", 0, [this]() { return qobject_cast<SheetTestEntry*>(model.options()); }},
  };
  // Each case runs two rounds on the same record: the first finishes and keeps "changed", the
  // second cancels and has to come back to that value.
  for (const auto& c : cases) {
    SheetTestEntry* original = c.edited();
    QPointer<SheetTestSheet> sheet = WBSheetViewController::begin<SheetTestSheet>(&model, c.keyPath, c.index, &document);
    // Without an array controller the sheet works on the record itself, so edits show in the model
    // before the sheet ends.
    EXPECT_EQ(sheet->dataModel(), original) << c.what;
    const QString name = original->name();
    Type(sheet->nameField(), "changed");
    sheet->finishSheet();  // the field's edit reaches the entry...
    ASSERT_FALSE(sheet->isUp()) << c.what;
    DeleteLaterNow();
    EXPECT_EQ(c.edited()->name(), "changed") << c.what;

    SheetTestEntry* again = c.edited();
    const int port = again->port();
    sheet = WBSheetViewController::begin<SheetTestSheet>(&model, c.keyPath, c.index, &document);
    // Changes a property that no field is bound to. Cancel must bring back the whole record, so 99
    // returns to 21 for the list element and to 1 for the option record.
    again->setPort(99);
    Type(sheet->nameField(), "dropped");
    sheet->cancelSheet();
    SheetTestEntry* restored = c.edited();
    // The old record may be gone by now, so its pointer is only compared and not followed.
    EXPECT_NE(restored, again) << c.what;  // ...and Cancel puts the copy in its place
    // The copy dates from the second opening, so the name is "changed" from the first round and
    // not "web" or "opts".
    EXPECT_EQ(restored->name(), "changed") << c.what;
    EXPECT_EQ(restored->port(), port) << c.what;
    EXPECT_EQ(restored->parent(), &model) << c.what;
    EXPECT_EQ(model.entries().size(), 2) << c.what;
    EXPECT_FALSE(restored->modelChanged()) << c.what;
  }
  EXPECT_EQ(model.names(), QStringList({"ftp", "changed"}));
  EXPECT_EQ(model.entry(1)->port(), 21);
  EXPECT_EQ(qobject_cast<SheetTestEntry*>(model.options())->port(), 1);
}

TEST_F(WBSheetViewControllerTest, CopyEditCancelLeavesTheListAloneAndOKReplacesTheElementAtItsIndex) {
  WBArrayController controller;
  controller.setArrangedObjects(model.entries());
  SheetTestEntry* original = model.entry(0);
  ListObserver observer(&model, "entries");

  QPointer<SheetTestSheet> sheet =
      WBSheetViewController::begin<SheetTestSheet>(&controller, &model, "entries", 0, &document, &delegate);
  // With an array controller the sheet edits a separate object that starts with the same values,
  // so typing cannot reach the original.
  EXPECT_NE(sheet->dataModel(), original);
  EXPECT_EQ(sheet->entry()->name(), "ftp");
  Type(sheet->nameField(), "sftp");
  Click(sheet, "cancelButton");
  EXPECT_EQ(model.entry(0), original);
  EXPECT_EQ(original->name(), "ftp");
  // The list was never touched, so Cancel has nothing to undo and observers hear nothing.
  EXPECT_TRUE(observer.heard.empty());
  EXPECT_FALSE(model.modelChanged());

  // The panes name the list "self": the sheet finds the list that holds the element.
  for (const char* keyPath : {"entries", "self"}) {
    sheet = WBSheetViewController::begin<SheetTestSheet>(&controller, &model, keyPath, 0, &document, &delegate);
    // Taken before OK, to show that this very object, not another copy of it, ends up in both the
    // model and the controller.
    SheetTestEntry* copy = sheet->entry();
    Type(sheet->nameField(), QString("sftp-") + keyPath);
    Click(sheet, "okButton");
    EXPECT_EQ(model.entry(0), copy) << keyPath;
    EXPECT_EQ(controller.arrangedObjects().value(0).value<QObject*>(), copy) << keyPath;
    EXPECT_EQ(model.names(), QStringList({QString("sftp-") + keyPath, "web"})) << keyPath;
    EXPECT_TRUE(model.modelChanged()) << keyPath;
    // Cleared so that the second pass proves its own OK marks the model, and not the first one's.
    model.setModelChanged(false);
  }
  // One replacement at index 0 for each of the two OKs. The cancelled sheet before them adds none.
  const std::vector<ListChange> expected = {{KeyValueChangeKind::Replacement, {0}},
                                            {KeyValueChangeKind::Replacement, {0}}};
  EXPECT_EQ(observer.heard, expected);
  // The codes in order: 1 for the cancelled sheet, then 0 for each OK.
  EXPECT_EQ(delegate.codes, std::vector<int>({1, 0, 0}));
}

TEST_F(WBSheetViewControllerTest, OKWithAnInvalidEntryShowsOneAlertAndKeepsTheSheetUp) {
  // Created before the sheet so that it records the alert raised by the first OK.
  RecordingSheetPresenter presenter;
  QPointer<SheetTestSheet> sheet = WBSheetViewController::begin<SheetTestSheet>(&model, "entries", 2, &document);
  // Nothing has been typed, so the new entry still has an empty name and isValid returns false.
  Click(sheet, "okButton");
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isUp());
  ASSERT_EQ(AlertsUp(presenter), 1u);
  auto* alert = qobject_cast<WBAlert*>(presenter.presented.back().sheet);
  // The alert belongs to the sheet's window, not to the document window beneath it.
  EXPECT_EQ(presenter.presented.back().host, sheet->sheet());
  EXPECT_EQ(alert->buttons().size(), 1u);
  EXPECT_FALSE(alert->messageText().isEmpty());
  EXPECT_FALSE(model.modelChanged());
  alert->buttons().front()->click();

  Type(sheet->nameField(), "ssh");
  Click(sheet, "okButton");
  // The pointer is still usable here: an ended sheet is deleted only when deferred deletes are
  // delivered, which happens in TearDown.
  EXPECT_FALSE(sheet->isUp());
  // Still 1, the alert dismissed above, so the second OK raised no new one.
  EXPECT_EQ(AlertsUp(presenter), 1u);
  EXPECT_EQ(model.names(), QStringList({"ftp", "web", "ssh"}));
  EXPECT_TRUE(model.modelChanged());
}

// Accepts digits only, as a whole value.
class DigitsFormatter : public WVFormatter {
 public:
  // Refuses at the first character that is not a digit, as with the "a" in "12a", and leaves the
  // error text unset. Empty text passes the loop and goes to the base class, as accepted text
  // does.
  bool getObjectValue(QVariant* value, const QString* text, QString* error) const override {
    for (QChar c : *text) {
      if (!c.isDigit()) return false;
    }
    return WVFormatter::getObjectValue(value, text, error);
  }
};

TEST_F(WBSheetViewControllerTest, AFieldWhoseFormatterRefusesItsTextEndsItsEditingAndKeepsTheSheetUp) {
  RecordingSheetPresenter presenter;
  QPointer<SheetTestSheet> sheet = WBSheetViewController::begin<SheetTestSheet>(&model, "entries", 1, &document);
  WVFormatterValidator::attach(sheet->nameField(), std::make_shared<DigitsFormatter>());
  Type(sheet->nameField(), "12a");
  ASSERT_EQ(sheet->sheet()->focusWidget(), sheet->nameField());
  // Ending the edit asks the formatter first. It refuses "12a", so the sheet stays up, the field
  // loses focus, no alert appears and the entry keeps "web".
  sheet->finishSheet();
  EXPECT_TRUE(sheet->isUp());
  EXPECT_NE(sheet->sheet()->focusWidget(), sheet->nameField());
  EXPECT_EQ(AlertsUp(presenter), 0u);
  EXPECT_EQ(model.entry(1)->name(), "web");
  sheet->cancelSheet();
}

TEST_F(WBSheetViewControllerTest, TheWindowIsTallerThanTheFormAndOnlyGivenLimitsApply) {
  // A zero size stands for no limit given. A fixed sheet then gets its own size as both limits,
  // while a resizable one keeps Qt's defaults of 0 and QWIDGETSIZE_MAX.
  const QSize none(0, 0);
  struct {
    bool resizable;
    QSize minimum, maximum;
    QSize expectedMinimum, expectedMaximum;
  } cases[] = {
      {false, none, none, QSize(360, 164), QSize(360, 164)},
      {true, none, none, none, QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)},
      {true, QSize(300, 150), QSize(800, 600), QSize(300, 150), QSize(800, 600)},
  };
  for (const auto& c : cases) {
    class Resizable : public SheetTestSheet {
     public:
      // The limits are set in the constructor, so they are in place before begin puts the sheet
      // up. The null document also shows that a sheet can run without a host window.
      Resizable(QObject* model, bool resizable, QSize minimum, QSize maximum)
          : SheetTestSheet(model, "entries", 0, nullptr) {
        setShowResizeUI(resizable);
        setMinimumSize(minimum);
        setMaximumSize(maximum);
      }
    };
    QPointer<Resizable> sheet = WBSheetViewController::begin<Resizable>(&model, c.resizable, c.minimum, c.maximum);
    // The opening size does not depend on the limits: 360 by 164 lies within 300 by 150 and 800 by
    // 600, so the third case is not clamped.
    EXPECT_EQ(sheet->sheet()->size(), QSize(360, 120 + kSheetViewControllerExtraHeight)) << c.resizable;
    EXPECT_EQ(sheet->sheet()->minimumSize(), c.expectedMinimum) << c.resizable << c.minimum.width();
    EXPECT_EQ(sheet->sheet()->maximumSize(), c.expectedMaximum) << c.resizable << c.minimum.width();
    EXPECT_EQ(sheet->sheet()->isSizeGripEnabled(), c.resizable);
    sheet->cancelSheet();
  }
}

TEST_F(WBSheetViewControllerTest, AClassWithoutItsFormOrEntryRaisesAndLeavesTheListAlone) {
  const QVariantList before = model.entries();
  // Expects the call to throw. Returning normally is recorded as a failure, and an exception of
  // another type is not caught here.
  auto raises = [](auto begin, const char* what) {
    try {
      begin();
      ADD_FAILURE() << what << ": no exception";
    } catch (const WBUnimplementedException& e) {
      EXPECT_STREQ(WBUnimplementedException::name(), "Unimplemented Exception");
      EXPECT_NE(std::string(e.what()).find("was called in WBSheetViewController"), std::string::npos) << what;
    }
  };
  raises([&] { WBSheetViewController::begin<SheetWithoutForm>(&model, "entries", 2, &document); }, "unnamed form");
  SheetTestSheet::form = "SheetNobodyBuilt";
  raises([&] { WBSheetViewController::begin<SheetTestSheet>(&model, "entries", 2, &document); }, "unknown form");
  // Restored before the next case, since SheetWithoutEntry inherits this form name and must get
  // past the form to fail on its entry.
  SheetTestSheet::form = "SheetTestSheet";
  raises([&] { WBSheetViewController::begin<SheetWithoutEntry>(&model, "entries", 2, &document); }, "no entry");
  // Index 2 would add an entry, so an unchanged list shows that a failed begin leaves none behind.
  // The next check shows the same for the attached sheet.
  EXPECT_EQ(model.entries(), before);
  EXPECT_EQ(NSWindowModalSheetCompat::attachedSheet(&document.window), nullptr);
}

TEST_F(WBSheetViewControllerTest, AWindowClosedUnderTheSheetCancelsIt) {
  const QVariantList before = model.entries();
  QPointer<SheetTestSheet> sheet;
  {
    // Lives in an inner scope so that its window is destroyed while the sheet is up and the
    // fixture's model and delegate still exist.
    RecordingSheetDocument closing;
    ASSERT_TRUE(ShowActive(&closing.window));
    sheet = WBSheetViewController::begin<SheetTestSheet>(&model, "entries", 2, &closing, &delegate);
    ASSERT_EQ(NSWindowModalSheetCompat::attachedSheet(&closing.window), sheet->sheet());
  }  // its window goes, and the sheet with it
  EXPECT_EQ(model.entries(), before);
  EXPECT_EQ(delegate.codes, std::vector<int>{kSheetViewControllerReturn_Cancel});
  DeleteLaterNow();
  EXPECT_EQ(sheet, nullptr);
}

// A delegate that is an object (a pane) and may go before its sheet ends.
class ObjectDelegate : public QObject, public WBSheetViewControllerDelegate {
 public:
  // The codes are kept outside the object, so the test can read them after the delegate is gone.
  explicit ObjectDelegate(std::vector<int>* codes) : m_codes(codes) {}
  void wbSheetViewControllerDidEnd(WBSheetViewController*, int returnCode) override { m_codes->push_back(returnCode); }

 private:
  std::vector<int>* m_codes;
};

TEST_F(WBSheetViewControllerTest, ADelegateObjectGoneBeforeTheSheetEndsIsNotTold) {
  const QVariantList before = model.entries();
  std::vector<int> codes;
  QPointer<SheetTestSheet> sheet;
  {
    RecordingSheetDocument closing;
    ASSERT_TRUE(ShowActive(&closing.window));
    {
      // Scoped more tightly than the document, so it is destroyed while the sheet is still up. The
      // sheet must not call it when the window goes.
      ObjectDelegate pane(&codes);
      sheet = WBSheetViewController::begin<SheetTestSheet>(&model, "entries", 2, &closing, &pane);
    }  // the delegate goes first
  }  // then the window, which ends the sheet
  EXPECT_EQ(model.entries(), before) << "the sheet still takes its entry back";
  EXPECT_TRUE(codes.empty());
  DeleteLaterNow();
  EXPECT_EQ(sheet, nullptr);
}

TEST_F(WBSheetViewControllerTest, RecordListChangesOutsideAListChangeNothing) {
  const QVariantList before = model.entries();
  // The test keeps ownership throughout. A refused call must not give the entry a parent, or two
  // owners would delete it.
  auto stray = std::make_unique<SheetTestEntry>();
  EXPECT_FALSE(WBRecordList_Insert(&model, "options", 0, stray.get()));   // one record, no list
  // With two entries, inserting at 2 would append and 3 is the first index refused. Removal must
  // name an existing entry, so there 2 is already too far.
  EXPECT_FALSE(WBRecordList_Insert(&model, "entries", 3, stray.get()));   // past the end
  EXPECT_FALSE(WBRecordList_Insert(&model, "entries", 0, nullptr));
  EXPECT_FALSE(WBRecordList_Remove(&model, "entries", 2));
  EXPECT_FALSE(WBRecordList_Replace(&model, "nothing", 0, stray.get()));
  EXPECT_EQ(stray->parent(), nullptr);
  EXPECT_EQ(model.entries(), before);
  // -1 means that the key names no list, which keeps it apart from an empty list with a count of
  // 0.
  EXPECT_EQ(WBRecordList_Count(&model, "options"), -1);
  EXPECT_EQ(WBRecordList_IndexOf(&model, "entries", model.entry(1)), 1);
}

TEST_F(WBSheetViewControllerTest, ScreenshotOfAnEntrySheet) {
  QPointer<SheetTestSheet> sheet = WBSheetViewController::begin<SheetTestSheet>(&model, "entries", 1, &document);
  sheet->sheet()->show();
  ASSERT_TRUE(ShowActive(sheet->sheet()));
  SaveScreenshot("entry_sheet", sheet->sheet()->grab().toImage());
  // The text comes from entry 1 through the binding, with nothing typed.
  EXPECT_EQ(sheet->nameField()->text(), "web");
  sheet->cancelSheet();
}

}  // namespace

#include "wb_sheet_view_controller_test.moc"
