#pragma once
// The label under a device in the topology picture: one line of text in a
// pill, with an optional image left of the text and an optional accessory
// layer (the number badge) right of it. A text too wide for the room is cut
// at its end with "…". The text is measured at every size query and
// layout, so the line, metrics and frames belong to the last measurement.
// Main thread only.
#include "app/topoview/topo_layer.h"
#include "app/topoview/topo_text.h"

#include <QColor>
#include <QFont>
#include <QPointer>

#include <optional>
#include <variant>

class BubbleTextLayer : public TopoLayer {
  Q_OBJECT

 public:
  explicit BubbleTextLayer(QObject* owningView = nullptr);

  // The text: plain (drawn in `font` and `foregroundColor`) or with its own font and colour.
  using Text = std::variant<QString, TopoAttributedString>;
  const Text& string() const { return m_string; }
  void setString(const Text& text);
  double fontSize() const { return m_fontSize; }
  void setFontSize(double size);
  std::optional<QColor> foregroundColor() const { return m_foregroundColor; }
  void setForegroundColor(std::optional<QColor> colour);
  std::optional<QColor> fillColor() const { return m_fillColor; }
  void setFillColor(std::optional<QColor> colour);
  std::optional<QColor> fillColor2() const { return m_fillColor2; }
  void setFillColor2(std::optional<QColor> colour);
  const QFont& font() const { return m_font; }
  void setFont(const QFont& font) { m_font = font; }

  QImage image() const;
  void setImage(const QImage& image);
  TopoLayer* leftImageLayer() const { return m_leftImageLayer; }
  TopoLayer* rightAccessoryLayer() const { return m_rightAccessoryLayer; }
  void setRightAccessoryLayer(TopoLayer* layer);

  QSizeF boundsSizeConstraint() const { return m_boundsSizeConstraint; }
  // Stores the room and lays the bubble out at once.
  void setBoundsSizeConstraint(const QSizeF& size);

  QSizeF getImagePreferredSize() const;
  QSizeF getRightAccessoryLayerPreferredSize() const;
  QSizeF textPreferredFrameSizeForLayerSize(const QSizeF& room);
  QSizeF calculatePreferredSubframeSizes();
  QSizeF preferredFrameSize() const override;

  QRectF textFrame() const { return m_textFrame; }
  QRectF bubbleFrame() const { return m_bubbleFrame; }
  QSizeF textSize() const { return m_textSize; }
  QSizeF contentSize() const { return m_contentSize; }
  QSizeF bubbleSize() const { return m_bubbleSize; }
  const TopoTextLine& line() const { return m_line; }
  // The ascent of the last measured line, 0 before any measurement.
  double textBaselineOffset() const;

  void layoutSublayers() override;

 protected:
  void drawInContext(QPainter& painter) override;

 private:
  Text m_string;
  double m_fontSize = 17.0;
  std::optional<QColor> m_foregroundColor;
  std::optional<QColor> m_fillColor = QColor(0, 0, 0, 0);
  std::optional<QColor> m_fillColor2;
  QFont m_font;
  QSizeF m_textSize{0, 0}, m_leftImageLayerSize{0, 0}, m_rightAccessoryLayerSize{0, 0}, m_contentSize{0, 0},
      m_bubbleSize{0, 0};
  QRectF m_textFrame, m_bubbleFrame;
  QSizeF m_boundsSizeConstraint{0, 0};
  TopoTextLine m_line;
  TopoLayer* m_leftImageLayer = nullptr;
  QPointer<TopoLayer> m_rightAccessoryLayer;
};
