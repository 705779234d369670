/*
 * Fills the transformer registry from a fixed table that pairs each name with a function making
 * its transformer. Registration walks the table and stores a new object under each name, so it has
 * to run before a form looks one up.
 */
#include "app/shell/launch_value_transformers.h"

#include "app/uikit/value_transformers.h"
#include "document/transformers/shared_value_transformers.h"
#include "document/transformers/wb_problem_gem_transformer.h"

#include <functional>
#include <vector>

namespace {

struct LaunchTransformer {
  const char* name;
  // A factory and not an object: building the table creates no transformer, and each registration
  // gets fresh ones.
  std::function<WBValueTransformerRef()> make;
};

// One row per launch name.
const std::vector<LaunchTransformer>& _LaunchTransformers() {
  // Built on the first call and kept afterwards, so the returned reference stays valid. The names
  // are lookup keys, so renaming one here breaks the bindings that use it.
  static const std::vector<LaunchTransformer> table = {
      {"WBLocalizingSettingTransformer",
       [] { return std::make_shared<WBLocalizingValueTransformer>(QString::fromLatin1(kStringTable_WaveboxSettings)); }},
      {"WBLocalizingDeskelTransformer",
       [] { return std::make_shared<WBLocalizingValueTransformer>(QString::fromLatin1(kStringTable_WaveboxUtilityDeskel)); }},
      {"WBDiskFreeSpaceTransformer", [] { return std::make_shared<WBDiskFreeSpaceTransformer>(); }},
      {"InternalExternalDiskIconFromBool", [] { return std::make_shared<InternalExternalDiskIconTransformer>(); }},
      {kProblemGemTransformerName, [] { return std::make_shared<WBProblemIgnoredValueToGemImageTransformer>(); }},
  };
  return table;
}

}  // namespace

void WBApplication_RegisterValueTransformers() {
  for (const LaunchTransformer& row : _LaunchTransformers()) {
    ValueTransformer_SetForName(QString::fromUtf8(row.name), row.make());
  }
}
