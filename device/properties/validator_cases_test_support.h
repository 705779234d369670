#pragma once
// Case tables for the validators' tests: each case sets values on the
// dual-band fixture's model, keeps the capabilities it names out of the
// family's tested ones, validates one property on every instance and
// compares the pairs and the status.
#include "core/values/cf_build_format.h"
#include "device/basestation/basestation.h"
#include "device/basestation/basestation_internal.h"
#include "device/properties/property_validation.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace validator_cases {

struct ValidatorSetting {
  const char* code;
  enum { Text, Int, Bool, Format, Real } kind;
  std::string text;
  int32_t number = 0;
  int which = eWhichValue_Current;  // eWhichValue_Original: as read from the device
  double real = 0;
};
inline ValidatorSetting Text(const char* code, std::string text) {
  return {code, ValidatorSetting::Text, std::move(text)};
}
inline ValidatorSetting Int(const char* code, int32_t number) { return {code, ValidatorSetting::Int, {}, number}; }
inline ValidatorSetting Bool(const char* code, bool on) { return {code, ValidatorSetting::Bool, {}, on ? 1 : 0}; }
// A number without an integer value: integer reads of it fail.
inline ValidatorSetting Real(const char* code, double real) {
  return {code, ValidatorSetting::Real, {}, 0, eWhichValue_Current, real};
}
// The setting as read from the device (an original value, no pending change).
inline ValidatorSetting FromDevice(ValidatorSetting setting) {
  setting.which = eWhichValue_Original;
  return setting;
}
// A value in the property-list builder's format ("{problems=[{code=pubP;}]}").
inline ValidatorSetting Value(const char* code, std::string format) {
  return {code, ValidatorSetting::Format, std::move(format)};
}

struct ValidatorCase {
  const char* name;
  const char* validated;
  std::vector<const char*> features;  // of the tested capabilities, those the device has
  std::vector<ValidatorSetting> settings;
  std::vector<std::pair<const char*, const char*>> expected;  // property, problem
  bool importedFromFile = false;
  bool diskPasswordEdited = false;
  MXPStatus status = kMXPStatus_NoError;
};

using ProblemPairs = std::vector<std::pair<std::string, std::string>>;

inline void ApplyValidatorSetting(BaseStation& model, const ValidatorSetting& setting) {
  const MXPPropertyCode code = BSCodeFromText(setting.code);
  switch (setting.kind) {
    case ValidatorSetting::Text:
      ASSERT_EQ(model.SetPropertyStringForCode(code, setting.text.c_str(), setting.which), 0) << setting.code;
      break;
    case ValidatorSetting::Int:
      ASSERT_EQ(model.SetPropertyIntForCode(code, setting.number, setting.which), 0) << setting.code;
      break;
    case ValidatorSetting::Bool:
      ASSERT_EQ(model.SetPropertyBoolForCode(code, setting.number != 0, setting.which), 0) << setting.code;
      break;
    case ValidatorSetting::Real:
      ASSERT_EQ(model.SetPropertyForCode(code, wb::MakeReal(setting.real).get(), setting.which), 0) << setting.code;
      break;
    case ValidatorSetting::Format: {
      wb::ValuePtr value;
      ASSERT_EQ(CFCreateWithFormat(&value, setting.text.c_str()), 0) << setting.code;
      ASSERT_EQ(model.SetPropertyForCode(code, value.get(), setting.which), 0) << setting.code;
      break;
    }
  }
}

// The values are set while the device has every tested capability, as if
// read from it; then the capabilities the case lacks are taken away.
inline ProblemPairs ValidateCase(const ValidatorCase& c, std::span<const char* const> testedFeatures,
                                 MXPStatus* outStatus) {
  auto model = wb::testing::ModelFromFixture("basestation_dualband");
  EXPECT_TRUE(model);
  if (!model) return {};
  for (const char* feature : testedFeatures) model->AddFeature(BSCodeFromText(feature));
  model->SetImportedFromFile(c.importedFromFile);
  model->SetDiskPasswordEdited(c.diskPasswordEdited);
  for (const ValidatorSetting& setting : c.settings) ApplyValidatorSetting(*model, setting);
  for (const char* feature : testedFeatures) {
    if (std::none_of(c.features.begin(), c.features.end(), [&](const char* f) { return !std::strcmp(f, feature); })) {
      model->RemoveFeature(BSCodeFromText(feature));
    }
  }
  std::vector<BSPropertyProblem> problems;
  *outStatus = PropertyInfo_ValidateAllInstances(model.get(), BSCodeFromText(c.validated), &problems);
  ProblemPairs pairs;
  for (const BSPropertyProblem& p : problems) {
    EXPECT_TRUE(BSProblemCode_IsReportedUnder(p.problem, p.property)) << c.name;
    pairs.emplace_back(BSCodeText(p.property), BSCodeText(p.problem));
  }
  return pairs;
}

inline void RunValidatorCases(std::span<const ValidatorCase> cases, std::span<const char* const> testedFeatures) {
  for (const ValidatorCase& c : cases) {
    ProblemPairs expected;
    for (const auto& [property, problem] : c.expected) expected.emplace_back(property, problem);
    MXPStatus status = kMXPStatus_NoError;
    EXPECT_EQ(ValidateCase(c, testedFeatures, &status), expected) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
  }
}

inline std::string Bytes(size_t n, char c = 'a') { return std::string(n, c); }

}  // namespace validator_cases
