/*
 * Limits input to decimal digits, then compares the parsed value with an inclusive minimum and
 * maximum and suggests whichever limit was crossed.
 */
#include "document/formatters/number_formatters.h"

std::unique_ptr<MinMaxIntFormatter> MinMaxIntFormatter::formatterForMinMax(int64_t minimum, int64_t maximum) {
  return std::make_unique<MinMaxIntFormatter>(minimum, maximum);
}

MinMaxIntFormatter::MinMaxIntFormatter(int64_t minimum, int64_t maximum)
    : WVFormatter(WVCharacterSet::decimalDigits(), 0), m_minimum(minimum), m_maximum(maximum) {}

bool MinMaxIntFormatter::check(const QString& partial, Refusal* refusal) const {
  if (!WVFormatter::check(partial, refusal)) return false;
  // An empty text passes before it is parsed, so a field can be cleared even when the minimum is
  // above zero.
  if (partial.isEmpty()) return true;
  const int64_t value = integerValue(partial);
  if (value < m_minimum) {
    *refusal = {QString::number(m_minimum), QString::fromLatin1(kWVFormatterError_BelowMinimum)};
    return false;
  }
  if (value > m_maximum) {
    *refusal = {QString::number(m_maximum), QString::fromLatin1(kWVFormatterError_AboveMaximum)};
    return false;
  }
  return true;
}
