#pragma once
// The settings document's footer: what each read-write state shows (tab
// view, status text, spinner, the Update and Cancel buttons), the progress
// text and fraction of a device report, and the checks the document makes on
// each settings change (the missing device's name, the configuration
// version it warns about). Pure functions; any thread.
#include "host/values/value.h"

#include <cstdint>
#include <optional>
#include <string>

// Footer states (readWriteState).
enum : int32_t {
  kReadWriteState_Failed = 0,
  kReadWriteState_Idle = 1,
  kReadWriteState_Reading = 2,
  kReadWriteState_Writing = 3,
  kReadWriteState_Restarting = 4,
  kReadWriteState_Restoring = 5,
};

struct DocumentFooterState {
  bool tabViewShown = true;
  // The "SetupRecommendations" format of the status text, or empty: hidden.
  const char* statusTextKey = "";
  bool spinnerRunning = false;
  // False: the Update button is disabled; true: it keeps its state.
  bool updateButtonUnchanged = true;
  bool cancelEnabled = true;
};

// States 6 and above are shown as state 1.
DocumentFooterState DocumentFooter_State(int32_t state, bool isRemoteOrConfigOther);

// A device report as the footer shows it: the "SetupRecommendations" format
// of its text (filled with the device name), and the fraction done when the
// report counts bytes. No text for a report the footer does not show.
struct DocumentProgress {
  std::string textKey;
  std::optional<double> fraction;
};
std::optional<DocumentProgress> DocumentFooter_ProgressForReport(uint32_t selector, const wb::Dictionary* params);

// A device whose configuration version ("lcmV"), low byte cleared, is above
// 0x2000000 is newer than this program edits safely.
bool DocumentFooter_ConfigVersionNeedsWarning(uint32_t lcmV);

// The name the missing-device view shows: the flat value of "deviceNotFound",
// else of "syNm"; empty when neither is a text.
std::string DocumentFooter_MissingDeviceName(const wb::Dictionary* flatSettings);
