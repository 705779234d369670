/*
 * Measures text through a replaceable measurer and builds single lines from the results.
 * TopoText_MakeLine asks the measurer in use for the full width first, and only when that exceeds
 * the limit does it fetch the prefix advances to find the cut. The installed measurer is one
 * global pointer, shared by all callers.
 */
#include "app/topoview/topo_text.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>

namespace {

class QtTextMeasurer final : public TopoTextMeasurer {
 public:
  double advance(const QString& text, const QFont& font) override {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
      layout.endLayout();
      return 0;
    }
    // Sets the line's length by characters instead of a width, so the text is not wrapped at one.
    line.setNumColumns(text.size());
    layout.endLayout();
    return line.naturalTextWidth();
  }
  std::vector<double> prefixAdvances(const QString& text, const QFont& font) override {
    // One layout for every prefix: the x of the cursor before each unit.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Element 0 stays 0, the empty start; the rest also stay 0 if the layout yields no line.
    std::vector<double> advances(static_cast<size_t>(text.size()) + 1, 0.0);
    if (line.isValid()) {
      line.setNumColumns(text.size());
      for (qsizetype i = 1; i <= text.size(); ++i) advances[static_cast<size_t>(i)] = line.cursorToX(static_cast<int>(i));
    }
    layout.endLayout();
    return advances;
  }
  TopoFontMetrics metrics(const QFont& font) override {
    const QFontMetricsF fm(font);
    return {fm.ascent(), fm.descent(), fm.leading()};
  }
};

// Not owned: whoever installs a measurer must put null back before destroying it.
TopoTextMeasurer* g_installed = nullptr;

}  // namespace

// Fallback for measurers that offer only advance: it measures every start anew, so the cost grows
// with the length. At 10 points a character, "abc" gives 0, 10, 20, 30.
std::vector<double> TopoTextMeasurer::prefixAdvances(const QString& text, const QFont& font) {
  std::vector<double> advances;
  for (qsizetype i = 0; i <= text.size(); ++i) advances.push_back(advance(text.left(i), font));
  return advances;
}

TopoTextMeasurer& TopoText_Measurer() {
  static QtTextMeasurer qtMeasurer;
  return g_installed != nullptr ? *g_installed : qtMeasurer;
}

void TopoText_InstallMeasurer(TopoTextMeasurer* measurer) { g_installed = measurer; }

TopoTextLine TopoText_MakeLine(const TopoAttributedString& text, double truncateWidth, const QFont& tokenFont,
                               const QColor& tokenColour) {
  TopoTextMeasurer& measurer = TopoText_Measurer();
  TopoTextLine line;
  line.font = text.font;
  line.colour = text.colour;
  line.text = text.text;
  line.width = measurer.advance(text.text, text.font);
  const TopoFontMetrics fm = measurer.metrics(text.font);
  line.ascent = fm.ascent;
  line.descent = fm.descent;
  line.leading = fm.leading;
  if (truncateWidth == 0 || line.width <= truncateWidth) return line;  // no limit, or it fits
  // Set before the token is measured, so a line left empty for lack of room still reports that it
  // was cut.
  line.truncated = true;
  line.tokenFont = tokenFont;
  line.tokenColour = tokenColour;
  const double tokenWidth = measurer.advance(kTopoEllipsis, tokenFont);
  if (truncateWidth < tokenWidth) {  // not even the token fits: an empty line
    line.text.clear();
    line.width = 0;
    return line;
  }
  line.token = kTopoEllipsis;
  // The longest start of the text (whole characters) that fits with the token.
  const std::vector<double> advances = measurer.prefixAdvances(text.text, text.font);
  // With 10 points per character and for the token, "abcdef" in 45 stops at 3, since 30 + 10 fits
  // and 40 + 10 does not: "abc" plus the token, 40 wide.
  qsizetype low = 0;
  while (low < text.text.size() && advances[static_cast<size_t>(low) + 1] + tokenWidth <= truncateWidth) ++low;
  // Never ends on the first half of a surrogate pair; the width below is read after this step
  // back, so it matches the text kept.
  if (low > 0 && text.text.at(low - 1).isHighSurrogate()) --low;
  line.text = text.text.left(low);
  line.width = advances[static_cast<size_t>(low)] + tokenWidth;
  const TopoFontMetrics tokenMetrics = measurer.metrics(tokenFont);
  // The line must have room for both fonts; the leading remains that of the text.
  line.ascent = std::max(line.ascent, tokenMetrics.ascent);
  line.descent = std::max(line.descent, tokenMetrics.descent);
  return line;
}
