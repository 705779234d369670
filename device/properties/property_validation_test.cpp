/*
 * Checks the validation layer from its problem list up to the walk over radios, using a dual-band
 * fixture where a model is needed. SetValue builds a value from a format text and writes it as the
 * current value, and Instances records the key paths a walk visits, with an optional path to fail
 * on. Some tests change settings or features midway, so their steps depend on their order. The
 * rest cover message keys, address rules and the binding of validators to descriptor rows.
 */
#include "device/properties/property_validation.h"

#include "core/platform/localized_strings.h"
#include "core/values/cf_build_format.h"
#include "device/basestation/basestation.h"
#include "device/basestation/basestation_internal.h"
#include "device/mxp/mxp_product_table.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Problems = std::vector<BSPropertyProblem>;

void SetValue(BaseStation& model, const char* code, const char* format) {
  wb::ValuePtr value;
  // A failed ASSERT returns from this helper alone: the failure is recorded, but the calling test
  // goes on.
  ASSERT_EQ(CFCreateWithFormat(&value, format), 0);
  ASSERT_EQ(model.SetPropertyForCode(BSCodeFromText(code), value.get(), eWhichValue_Current), 0);
}

std::vector<std::string> Instances(BaseStation* model, const char* code, const char* failOn = nullptr) {
  std::vector<std::string> paths;
  PropertyInfo_ForEachInstance(model, BSCodeFromText(code), [&](const char* path) {
    // The pointer is good for this call alone, so the text is copied.
    paths.push_back(path);
    // A nonzero status ends the walk, which makes `failOn` the last path recorded. The status the
    // walk returns is not looked at.
    return failOn && paths.back() == failOn ? kMXPStatus_MissingOrWrongType : kMXPStatus_NoError;
  });
  return paths;
}

TEST(PropertyProblems, AddedOnceInFirstSeenOrder) {
  Problems list;
  BSPropertyProblems_Add(MXPCode("raNm"), kBSProblem_Required, &list);
  BSPropertyProblems_Add(MXPCode("syNm"), kBSProblem_Required, &list);
  BSPropertyProblems_Add(MXPCode("raNm"), kBSProblem_Required, &list);
  BSPropertyProblems_Add(MXPCode("raNm"), kBSProblem_TooLong, &list);
  // Four adds leave three pairs: the second raNm with gErA is dropped, while raNm with gErC is a
  // different pair.
  const Problems expected = {{MXPCode("raNm"), kBSProblem_Required},
                             {MXPCode("syNm"), kBSProblem_Required},
                             {MXPCode("raNm"), kBSProblem_TooLong}};
  EXPECT_EQ(list, expected);
  BSPropertyProblems_Add(MXPCode("raNm"), kBSProblem_Required, nullptr);  // no list: nothing happens
}

TEST(PropertyProblems, MessageKeysAndReportingProperties) {
  EXPECT_EQ(BSProblemCode_MessageKey(MXPCode("gErA")), "gErA");
  EXPECT_EQ(BSProblemCode_MessageKey(MXPCode("gErH")), "gErH");
  EXPECT_EQ(BSProblemCode_MessageKey(MXPCode("pubP")), "vErr.pubP");
  // The characters just before A and just after H mark both ends of the generic range.
  EXPECT_FALSE(BSProblemCode_IsGeneric(MXPCode("gEr@")));
  EXPECT_FALSE(BSProblemCode_IsGeneric(MXPCode("gErI")));
  EXPECT_TRUE(BSProblemCode_IsReportedUnder(MXPCode("rWAB"), MXPCode("bsWF")));
  EXPECT_TRUE(BSProblemCode_IsReportedUnder(MXPCode("gErC"), MXPCode("syNm")));
  EXPECT_FALSE(BSProblemCode_IsReportedUnder(MXPCode("rWAB"), MXPCode("syPW")));
  EXPECT_FALSE(BSProblemCode_IsReportedUnder(MXPCode("zzzz"), MXPCode("syPW")));
  // Exactly five of the codes validation reports may be ignored.
  std::vector<std::string> ignorable;
  for (const BSSpecificProblem& row : BSSpecificProblems()) {
    if (MXPProblemCode_IsIgnorable(row.problem)) ignorable.push_back(BSCodeText(row.problem));
  }
  // The list follows the row order of the problem table, so moving one of these rows changes it
  // too.
  EXPECT_EQ(ignorable, (std::vector<std::string>{"pubP", "waSN", "waCF", "opNW", "nDNS"}));
}

// Each problem validation reports has its own message in the string table.
TEST(PropertyProblems, EveryProblemHasItsMessage) {
  for (const BSSpecificProblem& row : BSSpecificProblems()) {
    const std::string key = BSProblemCode_MessageKey(row.problem);
    // A key without an entry comes back unchanged, so a differing text shows that the entry
    // exists.
    EXPECT_NE(LocString_ValidationErrorText(key.c_str())->str(), key);
  }
}

TEST(PropertyProblems, IgnoredThroughSyIg) {
  auto model = wb::testing::ModelFromFixture("basestation_dualband");
  ASSERT_TRUE(model);
  EXPECT_FALSE(BSIsProblemIgnored(model.get(), MXPCode("opNW")));
  SetValue(*model, "syIg", "{problems=[]}");
  EXPECT_FALSE(BSIsProblemIgnored(model.get(), MXPCode("opNW")));
  SetValue(*model, "syIg", "{problems=[{code=nDNS;}{code=opNW;}]}");
  // opNW is the second entry, so the search has to go past nDNS to find it.
  EXPECT_TRUE(BSIsProblemIgnored(model.get(), MXPCode("opNW")));
  EXPECT_FALSE(BSIsProblemIgnored(model.get(), MXPCode("pubP")));
  // An entry without a readable code ends the walk.
  SetValue(*model, "syIg", "{problems=[{name=x;}{code=opNW;}]}");
  EXPECT_FALSE(BSIsProblemIgnored(model.get(), MXPCode("opNW")));
}

TEST(PropertyValidation, ValidateFindsTheRow) {
  auto model = wb::testing::ModelFromFixture("basestation_dualband");
  ASSERT_TRUE(model);
  Problems list;
  // Neither this path nor the next leads to a descriptor row. Both calls must also leave `list`
  // empty, or the comparison at the end fails.
  EXPECT_EQ(PropertyInfo_Validate(model.get(), "zzzz", &list), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(PropertyInfo_Validate(model.get(), "toolong", &list), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(PropertyInfo_Validate(model.get(), "raMA", &list), kMXPStatus_NoError);  // no validator
  ASSERT_EQ(model->SetPropertyStringForCode(MXPCode("syNm"), "", eWhichValue_Current), 0);
  EXPECT_EQ(PropertyInfo_Validate(model.get(), "syNm", &list), kMXPStatus_NoError);
  // This run meets the same empty name again. The single expected pair shows that runs sharing a
  // list do not repeat a problem, and that a finding leaves the status at 0.
  EXPECT_EQ(PropertyInfo_ValidateAllInstances(model.get(), MXPCode("syNm"), &list), kMXPStatus_NoError);
  const Problems expected = {{MXPCode("syNm"), kBSProblem_Required}};
  EXPECT_EQ(list, expected);
}

TEST(PropertyValidation, InstancesPerDeviceAndPerRadio) {
  auto model = wb::testing::ModelFromFixture("basestation_dualband");
  ASSERT_TRUE(model);
  // The wdLs result below depends on this capability: with it the walk picks the radio that has
  // the 2.4 GHz modes, here radio 1.
  model->AddFeature(MXPCode("sbDB"));
  using Paths = std::vector<std::string>;
  EXPECT_EQ(Instances(model.get(), "syNm"), Paths{"syNm"});
  EXPECT_EQ(Instances(model.get(), "raNm"), (Paths{"WiFi.radios.[0].raNm", "WiFi.radios.[1].raNm"}));
  EXPECT_EQ(Instances(model.get(), "mxTa"), (Paths{"WiFi.radios.[0].mxTa", "WiFi.radios.[1].mxTa"}));
  EXPECT_EQ(Instances(model.get(), "wdLs"), Paths{"WiFi.radios.[1].wdLs"});  // radio 1 has the 2.4 GHz modes
  // Kept inside each radio but not radio properties: never validated.
  for (const char* code : {"raLC", "raLF", "raPx", "raTr", "bsWM", "bsRM"}) {
    EXPECT_EQ(Instances(model.get(), code), Paths{}) << code;
  }
  // A failure on radio 0 stops the property.
  EXPECT_EQ(Instances(model.get(), "raNm", "WiFi.radios.[0].raNm"), Paths{"WiFi.radios.[0].raNm"});
  // Without the dual-band capability "wdLs" is radio 0's.
  model->RemoveFeature(MXPCode("sbDB"));
  EXPECT_EQ(Instances(model.get(), "wdLs"), Paths{"WiFi.radios.[0].wdLs"});
  // No readable "WiFi": no radio instance.
  SetValue(*model, "WiFi", "{}");
  EXPECT_EQ(Instances(model.get(), "raNm"), Paths{});
  EXPECT_EQ(Instances(model.get(), "mxTa"), Paths{});
}

TEST(PropertyValidation, IPv4Rules) {
  uint32_t address = 0;
  ASSERT_EQ(Validation_ParseIPv4("10.0.1.2:514/24", &address), kMXPStatus_NoError);  // suffixes ignored
  // The octets fill the number from the top: 10, 0, 1 and 2 give 0A, 00, 01 and 02.
  EXPECT_EQ(address, 0x0A000102u);
  EXPECT_NE(Validation_ParseIPv4("10.0.1", &address), kMXPStatus_NoError);
  // Text after the address and its suffixes does not parse.
  EXPECT_EQ(Validation_ParseIPv4("10.0.1.2 x", &address), kMXPStatus_Malformed);
  EXPECT_EQ(Validation_ParseIPv4("10.0.1.2:514/24x", &address), kMXPStatus_Malformed);
  uint8_t v6[16] = {};
  EXPECT_EQ(Validation_ParseIPv6("fe80::1%2", v6), kMXPStatus_NoError);
  // Bytes are stored in the order written, so fe80 puts 0xfe first.
  EXPECT_EQ(v6[0], 0xfe);
  EXPECT_EQ(Validation_ParseIPv6("fe80::zz", v6), kMXPStatus_Malformed);
  EXPECT_FALSE(Validation_IsUnicastIPv4(0));
  EXPECT_FALSE(Validation_IsUnicastIPv4(0xFFFFFFFFu));
  EXPECT_FALSE(Validation_IsUnicastIPv4(0xE0000001u));
  EXPECT_FALSE(Validation_IsUnicastIPv4(0xEFFFFFFFu));
  EXPECT_TRUE(Validation_IsUnicastIPv4(0xDFFFFFFFu));
  EXPECT_TRUE(Validation_IsUnicastIPv4(0xF0000000u));
}

// Every validator a descriptor row names is in the program.
TEST(PropertyValidation, EveryRowValidatorIsBound) {
  PropertyInfoMap_Get();  // resolves the procedures by name
  // Collecting names in a set lets a failing run list all unbound validators at once, each a
  // single time even when several rows share it.
  std::set<std::string> unbound;
  for (const PropertyInfo& row : PropertyInfoTable()) {
    if (row.validatorName && !PropertyInfo_GetValidator(&row)) unbound.insert(row.validatorName);
  }
  EXPECT_EQ(unbound, std::set<std::string>{});
}

}  // namespace
