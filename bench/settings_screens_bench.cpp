// The settings dictionary of the dual-band fixture's screens, built whole
// (key collection, value reads, presentation, decoration) from a settings
// table whose level 3 lists every key of the level and whose level 1 lists
// the summaries: level 3 while editing (aim: 10 ms or less), level 1 while
// not editing (aim: 3 ms or less). "settings" counts the settings shown.
#include "bench/settings_filled_screen.h"
#include "core/platform/localized_strings.h"
#include "host/values/xml_plist.h"
#include "settings/settings_screens.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::vector<const char*> kLevel1Keys = {
    "syNm", "syNm.summary", "syVs", "sySt", "problemCodes", "raNm", "raNm.summary", "bsGN.summary",
    "waIP", "connectedClients", "Prof.summary", "MaSt", "auNN.summary",
};

// Groups of sections of at most eight settings each, the keys dealt out in order.
wb::Ref<wb::Array> Groups(const std::vector<const char*>& keys) {
  static const char* const kGroups[] = {"general", "wifi", "internet", "other"};
  wb::Ref<wb::Array> groups = wb::Array::create();
  const size_t perGroup = (keys.size() + std::size(kGroups) - 1) / std::size(kGroups);
  for (size_t group = 0; group < std::size(kGroups); ++group) {
    wb::Ref<wb::Array> sections = wb::Array::create();
    for (size_t first = group * perGroup; first < std::min(keys.size(), (group + 1) * perGroup); first += 8) {
      wb::Ref<wb::Array> settings = wb::Array::create();
      for (size_t index = first; index < std::min({keys.size(), first + 8, (group + 1) * perGroup}); ++index)
        settings->append(wb::MakeString(keys[index]));
      wb::Ref<wb::Dictionary> section = wb::Dictionary::create();
      section->set("settings", settings);
      sections->append(section);
    }
    wb::Ref<wb::Dictionary> dict = wb::Dictionary::create();
    dict->set("group", wb::MakeString(kGroups[group]));
    dict->set("sections", sections);
    groups->append(dict);
  }
  return groups;
}

// The settings table of the bench: level 1 and the editable level 3.
wb::Ref<wb::Dictionary> ScreensTable() {
  wb::Ref<wb::Array> levels = wb::Array::create();
  for (auto [id, keys, editable] : {std::tuple{1, &kLevel1Keys, false}, std::tuple{3, &kLevelKeys, true}}) {
    wb::Ref<wb::Dictionary> level = wb::Dictionary::create();
    level->set("levelId", wb::MakeNumber(id));
    level->set("hasEditMode", wb::MakeBoolean(editable));
    level->set("groups", Groups(*keys));
    levels->append(level);
  }
  wb::Ref<wb::Dictionary> kind = wb::Dictionary::create();
  kind->set("levels", levels);
  wb::Ref<wb::Dictionary> table = wb::Dictionary::create();
  table->set("baseStation", kind);
  return table;
}

void BuildAll(benchmark::State& state, uint32_t level, bool editing) {
  BenchSettingsTable table(*ScreensTable());
  FilledScreen screen;
  screen.showLevel(level, editing);
  size_t shown = 0;
  for (auto _ : state) {
    wb::Ref<wb::Dictionary> settings;
    if (MXPStatus status = SettingsContext_CopyAllSettings(screen.context, &settings)) SettingsScreen_Fail("build", status);
    shown = SettingsScreen_CountSettings(settings.get());
    benchmark::DoNotOptimize(settings);
  }
  state.counters["keys"] = double(level == 1 ? kLevel1Keys.size() : kLevelKeys.size());
  state.counters["settings"] = double(shown);
}

void BM_AllSettings_Level3_Editing(benchmark::State& state) { BuildAll(state, 3, true); }
BENCHMARK(BM_AllSettings_Level3_Editing)->Unit(benchmark::kMillisecond);

void BM_AllSettings_Level1(benchmark::State& state) { BuildAll(state, 1, false); }
BENCHMARK(BM_AllSettings_Level1)->Unit(benchmark::kMillisecond);

}  // namespace
