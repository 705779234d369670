/*
 * Sets up a configuration context against a simulated device and lets a test look at both sides:
 * the reports the context made and the requests the simulator got. startDevice() comes first,
 * since it creates the simulator, the context and the handle that the other helpers rely on. A
 * test then acts on m_context, calls settle() so that queued work and its reports are in, and
 * reads the outcome through reports(), selectorsSince() and callsSince().
 */
#pragma once
// A configuration context whose target is a simulated base station serving
// the single-radio fixture, read once into the target handle; the reports
// are recorded, and the context's queue can be waited for.
#include "core/values/cf_build_format.h"
#include "core/values/cf_typed_value.h"
#include "device/bsref/bsref_internal.h"
#include "engines/assistant/assistant_test_support.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/configuration/bs_configuration.h"
#include "engines/configuration/bs_configuration_internal.h"
#include "host/runtime/clock.h"
#include "host/runtime/executor.h"
#include "host/values/xml_plist.h"
#include "testing/basestation_sim/basestation_sim.h"
#include "testing/basestation_sim/basestation_sim_profiles.h"
#include "testing/basestation_sim/simulated_device.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The check is an EXPECT, so a bad format fails the test but still returns whatever `value` holds.
// A caller that dereferences the result at once, as startDevice() does, depends on a correct
// format.
template <class... Args>
wb::ValuePtr SimTest_Build(const char* format, Args... args) {
  wb::ValuePtr value;
  EXPECT_EQ(CFCreateWithFormat(&value, format, args...), kMXPStatus_NoError) << format;
  return value;
}

// A value as XML text, for failure messages.
inline std::string SimTest_Describe(const wb::Value* value) {
  std::vector<uint8_t> xml;
  if (!value || PropertyList_WriteXML(*value, &xml) != kMXPStatus_NoError) return "<none>";
  return std::string(xml.begin(), xml.end());
}

// The pointer is borrowed from `report.params` and must not outlive it. Null covers three cases:
// no params, no such key, or a value that is no dictionary.
inline const wb::Dictionary* SimTest_DictionaryParam(const RecordedReport& report) {
  const wb::Value* value = report.params ? report.params->get(kBSAssistantProgressKey_DictionaryParameter) : nullptr;
  return value ? value->asDictionary() : nullptr;
}

// A report without params gives -1, so a reported -1 looks the same as none.
inline int64_t SimTest_NumberParam(const RecordedReport& report) {
  int64_t number = -1;
  if (report.params) CFDictionaryGetTypedValue(report.params.get(), &number, "%ks:int64", kBSAssistantProgressKey_NumberParameter);
  return number;
}

class SimTargetTest : public ::testing::Test {
 protected:
  // The context is released while the recorder it was given as callback argument still exists; the
  // main loop is drained afterwards for the same reason.
  void TearDown() override {
    if (m_context) { EXPECT_EQ(BSConfiguration_Release(m_context), kMXPStatus_NoError); }
    m_context = nullptr;
    DrainMainLoop();
  }

  // The device serves the fixture with `features` added; the context
  // targets it and has read it.
  // `edit` may change the (mutable) fixture first.
  void startDevice(std::vector<MXPPropertyCode> features = {}, wb::testing::SimConfig config = {},
                   const std::function<void(wb::Dictionary&)>& edit = nullptr) {
    // Overwrites the value in the caller's config. callsSince() takes positions in this history,
    // so it must be long enough for a whole test.
    config.requestHistory = 4096;
    m_reports = std::make_unique<ReportRecorder>();
    m_sim = std::make_unique<wb::testing::BaseStationSim>(config);
    wb::Ref<wb::Dictionary> fixture = wb::testing::SimFixture_CopyWithFeatures("basestation_wipl", features);
    // A failed ASSERT returns from startDevice() only, not from the calling test, which would go
    // on with members such as m_context or m_ref still null.
    ASSERT_TRUE(fixture);
    wb::ValuePtr editable = ValueDeepCopy(fixture.get(), wb::Mutability::MutableContainers);
    if (edit) edit(*editable->asDictionary());
    ASSERT_EQ(m_sim->loadFixture(*editable->asDictionary()), kMXPStatus_NoError);
    ASSERT_EQ(m_sim->setProperty(MXPCode("raSL"), *SimTest_Build("{clients=[]}")), kMXPStatus_NoError);
    ASSERT_EQ(m_sim->start(), kMXPStatus_NoError);
    ASSERT_EQ(BSConfiguration_Create(&m_context), kMXPStatus_NoError);
    ASSERT_EQ(BSConfiguration_SetProgressCallback(m_context, ReportRecorder::Callback, m_reports.get()), kMXPStatus_NoError);
    wb::testing::SimBrowseRecordFields fields;
    fields.product = 106;
    m_record = wb::testing::SimDevice_CopyBrowseRecord(m_sim->address(), fields);
    ASSERT_EQ(BSConfiguration_SetTargetBase(m_context, m_record.get()), kMXPStatus_NoError);
    ASSERT_EQ(BSConfiguration_GetTargetBSRef(m_context, &m_ref), kMXPStatus_NoError);
    ASSERT_EQ(BSSetPropertyCFOrig(m_ref, "bsDP", wb::MakeString(m_sim->password()).get()), kMXPStatus_NoError);
    Worker read([this] { return BSReadConfiguration(m_ref, nullptr, false); });
    ASSERT_TRUE(read.waitDone());
    ASSERT_EQ(read.result(), kMXPStatus_NoError);
  }

  // Waits until the context's queue is empty and its reports were delivered.
  bool settle() {
    bool drained = false;
    // The flag is set on the main thread's executor, so this thread has to spin the main loop to
    // see it change.
    if (DispatchGroup_Notify(m_context->group, MainThreadExecutor(), [&] { drained = true; }) != kMXPStatus_NoError)
      return false;
    return SpinMainLoopUntil([&] { return drained; }) && DrainMainLoop();
  }

  std::vector<RecordedReport> reports(uint32_t selector) {
    std::vector<RecordedReport> found;
    for (const RecordedReport& report : m_reports->reports())
      if (report.selector == selector) found.push_back(report);
    return found;
  }
  // The selectors from report `index` on, busy-state changes left out.
  std::vector<uint32_t> selectorsSince(size_t index) {
    // `index` is normally the report count taken before an action: with 5 reports recorded by
    // then, 5 gives what came later. An index at or past the end gives an empty list.
    std::vector<uint32_t> selectors;
    std::vector<RecordedReport> all = m_reports->reports();
    for (size_t i = index; i < all.size(); ++i)
      if (all[i].selector != eBSConfigurationProgressSelector_BusyStateChanged) selectors.push_back(all[i].selector);
    return selectors;
  }
  // The device functions called from request `index` on.
  std::vector<wb::testing::SimRequest> callsSince(size_t index) {
    // `index` counts requests of every command, not just the calls returned here. From 10 on, with
    // requests 10 and 12 being calls and 11 something else, the result has two entries.
    std::vector<wb::testing::SimRequest> calls;
    std::vector<wb::testing::SimRequest> requests = m_sim->requests();
    for (size_t i = index; i < requests.size(); ++i)
      if (requests[i].command == kMXPCommand_RemoteProcedureCall) calls.push_back(requests[i]);
    return calls;
  }
  uint32_t taskState() {
    uint32_t state = 99;
    EXPECT_EQ(BSConfiguration_GetTaskState(m_context, &state), kMXPStatus_NoError);
    return state;
  }

  std::unique_ptr<wb::testing::BaseStationSim> m_sim;
  wb::Ref<wb::Dictionary> m_record;
  BSConfigurationContextRef m_context = nullptr;
  BSRef m_ref = nullptr;
  // Made with the fixture so that reports() has a recorder even before startDevice(), which
  // replaces it with a fresh one.
  std::unique_ptr<ReportRecorder> m_reports = std::make_unique<ReportRecorder>();
};
