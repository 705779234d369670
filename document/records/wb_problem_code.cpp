/*
 * Turns a four-character problem code into display texts and into the parameters for saving its
 * ignore state. setProblemCode drives the work: it looks up title and explanation through
 * _TableText and passes the results to the plain setters, which store and emit. saveParamDict only
 * reads the current code and ignore flag.
 */
#include "document/records/wb_problem_code.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "settings/settings_context.h"
#include "settings/settings_functions.h"
#include "settings/settings_presentation.h"

WB_LOG_CATEGORY_DEFINE(problem_code, "problem_code", kLogLevelNotice, 0);

namespace {

constexpr char kTable[] = "WaveboxSettings";

// The table's text, or none when the look-up answers the key itself.
std::optional<QString> _TableText(const std::string& key) {
  // A look-up that finds nothing may hand back the key itself, so text equal to the key counts as
  // missing, just like null.
  wb::Ref<wb::String> text = LocString_FromTable(key.c_str(), kTable);
  if (!text || text->str() == key) return std::nullopt;
  return QString::fromStdString(text->str());
}

}  // namespace

WBProblemCode::WBProblemCode(QObject* parent) : WBSubproperty(parent) {
  WB_LOG(problem_code, kLogLevelTrace, "%s\n", __func__);
  startObservingModelChangePropertiesWithIgnoreList({});
}

WBProblemCode::~WBProblemCode() { stopObservingModelChangeProperties(); }

void WBProblemCode::setProblemCode(uint32_t code) {
  m_problemCode = code;
  // Cleared before both look-ups because each of them can only raise it; a flag left from an
  // earlier code would otherwise stick.
  setIsUnknown(false);
  const std::string key = FourCCToNSString(code)->str();
  if (std::optional<QString> title = _TableText(key)) {
    setLocalizedProblemCode(*title);
  } else {
    setIsUnknown(true);
    wb::Ref<wb::String> format = LocString_FromTable("tooNew", kTable);
    // The code's four characters fill the "tooNew" format; if filling gives null, the bare format
    // is shown instead.
    wb::Ref<wb::String> filled = LocString_FillFormat(format->str(), {key});
    setLocalizedProblemCode(QString::fromStdString(filled ? filled->str() : format->str()));
  }
  // The explanation has its own look-up, so code "abcd" needs "abcd" and "abcd.description"; with
  // only the first present, the real title stays but the problem is unknown.
  if (std::optional<QString> text = _TableText(key + ".description")) {
    setDescriptiveText(*text);
  } else {
    setIsUnknown(true);
    setDescriptiveText(QString::fromStdString(LocString_FromTable("tooNew.description", kTable)->str()));
  }
  // Emitted last, so a listener to this signal already reads the new texts and the final
  // isUnknown.
  emit problemCodeChanged();
}

void WBProblemCode::setLocalizedProblemCode(const QString& text) {
  m_localizedProblemCode = text;
  emit localizedProblemCodeChanged();
}

void WBProblemCode::setDescriptiveText(const QString& text) {
  m_descriptiveText = text;
  emit descriptiveTextChanged();
}

void WBProblemCode::setIgnored(bool ignored) {
  // Unlike the other setters, which emit on every call, this one returns before touching
  // `changing` when the value is the same.
  if (ignored == m_ignored) return;
  m_ignored = ignored;
  emit ignoredChanged();
  setChanging(false);
}

void WBProblemCode::setIgnorable(bool ignorable) {
  m_ignorable = ignorable;
  emit ignorableChanged();
}

void WBProblemCode::setIsUnknown(bool unknown) {
  m_isUnknown = unknown;
  emit isUnknownChanged();
}

void WBProblemCode::setExpanded(bool expanded) {
  m_expanded = expanded;
  emit expandedChanged();
}

void WBProblemCode::setChanging(bool changing) {
  m_changing = changing;
  emit changingChanged();
}

wb::Ref<wb::Dictionary> WBProblemCode::saveParamDict() const {
  wb::Ref<wb::Dictionary> record = wb::Dictionary::create();
  record->set(kMetaDataKey_ProblemDesc, FourCCToNSString(m_problemCode));
  record->set(kMetaDataKey_ProblemIgnored, wb::MakeBoolean(m_ignored));
  wb::Ref<wb::Dictionary> params = wb::Dictionary::create();
  params->set(kSettingsCallbackParamKey_FunctionSelector, wb::MakeString("problemCodes"));
  params->set(kSettingsCallbackParamKey_MetaDataRecord, record);
  return params;
}
