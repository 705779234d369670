#pragma once
// What the step page tests share: a parent that records what a page asks of
// it and composes the pages' views into a window for screenshots, records
// for the parameter dictionaries, and a page made for a step and loaded.
#include "host/values/value.h"
#include "setup/assistant/step_by_step_ns_view_controller.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Failures print texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace step_pages_test {

wb::Ref<wb::Dictionary> Dict(std::initializer_list<std::pair<const char*, wb::ValuePtr>> entries);
wb::Ref<wb::Array> List(std::initializer_list<wb::ValuePtr> items);
// A browse record of a base station: "name", "raMA", "syWV" (product), firmware and TXT values.
wb::Ref<wb::Dictionary> BrowseRecord(const std::string& name, const std::string& radioMAC,
                                     int product = 120, const std::string& firmware = "7.9.1");
// A scan record of a network: "SSID_STR" and "BSSID".
wb::Ref<wb::Dictionary> NetworkRecord(const std::string& name, const std::string& bssid);
// The new base station of the fixtures (a Wavebox Hub).
wb::Ref<wb::Dictionary> Target();
// The answer as compact text ({key=value,...}).
std::string Golden(const wb::Dictionary* answer);

struct TopologyCall {
  uint32_t targetProductID = 0;
  int32_t targetDeviceKind = 0;
  QString targetName, targetWifiName;
  uint32_t sourceProductID = 0;
  int32_t sourceDeviceKind = 0;
  QString sourceName, sourceWiFiName, connectionType;
};

class RecordingAssistantParent : public QWidget, public AssistantSubcontrollerHelper {
 public:
  RecordingAssistantParent();
  ~RecordingAssistantParent() override;

  void displayViewListAndResizeOwningWindowWithAnimation(const std::vector<QWidget*>& views,
                                                         bool resize, bool animate) override;
  void displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation(
      const std::vector<QWidget*>& views, int32_t layoutOptions, bool resize,
      bool animate) override;
  QWidget* sharedTopoView() override { return m_topoView; }
  void displayWaitingForWANUI() override;
  void displaySwapUIWithUnconfiguredBaseAndBaseToReplaceAndStatusString(
      const wb::Dictionary* unconfigured, const wb::Dictionary* toReplace,
      const QString& status) override;
  void modifyTopoUIWithTargetProductID(uint32_t targetProductID, int32_t targetDeviceKind,
                                       const wb::String* targetName,
                                       const wb::String* targetWifiName, uint32_t sourceProductID,
                                       int32_t sourceDeviceKind, const wb::String* sourceName,
                                       const wb::String* sourceWiFiName,
                                       const wb::String* connectionType) override;
  void setLeftNavigationButtonEnableHide(const QString&, bool, bool) override {}
  void setMiddleNavigationButtonEnableHide(const QString&, bool, bool) override {}
  void setRightNavigationButtonEnableHide(const QString& titleKey, bool enable, bool hide) override;
  void setStatusString(const QString& text) override;
  void setStatusStringWithHyperLinkWithURLDescriptionInFormatStringRelayoutWindowContent(
      const QString&, const QString&, const QString& format, bool) override {
    setStatusString(format);
  }

  // The object names of the views shown last ("topology" for the shared view).
  std::vector<std::string> shownViews() const;
  // Saves the window as it stands under <screenshots>/<name>.png.
  void screenshot(const char* name);

  QString status;
  std::string rightTitle;
  bool rightEnabled = false;
  bool rightHidden = true;
  int rightButtonCalls = 0;
  int32_t layoutOptions = 0;
  int waitingForWAN = 0;
  int swapCalls = 0;
  QString swapStatus;
  std::vector<TopologyCall> topology;

 private:
  void place(const std::vector<QWidget*>& views);
  QLabel* m_statusLabel;
  QWidget* m_content;
  QLabel* m_topoView;
  QLabel* m_specialView;  // the waiting-for-WAN or swap content
  QPushButton* m_rightButton;
  QList<QPointer<QWidget>> m_shown;
};

// The step's page from the page table, given the parent and parameters, loaded.
std::unique_ptr<StepByStepNSViewController> ShowPage(RecordingAssistantParent* parent, int32_t step,
                                                     const wb::Dictionary* params);

// The pages' texts from "SetupRecommendations", product names from the
// device layer, and a recording parent.
class StepPagesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Parameters of `step` (mode 1) for the fixture target, with `more`.
  static wb::Ref<wb::Dictionary> Params(
      int32_t step, std::initializer_list<std::pair<const char*, wb::ValuePtr>> more = {});
  // The step's page made, given its parameters and loaded.
  std::unique_ptr<StepByStepNSViewController> show(int32_t step, const wb::Dictionary* params);

  RecordingAssistantParent parent;
};

}  // namespace step_pages_test
