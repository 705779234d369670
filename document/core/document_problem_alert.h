#pragma once
// The alert that shows a validation problem: the first error dictionary of
// an array, its texts from the string tables, and whether the user may
// ignore the problem. Pure functions; any thread.
#include "host/values/value.h"

#include <cstdint>
#include <string>

struct DocumentProblemAlert {
  std::string message;
  std::string informative;
  std::string firstButton;   // "ReviewSettings"
  std::string secondButton;  // "IgnoreAndContinue" for an ignorable problem, else empty
  uint32_t settingCode = 0;  // the setting to reveal on the first button; 0: none
  uint32_t ignorableProblemCode = 0;
};

// Which label of the setting fills a problem's format.
enum class DocumentProblemLabel { Long, Plain };

// The alert for the first dictionary of `errors` (null or empty: an alert
// with no texts). An ignorable problem is named by its own texts; another
// by "ValidationError.title" and its format filled with the setting's long
// label (or its plain label when the table has no long one), or with its
// plain label (the entry sheets').
DocumentProblemAlert DocumentProblemAlert_ForErrors(const wb::Array* errors,
                                                    DocumentProblemLabel labelKind = DocumentProblemLabel::Long);
