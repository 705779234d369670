#pragma once
// A setup controller over a dual-band fixture model, as the benchmarks of the
// controller and the document start from: a browse record with the program's
// version and the given product, then the fixture loaded into the device
// model and marked read. Null when the controller or the fixture cannot be
// made.
#include "device/bsref/bsref_internal.h"
#include "setup/controllers/wb_setup_controller.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <memory>

inline std::shared_ptr<WBSetupController> Bench_MakeFixtureController(int productID) {
  std::shared_ptr<WBSetupController> controller = WBSetupController::setupController();
  if (!controller) return nullptr;
  wb::Ref<wb::Dictionary> txt = wb::Dictionary::create();
  txt->set("syVs", wb::MakeString("7.9.1"));
  txt->set("syWV", wb::MakeNumber(productID));
  wb::Ref<wb::Dictionary> record = wb::Dictionary::create();
  for (const auto& entry : *txt) record->set(entry.key, entry.value);
  record->set("txt", txt);
  record->set("name", wb::MakeString("Bench"));
  controller->setHailnetRecord(record.get());
  BSRef target = controller->bsRef();
  if (!target || wb::testing::LoadFixtureIntoModel("basestation_dualband", target->model, true, nullptr) != 0) {
    return nullptr;
  }
  target->model->SetReadSettingsDone();
  return controller;
}
