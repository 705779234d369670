/*
 * Tests the pane models' change tracking, validation, container links, trace masking and device
 * access, and the pane controller's shared validity check. Most tracking cases use a Pane, which
 * joins a FakeDocument to a TestPaneModel: load() flips the document's flag, the model mirrors it,
 * and property sets after that are checked through modelChanged. Device access runs against
 * FakeSetupController, which holds values and can be told to fail. The order of load and set
 * within a case matters, since the same set counts or not depending on it.
 */
#include "document/models/wb_data_model.h"

#include "core/log/log.h"
#include "document/models/model_trace.h"
#include "document/models/wb_base_model.h"
#include "document/models/wb_settings_view_controller.h"
#include "host/syslog/system_log.h"
#include "testing/document_setup/fake_setup_controller.h"

#include <gtest/gtest.h>

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A document as the models see it: its "dataIsLoaded".
class FakeDocument : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool dataIsLoaded READ dataIsLoaded WRITE setDataIsLoaded NOTIFY dataIsLoadedChanged)
 public:
  bool dataIsLoaded() const { return m_loaded; }
  void setDataIsLoaded(bool loaded) {
    m_loaded = loaded;
    // Emitted on every set, even of an equal value; the signal is all that observers get to hear
    // of the change.
    emit dataIsLoadedChanged();
  }
 signals:
  void dataIsLoadedChanged();

 private:
  bool m_loaded = false;
};

// A class between the base and a pane model: its properties are not the
// model's own.
class IntermediateModel : public WBValidatingModel {
  Q_OBJECT
  Q_PROPERTY(int inherited READ inherited WRITE setInherited NOTIFY inheritedChanged)
 public:
  int inherited() const { return m_inherited; }
  void setInherited(int value) {
    m_inherited = value;
    emit inheritedChanged();
  }
 signals:
  void inheritedChanged();

 private:
  int m_inherited = 0;
};

// A pane model with two tracked properties, "name" and "password", and two ignored ones. It is
// valid as long as its name is not empty.
class TestPaneModel : public IntermediateModel {
  Q_OBJECT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
  Q_PROPERTY(bool rememberInKeychain READ rememberInKeychain WRITE setRememberInKeychain NOTIFY rememberChanged)
  Q_PROPERTY(int stats READ stats WRITE setStats NOTIFY statsChanged)

 public:
  TestPaneModel() {
    // Its own observation of an ignored property, under a "self." path.
    KeyValue_AddObserver(this, this, "self.stats", kKeyValueObservingOption_New);
    // Called in this constructor, metaObject() answers for TestPaneModel, so its four properties
    // are looked at and "inherited" is not.
    startObservingModelChangePropertiesWithIgnoreList({"rememberInKeychain", "stats"});
  }
  // The base destructor ends tracking but knows nothing of "self.stats", which was registered
  // separately and so is removed here.
  ~TestPaneModel() override { KeyValue_RemoveObserver(this, this, "self.stats"); }

  QString name() const { return m_name; }
  void setName(const QString& name) {
    m_name = name;
    emit nameChanged();
  }
  QString password() const { return m_password; }
  void setPassword(const QString& password) {
    m_password = password;
    emit passwordChanged();
  }
  bool rememberInKeychain() const { return m_remember; }
  void setRememberInKeychain(bool remember) {
    m_remember = remember;
    emit rememberChanged();
  }
  int stats() const { return m_stats; }
  void setStats(int stats) {
    m_stats = stats;
    emit statsChanged();
  }
  // A change the model makes itself, which is no edit.
  void setNameProgrammatically(const QString& name) {
    // The flag goes first because the notification arrives inside setName, during the emit; set
    // afterwards, it would hide the next real edit instead.
    m_ignoreModelChanged = true;
    setName(name);
  }
  bool validateModel(wb::Array* errors) override {
    if (!m_name.isEmpty()) return true;
    // valid() passes null, so the array is optional, while the return value must be the same with
    // or without it.
    if (errors) errors->append(createErrorForSetting('gErE', 'syNm'));
    return false;
  }

 signals:
  void nameChanged();
  void passwordChanged();
  void rememberChanged();
  void statsChanged();

 private:
  // A non-empty start value makes a fresh model valid, so cases that need a problem clear the name
  // themselves.
  QString m_name = "base";
  QString m_password;
  bool m_remember = true;
  int m_stats = 0;
};

namespace {

std::string _Text(const wb::Dictionary* dictionary, const char* key) {
  const wb::Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value && value->asString() ? value->asString()->str() : std::string("<none>");
}

// One pane model observing its document, as the document wires them.
struct Pane {
  Pane() {
    model = std::make_unique<TestPaneModel>();
    // The model is the observer and the document the observed object, so "dataIsLoaded" reaches
    // the same observeValueForKeyPath as the model's own properties.
    KeyValue_AddObserver(&document, model.get(), "dataIsLoaded", kKeyValueObservingOption_New, &document);
  }
  void load() { document.setDataIsLoaded(true); }
  FakeDocument document;
  std::unique_ptr<TestPaneModel> model;
};

TEST(PaneModel, ChangeTrackingAndContracts) {
  struct Case {
    const char* name;
    std::function<::testing::AssertionResult(Pane&)> run;
  };
  // Returns a result instead of asserting, so that the loop at the end can add the case's name to
  // the failure.
  auto changed = [](Pane& pane, bool expected) -> ::testing::AssertionResult {
    if (pane.model->modelChanged() == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "modelChanged is " << pane.model->modelChanged();
  };
  const std::vector<Case> cases = {
      {"a change before the data has loaded does not count",
       [&](Pane& pane) {
         // The notification does arrive, but dataLoaded is still false at that point and the
         // change is dropped.
         pane.model->setName("early");
         return changed(pane, false);
       }},
      {"the same change after the document has loaded counts",
       [&](Pane& pane) {
         pane.model->setName("early");
         pane.load();
         if (!pane.model->dataLoaded()) return ::testing::AssertionFailure() << "dataLoaded not mirrored";
         // "early" was set before the load and left no mark, so a true modelChanged can only come
         // from "late".
         pane.model->setName("late");
         return changed(pane, true);
       }},
      {"a reload (dataIsLoaded false) stops counting again",
       [&](Pane& pane) {
         pane.load();
         // The false value is mirrored as well: dataLoaded drops back, and sets made while values
         // are being refilled are no edits.
         pane.document.setDataIsLoaded(false);
         pane.model->setName("during reload");
         return changed(pane, false);
       }},
      {"the ignore flag skips exactly the next tracked change",
       [&](Pane& pane) {
         pane.load();
         // The notification for "name" finds the flag set, skips the mark and clears the flag; the
         // password change after it is then counted as usual.
         pane.model->setNameProgrammatically("loaded");
         if (pane.model->modelChanged()) return ::testing::AssertionFailure() << "suppressed change counted";
         if (!pane.model->canUpdateModelChanged()) return ::testing::AssertionFailure() << "flag not cleared";
         pane.model->setPassword("next");
         return changed(pane, true);
       }},
      {"an ignored property never counts",
       [&](Pane& pane) {
         pane.load();
         // Tracking never registered this property, so the set causes no notification in the model
         // at all.
         pane.model->setRememberInKeychain(false);
         return changed(pane, false);
       }},
      {"a dotted key path never counts",
       [&](Pane& pane) {
         pane.load();
         // The ignore list holds "stats", not "self.stats", so it is the test for a dot that keeps
         // this change from counting.
         pane.model->setStats(3);  // heard as "self.stats"
         return changed(pane, false);
       }},
      {"a property of an intermediate class is not the model's own",
       [&](Pane& pane) {
         pane.load();
         pane.model->setInherited(5);
         // "inherited" lies below the property offset of TestPaneModel, and the two ignored names
         // are skipped, which leaves these two in declaration order.
         if (pane.model->observedProperties() != QStringList({"name", "password"})) {
           return ::testing::AssertionFailure() << pane.model->observedProperties().join(',').toStdString();
         }
         return changed(pane, false);
       }},
      {"a second start registers nothing twice; a second stop is harmless",
       [&](Pane& pane) {
         const size_t before = KeyValue_ObservationCount(pane.model.get(), pane.model.get());
         // With an empty ignore list, a start that was not turned away would also register
         // "rememberInKeychain" and "stats", and the count would rise.
         pane.model->startObservingModelChangePropertiesWithIgnoreList({});
         if (KeyValue_ObservationCount(pane.model.get(), pane.model.get()) != before) {
           return ::testing::AssertionFailure() << "registered again";
         }
         pane.model->stopObservingModelChangeProperties();
         pane.model->stopObservingModelChangeProperties();
         // The two that go are "name" and "password"; the model's own observation of "self.stats"
         // has to survive the stop.
         if (KeyValue_ObservationCount(pane.model.get(), pane.model.get()) != before - 2) {
           return ::testing::AssertionFailure() << "tracking left observations";
         }
         pane.load();
         pane.model->setName("untracked");
         return changed(pane, false);
       }},
      {"createError:forSetting: gives the two code texts",
       [&](Pane&) {
         // Relies on the compiler packing a four-character literal with its first character in the
         // highest byte, the order in which WBDataModel_CodeText unpacks it.
         auto error = WBDataModel::createErrorForSetting('gErE', 'syPW');
         if (error->count() == 2 && _Text(error.get(), kValidationErrorKey_BSSetting) == "syPW" &&
             _Text(error.get(), kValidationErrorKey_ErrFormat) == "gErE") {
           return ::testing::AssertionSuccess();
         }
         return ::testing::AssertionFailure() << "wrong error dictionary";
       }},
      {"a valid validating model answers true and an empty array; an invalid one its errors",
       [&](Pane& pane) {
         auto errors = pane.model->errors();
         // The array must exist and be empty: a validating model answers null in neither case,
         // unlike the plain base class.
         if (!pane.model->valid() || !errors || !errors->empty()) {
           return ::testing::AssertionFailure() << "valid model reported problems";
         }
         pane.model->setName("");
         // errors() builds a new array on each call, so the earlier one is not updated and has to
         // be fetched again.
         errors = pane.model->errors();
         if (pane.model->valid() || !errors || errors->count() != 1 ||
             _Text(errors->at(0)->asDictionary(), kValidationErrorKey_ErrFormat) != "gErE") {
           return ::testing::AssertionFailure() << "invalid model's errors wrong";
         }
         return ::testing::AssertionSuccess();
       }},
      {"the base class's defaults",
       [&](Pane&) {
         // A plain WBDataModel has no checks, so it is valid and its errors are null, not an empty
         // array.
         WBDataModel plain;
         if (!plain.valid() || plain.errors() || plain.saveData() ||
             plain.implements(WBDataModel::Operation::LoadDataFromDataSource)) {
           return ::testing::AssertionFailure() << "defaults differ";
         }
         return ::testing::AssertionSuccess();
       }},
      {"WBBaseModel keeps the back references of a replaced model",
       [&](Pane& pane) {
         WBBaseModel base;
         TestPaneModel replacement;
         base.setGeneral(pane.model.get());
         if (pane.model->base() != &base) return ::testing::AssertionFailure() << "base not set";
         // One set has to do both halves: release the old model and adopt the new one.
         base.setGeneral(&replacement);
         if (pane.model->base() || replacement.base() != &base) {
           return ::testing::AssertionFailure() << "replacement's back references wrong";
         }
         base.setGeneral(nullptr);
         if (replacement.base()) return ::testing::AssertionFailure() << "removed model keeps its base";
         base.setWireless(pane.model.get());
         // An invalid QVariant stands for no model. The write goes by key path and not through a
         // direct setter call, yet must clear the base just the same.
         if (!KeyValue_SetValueForKeyPath(&base, "self.wireless", QVariant()) || pane.model->base()) {
           return ::testing::AssertionFailure() << "set by key path keeps the base";
         }
         return ::testing::AssertionSuccess();
       }},
  };
  for (const Case& c : cases) {
    Pane pane;
    EXPECT_TRUE(c.run(pane)) << c.name;
  }
}

// Covers both orders of destruction: first the container goes before its model, then the model
// before its container.
TEST(PaneModel, ContainerOutlivedByItsModelsAndModelsByTheContainer) {
  auto model = std::make_unique<TestPaneModel>();
  {
    WBBaseModel base;
    base.setDisks(model.get());
    EXPECT_EQ(base.models(), QList<WBDataModel*>({model.get()}));
  }
  // The container's destructor cleared the reference when the inner scope ended.
  EXPECT_EQ(model->base(), nullptr);
  WBBaseModel base;
  base.setSonacast(model.get());
  // No setter runs here, so the container is not told; its QPointer alone makes the property read
  // as null.
  model.reset();
  EXPECT_EQ(base.sonacast(), nullptr);
  TestPaneModel next;
  base.setSonacast(&next);  // the destroyed one is no old model to touch
  EXPECT_EQ(next.base(), &base);
}

TEST(PaneModel, ObservationTraceMasksSecrets) {
  SystemLogCapture log;
  // The category starts at notice level, which drops the trace lines this test has to see.
  LogUtils_ApplyConfigString("model_data:level=all");
  {
    // The inner scope destroys the pane while capture is still on, so what its teardown logs is
    // checked too.
    Pane pane;
    pane.load();
    pane.model->setPassword("hunter2-secret");
    pane.model->setName("visible-name");
  }
  // Puts the level back, so later tests do not run with tracing on.
  LogUtils_ApplyConfigString("model_data:level=notice");
  bool sawName = false;
  for (const std::string& line : log.texts()) {
    EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    if (line.find("visible-name") != std::string::npos) sawName = true;
  }
  // Without this the test would pass on an empty log: the visible name proves that changes were
  // traced, and so that the password was masked and not merely absent.
  EXPECT_TRUE(sawName);

  // Settings dictionaries are masked by setting key.
  auto settings = wb::Dictionary::create();
  settings->set("syPW", wb::MakeString("device-pw"));
  settings->set("syNm", wb::MakeString("Office"));
  // Here the setting key decides: the value under "syPW" is replaced, the one under "syNm" is kept
  // as it is.
  wb::ValuePtr logged = ModelTrace_CopySettingsForLog(settings.get());
  EXPECT_EQ(_Text(logged->asDictionary(), "syPW"), "<redacted>");
  EXPECT_EQ(_Text(logged->asDictionary(), "syNm"), "Office");
}

TEST(PaneModel, ReadsAndWritesDeviceValuesThroughTheController) {
  TestPaneModel model;
  // Starts as 0, so the expected error can only have been written by the read.
  MXPStatus status = 0;
  EXPECT_FALSE(model.valueForBSSetting('syNm', &status).isValid());
  EXPECT_EQ(status, kMXPStatus_NotInitialized);
  EXPECT_EQ(model.setValueForSettingKey("wbEn", true), kMXPStatus_NotInitialized);

  auto fake = FakeSetupController::create();
  fake->setValueForCode('syNm', wb::MakeString("Office"));
  fake->setValueForPath("WiFi.radios.[*].bsRC", wb::MakeNumber(1000));
  fake->setValueForKey("bsNM", wb::MakeNumber(1));
  model.setSetupController(fake);
  EXPECT_EQ(model.valueForBSSetting('syNm').toString(), "Office");
  EXPECT_EQ(model.valueForSettingPath("WiFi.radios.[*].bsRC").toInt(), 1000);
  EXPECT_EQ(model.valueForSettingKey("bsNM").toInt(), 1);
  // An absent key gives an invalid QVariant, and the controller's own status comes through
  // unchanged.
  EXPECT_FALSE(model.valueForSettingKey("missing", &status).isValid());
  EXPECT_EQ(status, kMXPStatus_NotFound);

  // -7790 from a set by settings key: applied, so success.
  fake->injectStatus(FakeSetupController::Operation::SetSettingKey, kMXPStatus_SettingsChanged, "wbEn");
  // The status alone could hide a lost write, so the lines after it check that the value really
  // reached the controller.
  EXPECT_EQ(model.setValueForSettingKey("wbEn", true), kMXPStatus_NoError);
  ASSERT_NE(fake->valueForKey("wbEn"), nullptr);
  EXPECT_TRUE(fake->valueForKey("wbEn")->asBoolean()->value());
  // The failure is tied to "syPW", so the write of 'syNm' that follows goes through.
  fake->injectStatus(FakeSetupController::Operation::SetBSSetting, kMXPStatus_BadArgument, "syPW");
  EXPECT_EQ(model.setValueForBSSetting('syPW', "secret"), kMXPStatus_BadArgument);
  EXPECT_EQ(model.setValueForBSSetting('syNm', "Lab"), kMXPStatus_NoError);
  EXPECT_EQ(fake->valueForCode('syNm')->asString()->str(), "Lab");
  EXPECT_EQ(model.setValueForSettingPath("WiFi.radios.[*].bsRC", 36), kMXPStatus_NoError);
  EXPECT_EQ(fake->writeLog().back().key, "WiFi.radios.[*].bsRC");
}

// A pane without a widget that holds a model and records which setting it was last asked to focus.
class FocusingPane : public WBSettingsViewController, public WBControlFocus {
 public:
  WBDataModel* dataModel() const override { return m_model; }
  void setDataModel(WBDataModel* model) override { m_model = model; }
  QWidget* view() const override { return nullptr; }
  QString title() const override { return "Summary"; }
  void focusOnControlForSetting(const QString& setting) override { focused = setting; }
  WBDataModel* m_model = nullptr;
  QString focused;
};

TEST(PaneController, SharedImplementationsGoThroughTheModel) {
  FocusingPane pane;
  // A pane without a model has nothing to check: it counts as valid, and its errors are null.
  EXPECT_TRUE(pane.settingsValid());  // without a model
  EXPECT_EQ(pane.settingsErrors(), nullptr);
  TestPaneModel model;
  pane.setDataModel(&model);
  int beeps = 0;
  // The lambda below captures nothing, so it can convert to a plain function pointer; it reaches
  // the counter through this static. The pointer is assigned separately because a static's
  // initialiser runs only once.
  static int* beepCount = nullptr;
  beepCount = &beeps;
  auto beep = [] { ++*beepCount; };
  EXPECT_TRUE(WBSettingsViewController_CheckValidityFocusing(pane, pane, beep));
  model.setName("");
  EXPECT_FALSE(pane.settingsValid());
  EXPECT_FALSE(WBSettingsViewController_CheckValidityFocusing(pane, pane, beep));
  // The focus target comes from the error dictionary: the empty name yields an error for 'syNm',
  // and its code text is handed to the pane.
  EXPECT_EQ(pane.focused, "syNm");
  // One beep in total shows that neither the check that passed nor settingsValid made a sound.
  EXPECT_EQ(beeps, 1);
}

}  // namespace

#include "wb_data_model_test.moc"
