#include "app/shell/launch_value_transformers.h"

#include "app/uikit/value_transformers.h"

#include <functional>
#include <vector>

namespace {

struct LaunchTransformer {
  const char* name;
  std::function<WBValueTransformerRef()> make;
};

// One row per transformer class that exists; the localizing, disk and
// problem-gem transformers join as the panes that use them land.
const std::vector<LaunchTransformer>& _LaunchTransformers() {
  static const std::vector<LaunchTransformer> table = {};
  return table;
}

}  // namespace

void WBApplication_RegisterValueTransformers() {
  for (const LaunchTransformer& row : _LaunchTransformers()) {
    ValueTransformer_SetForName(QString::fromUtf8(row.name), row.make());
  }
}
