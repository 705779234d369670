/*
 * Checks the relay from a record of the steps it began. Each test passes a step function that logs
 * lane, piece and stage under a lock, since two threads may call it at once, and reads the log
 * after PieceRelay_Run has returned. One test lets the steps succeed and checks order and lanes;
 * the other makes chosen steps fail and checks the result and how far the job went.
 */
#include "host/runtime/piece_relay.h"

#include "host/runtime/bounded_test_wait.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

struct Step {
  int lane;
  size_t piece;
  size_t stage;
};

// Every step as it began, in order of beginning.
struct StepLog {
  std::mutex lock;
  std::vector<Step> steps;
  void add(int lane, size_t piece, size_t stage) {
    std::lock_guard<std::mutex> hold(lock);
    steps.push_back({lane, piece, stage});
  }
};

TEST(PieceRelay, EachStageTakesThePiecesInOrderAndAPieceKeepsItsThread) {
  constexpr size_t kPieces = 9, kStages = 3;
  for (int lanes : {1, 2}) {
    SCOPED_TRACE(lanes);
    StepLog log;
    EXPECT_EQ(PieceRelay_Run(kPieces, kStages, lanes, "relay test",
                             [&](int lane, size_t piece, size_t stage) {
                               log.add(lane, piece, stage);
                               return kMXPStatus_NoError;
                             }),
              kMXPStatus_NoError);
    ASSERT_EQ(log.steps.size(), kPieces * kStages);
    std::vector<size_t> nextPiece(kStages, 0);
    std::vector<int> laneOfPiece(kPieces, -1);
    for (const Step& step : log.steps) {
      // Each stage has its own count, so stages may interleave in the log as long as pieces 0, 1,
      // 2 and so on stay in order within a stage.
      EXPECT_EQ(step.piece, nextPiece[step.stage]++) << "stage " << step.stage;
      if (step.stage > 0) EXPECT_EQ(step.lane, laneOfPiece[step.piece]) << "piece " << step.piece;
      laneOfPiece[step.piece] = step.lane;
    }
    for (size_t piece = 0; piece < kPieces; ++piece) {
      // With two lanes the caller takes the even pieces and the other thread the odd ones.
      EXPECT_EQ(laneOfPiece[piece], lanes == 1 ? 0 : static_cast<int>(piece % 2));
    }
  }
}

// Steps are numbered piece * 2 + stage; step n fails with -(100 + n). A
// later step may fail before an earlier one does: the earlier failure is
// still the result, and no step after the earliest failure begins.
TEST(PieceRelay, TheEarliestFailedStepIsTheResultAndNothingLaterBegins) {
  constexpr size_t kNone = SIZE_MAX;
  struct Case {
    const char* name;
    int lanes;
    size_t failing;
    size_t failingFirstInTime;  // a later step, failing before `failing` does
    size_t lastBegun;
  } cases[] = {
      {"one thread, the write of piece 2", 1, 5, kNone, 5},
      {"the write of piece 2; piece 3 may be enciphered meanwhile", 2, 5, kNone, 6},
      {"the cipher of piece 3 fails first, the write of piece 2 after it", 2, 5, 6, 6},
      {"the first step", 2, 0, kNone, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StepLog log;
    TestLatch laterFailed;
    const MXPStatus result =
        PieceRelay_Run(8, 2, c.lanes, "relay test", [&](int lane, size_t piece, size_t stage) {
          const size_t number = piece * 2 + stage;
          log.add(lane, piece, stage);
          // Step 5 (piece 2, on the caller) waits here until step 6 (piece 3, on the other thread)
          // has failed, which forces the later failure to come first.
          if (number == c.failing && c.failingFirstInTime != kNone) {
            EXPECT_TRUE(laterFailed.waitFor(1));
          }
          if (number == c.failingFirstInTime) laterFailed.countDown();
          if (number != c.failing && number != c.failingFirstInTime) return kMXPStatus_NoError;
          return static_cast<MXPStatus>(-100 - static_cast<int>(number));
        });
    EXPECT_EQ(result, -100 - static_cast<int>(c.failing));
    // An upper bound, not an equality: in the second case step 6 begins only if it gets in before
    // step 5 has failed.
    for (const Step& step : log.steps) EXPECT_LE(step.piece * 2 + step.stage, c.lastBegun);
  }
}

}  // namespace
