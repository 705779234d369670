/*
 * Stands in for the surroundings of the summary popover, so that a test can drive it and then read
 * what it asked for. SummaryStation supplies the scripted data and makes the popover's controller,
 * which reports to a RecordingHost. RecordingDocuments replaces the shared document services, so
 * documents opened through them are RecordingDocument objects with public fields to check. The
 * fakes mostly count calls or store arguments. Problems and clients must be set on the station
 * before makeController(), because that call loads the data.
 */
#pragma once
// What the summary popover's tests share: a topology view controller that
// records what the popover asks of it, a settings document that records how
// it was opened, and a base station read through the scripted setup
// controller with its problems and clients. Test code only; main thread.
#include "app/mainwindow/wb_document_services.h"
#include "app/mainwindow/wb_small_summary_popover_services.h"
#include "app/mainwindow/wb_small_summary_view_controller.h"
#include "app/uikit/popover.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref.h"
#include "document/models/summary_test_controller.h"
#include "settings/settings_presentation.h"
#include "settings/settings_setting_keys.h"

#include <QObject>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

namespace summary_popover_test {

using namespace summary_test;

class RecordingHost final : public QObject, public WBSmallSummaryViewControllerHost {
 public:
  RecordingHost() { window.resize(900, 640); }
  // The host is its own lifetime object: destroying it is what ends the popover's use of it.
  QObject* summaryHostObject() override { return this; }
  QWidget* summaryHostWindow() override { return &window; }
  // The interface returns a changeable popover from a const method, hence the cast.
  WBPopover* popover() const override { return const_cast<WBPopover*>(&shownPopover); }
  bool dismissPopoverIfVisible() override {
    ++dismissals;
    // Read before closing, since the answer is whether a popover was shown when the call came. The
    // call is counted in either case.
    const bool shown = shownPopover.isShown();
    shownPopover.performClose();
    return shown;
  }
  // Only the code is kept, in call order; the record is ignored.
  void startProblemMoreInfoSheetForBaseStationProblemCode(const wb::Dictionary*, uint32_t code) override {
    moreInfo.push_back(code);
  }
  // Counts calls without noting which layer was passed.
  void deviceWasChanged(NetTopoObjectLayer*) override { ++changes; }

  QWidget window;
  WBPopover shownPopover;
  int dismissals = 0;
  int changes = 0;
  std::vector<uint32_t> moreInfo;
};

// A settings document that loads when the test says so.
class RecordingDocument final : public QObject, public WBDocumentInterface {
  Q_OBJECT
  Q_PROPERTY(bool dataIsLoaded READ dataIsLoaded NOTIFY dataIsLoadedChanged)
 public:
  RecordingDocument() { window.resize(400, 300); }
  bool dataIsLoaded() const { return loaded; }
  void finishLoading() {
    // Set before the signal, so a slot that reads dataIsLoaded() already gets true.
    loaded = true;
    emit dataIsLoadedChanged(true);
  }
  void setSetupController(std::shared_ptr<WBSetupController> controller) override { setup = std::move(controller); }
  std::shared_ptr<WBSetupController> setupController() const override { return setup; }
  void setTopoViewController(QWidget* controller) override { topo = controller; }
  void setTopoObjectLayer(QObject* object) override { layer = object; }
  QObject* topoObjectLayer() const override { return layer; }
  void setSettingToShow(int32_t code) override { settingToShow = code; }
  void setProblemToFix(uint32_t code) override { problemToFix = code; }
  void setDisplayedAsASheet(bool sheet) override { asSheet = sheet; }
  void setIsRemoteOrConfigOther(bool) override {}
  void setIdentifier(const std::string& text) override { id = text; }
  std::string identifier() const override { return id; }
  void setShowRememberPasswordUI(bool) override {}
  void setIsUnconfigured(bool) override {}
  void setDelegate(WBDocumentDelegate*) override {}
  void setReadWriteStateWithName(int32_t, const QString&) override {}
  // Only counts the call. The document stays unloaded until the test calls finishLoading(), which
  // lets a test look at the state in between.
  void loadDocument() override { ++loads; }
  QWidget* windowForSheet() const override { return const_cast<QWidget*>(&window); }
  bool isDocumentEdited() const override { return false; }
  void showDocument(QWidget* mainWindow) override {
    shownOn = mainWindow;
    ++shows;
    // Without a main window the document shows its own window; with one, only the request is
    // recorded.
    if (!mainWindow) window.show();
  }
  void saveToBase() override {}
  void restartBaseStation() override {}
  void restoreBaseStationToDefaults() override {}
  wb::Ref<wb::Array> quickDocumentValidation() override { return nullptr; }
  void displayErrors(const wb::Array*) override {}
  void saveSubviewEdits() override {}

  QWidget window;
  std::shared_ptr<WBSetupController> setup;
  QWidget* topo = nullptr;
  QObject* layer = nullptr;
  // Stays -1 until a setting is asked for, which keeps "not set" apart from code 0.
  int32_t settingToShow = -1;
  uint32_t problemToFix = 0;
  bool asSheet = false;
  std::string id;
  int loads = 0;
  int shows = 0;
  QWidget* shownOn = nullptr;
  bool loaded = false;

 signals:
  // Named by NOTIFY in the property above, so the two names must stay the same.
  void dataIsLoadedChanged(bool loaded);
};

// The document layer's services over recording documents, installed while it lives.
class RecordingDocuments {
 public:
  // Copies the current services first, to be put back by the destructor. If two of these objects
  // overlap, they must be destroyed in reverse order.
  RecordingDocuments() : m_saved(WBDocumentServices_Shared()) {
    WBDocumentServices& services = WBDocumentServices_Shared();
    services.documentIdentifierFromBaseStation = [](const wb::Dictionary* record, const char*) {
      // A missing record, a missing deviceID and one that is not a string all give an empty
      // identifier.
      const wb::Value* id = record ? record->get("deviceID") : nullptr;
      return id && id->asString() ? id->asString()->str() : std::string();
    };
    services.openDocumentWithIdentifier = [this](const std::string& id) -> WBDocumentInterface* {
      for (auto& document : open) {
        // A document has an empty identifier until one is set, so without the first test an empty
        // id would match such a document.
        if (!id.empty() && document->identifier() == id) return document.get();
      }
      return nullptr;
    };
    services.makeDocument = [this]() -> std::unique_ptr<WBDocumentInterface> {
      auto document = std::make_unique<RecordingDocument>();
      // A plain pointer for the test to inspect; the caller owns the document, and the pointer is
      // valid only as long as the document lives.
      made.push_back(document.get());
      return document;
    };
    services.addDocument = [this](std::unique_ptr<WBDocumentInterface> document) -> WBDocumentInterface* {
      // The cast is unchecked, so only documents from makeDocument may be added. The returned
      // pointer stays valid when the vector grows, because the vector holds owning pointers and
      // not the documents themselves.
      open.emplace_back(static_cast<RecordingDocument*>(document.release()));
      return open.back().get();
    };
  }
  // The installed functions capture this object, so they have to be replaced before it is gone.
  ~RecordingDocuments() { WBDocumentServices_Shared() = m_saved; }

  std::vector<RecordingDocument*> made;
  std::vector<std::unique_ptr<RecordingDocument>> open;

 private:
  WBDocumentServices m_saved;
};

// A read base station with the given problems and clients, as the scripted controller answers it.
class SummaryStation {
 public:
  SummaryStation() {
    // WB_SOURCE_DIR must be a string literal, as it is joined with the folder name at compile
    // time.
    LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
    // The version values are given here for the device handle and again below for the controller;
    // change both together.
    BSCreateWithRecord(&device, Dict({{"syWV", Int(120)}, {"syVs", Text("7.9.1")}}).get());
    controller = std::make_shared<SummaryController>();
    controller->setDeviceHandle(device);
    controller->setHasEditMode(true);
    controller->setValueForCode('syWV', Int(120));
    controller->setValueForCode('syNm', Text("Attic"));
    controller->setValueForCode('laIP', Text("10.0.1.1"));
    controller->setValueForCode('sySN', Text("C86000000001"));
    controller->setValueForCode('syVs', Text("7.9.1"));
    controller->setValueForCode('srcv', Text("79100.1"));
    controller->setValueForCode('waMA', Text("02:8D:00:00:00:00"));
    controller->setValueForCode('bs5M', Text("02:8D:00:00:00:05"));
    controller->setValueForCode('bs2M', Text("02:8D:00:00:00:02"));
    controller->setValueForPath("WiFi.radios.[0].raNm", Text("Home"));
    controller->setValueForPath("WiFi.radios.[0].bsRC", Int(6));
    // The channel is given both in the radio's own entry and under a separate key. A test that
    // adds a second radio has to set both too, as the screenshot test does with 36.
    controller->setValueForKey("radioChannel2_4GHz", Int(6));
  }
  ~SummaryStation() {
    // Drops the station's share of the controller before the device handle it was given is
    // released. Popover controllers made from this station should be gone by then.
    controller.reset();
    BSRelease(device);
  }
  void setProblems(std::initializer_list<const char*> codes) {
    // Replaces the whole list, so codes from an earlier call do not remain.
    controller->setValueForKey("problemCodes", Problems(codes));
  }
  void setClients(std::initializer_list<const char*> names) {
    wb::Ref<wb::Array> list = wb::Array::create();
    int index = 0;
    for (const char* name : names) {
      // Numbers start at 1, so the third name gets 02:00:00:00:00:03. The single digit keeps the
      // address in its normal form for up to nine names.
      const std::string mac = "02:00:00:00:00:0" + std::to_string(++index);
      // The list entry carries only the address and an empty value. The name is stored under that
      // address in the rows below, so both places must use the same text.
      list->append(Dict({{kSettingsSettingKey_Value, Text("")}, {"subPropertyInfo", Dict({{"macAddr", Text(mac.c_str())}})}}));
      controller->rows[mac] = List({Dict({{kSettingsSettingKey_LabelKey, Text("connectedClient.name")},
                                          {kSettingsSettingKey_Value, Text(name)},
                                          {kSettingsSettingKey_UIType, Int(1)}})});
    }
    // Replaces the list itself; with no names it becomes an empty list.
    controller->rows["connectedClientList"] = list;
  }
  // A popover controller over the station, loaded as the topology view controller loads it.
  std::unique_ptr<WBSmallSummaryViewController> makeController(WBSmallSummaryViewControllerHost* host) {
    // Unlike the registered factory, this sets no node on the controller or its model, and it
    // leaves the layer to the caller.
    auto made = std::make_unique<WBSmallSummaryViewController>();
    made->dataModel()->setSetupController(controller);
    made->setNeedsPassword(false);
    made->loadData();
    // Stored as a plain pointer argument, so the host should outlive the returned controller's use
    // of it.
    made->setTopoViewController(host);
    return made;
  }

  BSRef device = nullptr;
  std::shared_ptr<SummaryController> controller;
};

}  // namespace summary_popover_test
