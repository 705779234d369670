#include "document/formatters/formatter_validator.h"

#include "document/formatters/field_formatters.h"

#include <QLineEdit>

WVFormatterValidator::WVFormatterValidator(std::unique_ptr<WVFormatter> formatter, QObject* parent)
    : QValidator(parent), m_formatter(std::move(formatter)) {}

WVFormatterValidator::~WVFormatterValidator() = default;

QValidator::State WVFormatterValidator::validate(QString& input, int& pos) const {
  // The field has already put the edit into `input`; on Invalid it goes
  // back to its previous text and caret itself.
  WVTextRange selection{pos, 0};
  if (m_formatter->isPartialStringValid(&input, &selection, QString(), WVTextRange{}, nullptr)) return Acceptable;
  return Invalid;
}

WVFormatterValidator* WVFormatterValidator::attach(QLineEdit* field, std::unique_ptr<WVFormatter> formatter) {
  auto* previous = qobject_cast<const WVFormatterValidator*>(field->validator());
  auto* validator = new WVFormatterValidator(std::move(formatter), field);
  field->setValidator(validator);
  if (previous && previous->parent() == field) delete previous;
  return validator;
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

void WVFormatter_RegisterAssistantFormatters() { AssistantFieldFormatters_SetAttacher(_AttachAssistantFormatter); }
