#pragma once
// The layer of one drawn object of the topology picture (the Internet, a
// base station, or through a subclass a connection line): its image with a
// rounded selection frame and dimming, a label bubble with the status light
// and the number badge, a secondary label bubble, a progress bar under the
// object, where connection lines attach, and the links to the layers above
// and below it in the tree. Style 0 draws the main window's picture, style 1
// the setup assistant's static picture. Its coordinates count y downward;
// the image frames count y upward from the bottom edge. Main thread only.
#include "app/topoview/topo_layer.h"
#include "host/runtime/dispatch_timer.h"
#include "topology/nodes/topo_node.h"
#include "update/image_store.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class BubbleTextLayer;
class TopoNumberBadge;
class TopoProgressBar;

struct TopoConnectionAttachments {
  QPointF left, right, top, bottom;
};

class NetTopoObjectLayer : public TopoLayer {
  Q_OBJECT

 public:
  explicit NetTopoObjectLayer(int style = 0, QObject* owningView = nullptr);
  ~NetTopoObjectLayer() override;
  int topoStyle() const { return m_topoStyle; }

  // The node this layer mirrors (held; the node's context points back).
  // Subclasses take only nodes of their kind and refresh themselves from it.
  const TopoNodePtr& associatedNode() const { return m_associatedNode; }
  virtual void setAssociatedNode(TopoNodePtr node) { m_associatedNode = std::move(node); }

  // Tree links (not owning: the manager owns the layers).
  NetTopoObjectLayer* parent() const { return m_parent; }
  void setParent(NetTopoObjectLayer* parent) { m_parent = parent; }
  std::vector<NetTopoObjectLayer*> children() const;
  // The layer upstream of a device: the parent's parent when the parent is a connection layer.
  NetTopoObjectLayer* parentDevice() const;
  virtual bool isConnectionLayer() const { return false; }
  size_t numberOfChildren() const { return m_children.size(); }
  NetTopoObjectLayer* childAtIndex(size_t index) const;
  NetTopoObjectLayer* firstChild() const { return childAtIndex(0); }
  NetTopoObjectLayer* lastChild() const;
  void addChild(NetTopoObjectLayer* child);
  // Inside the array it replaces the child there; at or past the end it appends.
  void insertChildAtIndex(NetTopoObjectLayer* child, size_t index);
  void removeChild(NetTopoObjectLayer* child);

  QString label() const { return m_label; }
  void setLabel(const QString& label);
  QString secondaryLabel() const { return m_secondaryLabel; }
  void setSecondaryLabel(const QString& label);
  double labelPinnedHeight() const { return m_labelPinnedHeight; }
  void setLabelPinnedHeight(double height);
  QSizeF boundsSizeConstraint() const { return m_boundsSizeConstraint; }
  void setBoundsSizeConstraint(const QSizeF& size);
  bool smallSize() const { return m_smallSize; }
  void setSmallSize(bool small) { m_smallSize = small; }
  const QImage& objectImage() const { return m_objectImage; }
  void setObjectImage(const QImage& image);
  BubbleTextLayer* labelLayer() const { return m_labelLayer; }
  BubbleTextLayer* secondaryLabelLayer() const { return m_secondaryLabelLayer; }

  bool isSelected() const { return m_selected; }
  virtual void setSelected(bool selected);
  bool isGhosted() const { return m_ghosted; }
  virtual void setGhosted(bool ghosted);
  bool isSelectable() const { return m_selectable; }
  void setSelectable(bool selectable);

  // Modes: 0 grey, 1 custom image, 2 amber, 3 blinking amber, 4 green,
  // 5 blinking green, 6 blue, 7 amber and green alternating.
  uint32_t statusLightMode() const { return m_statusLightMode; }
  void setStatusLightMode(uint32_t mode);
  WBImageRef statusBadgeImage() const { return m_statusBadgeImage; }
  void setStatusBadgeImage(WBImageRef image);
  // The light now shown: 0 grey, 1 amber, 2 blue, 3 green.
  uint32_t statusLightState() const { return m_statusLightState; }
  bool hasStatusLightTimer() const { return m_statusLightTimer != nullptr; }
  double statusLightInterval() const { return m_statusLightInterval; }

  uint64_t topoBadgeNumber() const { return m_topoBadgeNumber; }
  void setTopoBadgeNumber(uint64_t number);
  float topoProgressValue() const;
  void setTopoProgressValue(float value);
  TopoNumberBadge* topoNumberBadge() const { return m_topoNumberBadge; }
  TopoProgressBar* topoProgressBar() const { return m_topoProgressBar; }

  // Where connection lines attach, in the superlayer's coordinates.
  virtual TopoConnectionAttachments getConnectionAttachmentLocations();
  virtual QRectF getUserInteractionBounds() const;
  QRectF getFrameContainingAllSublayers() const;
  QRectF imageFrame() const { return m_imageFrame; }
  QRectF imageCoreFrame() const { return m_imageCoreFrame; }
  QRectF imageSelectionFrame() const { return m_imageSelectionFrame; }

  // "<class: address>", and with the layout's row and column.
  virtual QString description() const;
  virtual QString debugDescription() const;

  // What a screen reader is told of the layer (net_topo_object_accessibility.cpp);
  // a null text is none. Only device and Internet layers are exposed.
  virtual bool accessibilityIsIgnored() const { return true; }
  // The label, and the secondary label after a space when there is one.
  virtual QString axTitle() const;
  virtual QString axDescription() const { return QString(); }
  // What it is connected to, how many devices it serves, its light.
  virtual QString axHelp() const;
  // The title with the light's status after a space; the description only without a title.
  QString accessibilityTitle() const;
  QString accessibilityDescription() const;
  // The device above (past its connection) and each device below, exposed ones only.
  std::vector<NetTopoObjectLayer*> accessibilityLinkedElements() const;
  static QString localizedStatusDescriptionForStatusLightMode(uint32_t mode);
  static QString localizedColorDescriptionForStatusLightMode(uint32_t mode);

  void contentsScaleHasBeenChangedFromOldScale(double oldScale, double newScale) override;
  virtual void pickCorrectImagesForContentsScale(double scale);
  void layoutSublayers() override;

  // Fields the tree layout and the manager keep on the layer.
  size_t row = 0, column = 0, number = 0;
  QPointF layoutOrigin;
  double prelim = 0, mod = 0, change = 0, shift = 0, layoutScale = 1.0;
  bool expanded = true;
  QPointer<NetTopoObjectLayer> contourThread, ancestor;
  QString saveLabel;

 protected:
  void drawInContext(QPainter& painter) override;
  // The node when `ofKind` holds for it; else none, logged as not a `kind`.
  TopoNodePtr nodeOfKind(TopoNodePtr node, bool ofKind, const char* kind) const;

 private:
  void applyLabelColours();
  void loadStatusImagesForScale(double scale);
  void deallocStatusImages();
  void setStatusLightStateFromMode();
  void setStatusBadgeImagePriv(const WBImage* image);
  BubbleTextLayer* newLabelBubble(double fontSize, bool bold, const QColor& foreground);
  QRectF drawingRectToLayer(const QRectF& rect) const;
  const QImage& objectImageAtPixelSize(const QSize& pixels);

  int m_topoStyle = 0;
  TopoNodePtr m_associatedNode;
  QPointer<NetTopoObjectLayer> m_parent;
  std::vector<QPointer<NetTopoObjectLayer>> m_children;
  QString m_label, m_secondaryLabel;
  double m_labelPinnedHeight = 0;
  QSizeF m_boundsSizeConstraint{0, 0};
  bool m_smallSize = false;
  QImage m_objectImage;
  QImage m_objectImageScaled;  // the picture as last drawn, when that needed scaling
  qint64 m_objectImageScaledFrom = 0;
  bool m_selected = false, m_ghosted = false, m_selectable = true;
  QColor m_selectionColor{0, 0, 0, 77};
  QColor m_labelUnselectedFillColor{255, 255, 255, 0}, m_labelSelectedFillColor{255, 255, 255, 0},
      m_labelSelectedFillColor2{255, 255, 255, 0};
  QColor m_labelUnselectedTextColor, m_labelSelectedTextColor{Qt::white};
  QColor m_secondaryLabelUnselectedTextColor;
  std::optional<QColor> m_secondaryLabelSelectedTextColor;
  QRectF m_imageFrame, m_imageCoreFrame, m_imageSelectionFrame;
  double m_selectionCornerRadius = 20.0, m_selectionRectOutset = 14.0;
  BubbleTextLayer* m_labelLayer = nullptr;
  BubbleTextLayer* m_secondaryLabelLayer = nullptr;
  std::array<WBImageRef, 4> m_statusLights;
  DispatchTimerRef m_statusLightTimer;
  double m_statusLightInterval = 0;
  uint32_t m_statusLightState = 0;
  uint32_t m_statusLightMode = 0;
  WBImageRef m_statusBadgeImage;
  QSize m_shownLightPixels;
  TopoNumberBadge* m_topoNumberBadge = nullptr;
  uint64_t m_topoBadgeNumber = 0;
  TopoProgressBar* m_topoProgressBar = nullptr;
};
