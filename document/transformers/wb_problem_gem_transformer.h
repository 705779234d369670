#pragma once
// WBProblemIgnoredValueToGemImageTransformer: the status light of a problem
// row from its ignored flag, registered as "IgnoredValueToGemImage". A
// number (or Boolean) gives a QIcon at 1x and 2x: the green light for an
// ignored problem, the amber one for an active problem ("...Flat" under the
// flat look of current systems, the old gems otherwise); anything else
// gives an invalid value. One way only. Main thread only.
#include "app/uikit/value_transformers.h"

#include <QString>

inline constexpr char kProblemGemTransformerName[] = "IgnoredValueToGemImage";

class WBProblemIgnoredValueToGemImageTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
  // The image name the flag gives: "StatusLightGreenOnFlat" /
  // "StatusLightAmberOnFlat", or "ProblemStatusGemGreen" / "ProblemStatusGem".
  static QString imageNameForIgnored(bool ignored);
};
