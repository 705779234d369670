#pragma once
// A formatter as a text field's validator: every edit of the field runs the
// formatter's five-argument check on the text before the edit (the last one
// the field accepted) and the range the edit replaced. A refused edit leaves
// the field its previous text and caret; a rewrite (MAC addresses) is taken
// with the formatter's text and caret. Forms name a field's formatter by
// class in the field's "formatterClass" property. `WVFormatter_RegisterAssistantFormatters`
// makes the field formatters of field_formatters.h the ones the setup
// assistant's pages attach (setup/assistant/assistant_field_formatters.h);
// the application calls it at start-up. Main thread only.
#include "document/formatters/wv_formatter.h"
#include "setup/assistant/assistant_field_formatters.h"

#include <QValidator>

#include <memory>

class QLineEdit;
class QWidget;

inline constexpr char kWVFormatterClassProperty[] = "formatterClass";

class WVFormatterValidator : public QValidator {
  Q_OBJECT
 public:
  WVFormatterValidator(WVFormatterRef formatter, QObject* parent = nullptr);
  ~WVFormatterValidator() override;

  State validate(QString& input, int& pos) const override;
  const WVFormatter& formatter() const { return *m_formatter; }
  // The text the next edit starts from; the attached field sets it on every change.
  const QString& acceptedText() const { return m_accepted; }
  void setAcceptedText(const QString& text) { m_accepted = text; }

  // Makes a validator over `formatter` the field's, in place of one this
  // call gave it before.
  static WVFormatterValidator* attach(QLineEdit* field, WVFormatterRef formatter);
  // The same with a new formatter of the class; null (the field keeping
  // what it had) for a class name no formatter has.
  static WVFormatterValidator* attachNamed(QLineEdit* field, std::string_view className);

 private:
  WVFormatterRef m_formatter;
  mutable QString m_accepted;
};

// The range of `before` that an edit replaced to give `after`, whose caret
// now stands at `caret`: the common start and end kept, the end no further
// than the caret.
WVTextRange WVFormatter_ReplacedRange(const QString& before, const QString& after, qsizetype caret);

// Attaches to each line edit of the form the formatter its "formatterClass"
// names; a name no formatter has leaves the field without one and logs a
// line. Answers how many fields got one.
int WVFormatter_AttachNamedFormatters(QWidget* form);

// The field formatter of one kind; null for a kind it does not know.
std::unique_ptr<WVFormatter> WVFormatter_MakeAssistantFormatter(AssistantFieldFormatter kind);
void WVFormatter_RegisterAssistantFormatters();
