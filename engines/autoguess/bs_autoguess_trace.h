#pragma once
// The state trace of a guess: one entry per decision of the machine, in the
// order they were made, shared by every suggestion of the guess. Each entry
// is appended on the worker and then announced synchronously on the main
// thread by a local notification; the wait for it ends when the guess is
// cancelled, so a main thread that cancels and then waits for the worker
// never waits on it in turn.
#include "engines/autoguess/bs_autoguess.h"
#include "host/values/value.h"

#include <cstddef>
#include <cstdint>

// Posted on NotificationCenter::Default() with no sender; its user info holds
// the trace under kBSAutoGuess_StateTrace (a copy taken when it was posted).
inline constexpr char kBSAutoGuess_DebugProgressNotification[] =
    "com.vanto.wavebox.autoguess.debug.progress";

// Keys of a trace entry.
inline constexpr char kAutoGuessTraceKey_Title[] = "KEY_TITLE";
inline constexpr char kAutoGuessTraceKey_Signature[] = "KEY_SIGNATURE";
inline constexpr char kAutoGuessTraceKey_Valid[] = "KEY_VALID";
inline constexpr char kAutoGuessTraceKey_Value[] = "KEY_VALUE";

// A formatted title: at most 999 bytes of text and a NUL. Each caller has its
// own, so engines on different workers never share one.
struct AutoGuessStepTitle {
  static constexpr size_t kCapacity = 1000;
  char text[kCapacity];
};

// Formats a title (the state number, then the title's values; "%@" takes a
// wb::Value*) into `buffer`, cut without splitting a UTF-8 character, and
// returns its text.
const char* _AutoGuessStepTitle(AutoGuessStepTitle* buffer, const char* format, ...);

// Append {"KEY_TITLE", "KEY_SIGNATURE", "KEY_VALID": true[, "KEY_VALUE"]} to
// `trace`, log it and announce the trace. Nothing happens without a trace or
// with a missing or empty title or signature. `context` is the guess's (its
// cancellation ends the wait for the announcement); none announces without
// waiting.
void LogUnconfigGuessCriterionTrue(AutoGuessContextRef context, wb::Array* trace, const char* title,
                                   const char* signature);
void LogUnconfigGuessCriterionTrueWithInt32Value(AutoGuessContextRef context, wb::Array* trace,
                                                 const char* title, const char* signature,
                                                 int32_t value);
