#include "engines/autoguess/bs_autoguess.h"

#include "engines/autoguess/bs_autoguess_internal.h"

#include <gtest/gtest.h>

namespace {

TEST(AutoGuessContext, CreateAndReleaseCheckTheirHandles) {
  EXPECT_EQ(BSAutoGuess_Create(nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(BSAutoGuess_Release(nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(BSAutoGuess_Cancel(nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(BSAutoGuess_SetProgressCallback(nullptr, nullptr, nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(BSAutoGuess_SetAssistantCallback(nullptr, nullptr, nullptr), kMXPStatus_BadArgument);

  AutoGuessContextRef context = nullptr;
  ASSERT_EQ(BSAutoGuess_Create(&context), kMXPStatus_NoError);
  ASSERT_NE(context, nullptr);
  EXPECT_NE(context->assistant, nullptr);
  // Nothing runs yet: a cancel finds no guess.
  EXPECT_EQ(BSAutoGuess_Cancel(context), kMXPStatus_NotInUse);
  EXPECT_EQ(BSAutoGuess_Release(context), kMXPStatus_NoError);
}

}  // namespace
