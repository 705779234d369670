/*
 * Runs a job's steps on the calling thread and, given more than one lane and piece, on a second
 * thread. Each thread walks its own pieces, and both meet at a locked table that holds the next
 * piece for each stage. A step waits there for its turn, runs outside the lock and then passes the
 * turn on. Failures are kept beside that table, and both threads look at them before each step.
 */
#include "host/runtime/piece_relay.h"

#include "host/runtime/clock.h"

#include <pthread.h>

#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct _Relay {
  _Relay(size_t pieces, size_t stages, const PieceRelayStep& step)
      : pieces(pieces), stages(stages), step(step), nextPiece(stages, 0) {}

  const size_t pieces;
  const size_t stages;
  const PieceRelayStep& step;
  std::mutex lock;
  ClockCondition turn;
  std::vector<size_t> nextPiece;          // guarded by lock: per stage, the piece whose turn it is
  size_t failedStep = SIZE_MAX;           // guarded by lock: the earliest failed step
  MXPStatus status = kMXPStatus_NoError;  // guarded by lock: that step's status

  // Waits for the stage's turn to come to `piece`; false when an earlier step failed.
  bool awaitTurn(size_t piece, size_t stage) {
    const size_t number = piece * stages + stage;
    std::unique_lock<std::mutex> hold(lock);
    turn.waitUntil(hold, kClockDistantFuture,
                   [&] { return nextPiece[stage] == piece || failedStep < number; });
    // True while failedStep is still SIZE_MAX or lies after this step: with 2 stages, a failure at
    // step 6 still lets step 5 run, which may fail too and replace the result.
    return failedStep > number;
  }

  void endTurn(size_t piece, size_t stage, MXPStatus result) {
    const size_t number = piece * stages + stage;
    {
      std::lock_guard<std::mutex> hold(lock);
      // The turn passes on after a failure too; failedStep is what stops the next waiter.
      ++nextPiece[stage];
      if (result != kMXPStatus_NoError && number < failedStep) {
        failedStep = number;
        status = result;
      }
    }
    turn.notifyAll();
  }

  void run(int lane, size_t stride) {
    for (size_t piece = static_cast<size_t>(lane); piece < pieces; piece += stride) {
      for (size_t stage = 0; stage < stages; ++stage) {
        if (!awaitTurn(piece, stage)) return;
        const MXPStatus result = step(lane, piece, stage);
        endTurn(piece, stage, result);
        if (result != kMXPStatus_NoError) return;
      }
    }
  }
};

}  // namespace

MXPStatus PieceRelay_Run(size_t pieces, size_t stages, int lanes, const char* threadName,
                         const PieceRelayStep& step) {
  if (stages == 0 || !step) return kMXPStatus_BadArgument;
  _Relay relay(pieces, stages, step);
  std::thread other;
  if (lanes > 1 && pieces > 1) {
    try {
      other = std::thread([&relay, threadName] {
        if (threadName) pthread_setname_np(pthread_self(), threadName);
        relay.run(1, 2);
      });
    } catch (const std::system_error&) {
    }
  }
  const bool relayed = other.joinable();
  relay.run(0, relayed ? 2 : 1);
  if (relayed) other.join();
  // Read without the lock, as the other thread has been joined or never ran.
  return relay.status;
}
