/*
 * Runs formatters as Qt validators on line edits. Each edit is compared with the last accepted
 * text to find the range it replaced, and the formatter then keeps, refuses or rewrites it.
 * Attaching seeds that accepted text from the field, and textChanged keeps it current afterwards.
 * Formatters reach a field directly, by class name from a form's property, or by kind through the
 * attacher registered for the assistant.
 */
#include "document/formatters/formatter_validator.h"

#include "document/formatters/field_formatters.h"

#include "core/log/log.h"

#include <QLineEdit>
#include <QWidget>

#include <algorithm>

WB_LOG_CATEGORY_DEFINE(field_formatters, "field_formatters", kLogLevelNotice, 0);

// Matches the end first, then the start. "abcd" becoming "aXd" with the caret at 2 keeps "d" and
// "a", which gives {1, 2}: "bc" was replaced.
WVTextRange WVFormatter_ReplacedRange(const QString& before, const QString& after, qsizetype caret) {
  caret = std::clamp<qsizetype>(caret, 0, after.size());
  const qsizetype shorter = std::min(before.size(), after.size());
  // What follows the caret is kept text; the start kept is found after it.
  qsizetype suffix = 0;
  // The caret bound settles repeated letters. When "aa" becomes "aaa" with the caret at 3, no end
  // is kept and the result is {2, 0}; with the caret at 1 it is {0, 0}.
  while (suffix < shorter && suffix < after.size() - caret &&
         before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix)) {
    ++suffix;
  }
  // Stops short of the suffix, so no character counts as kept twice and the length returned cannot
  // go negative.
  qsizetype prefix = 0;
  while (prefix < shorter - suffix && before.at(prefix) == after.at(prefix)) ++prefix;
  return {prefix, before.size() - suffix - prefix};
}

WVFormatterValidator::WVFormatterValidator(WVFormatterRef formatter, QObject* parent)
    : QValidator(parent), m_formatter(std::move(formatter)) {}

WVFormatterValidator::~WVFormatterValidator() = default;

// Const for Qt, yet it moves m_accepted on, which is why that member is mutable. Text equal to the
// accepted text returns at once, so validating it again neither runs the formatter nor beeps.
QValidator::State WVFormatterValidator::validate(QString& input, int& pos) const {
  // The field has already put the edit into `input`; on Invalid it goes
  // back to its previous text and caret itself.
  if (input == m_accepted) return Acceptable;
  const QString original = m_accepted;
  const WVTextRange replaced = WVFormatter_ReplacedRange(original, input, pos);
  // The formatter works on a copy, so a refusal leaves the input alone and a rewrite can be told
  // from it.
  QString proposed = input;
  WVTextRange selection{pos, 0};
  if (m_formatter->isPartialStringValid(&proposed, &selection, original, replaced, nullptr)) {
    m_accepted = input;
    return Acceptable;
  }
  // Refused without new text: the formatter left the proposal as it was or put the original back,
  // as WBNonZeroMACAddressFormatter does.
  if (proposed == input || proposed == original) return Invalid;
  // A rewrite: the field takes the formatter's text and caret.
  input = proposed;
  // The formatter's caret is brought within the new text before it reaches the field.
  pos = int(std::clamp<qsizetype>(selection.location, 0, proposed.size()));
  m_accepted = proposed;
  return Acceptable;
}

// The formatter must not be null, since validate dereferences it; both callers here check first.
// The field becomes the validator's parent and so owns it.
WVFormatterValidator* WVFormatterValidator::attach(QLineEdit* field, WVFormatterRef formatter) {
  auto* previous = qobject_cast<const WVFormatterValidator*>(field->validator());
  auto* validator = new WVFormatterValidator(std::move(formatter), field);
  // Text already in the field counts as accepted without a check. Unseeded, the first edit would
  // look like one made to an empty field.
  validator->setAcceptedText(field->text());
  // Text the program sets is where the next edit starts from too.
  connect(field, &QLineEdit::textChanged, validator, &WVFormatterValidator::setAcceptedText);
  field->setValidator(validator);
  // Deleted only after the field has its new validator, and only if the field owns it; a validator
  // with another parent is left alone.
  if (previous && previous->parent() == field) delete previous;
  return validator;
}

WVFormatterValidator* WVFormatterValidator::attachNamed(QLineEdit* field, std::string_view className) {
  std::unique_ptr<WVFormatter> formatter = WVFormatter_MakeForClassName(className);
  if (!formatter) {
    // The name is printed with an explicit length because a string_view need not end in a null
    // character.
    WB_LOG(field_formatters, kLogLevelError, "### no formatter class \"%.*s\" for field %s\n", int(className.size()),
           className.data(), qPrintable(field->objectName()));
    return nullptr;
  }
  return attach(field, std::move(formatter));
}

int WVFormatter_AttachNamedFormatters(QWidget* form) {
  int attached = 0;
  // The search is recursive, so fields nested in group boxes or pages are found too.
  for (QLineEdit* field : form->findChildren<QLineEdit*>()) {
    const QVariant name = field->property(kWVFormatterClassProperty);
    // A field without the property is skipped silently; one with an unknown name gets the log line
    // from attachNamed.
    if (!name.isValid()) continue;
    // Held in a local so that the bytes outlive the string_view made over them.
    const QByteArray className = name.toString().toUtf8();
    if (WVFormatterValidator::attachNamed(field, std::string_view(className.constData(), className.size()))) ++attached;
  }
  return attached;
}

std::unique_ptr<WVFormatter> WVFormatter_MakeAssistantFormatter(AssistantFieldFormatter kind) {
  switch (kind) {
    case AssistantFieldFormatter::WBSystemNameFormatter: return std::make_unique<WBSystemNameFormatter>();
    case AssistantFieldFormatter::WBRadioNameFormatter: return std::make_unique<WBRadioNameFormatter>();
    case AssistantFieldFormatter::WBAudioNetworkNameFormatter: return std::make_unique<WBAudioNetworkNameFormatter>();
    case AssistantFieldFormatter::WBSimpleDevicePasswordFormatter:
      return std::make_unique<WBSimpleDevicePasswordFormatter>();
    case AssistantFieldFormatter::WBWPAPasswordNotPSKFormatter:
      return std::make_unique<WBWPAPasswordNotPSKFormatter>();
    case AssistantFieldFormatter::WBPPPoEUsernameFormatter: return std::make_unique<WBPPPoEUsernameFormatter>();
    case AssistantFieldFormatter::WBPPPoEPasswordFormatter: return std::make_unique<WBPPPoEPasswordFormatter>();
    case AssistantFieldFormatter::WBPPPoEServiceNameFormatter: return std::make_unique<WBPPPoEServiceNameFormatter>();
  }
  // Reached only by a value outside the cases above, such as an integer cast to the enum.
  return nullptr;
}

namespace {

bool _AttachAssistantFormatter(QLineEdit* field, AssistantFieldFormatter kind) {
  std::unique_ptr<WVFormatter> formatter = WVFormatter_MakeAssistantFormatter(kind);
  if (!formatter) return false;
  WVFormatterValidator::attach(field, std::move(formatter));
  return true;
}

}  // namespace

// Replaces whatever attacher was set; until it runs, attaching by kind has no formatters from here
// to use.
void WVFormatter_RegisterAssistantFormatters() { AssistantFieldFormatters_SetAttacher(_AttachAssistantFormatter); }
