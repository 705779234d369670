#pragma once
// What the settings document's tests share: a real WBSetupController over a
// read dual-band device model (no network), sheets recorded instead of
// shown, the program's resources, an application delegate whose paused-node
// count the test sets, a pane that records what the document asks of it,
// and settings dictionaries built by hand. Test code only.
#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/uikit/uikit_test_support.h"
#include "core/platform/localized_strings.h"
#include "document/core/document_tabs.h"
#include "document/window/document_texts.h"
#include "document/window/pane_registry.h"
#include "document/window/wb_document.h"
#include "document/window/wb_document_controller.h"
#include "document/models/wb_data_model.h"
#include "settings/settings_screens.h"
#include "settings/settings_setting_keys.h"
#include "setup/controllers/wb_setup_controller_test_support.h"

#include <QPushButton>

#include <map>
#include <string>
#include <vector>

// A pane model with one tracked property, the device's name: it loads it
// from the setup controller, counts its edits once the document's data is
// loaded, and writes it back on save when it was edited. Its validity is the test's.
class RecordingModel final : public WBDataModel {
  Q_OBJECT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
 public:
  RecordingModel() { startObservingModelChangePropertiesWithIgnoreList({}); }
  QString name() const { return m_name; }
  void setName(const QString& name) {
    m_name = name;
    emit nameChanged();
  }
  void loadData() override {
    ++loads;
    m_loadedName = valueForBSSetting(MXPCode("syNm")).toString();
    setName(m_loadedName);
  }
  bool saveData() override {
    ++saves;
    return m_name == m_loadedName || setValueForBSSetting(MXPCode("syNm"), m_name) == kMXPStatus_NoError;
  }
  bool valid() override { return testErrors == nullptr; }
  wb::Ref<wb::Array> errors() override { return testErrors; }

  int loads = 0;
  int saves = 0;
  wb::Ref<wb::Array> testErrors;

 signals:
  void nameChanged();

 private:
  QString m_name;
  QString m_loadedName;
};

// A pane over a RecordingModel that records the settings it is asked to show.
class RecordingPane final : public WBSettingsViewController, public WBControlFocus {
 public:
  RecordingPane() : m_view(new QWidget) { m_model.setDelegate(nullptr); }
  ~RecordingPane() override {
    if (m_view && m_view->parent() == nullptr) delete m_view;
  }
  WBDataModel* dataModel() const override { return const_cast<RecordingModel*>(&m_model); }
  void setDataModel(WBDataModel*) override {}
  QWidget* view() const override { return m_view; }
  QString title() const override { return QStringLiteral("Recording"); }
  void focusOnControlForSetting(const QString& setting) override { focused.push_back(setting.toStdString()); }

  RecordingModel& model() { return m_model; }
  std::vector<std::string> focused;

 private:
  RecordingModel m_model;
  QPointer<QWidget> m_view;
};

// One validation error dictionary.
inline wb::Ref<wb::Dictionary> ValidationError(const char* setting, const char* format, const char* ignorable = nullptr) {
  wb::Ref<wb::Dictionary> error = wb::Dictionary::create();
  error->set(kValidationErrorKey_BSSetting, wb::MakeString(setting));
  error->set(kValidationErrorKey_ErrFormat, wb::MakeString(format));
  if (ignorable != nullptr) error->set(kValidationErrorKey_IgnorableProblemCode, wb::MakeString(ignorable));
  return error;
}

// A settings dictionary: each group with one section of the given settings.
inline wb::Ref<wb::Dictionary> SettingsDictionary(
    const std::vector<std::pair<int, std::vector<std::pair<std::string, wb::ValuePtr>>>>& groups) {
  wb::Ref<wb::Array> groupArray = wb::Array::create();
  for (const auto& [number, settings] : groups) {
    wb::Ref<wb::Array> settingArray = wb::Array::create();
    for (const auto& [key, value] : settings) {
      wb::Ref<wb::Dictionary> setting = wb::Dictionary::create();
      setting->set(kSettingsSettingKey_SettingKey, wb::MakeString(key));
      setting->set(kSettingsSettingKey_Value, value);
      settingArray->append(setting);
    }
    wb::Ref<wb::Dictionary> section = wb::Dictionary::create();
    section->set(kSettingsSectionKey_SettingsArray, settingArray);
    wb::Ref<wb::Array> sections = wb::Array::create();
    sections->append(section);
    wb::Ref<wb::Dictionary> group = wb::Dictionary::create();
    group->set(kSettingsGroupKey_Group, wb::MakeNumber(number));
    group->set(kSettingsGroupKey_SectionsArray, sections);
    groupArray->append(group);
  }
  wb::Ref<wb::Dictionary> settings = wb::Dictionary::create();
  settings->set(kSettingsKey_GroupsArray, groupArray);
  return settings;
}

class DocumentTest : public SetupControllerTest {
 protected:
  void SetUp() override {
    SetupControllerTest::SetUp();
    LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
    m_appDelegate.setPausedNodeCount([this] { return m_pausedNodes; });
    WaveboxUtilityDeskelAppDelegate_Install(&m_appDelegate);
    ASSERT_TRUE(target());
    // A device the validators pass: its passwords and DHCP range set.
    setOriginal("syPW", wb::MakeString("attic-pw-1"));
    setOriginal("dhBg", wb::MakeString("10.0.1.2"));
    setOriginal("dhEn", wb::MakeString("10.0.1.200"));
    setOriginal("dhSN", wb::MakeString("255.255.255.0"));
    setOriginal("WiFi.radios.[0].raCr", wb::MakeString("attic-wifi-1"));
    setOriginal("WiFi.radios.[1].raCr", wb::MakeString("attic-wifi-1"));
  }
  void TearDown() override {
    WBDocumentController::sharedDocumentController().closeAll();
    m_document.reset();
    for (const char* tab : kDocumentTabIdentifiers) PaneRegistry_Register(tab, nullptr);
    WaveboxUtilityDeskelAppDelegate_Install(nullptr);
    DrainMainLoop();
    SetupControllerTest::TearDown();
  }
  // A document on the controller, as a window unless `sheet`; its first
  // settings change delivered.
  WBDocument* open(bool sheet = false, bool remote = false) {
    m_document = std::make_unique<WBDocument>();
    m_document->setDisplayedAsASheet(sheet);
    m_document->setIsRemoteOrConfigOther(remote);
    m_document->setSheetHost(&m_mainWindow);
    m_document->setTopoViewController(&m_mainWindow);
    m_document->setSetupController(m_controller);
    SpinMainLoopPollingUntil([&] { return m_document->dataIsLoaded(); });
    DrainMainLoop();  // the refreshes the edit mode started, so that no reload follows the test's edits
    return m_document.get();
  }
  // Panes that record, for the Base Station and Wireless tabs.
  void recordingPanes(std::initializer_list<const char*> tabs = {"baseStationTab", "wirelessTab"}) {
    for (const char* tab : tabs) {
      PaneRegistry_Register(tab, [this, tab] {
        auto pane = std::make_unique<RecordingPane>();
        m_panes[tab] = pane.get();
        return pane;
      });
    }
  }
  RecordingModel& model(const std::string& tab) { return m_panes.at(tab)->model(); }
  // How often the tab's model loaded (-1: the tab has no recording pane).
  int loads(const std::string& tab) { return m_panes.count(tab) ? model(tab).loads : -1; }
  // The alerts put up since the last call.
  std::vector<WBAlert*> newAlerts() {
    std::vector<WBAlert*> alerts;
    for (size_t i = m_seenSheets; i < m_presenter.presented.size(); ++i) {
      if (auto* alert = qobject_cast<WBAlert*>(m_presenter.presented[i].sheet)) alerts.push_back(alert);
    }
    m_seenSheets = m_presenter.presented.size();
    return alerts;
  }
  // Ends the alert with its button's code, as a click does.
  static void press(WBAlert* alert, int returnCode) {
    alert->done(returnCode);
    DrainMainLoop();
  }

  RecordingSheetPresenter m_presenter;
  WaveboxUtilityDeskelAppDelegate m_appDelegate;
  int m_pausedNodes = 0;
  QWidget m_mainWindow;
  std::unique_ptr<WBDocument> m_document;
  std::map<std::string, RecordingPane*> m_panes;
  size_t m_seenSheets = 0;
};
