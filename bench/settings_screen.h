/*
 * Builds the device and settings context that the benchmarks run on, and counts the settings in a
 * built dictionary. Construction goes from configuration to target, then fixture values into the
 * target's model, and finally a context bound to that configuration and a value delegate. Callers
 * then read through the context, and can change level or edit mode between measurements. Setup
 * failures end the process, so a constructed screen needs no status check.
 */
#pragma once
// A read, editable dual-band base station behind a settings context at
// level 3, as the settings benchmarks time it; a failing step aborts.
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_internal.h"
#include "engines/configuration/bs_configuration.h"
#include "settings/settings_context.h"
#include "settings/settings_screens.h"
#include "settings/settings_table.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void SettingsScreen_Fail(const char* what, MXPStatus status) {
  std::fprintf(stderr, "### settings bench: %s: %d\n", what, status);
  std::abort();
}

struct SettingsScreen {
  BSConfigurationContextRef configuration = nullptr;
  SettingsContextRef context = nullptr;
  BSRef target = nullptr;

  explicit SettingsScreen(settings_callback_t delegate, void* refcon = nullptr) {
    SettingsProtocol_Initialize();
    MXPStatus status = BSConfiguration_Create(&configuration);
    if (status) SettingsScreen_Fail("configuration context", status);
    wb::Ref<wb::Dictionary> txt = wb::Dictionary::create();
    txt->set("syVs", wb::MakeString("7.9.1"));
    txt->set("syWV", wb::MakeNumber(108));
    wb::Ref<wb::Dictionary> record = wb::Dictionary::create();
    // Copies the entries to the top level before txt and name are added, so syVs and syWV appear
    // both there and under txt.
    for (const auto& entry : *txt) record->set(entry.key, entry.value);
    record->set("txt", txt);
    record->set("name", wb::MakeString("Bench"));
    if ((status = BSConfiguration_SetTargetBase(configuration, record.get()))) SettingsScreen_Fail("target", status);
    // The fixture load below writes into this target's model, so the target base must be set
    // first.
    BSConfiguration_GetTargetBSRef(configuration, &target);
    status = wb::testing::LoadFixtureIntoModel("basestation_dualband", target->model, true, nullptr);
    if (status) SettingsScreen_Fail("fixture", status);
    target->model->SetReadSettingsDone();
    if ((status = SettingsContext_Create(&context, kSettingsDeviceKind_BaseStation))) {
      SettingsScreen_Fail("settings context", status);
    }
    SettingsContext_SetConfiguration(context, configuration);
    SettingsContext_SetValueDelegate(context, delegate, refcon);
    if ((status = SettingsContext_SetLevel(context, 3))) SettingsScreen_Fail("level 3", status);
    if ((status = SettingsContext_SetEditing(context, true))) SettingsScreen_Fail("editing", status);
  }
  // The level shown, with editing as given.
  void showLevel(uint32_t level, bool editing) {
    // Editing goes off before the level changes, and the requested mode is applied only once the
    // new level is in place. A failure skips the remaining steps.
    MXPStatus status = SettingsContext_SetEditing(context, false);
    if (!status) status = SettingsContext_SetLevel(context, level);
    if (!status) status = SettingsContext_SetEditing(context, editing);
    if (status) SettingsScreen_Fail("level", status);
  }
  // Releases the context before the configuration it was given; target is not released here.
  ~SettingsScreen() {
    SettingsContext_Release(context);
    BSConfiguration_Release(configuration);
  }
  SettingsScreen(const SettingsScreen&) = delete;
  SettingsScreen& operator=(const SettingsScreen&) = delete;
};

// The number of settings a settings dictionary shows at its top level.
inline size_t SettingsScreen_CountSettings(const wb::Dictionary* settings) {
  // Each entry counts as one, even a container with its own pages: sections of 8 and 3 entries
  // give 11. The groups, sections and settings arrays must all be present, though they may be
  // empty.
  size_t count = 0;
  for (const wb::ValuePtr& group : *settings->get(kSettingsKey_GroupsArray)->asArray())
    for (const wb::ValuePtr& section : *group->asDictionary()->get(kSettingsGroupKey_SectionsArray)->asArray())
      count += section->asDictionary()->get(kSettingsSectionKey_SettingsArray)->asArray()->count();
  return count;
}
