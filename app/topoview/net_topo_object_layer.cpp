/*
 * Keeps one drawn object of the topology up to date: setters store a value, pass it to the label
 * bubbles, badge or bar, and ask for layout or drawing. Layout places the labels at the bottom
 * edge and derives three picture frames above them; drawing, attachment points and the interaction
 * area all read those frames and flip them to downward y. The status light runs from a mode,
 * through a timer for the blinking ones, to a state that picks a picture shown inside the label
 * bubble. A scale change has to drop the light pictures, load them again and then set the mode
 * anew, in that order.
 */
#include "app/topoview/net_topo_object_layer.h"

#include "app/topoview/bubble_text_layer.h"
#include "app/topoview/topo_badges.h"
#include "app/topoview/topo_drawing.h"
#include "core/log/log.h"
#include "core/platform/system_version.h"
#include "host/runtime/main_loop.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <chrono>
#include <cmath>

WB_LOG_CATEGORY_DEFINE(net_topo_object, "net_topo_object", kLogLevelOff, 0);
WB_LOG_CATEGORY_DEFINE(net_topo_object_tree, "net_topo_object_tree", kLogLevelOff, 0);
WB_LOG_CATEGORY_DEFINE(net_topo_object_layout, "net_topo_object_layout", kLogLevelOff, 0);

namespace {

// The order must match the state values below, since a state is used directly as the index of its
// picture.
constexpr const char* kStatusLightNames[4] = {"StatusLightGrayOff", "StatusLightAmberOn", "StatusLightBlueOn",
                                              "StatusLightGreenOn"};
enum : uint32_t { kLightGray = 0, kLightAmber = 1, kLightBlue = 2, kLightGreen = 3 };

// Narrowing to float first drops tiny errors of double arithmetic: 10.0000000001 becomes 10 and
// stays 10, where a ceiling taken on the double would give 11.
float CeilF(double value) { return std::ceil(static_cast<float>(value)); }
float FloorF(double value) { return std::floor(static_cast<float>(value)); }

}  // namespace

// Style 1 takes its text colours from the application palette, other styles use white with a 60
// percent white (153 of 255) for the second line. In style 1 the selected colour of the second
// label stays unset.
NetTopoObjectLayer::NetTopoObjectLayer(int style, QObject* owningView) : m_topoStyle(style) {
  setOwningView(owningView);
  setGeometryFlipped(true);
  setDrawsContent(true);
  if (style == 1) {
    const QPalette palette = QGuiApplication::palette();
    m_labelUnselectedTextColor = palette.color(QPalette::WindowText);
    m_secondaryLabelUnselectedTextColor = palette.color(QPalette::PlaceholderText);
  } else {
    m_labelUnselectedTextColor = Qt::white;
    m_secondaryLabelUnselectedTextColor = QColor(255, 255, 255, 153);
    m_secondaryLabelSelectedTextColor = QColor(255, 255, 255, 153);
  }
  // The light pictures have to be there before the first label, because setting that label in
  // style 0 shows the grey light at once.
  loadStatusImagesForScale(contentsScale());
  setZPosition(1000.0);
  setFrame(QRectF(0, 0, 200, 200));
}

NetTopoObjectLayer::~NetTopoObjectLayer() {
  deallocStatusImages();
  // A badge no label layer took in has no other owner.
  if (m_topoNumberBadge != nullptr && m_topoNumberBadge->superlayer() == nullptr) delete m_topoNumberBadge;
}

// ---- tree links

std::vector<NetTopoObjectLayer*> NetTopoObjectLayer::children() const {
  // An entry whose layer has been destroyed appears as null and keeps its place, so indexes agree
  // with childAtIndex and callers have to check each element.
  std::vector<NetTopoObjectLayer*> layers;
  for (const auto& child : m_children) layers.push_back(child.data());
  return layers;
}

// Gives null when the parent is not a line, even if there is a parent. Code that wants the parent
// itself in that case must ask for it.
NetTopoObjectLayer* NetTopoObjectLayer::parentDevice() const {
  return m_parent != nullptr && m_parent->isConnectionLayer() ? m_parent->parent() : nullptr;
}

NetTopoObjectLayer* NetTopoObjectLayer::childAtIndex(size_t index) const {
  return index < m_children.size() ? m_children[index].data() : nullptr;
}

NetTopoObjectLayer* NetTopoObjectLayer::lastChild() const {
  return m_children.empty() ? nullptr : m_children.back().data();
}

// Sets both directions of the link. A child already present is left alone, and a former parent is
// not told, so a layer that moves must first be removed there.
void NetTopoObjectLayer::addChild(NetTopoObjectLayer* child) {
  if (child == nullptr) return;
  if (std::find(m_children.begin(), m_children.end(), child) != m_children.end()) {
    WB_LOG(net_topo_object_tree, kLogLevelTrace, "new child %p is already in the child array\n",
           static_cast<void*>(child));
    return;
  }
  m_children.emplace_back(child);
  child->setParent(this);
}

void NetTopoObjectLayer::insertChildAtIndex(NetTopoObjectLayer* child, size_t index) {
  if (child == nullptr) return;
  // With two children, index 1 replaces the second one, while 2 or anything larger appends through
  // addChild and so gets its duplicate check.
  if (index >= m_children.size()) {
    WB_LOG(net_topo_object_tree, kLogLevelTrace, "growing child array\n");
    addChild(child);
    return;
  }
  WB_LOG(net_topo_object_tree, kLogLevelTrace, "replacing existing object %p\n", static_cast<void*>(m_children[index].data()));
  m_children[index] = child;
  child->setParent(this);
}

void NetTopoObjectLayer::removeChild(NetTopoObjectLayer* child) {
  auto it = std::find(m_children.begin(), m_children.end(), child);
  // Entries of destroyed layers compare equal to null, so the search can succeed for a null child.
  // The separate null test keeps the call below from going through a null pointer.
  if (child == nullptr || it == m_children.end()) {
    WB_LOG(net_topo_object_tree, kLogLevelTrace, "attempting to remove child %p that's not in the child array\n",
           static_cast<void*>(child));
    return;
  }
  child->setParent(nullptr);
  m_children.erase(it);
}

// ---- labels and pictures

BubbleTextLayer* NetTopoObjectLayer::newLabelBubble(double fontSize, bool bold, const QColor& foreground) {
  auto* bubble = new BubbleTextLayer(owningView());
  bubble->setContentsScale(contentsScale());
  // A size of 0 means that the bubble keeps the font it was created with.
  if (fontSize > 0) {
    QFont font = TopoFont_System(fontSize);
    font.setBold(bold);
    bubble->setFont(font);
    bubble->setFontSize(fontSize);
  }
  bubble->setForegroundColor(foreground);
  addSublayer(bubble);
  return bubble;
}

// The bubble is created by the first call and its font is chosen then, so small size must be set
// before the first label to have an effect on it.
void NetTopoObjectLayer::setLabel(const QString& label) {
  m_label = label;
  if (m_labelLayer == nullptr) {
    double size = 0;
    if (m_smallSize) {
      size = 13.0;
    } else if (m_topoStyle == 1) {
      size = 14.0;
    } else if (m_topoStyle == 0) {
      size = 17.0;
    }
    // Bold goes with the 17 point size of style 0 alone. The exact comparison holds because the
    // variable was assigned the same literal.
    m_labelLayer = newLabelBubble(size, size == 17.0, m_labelUnselectedTextColor);
    m_labelLayer->setBoundsSizeConstraint(m_boundsSizeConstraint);
    // The first label in the main style starts with a grey light, replacing a mode set earlier;
    // callers set their mode afterwards.
    if (m_topoStyle == 0 && !m_smallSize) setStatusLightMode(0);
    applyLabelColours();
  }
  m_labelLayer->setString(label);
  m_labelLayer->setNeedsLayout();
  // Laid out at once instead of at the next pass, so the frames fit the new text when the call
  // returns.
  layoutSublayers();
}

void NetTopoObjectLayer::setSecondaryLabel(const QString& label) {
  m_secondaryLabel = label;
  if (m_secondaryLabelLayer == nullptr) {
    m_secondaryLabelLayer = newLabelBubble(m_smallSize ? 11.0 : 15.0, false, m_secondaryLabelUnselectedTextColor);
    m_secondaryLabelLayer->setBoundsSizeConstraint(m_boundsSizeConstraint);
    applyLabelColours();
  }
  m_secondaryLabelLayer->setString(label);
  m_secondaryLabelLayer->setNeedsLayout();
  layoutSublayers();
}

void NetTopoObjectLayer::setLabelPinnedHeight(double height) {
  m_labelPinnedHeight = height;
  setNeedsLayout();
}

void NetTopoObjectLayer::setBoundsSizeConstraint(const QSizeF& size) {
  if (size == m_boundsSizeConstraint) return;  // every layout pass sets it again
  // Kept even when no bubble exists yet, since a bubble created later takes its constraint from
  // here.
  m_boundsSizeConstraint = size;
  if (m_labelLayer != nullptr) m_labelLayer->setBoundsSizeConstraint(size);
  if (m_secondaryLabelLayer != nullptr) m_secondaryLabelLayer->setBoundsSizeConstraint(size);
  setNeedsLayout();
}

// The scaled copy need not be cleared here: it remembers the key of the picture it was made from
// and is replaced when that differs.
void NetTopoObjectLayer::setObjectImage(const QImage& image) {
  m_objectImage = image;
  setNeedsLayout();
  setNeedsDisplay();
}

void NetTopoObjectLayer::setSelected(bool selected) {
  m_selected = selected;
  applyLabelColours();
  setNeedsDisplay();
}

void NetTopoObjectLayer::setGhosted(bool ghosted) {
  m_ghosted = ghosted;
  setNeedsDisplay();
}

void NetTopoObjectLayer::setSelectable(bool selectable) {
  m_selectable = selectable;
  applyLabelColours();
  setNeedsDisplay();
}

// A layer that is selected but not selectable keeps its flag and looks unselected. Therefore both
// setters come through here, and so does the creation of a bubble.
void NetTopoObjectLayer::applyLabelColours() {
  const bool selectedLook = m_selected && m_selectable;
  if (m_labelLayer != nullptr) {
    m_labelLayer->setForegroundColor(selectedLook ? m_labelSelectedTextColor : m_labelUnselectedTextColor);
    m_labelLayer->setFillColor(selectedLook ? m_labelSelectedFillColor : m_labelUnselectedFillColor);
    m_labelLayer->setFillColor2(selectedLook ? std::optional<QColor>(m_labelSelectedFillColor2) : std::nullopt);
  }
  if (m_secondaryLabelLayer != nullptr) {
    m_secondaryLabelLayer->setForegroundColor(selectedLook ? m_secondaryLabelSelectedTextColor
                                                           : std::optional<QColor>(m_secondaryLabelUnselectedTextColor));
  }
}

// ---- status light

void NetTopoObjectLayer::loadStatusImagesForScale(double) {
  const bool flat = SystemVersion_IsAtLeast10_10();
  for (size_t i = 0; i < m_statusLights.size(); ++i) {
    // Only empty places are filled, so a reload takes effect only after the pictures have been
    // dropped.
    if (m_statusLights[i] != nullptr) continue;
    std::string name = kStatusLightNames[i];
    if (flat) name += "Flat";
    m_statusLights[i] = ImageStore::imageNamedInBundle(name, ImageStore::mainBundle());
  }
}

void NetTopoObjectLayer::deallocStatusImages() {
  // The timer is stopped before the pictures go, because its tick reads them.
  if (m_statusLightTimer != nullptr) DispatchTimer_Cancel(m_statusLightTimer);
  m_statusLightTimer.reset();
  m_statusLights = {};
}

// The old timer is cancelled first, or a change from one blinking mode to another would leave two
// timers flipping the same state. A mode above 7 is stored and ends the blinking, but the light
// shown stays.
void NetTopoObjectLayer::setStatusLightMode(uint32_t mode) {
  if (m_statusLightTimer != nullptr) DispatchTimer_Cancel(m_statusLightTimer);
  m_statusLightTimer.reset();
  m_statusLightMode = mode;
  if (mode > 7) return;
  if (mode == 3 || mode == 5 || mode == 7) {
    // Modes 3 and 5 flip once a second, mode 7 every 0.7 seconds.
    m_statusLightInterval = mode == 7 ? static_cast<double>(0.7f) : 1.0;
    const auto interval = std::chrono::duration_cast<ClockDuration>(std::chrono::duration<double>(m_statusLightInterval));
    // The timer callback holds a guarded pointer, so a tick that arrives after the layer is gone
    // does nothing.
    QPointer<NetTopoObjectLayer> self(this);
    m_statusLightTimer = MainLoop_CreateTimer(interval, interval, [self] {
      if (self) self->setStatusLightStateFromMode();
    });
  }
  // Shows the first state immediately; a blinking mode would otherwise display the previous light
  // for a whole interval.
  setStatusLightStateFromMode();
}

// The picture is stored before the mode is set, because mode 1 reads it during that call. Setting
// a picture also ends any blinking.
void NetTopoObjectLayer::setStatusBadgeImage(WBImageRef image) {
  m_statusBadgeImage = std::move(image);
  setStatusLightMode(1);
}

// Runs once when a mode is set and again on each tick. Blinking modes step from the state last
// shown: mode 3 goes from grey to amber, then back to grey, while coming from green it shows grey
// first. Mode 7 shows amber first unless amber is already on, then alternates with green.
void NetTopoObjectLayer::setStatusLightStateFromMode() {
  switch (m_statusLightMode) {
    case 0: m_statusLightState = kLightGray; break;
    // Leaves the state number untouched, so it still names the last built-in light. With no custom
    // picture the light is removed from the label.
    case 1: setStatusBadgeImagePriv(m_statusBadgeImage.get()); return;
    case 2: m_statusLightState = kLightAmber; break;
    case 3: m_statusLightState = m_statusLightState == kLightGray ? kLightAmber : kLightGray; break;
    case 4: m_statusLightState = kLightGreen; break;
    case 5: m_statusLightState = m_statusLightState == kLightGray ? kLightGreen : kLightGray; break;
    case 6: m_statusLightState = kLightBlue; break;
    case 7: m_statusLightState = m_statusLightState == kLightAmber ? kLightGreen : kLightAmber; break;
    default: return;
  }
  setStatusBadgeImagePriv(m_statusLights[m_statusLightState].get());
}

void NetTopoObjectLayer::setStatusBadgeImagePriv(const WBImage* image) {
  // The light is drawn inside the label bubble, so without one there is nowhere to show it.
  if (m_labelLayer == nullptr) return;
  if (image != nullptr) {
    const QImage bitmap = ImageStore::cgImageFromImageForContentsScale(image, contentsScale());
    m_labelLayer->setImage(bitmap);
    // A blinking light swaps its picture on every tick. Layout is requested only when the pixel
    // size differs, since only then can the label's width change.
    if (bitmap.size() != m_shownLightPixels) {
      m_shownLightPixels = bitmap.size();
      setNeedsLayout();
    }
  } else {
    if (!m_labelLayer->image().isNull()) m_labelLayer->setImage(QImage());
    m_shownLightPixels = QSize();
    setNeedsLayout();
  }
}

// ---- badge and progress

void NetTopoObjectLayer::setTopoBadgeNumber(uint64_t number) {
  if (m_topoNumberBadge == nullptr) {
    m_topoNumberBadge = new TopoNumberBadge(owningView());
    m_topoNumberBadge->setContentsScale(contentsScale());
  }
  // The badge counts in signed 64 bits, so larger numbers are capped at the signed maximum for
  // display, while the stored number keeps its full value.
  m_topoNumberBadge->setCount(static_cast<int64_t>(std::min<uint64_t>(number, INT64_MAX)));
  m_topoBadgeNumber = number;
  // Without a label the badge has no superlayer and remains this layer's to delete, which the
  // destructor does.
  if (m_labelLayer != nullptr) m_labelLayer->setRightAccessoryLayer(m_topoNumberBadge);
  setNeedsLayout();
}

float NetTopoObjectLayer::topoProgressValue() const {
  return m_topoProgressBar != nullptr ? m_topoProgressBar->progressValue() : 0;
}

void NetTopoObjectLayer::setTopoProgressValue(float value) {
  if (m_topoProgressBar == nullptr) {
    m_topoProgressBar = new TopoProgressBar(owningView());
    m_topoProgressBar->setContentsScale(contentsScale());
    addSublayer(m_topoProgressBar);
  }
  m_topoProgressBar->setProgressValue(value);
  // A new bar has no frame yet, and the direct layout gives it one if there is a second label to
  // place it by.
  layoutSublayers();
}

// ---- contents scale

void NetTopoObjectLayer::contentsScaleHasBeenChangedFromOldScale(double oldScale, double newScale) {
  // The own scale is changed first because the light's bitmap is later fetched for whatever scale
  // the layer reports.
  setContentsScale(newScale);
  for (TopoLayer* sub : sublayers()) sub->contentsScaleHasBeenChangedFromOldScale(oldScale, newScale);
  // Dropping the pictures also stops the blink timer; setting the mode again in the following call
  // starts it anew.
  deallocStatusImages();
  pickCorrectImagesForContentsScale(newScale);
  setNeedsLayout();
}

void NetTopoObjectLayer::pickCorrectImagesForContentsScale(double scale) {
  loadStatusImagesForScale(scale);
  // Setting the unchanged mode again is deliberate: it fetches the bitmap for the new scale and
  // restarts blinking.
  setStatusLightMode(m_statusLightMode);
}

// ---- layout and drawing

void NetTopoObjectLayer::layoutSublayers() {
  // Works from the bottom up: second label on the bottom edge, first label above it, picture above
  // both. The order matters, as each step uses the height or frame of the one before.
  const double W = bounds().width(), B = bounds().bottom(), H = bounds().height();
  double h2 = 0;
  if ((m_labelLayer != nullptr || m_secondaryLabelLayer != nullptr) && !bounds().isEmpty()) {
    double b2 = 0;
    if (m_secondaryLabelLayer != nullptr) {
      const QSizeF size = m_secondaryLabelLayer->preferredFrameSize();
      b2 = m_secondaryLabelLayer->textBaselineOffset();
      h2 = size.height();
      // Centred with its bottom on the layer's edge: a 100 by 20 label in a 200 by 200 layer gets
      // x 50 and y 180.
      m_secondaryLabelLayer->setFrame(QRectF(CeilF((W - size.width()) / 2), CeilF(B - size.height()), size.width(), size.height()));
      if (m_topoProgressBar != nullptr) {
        const QSizeF bar = m_topoProgressBar->preferredFrameSize();
        // The bar starts at the bottom edge and so hangs below the layer's bounds. It is placed
        // only when a second label exists.
        m_topoProgressBar->setFrame(QRectF(CeilF((W - bar.width()) / 2), CeilF(B), bar.width(), bar.height()));
      }
    }
    if (m_labelLayer != nullptr) {
      const QSizeF size = m_labelLayer->preferredFrameSize();
      // A pinned height of 0 means none, and the bubble's preferred height counts.
      const double hl = m_labelPinnedHeight != 0 ? m_labelPinnedHeight : size.height();
      const double bl = m_labelLayer->textBaselineOffset();
      const double K = m_smallSize ? 13.0 : 23.0;
      // The gap brings the two baselines K apart, with offsets counted from the top of each frame.
      // For a first label 24 high with its baseline at 18 and a second baseline at 14, the
      // distance is already 20, so g is 3 to reach 23. A negative gap moves the labels closer
      // together.
      const double g = m_secondaryLabelLayer == nullptr || b2 <= 0 ? 0 : K - (b2 + hl - bl);
      m_labelLayer->setFrame(QRectF(CeilF((W - size.width()) / 2), CeilF(B - hl - h2 - g), size.width(), hl));
    }
  }
  // Without a picture the three frames keep their former values.
  if (m_objectImage.isNull()) return;
  const BubbleTextLayer* base = m_labelLayer != nullptr ? m_labelLayer : m_secondaryLabelLayer;
  // Height of the label block above the bottom edge, where the picture begins. With H 200 and the
  // upper label at y 156 it is 44; without labels it is 0.
  const double verticalBase = base != nullptr ? H - base->frame().y() : 0;
  const double iw = m_objectImage.width() / contentsScale(), ih = m_objectImage.height() / contentsScale();
  if (m_topoStyle == 0) {
    // The picture carries a border of 30 on each side that does not count as core. The scale fits
    // a core of 260 into the width, leaving room for the selection outset and 2 more on each side.
    // For W 200 and outset 14 it is 168 / 260, about 0.646; a picture 300 wide then has a core of
    // 155 at x 23.
    const float s = static_cast<float>(W - 2 * (m_selectionRectOutset + 2.0)) / 260.0f;
    WB_LOG(net_topo_object_layout, kLogLevelTrace, "image scale set to %.4f)\n", s);
    const double sw = FloorF((iw - 60) * s), sh = FloorF((ih - 60) * s);
    // Raised by the outset so that the selection frame, grown by the same amount, ends exactly at
    // the top of the labels.
    m_imageCoreFrame = QRectF(CeilF((W - sw) / 2), verticalBase + m_selectionRectOutset, sw, sh);
    m_imageSelectionFrame = m_imageCoreFrame.adjusted(-m_selectionRectOutset, -m_selectionRectOutset,
                                                      m_selectionRectOutset, m_selectionRectOutset);
    // Adds the scaled border back for drawing. At scale 0.646 d is -19, so a core 155 wide gives a
    // picture frame of 193.
    const double d = CeilF(-30 * s);
    m_imageFrame = m_imageCoreFrame.adjusted(d, d, -d, -d);
  } else if (m_topoStyle == 1) {
    // The static style draws the picture unscaled and without border, so one frame serves all
    // three purposes.
    m_imageFrame = QRectF(CeilF((W - iw) / 2), verticalBase, iw, ih);
    m_imageCoreFrame = m_imageSelectionFrame = m_imageFrame;
  }
  setNeedsDisplay();
}

// Turns a frame that counts upward into layer coordinates: in a layer 200 high, y 44 with height
// 100 becomes y 56.
QRectF NetTopoObjectLayer::drawingRectToLayer(const QRectF& rect) const {
  return QRectF(rect.x(), bounds().height() - rect.y() - rect.height(), rect.width(), rect.height());
}

// Scaling the picture on every drawing is most of a repaint's cost (Qt hands
// smooth scaling to its thread pool): scaled once per picture and size, it
// is then drawn pixel for pixel.
const QImage& NetTopoObjectLayer::objectImageAtPixelSize(const QSize& pixels) {
  if (pixels == m_objectImage.size() || pixels.isEmpty()) return m_objectImage;
  // The copy is renewed when either the size or the picture's key changes, so an exchanged picture
  // of equal size is not drawn from the old copy.
  if (m_objectImageScaled.size() != pixels || m_objectImageScaledFrom != m_objectImage.cacheKey()) {
    m_objectImageScaled = m_objectImage.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_objectImageScaledFrom = m_objectImage.cacheKey();
  }
  return m_objectImageScaled;
}

void NetTopoObjectLayer::drawInContext(QPainter& painter) {
  if (m_objectImage.isNull()) return;
  painter.save();
  // The selection is painted before the opacity is set, so a ghosted object dims its picture but
  // not its frame.
  if (m_selected && m_selectable) {
    QPainterPath outline;
    TopoDrawing_AddRoundedRectPath(&outline, drawingRectToLayer(m_imageSelectionFrame), m_selectionCornerRadius);
    outline.closeSubpath();
    painter.fillPath(outline, m_selectionColor);
    painter.strokePath(outline, QPen(m_secondaryLabelUnselectedTextColor, 2.0));
  }
  painter.setOpacity(m_ghosted ? 0.3 : 1.0);
  const QRectF target = drawingRectToLayer(m_imageFrame);
  // The painter's transform turns the frame into real pixels, so on a display of scale 2 a frame
  // 193 wide asks for a picture of 386.
  const QSize pixels = painter.transform().mapRect(target).size().toSize();
  const QImage& picture = objectImageAtPixelSize(pixels);
  // Drawn pixel for pixel, so that Qt blends it in one pass.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, picture.size() != pixels);
  painter.drawImage(target, picture);
  painter.restore();
}

// ---- geometry queries

TopoConnectionAttachments NetTopoObjectLayer::getConnectionAttachmentLocations() {
  // The selection frame counts upward, so its bottom() is the visually upper edge. With bounds
  // ending at 200 and a frame from 44 to 184, the side points lie at y 86 and the top point at 10,
  // which is 6 above the frame. With a label the lower point is at 204, below the text and not
  // below the picture.
  const QRectF& S = m_imageSelectionFrame;
  // Before a picture has been laid out all four points are zero and are not converted to the
  // superlayer.
  if (S.isNull()) return {};
  const double B = bounds().bottom();
  const double ym = B - FloorF(S.center().y());
  const double xm = FloorF(S.center().x());
  const bool hasLabel = m_labelLayer != nullptr || m_secondaryLabelLayer != nullptr;
  TopoConnectionAttachments points{{S.left(), ym}, {S.right(), ym}, {xm, B - S.bottom() - 6.0},
                                   {xm, hasLabel ? B + 4.0 : B - S.top() + 4.0}};
  // By the frame as set: a layout reads the points while the frames still glide.
  for (QPointF* p : {&points.left, &points.right, &points.top, &points.bottom}) *p = convertPointToSuperlayer(*p);
  return points;
}

// Only the picture's core reacts to the user; its border, the selection outset and the labels lie
// outside this area.
QRectF NetTopoObjectLayer::getUserInteractionBounds() const {
  const QRectF& core = m_imageCoreFrame;
  return QRectF(core.x(), bounds().height() - core.height() - core.y(), core.width(), core.height());
}

TopoNodePtr NetTopoObjectLayer::nodeOfKind(TopoNodePtr node, bool ofKind, const char* kind) const {
  // A null node passes silently, since clearing a layer's node is legitimate; only a node of the
  // wrong kind is logged.
  if (node == nullptr || ofKind) return node;
  WB_LOG(net_topo_object, kLogLevelError, "### %s given a node that is no %s: kept none\n", metaObject()->className(), kind);
  return nullptr;
}

QString NetTopoObjectLayer::description() const {
  return QString::asprintf("<%s: %p>", metaObject()->className(), static_cast<const void*>(this));
}

QString NetTopoObjectLayer::debugDescription() const {
  return QString::asprintf("<%s: %p> (row=%zu col=%zu)", metaObject()->className(), static_cast<const void*>(this), row,
                           column);
}

QRectF NetTopoObjectLayer::getFrameContainingAllSublayers() const {
  QRectF result = frame();
  QRectF labels = m_labelLayer != nullptr ? m_labelLayer->frame() : QRectF();
  if (m_secondaryLabelLayer != nullptr) labels = labels.united(m_secondaryLabelLayer->frame());
  // Centred labels reach a negative x only when they are wider than the layer. A 240 wide label in
  // a 200 wide layer starts at -20; with the layer at x 100 the result runs from 80 to 320. The
  // shift is needed because label frames are relative to this layer, while its own frame is
  // relative to the superlayer.
  if (labels.x() < 0) {
    WB_LOG(net_topo_object_layout, kLogLevelTrace, "label origin outside parent frame\n");
    result = result.united(labels.translated(frame().topLeft()));
  }
  return result;
}
