#pragma once
// The record behind AutoGuessContextRef, shared by the engine's own files
// (the worker, the input and facts, the decision states, the suggestions)
// and their tests. While a guess runs only its worker touches the input,
// the suggestions, the settings cache and the two working lists.
#include "core/log/log.h"
#include "engines/autoguess/bs_autoguess.h"
#include "host/runtime/clock.h"
#include "host/values/value.h"

#include <cstdint>
#include <memory>
#include <mutex>

WB_LOG_CATEGORY_EXTERN(autoguess_misc);

struct AutoGuessContext {
  // The input of the current guess; held, not copied.
  wb::Ref<wb::Dictionary> input;
  // The suggestions of the current guess in the order they were made; made
  // fresh by each BSAutoGuess_PerformGuess.
  wb::Ref<wb::Array> suggestions;
  // Settings of base stations read during the guess, keyed by MAC address
  // text; an empty dictionary marks a base station that could not be read.
  wb::Ref<wb::Dictionary> settingsCache;
  // The cache's keys by the address they name while an
  // AutoGuessSettingsCacheScope lives (bs_autoguess_facts.h); null otherwise.
  struct AutoGuessCacheKeys* cacheKeys = nullptr;
  // The working list of browse records; grows when the engine browses on a
  // network it joined.
  wb::Ref<wb::Array> browsedBaseStations;
  // The working list of scan records; grows when a directed scan finds a network.
  wb::Ref<wb::Array> scannedNetworks;
  // The status the last guess ended with.
  MXPStatus errorResult = 0;
  // The engine's own assistant context: run state, question and progress callbacks.
  AssistantContextRef assistant = nullptr;

  // Where the worker waits for the main thread to announce a trace entry;
  // shared with the announcements in flight, which may outlive the context.
  std::shared_ptr<struct AutoGuessTraceGate> traceGate;
};

// The six bytes of a hardware address as one number, the key of the engine's
// maps of addresses.
inline uint64_t _AutoGuessAddressKey(const uint8_t address[6]) {
  uint64_t key = 0;
  for (int i = 0; i < 6; ++i) key = key << 8 | address[i];
  return key;
}

// A cancel wakes the waiting worker through the lock and condition.
struct AutoGuessTraceGate {
  std::mutex lock;
  ClockCondition changed;
  uint64_t posted = 0;     // guarded by lock; announcements posted
  uint64_t delivered = 0;  // guarded by lock; announcements the main thread has made
};
