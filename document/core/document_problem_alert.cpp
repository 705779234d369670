/*
 * Builds the alert for the first validation error of an array. The error gives a setting, a format
 * and perhaps an ignorable code; that code decides between texts of its own and a format filled
 * with the setting's label. A missing table entry comes back as its own key, which the label and
 * format fallbacks rely on.
 */
#include "document/core/document_problem_alert.h"

#include "core/platform/localized_strings.h"
#include "device/bsref/bsref.h"

namespace {

std::string _Text(const wb::Dictionary* error, const char* key) {
  const wb::Value* value = error != nullptr ? error->get(key) : nullptr;
  return value != nullptr && value->asString() != nullptr ? value->asString()->str() : std::string();
}

std::string _Table(const std::string& key, const char* table) {
  wb::Ref<wb::String> text = LocString_FromTable(key.c_str(), table);
  return text ? text->str() : key;
}

}  // namespace

DocumentProblemAlert DocumentProblemAlert_ForErrors(const wb::Array* errors, DocumentProblemLabel labelKind) {
  DocumentProblemAlert alert;
  const wb::Value* first = errors != nullptr ? errors->at(0) : nullptr;
  const wb::Dictionary* error = first != nullptr ? first->asDictionary() : nullptr;
  // Returns before the first button is named, so an alert without an error has no texts at all.
  if (error == nullptr) return alert;
  const std::string setting = _Text(error, kValidationErrorKey_BSSetting);
  const std::string format = _Text(error, kValidationErrorKey_ErrFormat);
  const std::string problem = _Text(error, kValidationErrorKey_IgnorableProblemCode);
  alert.firstButton = _Table("ReviewSettings", "SetupRecommendations");
  if (!setting.empty()) alert.settingCode = ProblemCode_FromString(setting.c_str());
  if (!problem.empty()) {
    alert.message = _Table(problem, kStringTable_WaveboxSettings);
    alert.informative = _Table(problem + ".description", kStringTable_WaveboxSettings);
    alert.secondButton = _Table("IgnoreAndContinue", "WaveboxUtilityDeskel");
    alert.ignorableProblemCode = ProblemCode_FromString(problem.c_str());
    return alert;
  }
  // A lookup without an entry answers the key itself.
  const std::string longKey = setting + ".longLabel";
  std::string label = labelKind == DocumentProblemLabel::Long ? _Table(longKey, kStringTable_WaveboxSettings) : longKey;
  // Equal when the plain label was asked for or no long one exists: an unanswered raNm.longLabel
  // leads to a look-up of raNm.
  if (label == longKey) label = _Table(setting, kStringTable_WaveboxSettings);
  alert.message = _Table("ValidationError.title", kStringTable_WaveboxSettings);
  std::string messageFormat = _Table(format, kStringTable_WaveboxSettings);
  // The settings table has no such format, so the general validation texts are tried; if they have
  // none either, the key itself serves as the format.
  if (messageFormat == format) {
    wb::Ref<wb::String> generic = LocString_ValidationErrorText(format.c_str());
    if (generic) messageFormat = generic->str();
  }
  wb::Ref<wb::String> filled = LocString_FillFormat(messageFormat, {label});
  alert.informative = filled ? filled->str() : messageFormat;
  return alert;
}
