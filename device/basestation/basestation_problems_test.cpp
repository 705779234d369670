/*
 * Puts problem lists and disk task states into a model as original values and checks the answers
 * read back from it. The first test follows an ignored problem through HasProblem, IgnoreProblem
 * and UnignoreProblem, and shows that edits reach the current value but not the original. The
 * second checks which task wins when several are present.
 */
#include "device/basestation/basestation.h"

#include "core/values/cf_build_format.h"
#include "device/basestation/basestation_internal.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

namespace {

using wb::ValuePtr;

// Parses the text into a value and stores it as the original, as if read from the device.
void SetOriginal(BaseStation& model, const char* code, const char* format) {
  ValuePtr value;
  ASSERT_EQ(CFCreateWithFormat(&value, format), 0);
  ASSERT_EQ(model.SetPropertyForCode(BSCodeFromText(code), value.get(), eWhichValue_Original), 0);
}

TEST(BaseStationProblems, ReportedAndIgnored) {
  auto model = wb::testing::ModelFromFixture("basestation_dualband");
  ASSERT_TRUE(model);
  SetOriginal(*model, "sySt", "{problems=[{code=waCF;}{code=nDNS;}]}");
  // "nDNS" is now both reported and ignored, "waCF" only reported.
  SetOriginal(*model, "syIg", "{problems=[{code=nDNS;}]}");
  bool ignored = false;
  EXPECT_TRUE(model->HasProblem(MXPCode("waCF"), &ignored, eWhichValue_Current));
  EXPECT_FALSE(ignored);
  EXPECT_TRUE(model->HasProblem(MXPCode("nDNS"), &ignored, eWhichValue_Current));
  EXPECT_TRUE(ignored);
  EXPECT_FALSE(model->HasProblem(MXPCode("opNW"), nullptr, eWhichValue_Current));
  EXPECT_FALSE(model->HasProblem(0, nullptr, eWhichValue_Current));

  // Ignoring what is ignored, or un-ignoring what is not, leaves no change.
  ASSERT_EQ(model->IgnoreProblem(MXPCode("nDNS")), 0);
  ASSERT_EQ(model->UnignoreProblem(MXPCode("waCF")), 0);
  EXPECT_TRUE(model->CopyChangedSettings()->empty());
  ASSERT_EQ(model->IgnoreProblem(MXPCode("waCF")), 0);
  // HasProblem doesn't clear the flag, so it is reset before a check that depends on it.
  ignored = false;
  EXPECT_TRUE(model->HasProblem(MXPCode("waCF"), &ignored, eWhichValue_Current));
  EXPECT_TRUE(ignored);
  ignored = false;
  model->HasProblem(MXPCode("waCF"), &ignored, eWhichValue_Original);
  EXPECT_FALSE(ignored);
  ASSERT_EQ(model->UnignoreProblem(MXPCode("waCF")), 0);
  ASSERT_EQ(model->UnignoreProblem(MXPCode("nDNS")), 0);
  ignored = false;
  model->HasProblem(MXPCode("nDNS"), &ignored, eWhichValue_Current);
  EXPECT_FALSE(ignored);
  EXPECT_EQ(model->IgnoreProblem(0), kMXPStatus_BadArgument);
  // Drops the edited "syIg", so that the next call sees the new original, which has no "problems"
  // list.
  ASSERT_EQ(model->ClearChanges(), 0);
  SetOriginal(*model, "syIg", "{}");
  EXPECT_EQ(model->IgnoreProblem(MXPCode("waCF")), kMXPStatus_NotFound);
}

TEST(BaseStationProblems, DiskTask) {
  BaseStation model;
  EXPECT_EQ(model.GetDiskTaskProblem(), 0u);
  // The states are filled from the lowest priority up, so each new one takes over the answer.
  // Emptying "deSt" at the end lets "daSt" win again.
  SetOriginal(model, "dmSt", "{step=1;}");
  EXPECT_EQ(model.GetDiskTaskProblem(), MXPCode("MigI"));
  SetOriginal(model, "daSt", "{step=1;}");
  EXPECT_EQ(model.GetDiskTaskProblem(), MXPCode("ArcI"));
  SetOriginal(model, "deSt", "{step=1;}");
  EXPECT_EQ(model.GetDiskTaskProblem(), MXPCode("EraI"));
  SetOriginal(model, "deSt", "{}");
  EXPECT_EQ(model.GetDiskTaskProblem(), MXPCode("ArcI"));
}

}  // namespace
