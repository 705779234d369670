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
    line.setNumColumns(text.size());
    layout.endLayout();
    return line.naturalTextWidth();
  }
  TopoFontMetrics metrics(const QFont& font) override {
    const QFontMetricsF fm(font);
    return {fm.ascent(), fm.descent(), fm.leading()};
  }
};

TopoTextMeasurer* g_installed = nullptr;

}  // namespace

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
  qsizetype low = 0, high = text.text.size();
  while (low < high) {
    const qsizetype mid = (low + high + 1) / 2;
    if (measurer.advance(text.text.left(mid), text.font) + tokenWidth <= truncateWidth) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  if (low > 0 && text.text.at(low - 1).isHighSurrogate()) --low;
  line.text = text.text.left(low);
  line.width = measurer.advance(line.text, text.font) + tokenWidth;
  const TopoFontMetrics tokenMetrics = measurer.metrics(tokenFont);
  line.ascent = std::max(line.ascent, tokenMetrics.ascent);
  line.descent = std::max(line.descent, tokenMetrics.descent);
  return line;
}
