#pragma once
// The decision machine the worker runs: a table of numbered states, each one
// function that makes its test, records the outcome in the trace and names
// the next state. A terminal state appends its suggestion and names none. A
// number without a row in the table ends the guess with -6732.
#include "device/bsref/bsref.h"
#include "engines/autoguess/bs_autoguess.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstddef>
#include <cstdint>

// The working values of one run of the machine.
struct AutoGuessRun {
  AutoGuessContextRef context = nullptr;
  wb::Ref<wb::Array> trace;  // the state trace, shared with the suggestions

  // Read from the input at the start.
  const wb::Dictionary* currentAssociation = nullptr;
  const wb::Array* preferredNetworks = nullptr;
  const wb::Dictionary* prevConfigFiles = nullptr;
  bool hostNotUsingWireless = false;
  bool hostHasPreferredNetworkSupport = false;
  bool hostAssociated = false;
  // The title of state 801 when no unconfigured network is visible.
  const char* noUnconfiguredNetworksTitle = nullptr;

  wb::Ref<wb::Dictionary> chosenBase;  // browse record of the base station being set up
  wb::Ref<wb::Dictionary> network;  // scan record: the unconfigured network, later the one to join
  wb::Ref<wb::Dictionary> unconfiguredNetwork;  // scan record of a device set up over Wi-Fi
  wb::Ref<wb::Dictionary> sourceBase;  // browse record of the base station to extend or replace
  wb::Ref<wb::Array> askUserList;      // records for the user to choose from
  wb::Ref<wb::Dictionary> unconfiguredNetworks;  // SSID_STR -> scan record, from state 801 to 806
  int32_t count = 0;
  bool userChose = false;
  bool preferredConsidered = false;
  BSRef device = nullptr;  // the chosen base station, opened by state 602
  wb::Ref<wb::String> previousName;
  int32_t previousMode = -1;
  int32_t previousRouterMode = -1;
};

// A guess still running after this many states ends with -6732.
inline constexpr int kAutoGuessMaxSteps = 1000;

// Next state of a terminal state: the guess has ended normally.
inline constexpr int32_t kAutoGuessState_End = 0;

// One state: the name it is logged with and its function, which sets
// `*outNext` on success.
using AutoGuessStateFunction = MXPStatus (*)(AutoGuessRun& run, int32_t* outNext);
struct AutoGuessState {
  int32_t number;
  const char* name;
  AutoGuessStateFunction run;
};

// The row of a state number, or null.
const AutoGuessState* _AutoGuessFindState(int32_t number);

// Replaces the table (rows in order of their numbers) for the guesses
// started afterwards; null restores the engine's own.
void _AutoGuessSetStatesForTesting(const AutoGuessState* states, size_t count);

// The value a title shows for a record's value: the value, or the empty
// string when it is missing.
const wb::Value* _AutoGuessTitleValue(const wb::Value* value);
