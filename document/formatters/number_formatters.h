#pragma once
// Whole numbers in an inclusive range, typed in decimal digits; a number out
// of range is refused with the nearest limit as the suggested text. Main
// thread only.
#include "document/formatters/wv_formatter.h"

#include <cstdint>

class MinMaxIntFormatter : public WVFormatter {
 public:
  static std::unique_ptr<MinMaxIntFormatter> formatterForMinMax(int64_t minimum, int64_t maximum);
  // initWithMin:max: decimal digits, no length limit.
  MinMaxIntFormatter(int64_t minimum, int64_t maximum);
  int64_t minimum() const { return m_minimum; }
  int64_t maximum() const { return m_maximum; }

 protected:
  bool check(const QString& partial, Refusal* refusal) const override;

 private:
  int64_t m_minimum;
  int64_t m_maximum;
};

// 0 to 65535.
class UInt16Formatter : public MinMaxIntFormatter {
 public:
  UInt16Formatter() : MinMaxIntFormatter(0, 65535) {}
};

// The host part of a private address: 1 to 254.
class PrivateIPFormatter : public MinMaxIntFormatter {
 public:
  static std::unique_ptr<PrivateIPFormatter> privateIPFormatter() { return std::make_unique<PrivateIPFormatter>(); }
  PrivateIPFormatter() : MinMaxIntFormatter(1, 254) {}
};
