#pragma once
// A formatter as a text field's validator: every edit of the field runs the
// formatter's five-argument check, and a refused edit leaves the field its
// previous text. `WVFormatter_RegisterAssistantFormatters` makes the field
// formatters of field_formatters.h the ones the setup assistant's pages
// attach (setup/assistant/assistant_field_formatters.h); the application
// calls it at start-up. Main thread only.
#include "document/formatters/wv_formatter.h"
#include "setup/assistant/assistant_field_formatters.h"

#include <QValidator>

#include <memory>

class QLineEdit;

class WVFormatterValidator : public QValidator {
  Q_OBJECT
 public:
  WVFormatterValidator(std::unique_ptr<WVFormatter> formatter, QObject* parent = nullptr);
  ~WVFormatterValidator() override;

  State validate(QString& input, int& pos) const override;
  const WVFormatter& formatter() const { return *m_formatter; }

  // Makes a validator over `formatter` the field's, in place of one this
  // call gave it before.
  static WVFormatterValidator* attach(QLineEdit* field, std::unique_ptr<WVFormatter> formatter);

 private:
  std::unique_ptr<WVFormatter> m_formatter;
};

// The field formatter of one kind; null for a kind it does not know.
std::unique_ptr<WVFormatter> WVFormatter_MakeAssistantFormatter(AssistantFieldFormatter kind);
void WVFormatter_RegisterAssistantFormatters();
