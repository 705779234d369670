#pragma once
// Measuring one line of text for the topology layers: the measurer answers
// advances and font metrics (QTextLayout and QFontMetricsF by default; tests
// install fixed metrics so that geometry does not depend on fonts), and
// TopoText_MakeLine builds the line, cut at its end with "…" to a width.
// Main thread only.
#include <QColor>
#include <QFont>
#include <QString>

#include <vector>

struct TopoFontMetrics {
  double ascent = 0;
  double descent = 0;  // positive, below the baseline
  double leading = 0;
};

class TopoTextMeasurer {
 public:
  virtual ~TopoTextMeasurer() = default;
  virtual double advance(const QString& text, const QFont& font) = 0;
  virtual TopoFontMetrics metrics(const QFont& font) = 0;
  // The advance of each start of the text: element i is that of its first
  // i UTF-16 units (so the vector has length + 1 elements).
  virtual std::vector<double> prefixAdvances(const QString& text, const QFont& font);
};

// The measurer in use (the Qt one unless a test installed another; null
// puts the Qt one back).
TopoTextMeasurer& TopoText_Measurer();
void TopoText_InstallMeasurer(TopoTextMeasurer* measurer);

// A text with one font and colour for the whole string (the labels' attributed strings).
struct TopoAttributedString {
  QString text;
  QFont font;
  QColor colour;
};

// A measured line: the text shown, a truncation token after it when cut,
// and the typographic bounds of the whole.
struct TopoTextLine {
  QString text;
  QFont font;
  QColor colour;
  bool truncated = false;
  QString token;  // "…" when truncated
  QFont tokenFont;
  QColor tokenColour;
  double width = 0;
  double ascent = 0;
  double descent = 0;
  double leading = 0;
};

inline const QString kTopoEllipsis = QString(QChar(0x2026));

// The line of the text; with a width above 0 it is cut at its end so that
// text plus token fit the width. A width narrower than the token alone
// gives an empty line (no text, no token, zero width) with the font's metrics.
TopoTextLine TopoText_MakeLine(const TopoAttributedString& text, double truncateWidth, const QFont& tokenFont,
                               const QColor& tokenColour);
