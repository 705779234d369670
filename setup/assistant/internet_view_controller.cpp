/*
 * Each present method turns a base station's record into texts and pictures, puts one of the
 * form's diagram views into the diagram area and then fits the page. The fit runs upward from the
 * bottom edge: the message gets its height, the diagram is set on top of it, and the page shrinks
 * or grows to the sum. Diagram views that are not in use wait in a store widget, so they can be
 * shown again. Pictures come from a process-wide pair of functions, which has to be registered
 * before a page is presented for them to appear.
 */
#include "setup/assistant/internet_view_controller.h"

#include "app/uikit/bottom_left_geometry.h"
#include "core/platform/localized_strings.h"
#include "device/discovery/bs_utilities.h"
#include "device/mxp/mxp_product_table.h"
#include "setup/assistant/animating_opacity_image_view.h"
#include "ui_InternetView.h"

#include <QLabel>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

// Shared by all pages. Both pointers start null, and the helpers below then return a null image
// instead of calling them.
InternetPageImages gImages;

// The text of `key` in the current table.
QString _Text(const std::string& key) {
  // Looked up on each call, so a text follows the table that is current at that moment; with no
  // current table, "SetupRecommendations" is used.
  wb::Ref<wb::String> table = LocString_CopyCurrentTable();
  return QString::fromStdString(LocString_FromTable(key.c_str(), table ? table->str().c_str() : "SetupRecommendations")->str());
}

QString _Joined(const char* formatKey, const QString& first, const QString& second) {
  // The three byte arrays are named locals because the string views passed below only point into
  // them and must stay valid until the format is filled.
  const QByteArray format = _Text(formatKey).toUtf8();
  const QByteArray a = first.toUtf8();
  const QByteArray b = second.toUtf8();
  return QString::fromStdString(
      LocString_FillFormat(std::string_view(format.constData(), format.size()),
                           {std::string_view(a.constData(), a.size()), std::string_view(b.constData(), b.size())})
          ->str());
}

// All zero when there is no record; a product ID of 0 is also what the swap page takes as an
// unknown device.
struct Product {
  uint32_t productID = 0;
  uint32_t subProductID = 0;
  int32_t deviceKind = 0;
};

Product _Product(const wb::Dictionary* record) {
  if (!record) return {};
  return {BSUtilities_GetProductIDFromBaseStation(record), BSUtilities_GetSubProductID(record),
          BSUtilities_GetDeviceKindFromBaseStation(record)};
}

QString _ProductName(const Product& product) {
  return QString::fromStdString(ProductName_CopyLocalized(product.productID, product.deviceKind, true)->str());
}

// A null image becomes a null pixmap, so the label loses the picture of an earlier presentation
// rather than keeping it.
void _ShowImage(QLabel* view, const QImage& image) { view->setPixmap(QPixmap::fromImage(image)); }

QImage _Diagram(const Product& product) {
  return gImages.diagram ? gImages.diagram(product.productID, product.subProductID, product.deviceKind) : QImage();
}

QImage _Inset(uint32_t productID, int32_t deviceKind, int ports) {
  return gImages.inset ? gImages.inset(productID, deviceKind, ports) : QImage();
}

}  // namespace

void InternetPageImages_Register(const InternetPageImages* images) { gImages = images ? *images : InternetPageImages{}; }

InternetNSViewController::InternetNSViewController(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::InternetView>()) {
  m_ui->setupUi(this);
  // The message keeps its distance from the page's bottom edge: the fitting
  // below keeps its bottom-left origin.
  m_ui->internetLabel->setText(_Text("InternetSideLabel"));
  m_ui->cyclePowerText->setText(_Text("ResetBroadbandCyclePower"));
  m_ui->removeBatteryText->setText(_Text("ResetBroadbandRemoveBattery"));
  m_ui->resetModemText->setText(_Text("ResetBroadbandResetModem"));
}

InternetNSViewController::~InternetNSViewController() = default;

void InternetNSViewController::showMessage(const QString& message) {
  // The label is made visible even for an empty text, which undoes an earlier hide and lets the
  // fitting count it.
  m_ui->internetMessage->setText(message);
  m_ui->internetMessage->setVisible(true);
}

void InternetNSViewController::presentWANPluginUIForBaseStationDictIncludeContinueText(
    const wb::Dictionary* baseStation, bool includeContinue) {
  // The record is retained, not copied, so internetFlowContextDict returns the caller's own
  // object. The cast is there because the reference type holds a non-const dictionary.
  m_internetFlowContextDict = baseStation ? wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(baseStation))
                                          : wb::Ref<wb::Dictionary>();
  m_internetFlow = kFlowPlugInWAN;
  const Product product = _Product(baseStation);
  const std::string suffix = ProductName_GetKeySuffix(product.productID, product.deviceKind);
  // The first sentence's key is put together at run time from the product's suffix, so a search
  // for a complete suffixed key does not lead here.
  QString message = _Joined("TextualSentenceConcatenator", _Text("InternetNoWorkie" + suffix),
                            _Text("PlugInWANCableForInternet"));
  if (includeContinue) {
    // The joined text becomes the first part of the next join: sentences A and B, then C, give "A
    // B", a blank line and C.
    message = _Joined("TextualSentenceConcatenator2NewLines", message, _Text("ContinueWithoutInternet"));
  }
  // Products without a port count are drawn with one port.
  const int ports = std::max<int>(1, MXPProduct_GetEthernetPortCount(product.productID));
  // The inset is always asked for with device kind 1 here, while the swap page passes the kind
  // from the record.
  _ShowImage(m_ui->insetImage, _Inset(product.productID, 1, ports));
  // Text first, then diagram, then fit: adjustInternetMessageSize measures the label's current
  // text and adds up the current heights, so both must be in place before it runs.
  showMessage(message);
  replaceAllSubviewsInDiagramViewWithViewAndShrinkToFit(m_ui->wanCableView);
  adjustInternetMessageSize();
  _ShowImage(m_ui->networkImage, _Diagram(product));
  m_ui->animationImage->setWantsLayer(true);
  m_ui->routerLabel->setText(_ProductName(product));
  m_ui->wanPortLabel->setText(_Text("EthernetWANPort"));
}

void InternetNSViewController::presentInternetDisconnectedUIForBaseStationDict(const wb::Dictionary* baseStation) {
  m_internetFlowContextDict = baseStation ? wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(baseStation))
                                          : wb::Ref<wb::Dictionary>();
  m_internetFlow = kFlowNoInternet;
  // Two sentences form the first paragraph, and the two joins after it add one paragraph each,
  // three in all.
  QString message = _Joined("TextualSentenceConcatenator", _Text("NoInternet1"), _Text("NoInternet1.1"));
  message = _Joined("TextualSentenceConcatenator2NewLines", message, _Text("NoInternet2"));
  message = _Joined("TextualSentenceConcatenator2NewLines", message, _Text("NoInternet3"));
  showMessage(message);
  replaceAllSubviewsInDiagramViewWithViewAndShrinkToFit(m_ui->resetBroadband1View);
  adjustInternetMessageSize();
}

// Leaves the flow and its context record as the previous presentation set them, so internetFlow
// does not tell that a swap is on show.
void InternetNSViewController::presentSwapNewBaseStationToModemUIForBaseStationDictReplacingBaseStationDictWithStatusString(
    const wb::Dictionary* newBaseStation, const wb::Dictionary* replacedBaseStation, const QString* status) {
  const Product incoming = _Product(newBaseStation);
  const Product outgoing = _Product(replacedBaseStation);
  _ShowImage(m_ui->baseToSwapInImage, _Diagram(incoming));
  _ShowImage(m_ui->baseToSwapOutImage, _Diagram(outgoing));
  // Without a product ID there is no product to name, so a general text for the old device stands
  // in.
  m_ui->baseToSwapOutName->setText(outgoing.productID == 0
                                       ? _Text("StepByStepStatus_ReplaceOtherConnections.SourceDevice")
                                       : _ProductName(outgoing));
  m_ui->baseToSwapInName->setText(_ProductName(incoming));
  _ShowImage(m_ui->swapInsetImage, _Inset(incoming.productID, incoming.deviceKind,
                                          MXPProduct_GetEthernetPortCount(incoming.productID)));
  m_ui->swapAnimationImage->setWantsLayer(true);
  replaceAllSubviewsInDiagramViewWithViewAndShrinkToFit(m_ui->swapCablingView);
  showMessage(status ? *status : QString());
  adjustInternetMessageSize();
}

QSize InternetNSViewController::viewMinimumSize(const QWidget* view) {
  int height = 0;
  for (const QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // isVisibleTo ignores whether the view itself is on screen, so the sum is right before the
    // page is first shown. Heights are simply added, which suits parts stacked without overlap: 40
    // and 200 give 240.
    if (child->isVisibleTo(view)) height += child->height();
  }
  return QSize(view->width(), height);
}

void InternetNSViewController::resizeViewToMinimumSize(QWidget* view) {
  // The subviews keep their bottom-left frames, as they sit in the rules.
  QList<std::pair<QWidget*, QRect>> frames;
  for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    frames.append({child, BottomLeftGeometry_Frame(child)});
  }
  QRect frame = BottomLeftGeometry_Frame(view);
  frame.setSize(viewMinimumSize(view));
  BottomLeftGeometry_SetFrame(view, frame);
  // Restored after the resize because Qt measures from the top, so a new height changes each
  // child's distance from the bottom. A child 40 high at the bottom of a view going from 300 to
  // 240 must move from top 260 to top 200.
  for (const auto& [child, childFrame] : frames) BottomLeftGeometry_SetFrame(child, childFrame);
}

void InternetNSViewController::adjustInternetMessageSize() {
  QLabel* message = m_ui->internetMessage;
  QRect messageFrame = BottomLeftGeometry_Frame(message);
  // Measured at the label's present width, which stays fixed; only the height follows the text. A
  // hidden message is given height 0 so that the diagram drops to the bottom.
  messageFrame.setHeight(message->isVisibleTo(this) ? message->heightForWidth(messageFrame.width()) : 0);
  BottomLeftGeometry_SetFrame(message, messageFrame);
  // The diagram's bottom edge sits on the message's top edge.
  QRect diagramFrame = BottomLeftGeometry_Frame(m_ui->diagramView);
  // In these coordinates a rectangle's y is its lower edge, so moveTop sets where the diagram
  // stands and keeps its height: a message at 0 with height 40 puts it at 40. QRect::bottom()
  // would give 39.
  diagramFrame.moveTop(messageFrame.y() + messageFrame.height());
  BottomLeftGeometry_SetFrame(m_ui->diagramView, diagramFrame);
  // Comes last, as the page's height is summed from the two frames just set.
  resizeViewToMinimumSize(this);
}

void InternetNSViewController::replaceAllSubviewsInDiagramViewWithViewAndShrinkToFit(QWidget* view) {
  QWidget* diagram = m_ui->diagramView;
  for (QWidget* child : diagram->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // The wanted view may already be in the diagram when the same page is presented twice; it must
    // then stay.
    if (child == view) continue;
    child->hide();
    // Moved, not deleted: the form still points to these views, and a later presentation takes
    // them back from the store.
    child->setParent(m_ui->diagramStore);
  }
  // Keeps its bottom-left origin, as a frame change there does.
  QRect frame = BottomLeftGeometry_Frame(diagram);
  // The height is taken over from the view and the width is left alone. The page is not refitted
  // here, so callers run adjustInternetMessageSize afterwards.
  frame.setHeight(view->height());
  BottomLeftGeometry_SetFrame(diagram, frame);
  view->setParent(diagram);
  view->move(0, 0);
  // Qt hides a widget when it is given a new parent, so the view has to be shown again after
  // setParent.
  view->show();
}

// The accessors hand out the form's own widgets, which stay owned by the page and must not be
// deleted by the caller.
QWidget* InternetNSViewController::diagramView() const { return m_ui->diagramView; }
QLabel* InternetNSViewController::internetMessage() const { return m_ui->internetMessage; }
QWidget* InternetNSViewController::wanCableView() const { return m_ui->wanCableView; }
QWidget* InternetNSViewController::swapCablingView() const { return m_ui->swapCablingView; }
QWidget* InternetNSViewController::resetBroadband1View() const { return m_ui->resetBroadband1View; }
QLabel* InternetNSViewController::insetImage() const { return m_ui->insetImage; }
QLabel* InternetNSViewController::networkImage() const { return m_ui->networkImage; }
QLabel* InternetNSViewController::swapInsetImage() const { return m_ui->swapInsetImage; }
QLabel* InternetNSViewController::wanPortLabel() const { return m_ui->wanPortLabel; }
QLabel* InternetNSViewController::routerLabel() const { return m_ui->routerLabel; }
QLabel* InternetNSViewController::baseToSwapOutName() const { return m_ui->baseToSwapOutName; }
QLabel* InternetNSViewController::baseToSwapInName() const { return m_ui->baseToSwapInName; }
WBAnimatingOpacityImageView* InternetNSViewController::animationImage() const { return m_ui->animationImage; }
WBAnimatingOpacityImageView* InternetNSViewController::swapAnimationImage() const { return m_ui->swapAnimationImage; }
