#pragma once
// The assistant's Internet page: a diagram and a message for an Internet
// problem of a base station: plug its WAN port into the modem, restart the
// broadband device, or swap the new base station in for the old one at the
// modem. It picks images and texts for the browse record it is given and
// fits itself: the message takes the height its text needs, the diagram sits
// on it, and the page is as high as its visible parts. Geometry follows the
// rules' bottom-left origin through app/uikit/bottom_left_geometry.h.
// Pictures come from the product images registered at start-up (none
// registered: none drawn). Texts from the current string table. Form:
// resources/ui/InternetView.ui. Main thread only.
#include "host/values/value.h"

#include <QImage>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <memory>

class QLabel;
class WBAnimatingOpacityImageView;

namespace Ui {
class InternetView;
}

// The pictures of the informational diagrams (audio and small images are
// never asked for here).
struct InternetPageImages {
  QImage (*diagram)(uint32_t productID, uint32_t subProductID, int32_t deviceKind) = nullptr;
  QImage (*inset)(uint32_t productID, int32_t deviceKind, int ethernetPortCount) = nullptr;
};
// Copies `images` (null clears).
void InternetPageImages_Register(const InternetPageImages* images);

// Set by users of the page; the page itself sends it nothing.
class InternetProblemViewResultDelegate {
 public:
  virtual ~InternetProblemViewResultDelegate() = default;
};

class InternetNSViewController : public QWidget {
  Q_OBJECT
 public:
  enum InternetFlow : uint64_t { kFlowNone = 0, kFlowPlugInWAN = 1, kFlowNoInternet = 2 };

  explicit InternetNSViewController(QWidget* parent = nullptr);
  ~InternetNSViewController() override;

  void presentWANPluginUIForBaseStationDictIncludeContinueText(const wb::Dictionary* baseStation, bool includeContinue);
  void presentInternetDisconnectedUIForBaseStationDict(const wb::Dictionary* baseStation);
  // `status` may be null (an empty message).
  void presentSwapNewBaseStationToModemUIForBaseStationDictReplacingBaseStationDictWithStatusString(
      const wb::Dictionary* newBaseStation, const wb::Dictionary* replacedBaseStation, const QString* status);

  // The view's width, and the sum of its visible subviews' heights.
  static QSize viewMinimumSize(const QWidget* view);
  static void resizeViewToMinimumSize(QWidget* view);
  void adjustInternetMessageSize();
  void replaceAllSubviewsInDiagramViewWithViewAndShrinkToFit(QWidget* view);

  uint64_t internetFlow() const { return m_internetFlow; }
  const wb::Dictionary* internetFlowContextDict() const { return m_internetFlowContextDict.get(); }
  InternetProblemViewResultDelegate* delegate() const { return m_delegate; }
  void setDelegate(InternetProblemViewResultDelegate* delegate) { m_delegate = delegate; }

  QWidget* diagramView() const;
  QLabel* internetMessage() const;
  QWidget* wanCableView() const;
  QWidget* swapCablingView() const;
  QWidget* resetBroadband1View() const;
  QLabel* insetImage() const;
  QLabel* networkImage() const;
  QLabel* swapInsetImage() const;
  QLabel* wanPortLabel() const;
  QLabel* routerLabel() const;
  QLabel* baseToSwapOutName() const;
  QLabel* baseToSwapInName() const;
  WBAnimatingOpacityImageView* animationImage() const;
  WBAnimatingOpacityImageView* swapAnimationImage() const;

 private:
  void showMessage(const QString& message);

  std::unique_ptr<Ui::InternetView> m_ui;
  uint64_t m_internetFlow = kFlowNone;
  wb::Ref<wb::Dictionary> m_internetFlowContextDict;
  InternetProblemViewResultDelegate* m_delegate = nullptr;  // not owned
};
