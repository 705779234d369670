/*
 * Pins what the table lookups answer for a set of known codes, with no device model involved. One
 * test maps codes to control kinds, one reads single descriptor fields, one pairs input formats
 * with maximum lengths, and the last covers problem levels and settings. The code "zzzz" appears
 * in all four as the one without a row.
 */
#include "device/properties/property_queries.h"

#include <gtest/gtest.h>

namespace {

TEST(PropertyQueries, UIKindByValueTypeAndCustomCode) {
  struct Case {
    MXPPropertyCode code;
    MXPStatus status;
    int32_t kind;
  } cases[] = {
      {MXPCode("syNm"), 0, 6},  {MXPCode("raCl"), 0, 1},  {MXPCode("raLC"), 0, 2},
      {MXPCode("syWV"), 0, 3},  {MXPCode("laIP"), 0, 4},  {MXPCode("raMA"), 0, 7},
      {MXPCode("feat"), 0, 5},  {MXPCode("6Wad"), 0, 8},  {MXPCode("WiFi"), 0, 9},
      {MXPCode("prnR"), 0, 17}, {MXPCode("pmTa"), 0, 14}, {MXPCode("mxTa"), 0, 15},
      {MXPCode("wdLs"), 0, 16}, {MXPCode("Prof"), kMXPStatus_Absent, -1},
      {MXPCode("zzzz"), kMXPStatus_Absent, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Starting at -1 lets the two kMXPStatus_Absent cases also show that a failed lookup leaves
    // the out value untouched.
    int32_t kind = -1;
    EXPECT_EQ(BSGetPropertyUIKind(c.code, &kind), c.status);
    EXPECT_EQ(kind, c.kind);
  }
}

TEST(PropertyQueries, DescriptorFieldsAndUnknownCodes) {
  const PropertyInfo* row = nullptr;
  ASSERT_EQ(PropertyInfo_Lookup(MXPCode("raKT"), &row), 0);
  EXPECT_EQ(row->code, MXPCode("raKT"));
  EXPECT_EQ(PropertyInfo_Lookup(MXPCode("zzzz"), &row), kMXPStatus_Absent);
  // A missing out pointer gives Absent here, while the two status-returning getters below answer
  // MissingOrWrongType for bad arguments.
  EXPECT_EQ(PropertyInfo_Lookup(MXPCode("raKT"), nullptr), kMXPStatus_Absent);

  uint32_t uiType = 99;
  EXPECT_EQ(PropertyInfo_GetUIType(0, &uiType), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(PropertyInfo_GetUIType(MXPCode("syPW"), &uiType), 0);
  EXPECT_EQ(uiType, 2u);
  // This form returns the type directly, so 0 has to stand for an unknown code.
  EXPECT_EQ(BSGetPropertyUIType(MXPCode("zzzz")), 0u);
  MXPPropertyCode feature = 0;
  EXPECT_EQ(PropertyInfo_GetRequiredFeature(MXPCode("WiFi"), &feature), 0);
  EXPECT_EQ(feature, MXPCode("wiPL"));
  EXPECT_EQ(PropertyInfo_GetRequiredFeature(MXPCode("WiFi"), nullptr), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(BSGetPropertyMaxLength(MXPCode("syNm")), 63u);
  EXPECT_EQ(BSGetPropertyMaxLength(MXPCode("zzzz")), 0u);
}

TEST(PropertyQueries, InputFormatByControlAndClass) {
  struct Case {
    MXPPropertyCode code;
    int32_t kind;
    uint32_t maximum;
  } cases[] = {
      {MXPCode("syPW"), 3, 32},   // a password control
      {MXPCode("syNm"), 1, 63},   // class 2
      {MXPCode("syDN"), 12, 63},  // class 13
      {MXPCode("laIP"), 5, 0xFFFFFFFF},  // class 7
      {MXPCode("raKT"), 4, 0x23C345C4},  // class 5
      {MXPCode("raCh"), 0, 14},   // no class
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    uint32_t maximum = 0;
    EXPECT_EQ(BSGetPropertyInputFormat(c.code, &maximum), c.kind);
    EXPECT_EQ(maximum, c.maximum);
  }
  uint32_t maximum = 7;
  // Kind 0 has three sources: a row with no class (raCh, which still gives its maximum 14), a code
  // without a row, and a missing out pointer, even for syNm, whose kind is otherwise 1.
  EXPECT_EQ(BSGetPropertyInputFormat(MXPCode("zzzz"), &maximum), 0);
  EXPECT_EQ(BSGetPropertyInputFormat(MXPCode("syNm"), nullptr), 0);
}

TEST(PropertyQueries, ProblemCodes) {
  EXPECT_TRUE(BSIsKnownProblemCode(MXPCode("waSN")));
  // The generic validation codes are a separate set, so validation can report gErA although this
  // lookup does not know it.
  EXPECT_FALSE(BSIsKnownProblemCode(MXPCode("gErA")));
  EXPECT_EQ(BSProblemCodeGetLevel(MXPCode("ppBP")), 1);
  EXPECT_EQ(BSProblemCodeGetLevel(MXPCode("anyP")), 0);
  EXPECT_EQ(BSProblemCodeGetLevel(MXPCode("zzzz")), 0);
  EXPECT_EQ(BSProblemCodeGetSettingCode(MXPCode("ppBP")), MXPCode("pePW"));
  EXPECT_EQ(BSProblemCodeGetSettingCode(MXPCode("fsck")), 0u);
  EXPECT_EQ(BSProblemCodeGetSettingCode(MXPCode("zzzz")), 0u);
}

}  // namespace
