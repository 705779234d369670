#pragma once
// AssistantSubcontrollerHelper: what the assistant's view controller offers
// the step pages that it hosts. A page lays itself out only through these
// operations (its views, the shared topology view, the navigation button,
// the status line) and never talks to the engine. Main thread only.
//
// A page hands over views it owns: the host places them in its content box
// and must hold them weakly (QPointer), for they die with the page.
#include "host/values/value.h"

#include <QList>
#include <QString>

#include <cstdint>

class QWidget;

// Bit flags of the content layout.
enum : uint32_t {
  kAssistantLayout_StackFromTop = 1,
  kAssistantLayout_CentreOneView = 2,
  kAssistantLayout_SmallMinimumHeight = 4,
};

class AssistantSubcontrollerHelper {
 public:
  virtual ~AssistantSubcontrollerHelper() = default;

  // Shows the views in order in the content box (layout options 1 for the
  // first form), resizing the window and animating when asked.
  virtual void displayViewListAndResizeOwningWindowWithAnimation(const QList<QWidget*>& views, bool resize,
                                                                 bool animate) = 0;
  virtual void displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation(const QList<QWidget*>& views,
                                                                              uint32_t layoutOptions, bool resize,
                                                                              bool animate) = 0;
  // The view that holds the assistant's topology picture; not owned by pages.
  virtual QWidget* sharedTopoView() = 0;
  // The right-hand button by its title key ("kNext", "kSetupNetwork", "kDone").
  virtual void setRightNavigationButtonEnableHide(const char* titleKey, bool enable, bool hide) = 0;
  virtual void setStatusString(const QString& text) = 0;
  // The plug-in-the-WAN-cable content (without the continue text).
  virtual void displayWaitingForWANUI() = 0;
  // The content that swaps the new base station in at the modem; the base
  // to replace may be null.
  virtual void displaySwapUIWithUnconfiguredBaseAndBaseToReplaceAndStatusString(const wb::Dictionary* unconfiguredBase,
                                                                                const wb::Dictionary* baseToReplace,
                                                                                const QString& statusString) = 0;
  // Draws the topology picture. A source product ID of 0 means no source; a
  // null text means none.
  virtual void modifyTopoUIWithTargetProductIDTargetDeviceKindTargetNameTargetWifiNameSourceProductIDSourceDeviceKindSourceNameSourceWiFiNameConnectionType(
      uint32_t targetProductID, int32_t targetDeviceKind, const QString& targetName, const QString& targetWifiName,
      uint32_t sourceProductID, int32_t sourceDeviceKind, const QString& sourceName, const QString& sourceWiFiName,
      const QString& connectionType) = 0;
};
