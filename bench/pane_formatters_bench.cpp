// One keystroke of a formatted field: the MAC formatter's check with its
// rewriting, called directly and through the field's QValidator adapter,
// each timed in turns beside an anchor of plain string work (copying the
// same texts to UTF-8) so that the machine's load falls on both alike.
// Counters: microseconds per keystroke and the ratio to the anchor's.
#include "bench/paired_timing.h"
#include "document/formatters/formatter_validator.h"
#include "document/formatters/mac_formatter.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kSequences = 200;  // twelve keystrokes each
const QString kDigits = QStringLiteral("0123456789ab");

// The anchor: the texts a sequence passes through, each copied to UTF-8.
bool _Anchor() {
  size_t bytes = 0;
  for (int s = 0; s < kSequences; ++s) {
    QString text;
    for (QChar digit : kDigits) {
      text.append(digit);
      bytes += size_t(text.toUtf8().size());
    }
  }
  benchmark::DoNotOptimize(bytes);
  return true;
}

// Twelve digits typed into an empty MAC field: each keystroke runs the
// five-argument check, which regroups the text.
bool _TypeDirect(const MACFormatter& formatter) {
  for (int s = 0; s < kSequences; ++s) {
    QString text;
    for (QChar digit : kDigits) {
      QString proposed = text;
      proposed.append(digit);
      WVTextRange selection{proposed.size(), 0};
      const WVTextRange replaced{text.size(), 0};
      // Accepted, the text is as proposed; rewritten, it holds the rewrite.
      formatter.isPartialStringValid(&proposed, &selection, text, replaced, nullptr);
      text = proposed;
    }
    if (text.size() != 17) return false;
  }
  return true;
}

bool _TypeThroughValidator(WVFormatterValidator& validator) {
  for (int s = 0; s < kSequences; ++s) {
    validator.setAcceptedText(QString());
    QString text;
    for (QChar digit : kDigits) {
      QString input = text + digit;
      int pos = int(input.size());
      if (validator.validate(input, pos) != QValidator::Acceptable) return false;
      text = input;
    }
    if (text.size() != 17) return false;
  }
  return true;
}

void _Report(benchmark::State& state, const PairedTimingTurns& turns) {
  constexpr double kKeystrokes = kSequences * 12.0;
  state.counters["keystroke_us"] = turns.timeMedian() * 1000.0 / kKeystrokes;
  state.counters["anchor_us"] = turns.anchorMedian() * 1000.0 / kKeystrokes;
  state.counters["keystroke_per_anchor"] = turns.ratioMedian();
}

void BM_MACKeystrokeCheck(benchmark::State& state) {
  const MACFormatter formatter;
  PairedTimingTurns turns;
  for (auto _ : state) {
    const double anchor = PairedTiming_Milliseconds(_Anchor);
    const double time = PairedTiming_Milliseconds([&] { return _TypeDirect(formatter); });
    if (time < 0) {
      state.SkipWithError("the typed text is not a whole address");
      return;
    }
    turns.add(time, anchor);
  }
  _Report(state, turns);
}
BENCHMARK(BM_MACKeystrokeCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void BM_MACKeystrokeThroughValidator(benchmark::State& state) {
  WVFormatterValidator validator(MACFormatter::macFormatter());
  PairedTimingTurns turns;
  for (auto _ : state) {
    const double anchor = PairedTiming_Milliseconds(_Anchor);
    const double time = PairedTiming_Milliseconds([&] { return _TypeThroughValidator(validator); });
    if (time < 0) {
      state.SkipWithError("a keystroke was refused");
      return;
    }
    turns.add(time, anchor);
  }
  _Report(state, turns);
}
BENCHMARK(BM_MACKeystrokeThroughValidator)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

}  // namespace
