/*
 * Runs a grid of chunks and stages on the calling thread and at most one helper, lane 0 taking
 * chunks 0, 2, 4 and lane 1 taking 1, 3, 5. Both share one relay on the caller's stack: a step
 * waits for its stage's turn, runs with the lock released, then passes the turn to the next chunk.
 * A failure is kept by step number and turns away the steps after it.
 */
#include "host/runtime/chunk_relay.h"

#include "host/runtime/clock.h"

#include <pthread.h>

#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct _Relay {
  _Relay(size_t chunks, size_t stages, const ChunkRelayStep& step)
      : chunks(chunks), stages(stages), step(step), nextChunk(stages, 0) {}

  const size_t chunks;
  const size_t stages;
  const ChunkRelayStep& step;
  std::mutex lock;
  ClockCondition turn;
  std::vector<size_t> nextChunk;          // guarded by lock: per stage, the chunk whose turn it is
  size_t failedStep = SIZE_MAX;           // guarded by lock: the earliest failed step
  MXPStatus status = kMXPStatus_NoError;  // guarded by lock: that step's status

  // Waits for the stage's turn to come to `chunk`; false when an earlier step failed.
  bool awaitTurn(size_t chunk, size_t stage) {
    const size_t number = chunk * stages + stage;
    std::unique_lock<std::mutex> hold(lock);
    turn.waitUntil(hold, kClockDistantFuture,
                   [&] { return nextChunk[stage] == chunk || failedStep < number; });
    // Only an earlier failure stops a step: with 6 failed, step 5 still runs and may replace it as
    // the result.
    return failedStep > number;
  }

  void endTurn(size_t chunk, size_t stage, MXPStatus result) {
    const size_t number = chunk * stages + stage;
    {
      std::lock_guard<std::mutex> hold(lock);
      // The turn moves on after a failure too; the waiter sees failedStep under the same lock and
      // gives up.
      ++nextChunk[stage];
      if (result != kMXPStatus_NoError && number < failedStep) {
        failedStep = number;
        status = result;
      }
    }
    turn.notifyAll();
  }

  void run(int lane, size_t stride) {
    for (size_t chunk = static_cast<size_t>(lane); chunk < chunks; chunk += stride) {
      for (size_t stage = 0; stage < stages; ++stage) {
        if (!awaitTurn(chunk, stage)) return;
        const MXPStatus result = step(lane, chunk, stage);
        endTurn(chunk, stage, result);
        if (result != kMXPStatus_NoError) return;
      }
    }
  }
};

}  // namespace

MXPStatus ChunkRelay_Run(size_t chunks, size_t stages, int lanes, const char* threadName,
                         const ChunkRelayStep& step) {
  if (stages == 0 || !step) return kMXPStatus_BadArgument;
  _Relay relay(chunks, stages, step);
  std::thread other;
  if (lanes > 1 && chunks > 1) {
    try {
      other = std::thread([&relay, threadName] {
        if (threadName) pthread_setname_np(pthread_self(), threadName);
        relay.run(1, 2);
      });
    } catch (const std::system_error&) {
    }
  }
  // If the thread could not start, stride 1 makes the caller take the odd chunks as well.
  const bool relayed = other.joinable();
  relay.run(0, relayed ? 2 : 1);
  if (relayed) other.join();
  // Read without the lock: the other lane has been joined.
  return relay.status;
}
