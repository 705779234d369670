// The assistant window's click-throughs on the offscreen platform, each on a
// simulated network world of its own; the screenshots go into one folder.
#include "testing/assistant_demo/assistant_click_through.h"

#include <gtest/gtest.h>

namespace {

class AssistantClickThroughTest : public ::testing::TestWithParam<ClickThrough> {};

TEST_P(AssistantClickThroughTest, GoesAsAPersonWouldSeeIt) {
  AssistantClickThrough run(QStringLiteral(WB_SCREENSHOT_DIR), QString::fromUtf8(GetParam().name));
  EXPECT_EQ(GetParam().run(run), "");
}

INSTANTIATE_TEST_SUITE_P(Offscreen, AssistantClickThroughTest, ::testing::ValuesIn(ClickThrough_All()),
                         [](const ::testing::TestParamInfo<ClickThrough>& info) { return std::string(info.param.name); });

}  // namespace
