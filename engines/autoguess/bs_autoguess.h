#pragma once
// The recommendation engine: from what the host sees (Wi-Fi networks in
// range, base stations found by browsing, the network the host is on, its
// preferred networks, configuration files kept from earlier setups) it
// recommends how a new, unconfigured base station should be set up. One
// guess runs on a worker of the shared concurrent queue; it reports through
// the progress callback (15 when it starts, 16 when it has ended) and asks
// the user through the question callback, both on the main thread.
//
// The context carries no tag: its entry points test only for a null handle.
// A caller starts at most one guess per context at a time and releases the
// context only after report 16 (or after cancelling and waiting for it).
#include "engines/assistant/bs_assistant.h"
#include "host/status.h"

#include <cstdint>

namespace wb {
class Dictionary;
}

struct AutoGuessContext;
using AutoGuessContextRef = AutoGuessContext*;

// The engine's own meanings of progress selectors 12 to 16.
enum : uint32_t {
  kBSAutoGuessProgress_ReadingPreviousConfiguration = 12,  // state 602
  kBSAutoGuessProgress_MachineStarted = 13,  // also when existing base stations are looked at
  kBSAutoGuessProgress_ExaminingBase = 14,   // with the base station's browse record
  kBSAutoGuessProgress_Started = 15,
  kBSAutoGuessProgress_Complete = 16,  // status: the error result
};

// Keys of the completion dictionary (progress 16).
inline constexpr char kBSAutoGuessComplete_ErrorResult[] = "BSAutoGuessComplete_ErrorResult";
inline constexpr char kBSAutoGuessComplete_Suggestions[] = "BSAutoGuessComplete_Suggestions";

// -6705 for a null out-parameter; -6728 when memory runs out; the assistant
// core's status when its context cannot be made; else a new context.
MXPStatus BSAutoGuess_Create(AutoGuessContextRef* outContext);
// -6705 for a null context; else releases what the context holds and frees it.
MXPStatus BSAutoGuess_Release(AutoGuessContextRef context);
// -6705 for a null context; else the assistant core's answer.
MXPStatus BSAutoGuess_SetAssistantCallback(AutoGuessContextRef context,
                                           assistant_callback_t callback, void* refcon);
MXPStatus BSAutoGuess_SetProgressCallback(AutoGuessContextRef context,
                                          assistant_progress_t callback, void* refcon);
// Starts a guess over `input` (held, not copied). -6705 for a null context
// or a null or empty input; -6728; -6709 while the engine is marked running
// (also after a guess that ended with an error); else 0 and report 15.
MXPStatus BSAutoGuess_PerformGuess(AutoGuessContextRef context, const wb::Dictionary* input);
// Any thread. -6705 for a null context; -6771 when a guess was running or
// already cancelled, -6720 when none was. A worker waiting for the main
// thread to announce a trace entry stops waiting.
MXPStatus BSAutoGuess_Cancel(AutoGuessContextRef context);
