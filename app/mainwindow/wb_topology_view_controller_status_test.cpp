/*
 * Drives the topology view controller's reactions to device events and checks what they leave on
 * the layers, in the alerts and in the popover. Nodes are built from browse records with a filled
 * device model, each test changes a read status, task state or problem list, and then calls the
 * controller as the topology would. Sheets go to a recording presenter, so alerts are read back as
 * text and answered by code. The fixture for the required update adds a cached feed and records
 * the request in place of a real download. Both fixtures undo their shared state in TearDown.
 */
#include "app/mainwindow/topology_view_controller_common.h"
#include "app/mainwindow/wb_problem_more_info_view_controller.h"
#include "app/mainwindow/wb_device_popover_services.h"
#include "app/mainwindow/wb_firmware_update_services.h"
#include "app/mainwindow/wb_topology_view_controller.h"
#include "app/topoview/net_topo_device_layers.h"
#include "app/uikit/sheets.h"
#include "app/uikit/uikit_test_support.h"
#include "core/platform/localized_strings.h"
#include "core/values/cf_build_format.h"
#include "device/bsref/bsref_internal.h"
#include "engines/configuration/bs_configuration_internal.h"
#include "topology/nodes/topo_nodes_test_support.h"
#include "update/update_test_support.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

using topo_testing::BrowseRecord;

// Expected texts are read from the same table as the shown ones, so the checks do not depend on
// the wording.
QString Deskel(const char* key) { return QString::fromStdString(LocString_FromTable(key, "WaveboxUtilityDeskel")->str()); }

// A topology view controller (not set up: no engine) over base-station
// nodes with setup controllers whose device models the tests fill, each
// node's layer below a connection layer.
class DeviceStatusTest : public topo_testing::NodesTest {
 protected:
  // Layers go before the nodes they are associated with, and each setup controller is closed while
  // its node is still held. The base fixture is taken down last.
  void TearDown() override {
    m_layers.clear();
    for (const auto& node : m_nodes) node->closeSetupController();
    m_nodes.clear();
    m_controller.reset();
    topo_testing::NodesTest::TearDown();
  }

  // A read base station with its problem list ("sySt") and ignored ones ("syIg").
  NetTopoWaveboxDeviceLayer* station(const char* name, int64_t product = 120, const char* problems = "",
                                     const char* ignored = "") {
    auto node = TopoWaveboxDeviceNode::create();
    char mac[18];
    // The last byte is the station's number, so the first gets 00:11:22:33:44:01 and the second
    // ends in 02, which keeps several stations in one test distinct. The buffer holds 17
    // characters and the terminator.
    snprintf(mac, sizeof mac, "00:11:22:33:44:%02X", static_cast<unsigned>(m_nodes.size() + 1));
    node->setInfo(BrowseRecord(name, mac, product).get());
    node->setConfigReadStatus(kTopoConfigRead_OK);
    BSRef ref = node->config() ? node->config()->bsRef() : nullptr;
    // A non-fatal check with a guard below, because the fatal ASSERT macros need a function that
    // returns void.
    EXPECT_NE(ref, nullptr);
    if (ref != nullptr) {
      // The feature is added before the model is prepared, and the lists are set on the prepared
      // model.
      ref->model->AddFeature(MXPCode("SySt"));
      EXPECT_EQ(ref->model->Prepare(true), kMXPStatus_NoError);
      setProblems(ref, "sySt", problems);
      setProblems(ref, "syIg", ignored);
    }
    m_nodes.push_back(node);
    auto layer = std::make_unique<NetTopoWaveboxDeviceLayer>();
    layer->setAssociatedNode(node);
    auto connection = std::make_unique<NetTopoObjectLayer>();
    // The parent stands for the connection, whose ghosting the missing-device test reads through
    // parent().
    layer->setParent(connection.get());
    NetTopoWaveboxDeviceLayer* made = layer.get();
    m_layers.push_back(std::move(connection));
    m_layers.push_back(std::move(layer));
    // Stays valid after the move into m_layers, since only ownership moved; it ends with TearDown.
    return made;
  }
  // Turns four-letter codes separated by one character into a property list: "raNN zzzz" becomes
  // {problems=[{code=raNN;}{code=zzzz;}]}. An empty list gives {problems=[]}, which replaces an
  // earlier list and so clears it.
  static void setProblems(BSRef ref, const char* code, const char* list) {
    std::string format = "{problems=[";
    for (std::string rest = list; !rest.empty();) {
      format += "{code=" + rest.substr(0, 4) + ";}";
      // Steps over four letters and the separator. With "raNN zzzz" nine characters leave "zzzz";
      // those four are not more than five, so the loop ends after them.
      rest = rest.size() > 5 ? rest.substr(5) : std::string();
    }
    format += "]}";
    wb::ValuePtr value;
    // In a helper a failed ASSERT leaves just the helper, and the calling test goes on.
    ASSERT_EQ(CFCreateWithFormat(&value, format.c_str()), kMXPStatus_NoError) << format;
    ASSERT_EQ(BSSetPropertyCF(ref, code, value.get()), kMXPStatus_NoError) << code;
  }
  static std::shared_ptr<TopoWaveboxDeviceNode> nodeOf(NetTopoWaveboxDeviceLayer* layer) { return layer->waveboxNode(); }
  // Written straight into the configuration context, so a test can pose as a running task without
  // starting one.
  static void setTaskState(NetTopoWaveboxDeviceLayer* layer, uint32_t state) {
    nodeOf(layer)->config()->configContext()->taskState.store(state);
  }
  WBTopologyViewController* controller() {
    // Made on first use and then shared by the rest of the test, so the selection, the alerts and
    // the prompt flag carry over between calls.
    if (!m_controller) m_controller = std::make_unique<WBTopologyViewController>();
    return m_controller.get();
  }
  // The alerts put up since the last look, as "message|informative|buttons".
  std::vector<std::string> alerts() {
    // An empty informative text leaves two bars together, as in "message||OK". Sheets that are not
    // alerts are skipped, yet the record is emptied of them as well.
    std::vector<std::string> texts;
    for (const auto& shown : m_sheets.presented) {
      auto* alert = qobject_cast<WBAlert*>(shown.sheet);
      if (alert == nullptr) continue;
      std::string text = (alert->messageText() + "|" + alert->informativeText()).toStdString();
      for (QPushButton* button : alert->buttons()) text += "|" + button->text().toStdString();
      texts.push_back(text);
    }
    m_sheets.presented.clear();
    return texts;
  }
  // Null when nothing is recorded or the last sheet is no alert. It leaves the record alone, so it
  // must be called before alerts(), which empties it.
  static WBAlert* lastAlert(const RecordingSheetPresenter& sheets) {
    return sheets.presented.empty() ? nullptr : qobject_cast<WBAlert*>(sheets.presented.back().sheet);
  }

  RecordingSheetPresenter m_sheets;
  // Its size also numbers the next station's address.
  std::vector<std::shared_ptr<TopoWaveboxDeviceNode>> m_nodes;
  std::vector<std::unique_ptr<NetTopoObjectLayer>> m_layers;
  std::unique_ptr<WBTopologyViewController> m_controller;
};

// The badge is the count of problems that are not ignored, plus one for newer firmware unless
// "upAv" is already listed. The first row gives 2 + 1 = 3; the second lists upAv and raNN and
// stays at 2. The light is 3 with problems and 4 with none, while an unsupported product or a read
// in progress shows 0.
TEST_F(DeviceStatusTest, LightAndBadgeCountUnignoredProblemsAndNewerFirmwareTheDeviceDoesNotList) {
  const struct {
    const char* name;
    int64_t product;
    const char* problems;
    const char* ignored;
    bool newerFirmware;
    int32_t readStatus;
    uint32_t light;
    uint64_t badge;
  } cases[] = {
      {"two problems and unlisted newer firmware", 120, "raNN zzzz", "", true, kTopoConfigRead_OK, 3, 3},
      {"upAv is one of the two", 120, "upAv raNN", "", true, kTopoConfigRead_OK, 3, 2},
      {"an ignored problem does not count", 120, "raNN waNL", "waNL", false, kTopoConfigRead_OK, 3, 1},
      {"nothing to report", 120, "", "", false, kTopoConfigRead_OK, 4, 0},
      {"unsupported product counts only the firmware", 102, "raNN zzzz", "", true, kTopoConfigRead_OK, 0, 1},
      {"read in progress keeps grey and its badge", 120, "raNN zzzz", "", true, kTopoConfigRead_InProgress, 0, 7},
      {"no password yet", 120, "raNN", "", false, kTopoConfigRead_NoStoredPassword, 3, 1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    NetTopoWaveboxDeviceLayer* layer = station(row.name, row.product, row.problems, row.ignored);
    // Set on the setup controller and not in the problem list, so the count has to notice by
    // itself that the device does not list it.
    if (row.newerFirmware) nodeOf(layer)->config()->setNewestFirmwareVersion(wb::MakeString("7.9.9").get());
    nodeOf(layer)->setConfigReadStatus(row.readStatus);
    // No row computes 7, so finding it afterwards proves that the badge was left alone, and
    // finding another number proves that it was written.
    layer->setTopoBadgeNumber(7);
    controller()->deviceWasChanged(layer);
    EXPECT_EQ(layer->statusLightMode(), row.light);
    EXPECT_EQ(layer->topoBadgeNumber(), row.badge);
    EXPECT_FALSE(layer->isGhosted());
    EXPECT_TRUE(layer->isSelectable());
  }
}

// Going off, on and off again shows that the light follows the connection both ways, and not just
// on the first report. The layer is no base station, so this also runs deviceWasChanged without
// one.
TEST_F(DeviceStatusTest, TheInternetIsGreenOnlyWhileConnected) {
  auto node = TopoInternetNode::create();
  NetTopoInternetLayer layer;
  layer.setAssociatedNode(node);
  for (bool connected : {false, true, false}) {
    node->setConnected(connected);
    controller()->deviceWasChanged(&layer);
    EXPECT_EQ(layer.statusLightMode(), connected ? 4u : 2u) << connected;
  }
}

// One layer runs through all the steps in order, so each must also undo what the step before it
// left. The last goes from missing straight to unarchived, where the connection has to lose its
// ghosting without a good read in between.
TEST_F(DeviceStatusTest, MissingDevicesAreGhostedButSelectableAndRestoredOnesAreNot) {
  NetTopoWaveboxDeviceLayer* layer = station("Attic", 120, "raNN");
  NetTopoObjectLayer* connection = layer->parent();
  const struct {
    int32_t readStatus;
    bool ghosted, selectable, connectionGhosted, warningBadge;
  } steps[] = {
      {kTopoConfigRead_NotFound, true, true, true, true},
      {kTopoConfigRead_OK, false, true, false, false},
      {kTopoConfigRead_Unarchived, true, false, false, false},
      {kTopoConfigRead_NotFound, true, true, true, true},
      {kTopoConfigRead_Unarchived, true, false, false, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.readStatus);
    nodeOf(layer)->setConfigReadStatus(step.readStatus);
    // A missing device is reported through its own method, the other states through the general
    // one.
    if (step.readStatus == kTopoConfigRead_NotFound) {
      controller()->deviceHasGoneMissing(layer);
    } else {
      controller()->deviceWasChanged(layer);
    }
    EXPECT_EQ(layer->isGhosted(), step.ghosted);
    EXPECT_EQ(layer->isSelectable(), step.selectable);
    EXPECT_EQ(connection->isGhosted(), step.connectionGhosted);
    // The warning triangle takes the light's place (mode 1); other states show a light.
    EXPECT_EQ(layer->statusLightMode() == 1, step.warningBadge);
    // Checked only for the missing state, where the image has to be there for mode 1 to show
    // something.
    if (step.warningBadge) EXPECT_NE(layer->statusBadgeImage(), nullptr);
  }
}

// Three tasks that put their own text on the layer are paused and resumed twice each. The second
// round shows that the saved label is given up at the end of a pause and saved afresh at the next.
// For a restart the label's return is not expected here.
TEST_F(DeviceStatusTest, APauseShowsItsTaskTextAndItsEndBringsBackTheLabelOnce) {
  const struct {
    uint32_t taskState;
    const char* text;
    bool restoresLabel;
  } tasks[] = {
      {eBSConfigurationTaskState_WriteSettings, "UpdateSettingsStatus", true},
      {eBSConfigurationTaskState_RestoreDefaults, "RestoreDefaultsStatus", true},
      {eBSConfigurationTaskState_Restart, "SoftwareUpdateRestarting", false},
  };
  for (const auto& task : tasks) {
    SCOPED_TRACE(task.text);
    NetTopoWaveboxDeviceLayer* layer = station(task.text, 120, "raNN zzzz");
    const QString productLabel = layer->secondaryLabel();
    // A report before the pause sets the badge to 2, for raNN and zzzz, so the 0 during the pause
    // and the 2 after it are real changes.
    controller()->deviceWasChanged(layer);
    ASSERT_EQ(layer->topoBadgeNumber(), 2u);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      setTaskState(layer, task.taskState);
      nodeOf(layer)->setConfigReadStatus(kTopoConfigRead_Paused);
      // A value other than zero, so that the reset at the end of the pause can be seen.
      layer->setTopoProgressValue(0.5F);
      controller()->deviceWasChanged(layer);
      EXPECT_TRUE(layer->isGhosted());
      EXPECT_FALSE(layer->isSelectable());
      EXPECT_EQ(layer->statusLightMode(), 2u);
      EXPECT_EQ(layer->secondaryLabel(), Deskel(task.text));
      EXPECT_EQ(layer->topoBadgeNumber(), 0u);
      // A second report of the same pause changes nothing.
      layer->setSecondaryLabel("progress text");
      // Were the pause begun again, the task's text would overwrite the progress text and could be
      // saved as the label to restore.
      controller()->deviceWasChanged(layer);
      if (task.restoresLabel) EXPECT_EQ(layer->secondaryLabel(), "progress text");

      setTaskState(layer, eBSConfigurationTaskState_Idle);
      nodeOf(layer)->setConfigReadStatus(kTopoConfigRead_OK);
      // Puts the task's text back first, so the product label checked below can only come from the
      // saved one.
      layer->setSecondaryLabel(Deskel(task.text));
      controller()->deviceWasChanged(layer);
      EXPECT_FALSE(layer->isGhosted());
      EXPECT_TRUE(layer->isSelectable());
      EXPECT_EQ(layer->topoProgressValue(), 0.0F);
      EXPECT_EQ(layer->statusLightMode(), 3u);
      EXPECT_EQ(layer->topoBadgeNumber(), 2u);
      if (task.restoresLabel) EXPECT_EQ(layer->secondaryLabel(), productLabel);
      // A label left here would be taken for that of a pause still going on.
      EXPECT_TRUE(layer->saveLabel.isNull());
    }
  }
  // Other task states (a firmware upload, a disk task) leave the layer's texts alone.
  NetTopoWaveboxDeviceLayer* layer = station("Disk", 120);
  const QString label = layer->secondaryLabel();
  for (uint32_t state : {eBSConfigurationTaskState_UploadFirmware, eBSConfigurationTaskState_DiskTask}) {
    setTaskState(layer, state);
    // Called directly on a node that is not paused, to test the choice of text apart from the rest
    // of the update.
    TopologyViewControllerCommon::beginNodePausePhaseUIUiNode(nodeOf(layer), layer);
    EXPECT_EQ(layer->secondaryLabel(), label);
  }
  // A null node or layer has to be accepted; the test passes here simply by returning.
  TopologyViewControllerCommon::beginNodePausePhaseUIUiNode(nullptr, layer);
  TopologyViewControllerCommon::beginNodePausePhaseUIUiNode(nodeOf(layer), nullptr);
}

// The code "write" is a marker that sends the row to the write handler; other rows give a task
// code. An empty list means no alert, as for the unhandled task "MigI", a cancelled write and the
// password status -16. Status -6763 appears for both disk tasks because only the archive explains
// it.
TEST_F(DeviceStatusTest, TaskAndWriteErrorsNameTheirCause) {
  NetTopoWaveboxDeviceLayer* layer = station("Attic");
  const std::string archive = Deskel("ArchiveDiskError").toStdString();
  const std::string erase = Deskel("EraseDiskFailed").toStdString();
  const std::string permission = Deskel("ArchivePermissionError").toStdString();
  const std::string ok = Deskel("OK").toStdString();
  const struct {
    const char* code;
    int32_t status;
    std::vector<std::string> alerts;
  } cases[] = {
      {"ArcI", -6763, {archive + "|" + Deskel("ArchiveSizeError").toStdString() + "|" + ok}},
      {"EraI", -6763, {erase + "||" + ok}},
      {"ArcI", -6738, {archive + "|" + permission + "|" + ok}},
      {"EraI", -6746, {erase + "|" + permission + "|" + ok}},
      {"ArcI", -6727, {archive + "|" + Deskel("ArchiveNotFoundError").toStdString() + "|" + ok}},
      {"ArcI", -36, {archive + "||" + ok}},
      {"MigI", -6763, {}},
      {"write", -6753, {Deskel("WVWriteError").toStdString() + "||" + ok}},
      {"write", kMXPStatus_Cancelled, {}},
      {"write", -16, {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.code) + " " + std::to_string(row.status));
    if (std::string(row.code) == "write") {
      controller()->deviceHadWriteErrorStatus(layer, row.status);
    } else {
      controller()->deviceHadTaskErrorTaskCodeStatus(layer, FourCCFromNSString(row.code), row.status);
    }
    EXPECT_EQ(alerts(), row.alerts);
    for (const auto& shown : m_sheets.presented) EXPECT_EQ(shown.host, controller()->window());
  }
}

// The required-update prompt, with the firmware task's start recorded in
// place of the document layer's.
class RequiredUpdateTest : public DeviceStatusTest {
 protected:
  // The feed gets one entry, version 7.9.9 for product 120, which is the product station() uses by
  // default, so accepting a prompt finds an update on offer.
  void SetUp() override {
    DeviceStatusTest::SetUp();
    const double age = 10.0;
    m_feed.writeCache(*update_test::Dict({{"firmwareUpdates", update_test::List({update_test::FirmwareEntry(
                                                                   120, "7.9.9", nullptr)})}}),
                      &age);
    // The services are shared by the whole process, so a copy is kept and TearDown puts it back.
    // The replacement captures this fixture and must not stay installed after it.
    m_saved = WBFirmwareUpdateServices_Shared();
    WBFirmwareUpdateServices_Shared().startDownloadAndInstallForDevice = [this](const WBFirmwareUpdateRequest& r) {
      m_requests.push_back(r);
      // Reports a good start, so the controller goes on as if a download were running.
      return kMXPStatus_NoError;
    };
  }
  void TearDown() override {
    WBFirmwareUpdateServices_Shared() = m_saved;
    // The requests refer to layers and setup controllers, so they are dropped before the base
    // fixture takes those down.
    m_requests.clear();
    DeviceStatusTest::TearDown();
  }
  // Ends the alert with the given button, which runs the controller's end handler. The record is
  // then emptied, as that handler schedules the alert for deletion.
  void answer(int code) {
    WBAlert* alert = lastAlert(m_sheets);
    ASSERT_NE(alert, nullptr);
    alert->done(code);
    m_sheets.presented.clear();
  }

  update_test::FeedWorld m_feed;
  WBFirmwareUpdateServices m_saved;
  std::vector<WBFirmwareUpdateRequest> m_requests;
};

// Follows the prompt flag through its whole course: set while the prompt is up, cleared by
// declining, set again by the next prompt and kept after accepting.
TEST_F(RequiredUpdateTest, DecliningAllowsTheNextPromptAndAcceptingStartsTheTaskAndSuppressesEveryLaterOne) {
  NetTopoWaveboxDeviceLayer* named = station("Attic");
  controller()->requiredFirmwareUpdateAvailabilityChanged(named);
  // Kept before alerts() empties the record, so the prompt can still be answered further down.
  QPointer<WBAlert> prompt = lastAlert(m_sheets);
  const QString format = Deskel("SoftwareUpdateFirmwareStrongSpecific");
  const QString message = QString::fromStdString(LocString_FillFormat(format.toStdString(), {"Attic"})->str());
  EXPECT_EQ(alerts(), std::vector<std::string>{(message + "||" + Deskel("SoftwareUpdateButton") + "|" +
                                                Deskel("kCancel")).toStdString()});
  // While the prompt is up no other comes.
  controller()->requiredFirmwareUpdateAvailabilityChanged(named);
  // The same layer asks again, so it is the flag that stops the second prompt and not a difference
  // between devices.
  EXPECT_TRUE(alerts().empty());
  ASSERT_NE(prompt, nullptr);
  prompt->done(kAlertSecondButtonReturn);
  EXPECT_FALSE(controller()->servicingRequiredFirmwareUpdate());
  EXPECT_TRUE(m_requests.empty());

  // A device without a name gets the general text; accepting starts the download for it.
  NetTopoWaveboxDeviceLayer* unnamed = station("");
  controller()->requiredFirmwareUpdateAvailabilityChanged(unnamed);
  EXPECT_EQ(lastAlert(m_sheets)->messageText(), Deskel("SoftwareUpdateFirmwareStrong"));
  answer(kAlertFirstButtonReturn);
  EXPECT_TRUE(controller()->servicingRequiredFirmwareUpdate());
  ASSERT_EQ(m_requests.size(), 1u);
  // The request must carry the layer that prompted, not the one declined before it.
  EXPECT_EQ(m_requests[0].targetTopoObject, unnamed);
  EXPECT_EQ(m_requests[0].targetSetupController, nodeOf(unnamed)->config());
  EXPECT_EQ(m_requests[0].hostingWindow, controller()->window());
  ASSERT_TRUE(m_requests[0].versionInfo);
  // The version to install comes from the feed entry and not from the device's own record.
  EXPECT_EQ(m_requests[0].versionInfo->get("version")->asString()->str(), "7.9.9");

  // Another device asks this time and is held back too, so the flag covers the whole controller
  // and not one layer.
  controller()->requiredFirmwareUpdateAvailabilityChanged(named);
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(m_requests.size(), 1u);
}

// The layer is put into the state of a running update, the task ends with an error, and the layer
// is checked after the alert is answered. Status -19 has its own message and no second text; -6722
// gets the general message with the number below it.
TEST_F(RequiredUpdateTest, AFailedTaskAlertsAndItsEndRestoresTheLayer) {
  NetTopoWaveboxDeviceLayer* layer = station("Attic");
  const struct {
    MXPStatus status;
    bool updating;
    const char* message;
    QString informative;
  } cases[] = {
      {-19, false, "SoftwareUpdateBadFirmware", QString()},
      {-6722, true, "WVBinaryError", QString::fromStdString(LocString_FromInteger(-6722)->str())},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.status);
    // A device that took the firmware restarts, paused by discovery.
    nodeOf(layer)->setConfigReadStatus(row.updating ? kTopoConfigRead_Paused : kTopoConfigRead_OK);
    layer->setGhosted(true);
    layer->setSelectable(false);
    layer->setTopoProgressValue(0.4F);
    layer->setSecondaryLabel("Downloading");
    WBFirmwareTaskEnd end;
    end.status = row.status;
    end.updating = row.updating;
    end.originalLabel = QString("Wavebox");
    end.targetTopoObject = layer;
    controller()->taskControllerTaskCompleteTaskInfo(end);
    WBAlert* alert = lastAlert(m_sheets);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), Deskel(row.message));
    EXPECT_EQ(alert->informativeText(), row.informative);
    // The layer is restored by this answer, not by the end of the task.
    answer(kAlertFirstButtonReturn);
    EXPECT_EQ(layer->secondaryLabel(), "Wavebox");
    EXPECT_EQ(layer->topoProgressValue(), 0.0F);
    // While updating the layer stays ghosted and cannot be selected; otherwise both are lifted.
    EXPECT_EQ(layer->isGhosted(), row.updating);
    EXPECT_EQ(layer->isSelectable(), !row.updating);
  }
  // A default end carries no error, so it returns before an alert is made.
  WBFirmwareTaskEnd success;
  success.targetTopoObject = layer;
  controller()->taskControllerTaskCompleteTaskInfo(success);
  EXPECT_TRUE(alerts().empty());
}

// The popover's address shows whether it was made again. A change of the other station must leave
// it alone, a change of the selected one must replace it, and the selection has to survive each
// time.
TEST_F(DeviceStatusTest, OnlyAChangeOfTheSelectedDeviceChoosesItsPopoverAgain) {
  // Unsupported devices: their popover needs no model of the document layer.
  NetTopoWaveboxDeviceLayer* selected = station("Attic", 102);
  NetTopoWaveboxDeviceLayer* other = station("Cellar", 102);
  controller()->selectedObjectChanged(selected);
  WBPopover* first = controller()->popover();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(controller()->unvc(), nullptr);
  controller()->deviceWasChanged(other);
  EXPECT_EQ(controller()->popover(), first);
  controller()->deviceWasChanged(selected);
  WBPopover* second = controller()->popover();
  EXPECT_NE(second, first);
  EXPECT_EQ(controller()->selectedTopologyObject(), selected);
  // Gone missing: chosen again (the missing popover), but not while a task pauses it.
  nodeOf(selected)->setConfigReadStatus(kTopoConfigRead_Paused);
  // The selected station is paused and the other one is not selected, so these two calls cover
  // both reasons for keeping the popover.
  controller()->deviceHasGoneMissing(selected);
  controller()->deviceHasGoneMissing(other);
  EXPECT_EQ(controller()->popover(), second);
  // The missing popover's content comes from a shared service, so a plain widget stands in for it.
  // It is set back to null at the end, since later tests would see it too.
  WBDevicePopoverServices_Shared().makeMIAPopover = [](NetTopoWaveboxDeviceLayer*, WBDevicePopoverTarget*) {
    return std::make_unique<QWidget>();
  };
  nodeOf(selected)->setConfigReadStatus(kTopoConfigRead_NotFound);
  controller()->deviceHasGoneMissing(selected);
  EXPECT_NE(controller()->ppvc(), nullptr);
  EXPECT_NE(controller()->popover(), second);
  EXPECT_EQ(controller()->selectedTopologyObject(), selected);
  WBDevicePopoverServices_Shared().makeMIAPopover = nullptr;
}

// Walks one sheet through opening, a refused second request, unrelated changes and its own end,
// then opens another with the same content. The record is not emptied in between, so a count still
// at 1 means that no further sheet was put up.
TEST_F(DeviceStatusTest, TheProblemSheetClosesOnlyWhenItsOwnBaseStationStopsListingTheProblem) {
  NetTopoWaveboxDeviceLayer* attic = station("Attic", 120, "waNL");
  NetTopoWaveboxDeviceLayer* cellar = station("Cellar", 120, "raNN");
  const wb::Ref<wb::Dictionary> record = nodeOf(attic)->info();
  controller()->startProblemMoreInfoSheetForBaseStationProblemCode(record.get(), MXPCode("waNL"));
  ASSERT_EQ(m_sheets.presented.size(), 1u);
  EXPECT_EQ(m_sheets.presented[0].host, controller()->window());
  QDialog* sheet = m_sheets.presented[0].sheet;
  ASSERT_NE(controller()->problemMoreInfoViewController(), nullptr);
  EXPECT_EQ(controller()->problemMoreInfoViewController()->problemCode(), MXPCode("waNL"));
  // The string table is switched while the sheet is up and has to be cleared when it ends.
  EXPECT_EQ(LocString_CopyCurrentTable()->str(), "SetupRecommendations");
  // The sheet is the content 22 points taller.
  EXPECT_EQ(sheet->height(), controller()->problemMoreInfoViewController()->height() + 22);
  // A second request while it is up puts up nothing more.
  controller()->startProblemMoreInfoSheetForBaseStationProblemCode(record.get(), MXPCode("waNI"));
  EXPECT_EQ(m_sheets.presented.size(), 1u);

  // Another base station that does not list the problem, or this one still listing it: the sheet stays.
  controller()->deviceWasChanged(cellar);
  controller()->deviceWasChanged(attic);
  EXPECT_EQ(controller()->problemMoreInfoSheet(), sheet);
  // Its own base station no longer lists it: the sheet ends and the table is cleared.
  setProblems(nodeOf(attic)->config()->bsRef(), "sySt", "");
  controller()->deviceWasChanged(attic);
  // The content controller outlives the sheet with its code set to 0, which marks it as free.
  EXPECT_EQ(controller()->problemMoreInfoViewController()->problemCode(), 0u);
  EXPECT_EQ(controller()->problemMoreInfoSheet(), nullptr);
  EXPECT_FALSE(LocString_CopyCurrentTable());
  // Other problems have no sheet.
  controller()->startProblemMoreInfoSheetForBaseStationProblemCode(record.get(), MXPCode("raNN"));
  EXPECT_EQ(m_sheets.presented.size(), 1u);
  // The content is reused for the next one.
  WBProblemMoreInfoViewController* content = controller()->problemMoreInfoViewController();
  // Cellar lists just raNN, so a sheet can be asked for without the station listing the problem.
  controller()->startProblemMoreInfoSheetForBaseStationProblemCode(nodeOf(cellar)->info().get(), MXPCode("waNI"));
  EXPECT_EQ(controller()->problemMoreInfoViewController(), content);
  EXPECT_EQ(content->problemCode(), MXPCode("waNI"));
  // Closes the sheet on request, with no device event involved.
  controller()->dismissProblemMoreInfoSheet();
  EXPECT_EQ(controller()->problemMoreInfoSheet(), nullptr);
}

}  // namespace
