/*
 * Checks the relay by logging steps from inside the step callback and then comparing the log with
 * the promised order, thread and result. The first test runs 9 chunks through 3 stages with one
 * lane and with two. The second makes chosen steps fail and uses a latch to hold an earlier
 * failing step back until a later one is about to fail.
 */
#include "host/runtime/chunk_relay.h"

#include "host/runtime/bounded_test_wait.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

struct Step {
  int lane;
  size_t chunk;
  size_t stage;
};

// Every step as it began, in order of beginning.
struct StepLog {
  std::mutex lock;
  std::vector<Step> steps;
  void add(int lane, size_t chunk, size_t stage) {
    // Both lanes add steps. A step logs while it holds its stage's turn, so entries of one stage
    // stand in turn order, while entries of different stages may interleave freely.
    std::lock_guard<std::mutex> hold(lock);
    steps.push_back({lane, chunk, stage});
  }
};

TEST(ChunkRelay, EachStageTakesTheChunksInOrderAndAChunkKeepsItsThread) {
  constexpr size_t kChunks = 9, kStages = 3;
  for (int lanes : {1, 2}) {
    SCOPED_TRACE(lanes);
    StepLog log;
    EXPECT_EQ(ChunkRelay_Run(kChunks, kStages, lanes, "relay test",
                             [&](int lane, size_t chunk, size_t stage) {
                               log.add(lane, chunk, stage);
                               return kMXPStatus_NoError;
                             }),
              kMXPStatus_NoError);
    ASSERT_EQ(log.steps.size(), kChunks * kStages);
    std::vector<size_t> nextChunk(kStages, 0);
    std::vector<int> laneOfChunk(kChunks, -1);
    for (const Step& step : log.steps) {
      // Each stage has its own counter, so its entries must read chunk 0, 1, 2 and so on, wherever
      // other stages fall between them.
      EXPECT_EQ(step.chunk, nextChunk[step.stage]++) << "stage " << step.stage;
      if (step.stage > 0) { EXPECT_EQ(step.lane, laneOfChunk[step.chunk]) << "chunk " << step.chunk; }
      laneOfChunk[step.chunk] = step.lane;
    }
    for (size_t chunk = 0; chunk < kChunks; ++chunk) {
      // With two lanes chunk 4 belongs to the caller and chunk 5 to the started thread.
      EXPECT_EQ(laneOfChunk[chunk], lanes == 1 ? 0 : static_cast<int>(chunk % 2));
    }
  }
}

// Steps are numbered chunk * 2 + stage; step n fails with -(100 + n). A
// later step may fail before an earlier one does: the earlier failure is
// still the result, and no step after the earliest failure begins.
TEST(ChunkRelay, TheEarliestFailedStepIsTheResultAndNothingLaterBegins) {
  constexpr size_t kNone = SIZE_MAX;
  struct Case {
    const char* name;
    int lanes;
    size_t failing;
    size_t failingFirstInTime;  // a later step, failing before `failing` does
    size_t lastBegun;
  } cases[] = {
      {"one thread, the write of chunk 2", 1, 5, kNone, 5},
      {"the write of chunk 2; chunk 3 may be enciphered meanwhile", 2, 5, kNone, 6},
      {"the cipher of chunk 3 fails first, the write of chunk 2 after it", 2, 5, 6, 6},
      {"the first step", 2, 0, kNone, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StepLog log;
    TestLatch laterFailed;
    const MXPStatus result =
        ChunkRelay_Run(8, 2, c.lanes, "relay test", [&](int lane, size_t chunk, size_t stage) {
          const size_t number = chunk * 2 + stage;
          log.add(lane, chunk, stage);
          // Step 5 is chunk 2 on lane 0 and step 6 is chunk 3 on lane 1, so this wait blocks only
          // one lane and the other can release it.
          if (number == c.failing && c.failingFirstInTime != kNone) {
            EXPECT_TRUE(laterFailed.waitFor(1));
          }
          if (number == c.failingFirstInTime) laterFailed.countDown();
          if (number != c.failing && number != c.failingFirstInTime) return kMXPStatus_NoError;
          return static_cast<MXPStatus>(-100 - static_cast<int>(number));
        });
    EXPECT_EQ(result, -100 - static_cast<int>(c.failing));
    // An upper bound, since step 6 may or may not begin while step 5 runs. Step 7 needs the turn
    // that step 5 passes on together with its failure, so it never begins.
    for (const Step& step : log.steps) EXPECT_LE(step.chunk * 2 + step.stage, c.lastBegun);
  }
}

}  // namespace
