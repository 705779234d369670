#pragma once
// What the assistant's view controller offers the pages it hosts (the
// step-by-step pages and the question pages): placing their views in the
// content box, the shared topology view, the navigation buttons and the
// headline. Main thread only.
#include "host/values/value.h"
#include "setup/assistant/assistant_navigation_host.h"

#include <QString>

#include <cstdint>
#include <vector>

class QWidget;

// Bits of the content layout options.
enum : int32_t {
  kAssistantLayout_StackFromTop = 1,
  kAssistantLayout_CentreOne = 2,
  kAssistantLayout_SmallMinimum = 4,
};
// The minimum heights of the content box after a resizing layout.
inline constexpr double kAssistantLayout_MinimumHeight = 260;
inline constexpr double kAssistantLayout_SmallMinimumHeight = 90;

class AssistantSubcontrollerHelper : public AssistantNavigationHost {
 public:
  virtual ~AssistantSubcontrollerHelper() = default;

  // The views become the content box's subviews, in order (layout options 1).
  virtual void displayViewListAndResizeOwningWindowWithAnimation(const std::vector<QWidget*>& views, bool resize,
                                                                 bool animate) = 0;
  virtual void displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation(const std::vector<QWidget*>& views,
                                                                             int32_t options, bool resize,
                                                                             bool animate) = 0;
  // The container of the topology picture, for a page's view list.
  virtual QWidget* sharedTopoView() = 0;
  virtual void displayWaitingForWANUI() = 0;
  virtual void displaySwapUIWithUnconfiguredBaseAndBaseToReplaceAndStatusString(const wb::Dictionary* unconfigured,
                                                                                const wb::Dictionary* toReplace,
                                                                                const QString& status) = 0;
  // Draws the topology picture: a target device, and a source it connects to
  // when `sourceProductID` is not 0. Null strings are absent.
  virtual void modifyTopoUIWithTargetProductID(uint32_t targetProductID, int32_t targetDeviceKind,
                                               const wb::String* targetName, const wb::String* targetWifiName,
                                               uint32_t sourceProductID, int32_t sourceDeviceKind,
                                               const wb::String* sourceName, const wb::String* sourceWiFiName,
                                               const wb::String* connectionType) = 0;
  // A title key ("kNext", "kDone", ...) decides the button's action (the
  // right-hand button's setter is AssistantNavigationHost's).
  virtual void setLeftNavigationButtonEnableHide(const QString& titleKey, bool enable, bool hide) = 0;
  virtual void setMiddleNavigationButtonEnableHide(const QString& titleKey, bool enable, bool hide) = 0;
  // The headline, without animation.
  virtual void setStatusString(const QString& text) = 0;
  virtual void setStatusStringWithHyperLinkWithURLDescriptionInFormatStringRelayoutWindowContent(
      const QString& address, const QString& linkText, const QString& format, bool relayout) = 0;
};
