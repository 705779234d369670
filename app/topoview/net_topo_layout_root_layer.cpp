/*
 * Places the device layers of a tree and moves them there in one animated step. layoutSublayers
 * resets the working fields of the live layers, lets the first walk find preliminary x values and
 * row heights from the leaves up, sums the heights, and lets the second walk turn both into
 * origins from the root down. The steps talk through fields on the layers themselves (number,
 * prelim, mod, shift, change, contourThread, ancestor) and through m_live and m_heightArray, so
 * their order is fixed. Content metrics are computed twice in a pass: before the second walk for
 * the anchor, and after it for the content size and the horizontal offset.
 */
#include "app/topoview/net_topo_layout_root_layer.h"

#include "core/log/log.h"

#include <algorithm>
#include <cmath>
#include <limits>

WB_LOG_CATEGORY_DEFINE(net_topo_layout, "net_topo_layout", kLogLevelOff, 0);
WB_LOG_CATEGORY_DEFINE(net_topo_layout_tree, "net_topo_layout_tree", kLogLevelOff, 0);

namespace {

// The value is narrowed to float before the floor, so one a hair below a whole number can round up
// to it first: 299.9999999 gives 300, not 299.
float FloorF(double value) { return std::floor(static_cast<float>(value)); }

// The index of `child` among the layer's children; `hint` is tried first
// (a device's sibling number names its connection's place once walked).
size_t IndexOfChild(const NetTopoObjectLayer* parent, const NetTopoObjectLayer* child, size_t hint) {
  const size_t count = parent->numberOfChildren();
  if (hint < count && parent->childAtIndex(hint) == child) return hint;
  for (size_t i = 0; i < count; ++i) {
    if (parent->childAtIndex(i) == child) return i;
  }
  // Not found is reported as the child count. The sibling getters compare against the count, so
  // this ends as a null sibling and not as an index out of range.
  return count;
}

bool IsExactlyConnectionLayer(const NetTopoObjectLayer* layer) {
  // Compares the exact class, so a subclass of the connection layer does not count as one and is
  // returned as a child itself.
  return layer->metaObject() == &NetTopoDeviceConnectionLayer::staticMetaObject;
}

}  // namespace

NetTopoLayoutRootLayer::NetTopoLayoutRootLayer() { setNeedsDisplay(); }

void NetTopoLayoutRootLayer::setRows(NetTopoLayoutRows rows) {
  m_rows.clear();
  m_rows.reserve(rows.size());
  // The guarded pointers turn null when a layer is destroyed, so the lists may outlive the layers
  // in them.
  for (const auto& row : rows) m_rows.emplace_back(row.begin(), row.end());
}

NetTopoLayoutRows NetTopoLayoutRootLayer::rows() const {
  NetTopoLayoutRows out;
  out.reserve(m_rows.size());
  for (const auto& row : m_rows) {
    // A row is added even if all its layers are gone. Dropping it would move the later rows up,
    // and the index would no longer match the row number stored in each layer.
    auto& live = out.emplace_back();
    live.reserve(row.size());
    for (const auto& layer : row) {
      if (layer != nullptr) live.push_back(layer.data());
    }
  }
  return out;
}

void NetTopoLayoutRootLayer::setConnections(NetTopoLayoutConnections connections) {
  m_connections.assign(connections.begin(), connections.end());
}

NetTopoLayoutConnections NetTopoLayoutRootLayer::connections() const {
  NetTopoLayoutConnections out;
  out.reserve(m_connections.size());
  for (const auto& c : m_connections) {
    if (c != nullptr) out.push_back(c.data());
  }
  return out;
}

void NetTopoLayoutRootLayer::performFullLayoutUsingRows(NetTopoLayoutRows rows, NetTopoLayoutConnections connections) {
  setRows(std::move(rows));
  setConnections(std::move(connections));
  if (!m_rows.empty()) layoutSublayers();
}

// ---- tree navigation

NetTopoObjectLayer* NetTopoLayoutRootLayer::getFirstChildDeviceForLayer(const NetTopoObjectLayer* v) {
  NetTopoObjectLayer* child = v->firstChild();
  if (child != nullptr && IsExactlyConnectionLayer(child)) return child->firstChild();
  return child;
}

NetTopoObjectLayer* NetTopoLayoutRootLayer::getLastChildDeviceForLayer(const NetTopoObjectLayer* v) {
  NetTopoObjectLayer* child = v->lastChild();
  // Takes the last connection but that connection's first child: the walks count on one device
  // below each connection.
  if (child != nullptr && IsExactlyConnectionLayer(child)) return child->firstChild();
  return child;
}

NetTopoObjectLayer* NetTopoLayoutRootLayer::getPreviousSiblingForLayer(const NetTopoObjectLayer* v) {
  const NetTopoObjectLayer* p = v->parentDevice();
  if (p == nullptr) return nullptr;
  // The parent's children are connections, so the search is for the connection above v, not for v.
  // A stale number costs only a scan, because the hint is verified.
  const size_t i = IndexOfChild(p, v->parent(), v->number);
  if (i == 0 || i >= p->numberOfChildren()) return nullptr;
  const NetTopoObjectLayer* connection = p->childAtIndex(i - 1);
  return connection != nullptr ? connection->firstChild() : nullptr;
}

NetTopoObjectLayer* NetTopoLayoutRootLayer::getNextSiblingForLayer(const NetTopoObjectLayer* v) {
  const NetTopoObjectLayer* p = v->parentDevice();
  if (p == nullptr) return nullptr;
  const size_t count = p->numberOfChildren();
  const size_t i = IndexOfChild(p, v->parent(), v->number);
  if (i + 1 >= count) return nullptr;
  const NetTopoObjectLayer* connection = p->childAtIndex(i + 1);
  return connection != nullptr ? connection->firstChild() : nullptr;
}

NetTopoObjectLayer* NetTopoLayoutRootLayer::getNextLeftContourForLayer(const NetTopoObjectLayer* v) {
  NetTopoObjectLayer* first = v->expanded ? getFirstChildDeviceForLayer(v) : nullptr;
  // A collapsed or childless layer continues along its thread, which apportionForUIObject sets
  // where one subtree's outline ends and a deeper neighbour's goes on.
  return first != nullptr ? first : v->contourThread.data();
}

NetTopoObjectLayer* NetTopoLayoutRootLayer::getNextRightContourForLayer(const NetTopoObjectLayer* v) {
  NetTopoObjectLayer* last = v->expanded ? getLastChildDeviceForLayer(v) : nullptr;
  return last != nullptr ? last : v->contourThread.data();
}

NetTopoObjectLayer* NetTopoLayoutRootLayer::getAncestorForLayer(NetTopoObjectLayer* vim, const NetTopoObjectLayer* v,
                                                                NetTopoObjectLayer* defaultAncestor) {
  NetTopoObjectLayer* a = vim->ancestor.data();
  // A recorded ancestor is usable only if it is a sibling of v; one from deeper in the tree is
  // passed over for the default.
  if (a != nullptr && a->parentDevice() == v->parentDevice()) return a;
  return defaultAncestor;
}

double NetTopoLayoutRootLayer::determineHorizontalSpacingForUIObject(const NetTopoObjectLayer* a,
                                                                     const NetTopoObjectLayer*, bool) const {
  // Only the first object's width counts: siblings and neighbouring subtrees are separated alike.
  return FloorF(m_columnSpacing) + (a != nullptr ? a->frame().width() : 0.0);
}

// ---- the walks

void NetTopoLayoutRootLayer::firstWalkWithUIObject(NetTopoObjectLayer* v, size_t siblingIndex) {
  // Set before the sibling lookup below, which uses it as its hint, and later used by moveSubtree
  // to count the subtrees between two siblings.
  v->number = siblingIndex;
  updateHeightsForLayer(v);
  NetTopoObjectLayer* w = getPreviousSiblingForLayer(v);
  if (v->numberOfChildren() > 0 && v->expanded) {
    NetTopoObjectLayer* left = getFirstChildDeviceForLayer(v);
    NetTopoObjectLayer* right = getLastChildDeviceForLayer(v);
    NetTopoObjectLayer* defaultAncestor = left;
    for (size_t k = 0, n = v->numberOfChildren(); k < n; ++k) {
      NetTopoObjectLayer* connection = v->childAtIndex(k);
      NetTopoObjectLayer* child = connection != nullptr ? connection->firstChild() : nullptr;
      // A connection that has lost its device is skipped, but k still advances, so number stays
      // the place among the parent's children.
      if (child == nullptr) continue;
      firstWalkWithUIObject(child, k);
      // Each child is pushed clear of its left neighbours straight after its own walk; this needs
      // those neighbours to have been walked already.
      defaultAncestor = apportionForUIObject(child, defaultAncestor);
    }
    // Must come before the midpoint is taken, because it still moves the children between the
    // outermost ones that were pushed apart.
    executeShiftsForUIObject(v);
    const double lp = left != nullptr ? left->prelim : 0, rp = right != nullptr ? right->prelim : 0;
    const double midpoint = FloorF((lp + rp) * 0.5);
    if (w != nullptr) {
      v->prelim = w->prelim + determineHorizontalSpacingForUIObject(w, v, true);
      // The children were placed around their own midpoint, and mod carries the difference down to
      // them later. With a sibling at 600, spacing 300 and children at 0 and 300, prelim is 900,
      // the midpoint 150 and mod 750.
      v->mod = v->prelim - midpoint;
    } else {
      v->prelim = midpoint;
    }
  } else {
    // A leaf: spaced by its own width, not its sibling's.
    v->prelim = w != nullptr ? w->prelim + determineHorizontalSpacingForUIObject(v, w, true) : 0.0;
  }
  WB_LOG(net_topo_layout_tree, kLogLevelTrace, "first walk %p: number %zu prelim %.1f mod %.1f\n",
         static_cast<void*>(v), v->number, v->prelim, v->mod);
}

NetTopoObjectLayer* NetTopoLayoutRootLayer::apportionForUIObject(NetTopoObjectLayer* v,
                                                                 NetTopoObjectLayer* defaultAncestor) {
  NetTopoObjectLayer* w = getPreviousSiblingForLayer(v);
  if (w == nullptr) return defaultAncestor;
  const NetTopoObjectLayer* p = v->parentDevice();
  // Four outlines are followed downward together: vim is the right edge of the left neighbours,
  // vip the left edge of v's subtree, vom the left edge of the first sibling onward and vop the
  // right edge of v's subtree. The matching s values add up mod along each, so that prelim plus
  // sum can be compared across subtrees.
  NetTopoObjectLayer* vip = v;
  NetTopoObjectLayer* vop = v;
  NetTopoObjectLayer* vim = w;
  NetTopoObjectLayer* vom = p != nullptr ? getFirstChildDeviceForLayer(p) : nullptr;
  if (vom == nullptr) vom = v;
  double sip = v->mod, sop = v->mod, sim = w->mod, som = vom->mod;
  NetTopoObjectLayer* nextRight = getNextRightContourForLayer(vim);
  NetTopoObjectLayer* nextLeft = getNextLeftContourForLayer(vip);
  // The loop ends with the shallower side, since below that depth the two cannot collide.
  while (nextRight != nullptr && nextLeft != nullptr) {
    vim = nextRight;
    vip = nextLeft;
    NetTopoObjectLayer* nom = getNextLeftContourForLayer(vom);
    NetTopoObjectLayer* nop = getNextRightContourForLayer(vop);
    // The outer contours are never shorter than the inner ones they enclose.
    if (nom != nullptr) vom = nom;
    if (nop != nullptr) vop = nop;
    // Marks this outline layer as belonging to v, so that a later sibling colliding with it can
    // find which subtree to share the push with.
    vop->ancestor = v;
    // Positive when the gap is too small. With vim at 600 + 0, vip at 0 + 750 and a spacing of
    // 300, the shift is 150.
    const double shift = (vim->prelim + sim) - (vip->prelim + sip) + determineHorizontalSpacingForUIObject(vim, vip, false);
    if (shift > 0) {
      moveSubtree(getAncestorForLayer(vim, v, defaultAncestor), v, shift);
      // The move raised v->mod, but these two sums began with its old value and have to be raised
      // by hand.
      sip += shift;
      sop += shift;
    }
    sim += vim->mod;
    sip += vip->mod;
    som += vom->mod;
    sop += vop->mod;
    nextRight = getNextRightContourForLayer(vim);
    nextLeft = getNextLeftContourForLayer(vip);
  }
  // The left side is deeper. The thread lets later siblings follow its outline from the end of
  // v's, and the added mod makes their running sum correct after the jump. The layer changed has
  // no visible children, so its mod moves nothing.
  if (nextRight != nullptr && getNextRightContourForLayer(vop) == nullptr) {
    vop->contourThread = nextRight;
    vop->mod += sim - sop;
  }
  // Here v's subtree is deeper, so the left outline continues into it. From that depth on the
  // layers belong to v, which therefore becomes the default ancestor.
  if (nextLeft != nullptr && getNextLeftContourForLayer(vom) == nullptr) {
    vom->contourThread = nextLeft;
    vom->mod += sip - som;
    defaultAncestor = v;
  }
  return defaultAncestor;
}

void NetTopoLayoutRootLayer::moveSubtree(NetTopoObjectLayer* wm, NetTopoObjectLayer* wp, double shift) {
  // The lower limit of 1 avoids a division by zero and, as number is unsigned, a wrapped
  // difference.
  const double subtrees = wp->number > wm->number ? static_cast<double>(wp->number - wm->number) : 1.0;
  const double ratio = shift / subtrees;
  WB_LOG(net_topo_layout_tree, kLogLevelTrace, "moving subtree %p by %.1f over %.0f subtrees\n", static_cast<void*>(wp),
         shift, subtrees);
  // Only wp moves now. The siblings between it and wm get their shares later from these fields,
  // which saves visiting them on every push. A push of 150 over two subtrees stores change -75 and
  // shift 150 on wp, and change +75 on wm.
  wp->change -= ratio;
  wp->shift += shift;
  wm->change += ratio;
  wp->prelim += shift;
  wp->mod += shift;
}

void NetTopoLayoutRootLayer::executeShiftsForUIObject(NetTopoObjectLayer* v) {
  double shift = 0, change = 0;
  // Goes from right to left, so each child receives what the ones to its right have left over.
  // After that push of 150, the last child gets nothing more and passes on 150 - 75 = 75; the
  // middle one moves by 75 and passes on 0.
  for (NetTopoObjectLayer* w = getLastChildDeviceForLayer(v); w != nullptr; w = getPreviousSiblingForLayer(w)) {
    w->prelim += shift;
    w->mod += shift;
    change += w->change;
    shift += w->shift + change;
  }
}

void NetTopoLayoutRootLayer::secondWalk(NetTopoObjectLayer* v, NetTopoObjectLayer* parent, double modifier) {
  // A layer whose row has no recorded height is left where it was, together with everything below
  // it.
  if (v->row < m_heightArray.size()) {
    setPositionForLayer(v, v->prelim + modifier, m_heightArray[v->row]);
    if (v->expanded) {
      for (NetTopoObjectLayer* w = getFirstChildDeviceForLayer(v); w != nullptr; w = getNextSiblingForLayer(w)) {
        // A layer's mod applies to its descendants and not to itself, so it is added only on the
        // way down.
        secondWalk(w, v, modifier + v->mod);
      }
    }
  }
  // True just once per pass, when the call for the root returns with the whole tree placed;
  // content size and offset then fit the new origins.
  if (parent == nullptr && v == m_rootLayer) calculateTopoContentMetrics();
}

void NetTopoLayoutRootLayer::updateHeightsForLayer(const NetTopoObjectLayer* v) {
  // The height covers sublayers too, so labels reaching beyond the frame count towards the row.
  const double h = v != nullptr ? v->getFrameContainingAllSublayers().height() : 0.0;
  const size_t row = v != nullptr ? v->row : 0;
  if (m_heightArray.size() <= row) m_heightArray.resize(row + 1, 0.0);
  m_heightArray[row] = std::max(m_heightArray[row], h);
}

void NetTopoLayoutRootLayer::determineHeights() {
  if (m_live.empty()) return;
  for (size_t r = 1; r < m_heightArray.size(); ++r) {
    // Sums in place, so it may run only once after the array is cleared. Heights of 200, 300 and
    // 100 with a spacing of 40 become 200, 540 and 680.
    m_heightArray[r] = m_heightArray[r] + m_heightArray[r - 1] + FloorF(m_rowSpacing);
  }
}

void NetTopoLayoutRootLayer::setPositionForLayer(NetTopoObjectLayer* v, double x, double y) {
  v->layoutScale = 1.0;
  const QRectF f = v->frame();
  // The row size decides the limit set below: with the root layer 1000 wide and a minimum scale of
  // 0.5, a lone object may use a width of 2000, while one with neighbours is held to its frame
  // plus the column spacing.
  const bool alone = v->row < m_live.size() && m_live[v->row].size() == 1;
  // A lone object may spread its labels over the whole picture at any zoom.
  v->setBoundsSizeConstraint(alone ? QSizeF((1.0 / minimumLayoutScale()) * bounds().width(), f.height())
                                   : QSizeF(f.width() + m_columnSpacing, f.height()));
  // Only the origin is stored here; the frames change later, all in one transaction, once the
  // horizontal offset is known.
  v->layoutOrigin = QPointF(x + m_topoAnchor.x(), y + m_topoAnchor.y());
}

// ---- content metrics

void NetTopoLayoutRootLayer::calculateTopoContentMetrics() {
  double overallMin = std::numeric_limits<double>::max(), overallMax = 0, anchorWidth = 0, contentHeight = 0,
         width = 0;
  for (size_t r = 0; r < m_live.size(); ++r) {
    const auto& row = m_live[r];
    double minX = 0, maxX = 0;
    if (row.size() == 1) {
      const QRectF all = row[0]->getFrameContainingAllSublayers();
      // The first row is measured by its bare frame, so wide labels on the root do not shift the
      // anchor that centres it.
      const QRectF rect(row[0]->layoutOrigin, r == 0 ? row[0]->frame().size() : all.size());
      minX = rect.left();
      maxX = rect.right();
      if (anchorWidth == 0) anchorWidth = rect.width();
    } else if (row.size() > 1) {
      // Only the two ends are measured, which relies on the row being ordered from left to right.
      minX = QRectF(row.front()->layoutOrigin, row.front()->getFrameContainingAllSublayers().size()).left();
      maxX = QRectF(row.back()->layoutOrigin, row.back()->getFrameContainingAllSublayers().size()).right();
    }
    overallMax = std::max(overallMax, maxX);
    overallMin = std::min(overallMin, minX);
    width = std::ceil(overallMax - overallMin);
    // The content height is taken from the bottoms of the last row alone.
    if (r + 1 == m_live.size()) {
      for (const NetTopoObjectLayer* layer : row) {
        const double bottom = layer->layoutOrigin.y() + layer->getFrameContainingAllSublayers().height();
        if (contentHeight < bottom) contentHeight = std::ceil(bottom);
      }
    }
  }
  m_topoContentSize = m_live.empty() ? QSizeF(20, 20) : QSizeF(width + 20, contentHeight + 20);
  m_topoBoundsRect = QRectF(QPointF(0, 0), m_topoContentSize).united(m_layoutVisibleBounds);
  // Centres the anchor object in the wider of visible area and content. A lone root 200 wide gives
  // a content width of 220, so x is 110 - 100 = 10.
  m_topoAnchor.setX(std::floor(std::max(m_layoutVisibleBounds.width(), m_topoContentSize.width()) * 0.5 - anchorWidth * 0.5));
  // One row height up brings the first row to the top; the margin stays 40 points on screen at every zoom.
  m_topoAnchor.setY(-m_rowHeight + std::floor(40.0 / m_layoutScale));
  // Origins left of 0 are kept as they are, and the frames are moved right by this amount: a
  // leftmost origin of -140 gives 140.
  m_layoutHorizontalOffset = !m_live.empty() && overallMin < 0 ? -overallMin : 0.0;
  WB_LOG(net_topo_layout, kLogLevelTrace, "content %.0f x %.0f, anchor (%.1f, %.1f), offset %.1f\n",
         m_topoContentSize.width(), m_topoContentSize.height(), m_topoAnchor.x(), m_topoAnchor.y(),
         m_layoutHorizontalOffset);
}

QRectF NetTopoLayoutRootLayer::calculateContentBoundsRectForLayoutBounds(const QRectF& rect) {
  const double left = std::floor(rect.left()), top = std::floor(rect.top());
  m_layoutVisibleBounds = QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
  // Refreshed because m_live holds plain pointers, and layers may have been destroyed since the
  // last pass.
  m_live = rows();
  calculateTopoContentMetrics();
  return m_layoutVisibleBounds.united(m_topoBoundsRect);
}

QPointF NetTopoLayoutRootLayer::anchorNodeCenterPosition() const {
  return QPointF(std::floor(m_columnWidth * 0.5) + m_topoAnchor.x(), std::floor(m_rowHeight * 0.5) + m_topoAnchor.y());
}

// ---- the pass

void NetTopoLayoutRootLayer::layoutSublayers() {
  if (m_deferLayout || m_rows.empty()) return;
  m_live = rows();
  // Indexing row 0 is valid because rows() keeps emptied rows; an empty one means there is no root
  // to start from.
  if (m_live[0].empty()) return;
  m_heightArray.clear();
  for (const auto& row : m_live) {
    for (NetTopoObjectLayer* layer : row) {
      layer->layoutIfNeeded();  // heights and attachment points from current labels and images
      // The reset covers all live layers, not just those the walk will reach. An old thread or
      // shift would send the new walk along the previous tree.
      layer->number = 0;
      layer->prelim = layer->mod = layer->change = layer->shift = 0;
      layer->contourThread = nullptr;
      layer->ancestor = layer;
    }
  }
  m_rootLayer = m_live[0][0];
  firstWalkWithUIObject(m_rootLayer, 0);
  determineHeights();
  // Read from the origins of the previous pass: the anchor of the walk below.
  calculateTopoContentMetrics();
  // Starting with the negated prelim puts the root exactly on the anchor and the rest of the tree
  // relative to it.
  secondWalk(m_rootLayer, nullptr, -m_rootLayer->prelim);
  {
    TopoTransaction transaction(0.2);
    for (const auto& row : m_live) {
      // A layer the walk did not reach, such as a child of a collapsed node, is placed at the
      // origin it had before.
      for (NetTopoObjectLayer* layer : row) {
        layer->setFrame(QRectF(QPointF(layer->layoutOrigin.x() + m_layoutHorizontalOffset, layer->layoutOrigin.y()),
                               layer->frame().size()));
      }
    }
    // Runs after the device frames are set and inside the same transaction, so connections and
    // devices change together.
    layoutConnectionLayers();
  }
  WB_LOG(net_topo_layout, kLogLevelTrace, "laid out %zu rows and %zu connections\n", m_live.size(),
         m_connections.size());
}
