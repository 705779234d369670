#pragma once
// StepByStepUtilities: what the step-by-step pages share: reading a step's
// parameter dictionary, finding records by name, the choice and tag maps of
// the pages' matrices, the texts about a restore recommendation, and a
// layout aid that fits a text field's height to its text on a widget-free
// frame model. No state; any thread. Texts come from the assistant's
// current string table, names only as arguments of its formats.
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>
#include <functional>
#include <string>

// A frame (origin and size) in the layout aid's model.
struct StepByStepRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// A text field and the frame of the view that holds it.
struct StepByStepTextField {
  StepByStepRect frame;
  bool hidden = false;
  std::string text;
  StepByStepRect* superview = nullptr;  // not owned; null: none
};

// The height a text needs at a width, at most `maxHeight`.
using StepByStepTextMeasure = std::function<double(const std::string& text, double width, double maxHeight)>;

// The texts of a restore recommendation; each may be null.
struct StepByStepRestoreTexts {
  wb::Ref<wb::String> restoreString;          // what the restore does in general
  wb::Ref<wb::String> restoreSpecificString;  // the same, naming the configuration
  wb::Ref<wb::String> dontRecommendString;    // why it is not recommended
};

// The options of adjustToMinimumHeight.
enum : int32_t {
  kStepByStepHeight_FieldOnly = 0,
  kStepByStepHeight_CentreInSuperview = 1,
  kStepByStepHeight_GrowSuperview = 2,
  kStepByStepHeight_SuperviewFits = 3,
};

class StepByStepUtilities {
 public:
  // The target base's product ID and device kind, else those of the target
  // network's scan record.
  static uint32_t getProductIDFromParamDict(const wb::Dictionary* params);
  static int32_t getDeviceKindFromParamDict(const wb::Dictionary* params);
  // The text of the key made by filling the format's "%@" with the
  // product's key suffix; the empty string when the key cannot be made.
  static wb::Ref<wb::String> getProductLocalizedStringWithFormatFromParamDict(const char* format,
                                                                             const wb::Dictionary* params);

  // The first record of the list whose "name" ("SSID_STR", "device") equals `name`; borrowed.
  static const wb::Dictionary* findSourceBaseByNameFromParamDict(const wb::String* name, const wb::Dictionary* params);
  static const wb::Dictionary* findSourceBaseByRadioNameFromParamDict(const wb::String* name,
                                                                     const wb::Dictionary* params);
  static const wb::Dictionary* findSourceNetworkByNameFromParamDict(const wb::String* name,
                                                                   const wb::Dictionary* params);
  static const wb::Dictionary* findSourceConfigByNameFromParamDict(const wb::String* name,
                                                                  const wb::Dictionary* params);

  // The text key suffix of what becomes of a replaced base station.
  static const char* selectorChoiceToReplaceOption(int32_t choice);
  // The tag of step 1's matrix ("Crea", "Exte", "Repl", "Rest") and back.
  static uint32_t selectorChoiceToMatrixTag(int32_t choice);
  static int32_t matrixTagToSelectorChoice(uint32_t tag);
  static uint32_t autoGuessRecommendationToMatrixTag(const wb::String* recommendation);

  // The texts about a restore recommendation (none: the parameters' one);
  // "Will" texts for step 16, "Can" texts otherwise.
  static StepByStepRestoreTexts formatRecommendationFromParamDictForStep(const wb::Dictionary* recommendation,
                                                                         const wb::Dictionary* params, int32_t step);

  // The record's "SSID_STR" when not empty, else its "name".
  static wb::Ref<wb::String> nameForNetworkOrDevice(const wb::Dictionary* record);
  // The maker's product ID in a scan record's vendor element.
  static int32_t productIDForNetworkOrDevice(const wb::Dictionary* record);

  // Fits the field's height to its text at its width (0 when hidden) and,
  // by `option`, places it in or resizes its superview.
  static void adjustToMinimumHeightWithSuperviewOption(StepByStepTextField* field, int32_t option,
                                                       const StepByStepTextMeasure& measure);
};
