#pragma once
// AssistantNSViewController: the content of the setup assistant's window. It
// owns the assistant's state machine (AssistantUIController) and shows what
// the machine asks for: a headline above a content box whose subviews are
// swapped page by page, a progress view (spinner, progress text, success
// mark), the mini topology picture and three navigation buttons whose title
// keys decide their actions. It answers the engine controllers' questions
// (password, warning, yes/no) as their uiDelegate, and hosts the
// step-by-step and question pages through AssistantSubcontrollerHelper.
//
// Geometry follows the layout rules' bottom-left frames through
// assistant_window_geometry.h. Alerts and the password window are
// window-modal on the assistant's window and answer when they finish: no
// nested event loop runs, so engine reports keep arriving in order.
// Form: resources/ui/AssistantNSViewController.ui. Main thread only.
#include "host/notify/notification_center.h"
#include "setup/assistant/assistant_subcontroller_helper.h"
#include "setup/assistant/assistant_ui_controller.h"
#include "setup/controllers/assistant_callback_delegates.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AssistantCallbackController;
class AssistantHostWiFi;
class StepByStepNSViewController;
class DiagsUsageStatsNSViewController;
class InternetNSViewController;
class PPPoENSViewController;
class NetTopoMiniStaticLayout;
class NetTopoMiniStaticNSView;
class HyperlinkTextField;
class PasswordWindowController;
class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;

namespace Ui {
class AssistantNSViewController;
}

// Posted by the data cache when a product's images have been installed
// ("productID" in the user info).
inline constexpr char kAssistantUIAssetsRefreshNotification[] =
    "com.vanto.wavebox.waveboxutility.DataCache.UIAssets.Refresh.Notification";

// Keys of the texts the question hooks keep.
inline constexpr char kStoredAutoGuessSuggestionText[] = "kStoredAutoGuessSuggestionText";
inline constexpr char kStoredMainProgressText[] = "kStoredMainProgressText";

// The required gap between the headline and the content box, and the
// narrowest navigation button.
inline constexpr double kAssistantTopTextGap = 18;
inline constexpr double kAssistantMinimumButtonWidth = 70;

// What the view controller tells its window controller.
class AssistantViewControllerDelegate {
 public:
  virtual ~AssistantViewControllerDelegate() = default;
  virtual void assistantCompleteWithResult(MXPStatus status) = 0;
  // Optional (implementsSetRemovedBaseStation).
  virtual bool implementsSetRemovedBaseStation() const { return false; }
  virtual void setRemovedBaseStation(const wb::Dictionary* /*browseRecord*/) {}
};

// What the machine of a view controller runs on.
struct AssistantViewControllerServices {
  // Makes the engine fronts the machine drives; the argument is the view
  // controller, which answers the fronts' questions. Empty: the real engine controllers.
  std::function<std::unique_ptr<AssistantEngineFronts>(AssistantCallbackUIDelegate*)> fronts;
  AssistantHostNetwork* network = nullptr;  // not owned; null: the host's Wi-Fi, owned by the view controller
};

class AssistantNSViewController : public QWidget,
                                  public AssistantUIDelegate,
                                  public AssistantCallbackUIDelegate,
                                  public AssistantSubcontrollerHelper {
  Q_OBJECT
 public:
  using Services = AssistantViewControllerServices;
  enum class Navigation { OtherOptions, Back, Setup, Continue, Done, Cancel };

  // initWithNibName:bundle: and the first awakeFromNib.
  explicit AssistantNSViewController(Services services, QWidget* parent = nullptr);
  AssistantNSViewController() : AssistantNSViewController(Services{}) {}
  ~AssistantNSViewController() override;

  AssistantViewControllerDelegate* delegate() const { return m_delegate; }
  void setDelegate(AssistantViewControllerDelegate* delegate) { m_delegate = delegate; }  // not owned
  void setTargetBrowseRecord(const wb::Dictionary* record);
  void setTargetMACAddress(const wb::String* address);
  void setTargetScanRecord(const wb::Dictionary* record);

  // Runs again for every page form loaded with the view controller as
  // owner; only the first run makes the machine.
  void awakeFromNib();
  // Starts the assistant.
  void autoGuessViewDidLoad();
  void uiAssetsUpdated(const wb::Notification& note);

  // --- AssistantUIDelegate ---
  bool implements(AssistantUIDelegate::Operation operation) const override;
  void assistantUpdateProgressForState(const std::string& text, int32_t state) override;
  void presentUIForRecommendationStatus() override;
  void presentUIForRecommmendationTargetInfo(const wb::Dictionary* info) override;
  void presentUIForRecommendationResultParamDict(MXPStatus status, const wb::Dictionary* params) override;
  void presentUIForStepByStepStart() override;
  void presentUIForStepByStepNextStepParamDict(int32_t step, const wb::Dictionary* params) override;
  void presentUIForStepByStepResult(MXPStatus status) override;
  void presentUIForSetupStatusWithRecommendationDict(const wb::Dictionary* recommendation) override;
  void presentUIForSetupResultBaseStationInfoWithPrompt(MXPStatus status, const wb::Dictionary* info,
                                                        const std::string& prompt) override;
  void showTellUserToPlugInEthernetForStatusParamDict(MXPStatus status, const wb::Dictionary* params) override;
  void showTellUserToResetBroadbandDeviceForStatusParamDict(MXPStatus status, const wb::Dictionary* params) override;
  void showAskUserForPPPoECredentialsForStatusParamDict(MXPStatus status, const wb::Dictionary* params) override;
  void showAskUserSwapCablingForStatusParamDict(MXPStatus status, const wb::Dictionary* params) override;
  void showAskUserPluginAudioCablingForStatusParamDict(MXPStatus status, const wb::Dictionary* params) override;
  void connectionVerificationSucceededForSelector(int32_t selector) override;
  void showUIConfigPromptToSendDiagsUsageStatsWithParamDict(const wb::Dictionary* params) override;
  void showUIConfigPromptForGuestNetConfigWithParamDict(const wb::Dictionary* params) override;
  void doneWithAssistantResult(MXPStatus status) override;
  void showUIConfigPromptPreHook() override;
  void showUIConfigPromptPostHook() override;
  void setRemovedBaseStation(const wb::Dictionary* browseRecord) override;

  // --- AssistantCallbackUIDelegate ---
  MXPStatus callbackAskCancel() override;
  bool implements(AssistantCallbackUIDelegate::Operation operation) const override;
  MXPStatus callbackAskUserForPasswordParamForController(int32_t kind, const wb::String* name,
                                                         AssistantCallbackController* controller) override;
  MXPStatus callbackAskUserAQuestionParamDictForController(int32_t kind, const wb::Dictionary* params,
                                                           AssistantCallbackController* controller) override;
  void askPasswordOKButtonPressed();
  void askPasswordCancelButtonPressed();

  // --- AssistantSubcontrollerHelper ---
  void displayViewListAndResizeOwningWindowWithAnimation(const std::vector<QWidget*>& views, bool resize,
                                                         bool animate) override;
  void displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation(const std::vector<QWidget*>& views,
                                                                     int32_t options, bool resize,
                                                                     bool animate) override;
  QWidget* sharedTopoView() override;
  void displayWaitingForWANUI() override;
  void displaySwapUIWithUnconfiguredBaseAndBaseToReplaceAndStatusString(const wb::Dictionary* unconfigured,
                                                                        const wb::Dictionary* toReplace,
                                                                        const QString& status) override;
  void modifyTopoUIWithTargetProductID(uint32_t targetProductID, int32_t targetDeviceKind,
                                       const wb::String* targetName, const wb::String* targetWifiName,
                                       uint32_t sourceProductID, int32_t sourceDeviceKind,
                                       const wb::String* sourceName, const wb::String* sourceWiFiName,
                                       const wb::String* connectionType) override;
  void setLeftNavigationButtonEnableHide(const QString& titleKey, bool enable, bool hide) override;
  void setMiddleNavigationButtonEnableHide(const QString& titleKey, bool enable, bool hide) override;
  void setRightNavigationButtonEnableHide(const QString& titleKey, bool enable, bool hide) override;
  void setStatusString(const QString& text) override;
  void setStatusStringWithHyperLinkWithURLDescriptionInFormatStringRelayoutWindowContent(
      const QString& address, const QString& linkText, const QString& format, bool relayout) override;

  // --- Button actions ---
  void handleOtherOptionsButton();
  void handleBackButton();
  void handleSetupButton();
  void handleContinueButton();
  void handleDoneButton();
  void handleCancelButton();

  // --- Layout ---
  void setAssistantTopTextRelayoutWindowContent(const QString& text, bool animate);
  void setAssistantTopTextWithHyperLinkWithURLDescriptionInFormatStringRelayoutWindowContent(
      const QString& address, const QString& linkText, const QString& format, bool animate);
  void relayoutWindowContentForTopTextDisplayAndAnimate(bool animate);
  void replaceSubviewsInViewNewSubviewsLayoutOptionsAndResizeOwningWindowWithAnimation(
      QWidget* container, const std::vector<QWidget*>& views, int32_t options, bool resize, bool animate);
  void presentMainProgressView();
  void presentSetupProgressView();
  void presentWaitingForWANViewWithContinueText(bool includeContinueText);
  // The Internet page as wide as the content box, its message 510 points wide and centred.
  void adjustInternetViewAndMessageAccordingToHISpecs();
  void showSuccessUI();
  // The question pages, made once from their forms with this view
  // controller as their owner.
  InternetNSViewController* loadInternetUI();
  PPPoENSViewController* loadPPPoEUI();
  DiagsUsageStatsNSViewController* loadSendDiagsUsageStatsUI();
  // The page of the current step, made by StepByStepPageTable; a step not
  // in the page table leaves none.
  void changeStepByStepControllerForStep(int32_t step);

  // --- For tests and the window controller ---
  AssistantUIController* assistantUIController() const { return m_assistantUIController.get(); }
  StepByStepNSViewController* currentStepPage() const { return m_currentStepByStepController.get(); }
  PasswordWindowController* askPasswordWindow() const { return m_askPasswordWindowController; }
  int32_t currentUIConfigStep() const { return m_currentUIConfigStep; }
  QPushButton* leftNavButton() const;
  QPushButton* middleNavButton() const;
  QPushButton* rightNavButton() const;
  HyperlinkTextField* topTextField() const;
  QWidget* mainContentBox() const;
  QWidget* mainProgressView() const;
  QLabel* mainProgressText() const;
  QProgressBar* mainProgressIndicator() const;
  QLabel* mainProgressSuccess() const;
  QWidget* topoContainerView() const;
  InternetNSViewController* internetPage() const { return m_internetNSViewController; }
  PPPoENSViewController* pppoePage() const { return m_pppoeNSViewController; }
  DiagsUsageStatsNSViewController* diagnosticsPage() const { return m_sendDiagsUsageStatsNSViewController; }
  // The view of the mini topology picture; null while no picture is registered.
  NetTopoMiniStaticNSView* topoView() const { return m_topoView; }
  const NetTopoMiniStaticLayout* savedLayout() const { return m_savedLayout.get(); }
  // The views placed in the content box now.
  std::vector<QWidget*> subviewTrackingList() const;
  // The action and key (Return, Escape or none) a button has now.
  std::optional<Navigation> navigationOf(const QPushButton* button) const;
  QKeySequence keyEquivalentOf(const QPushButton* button) const;
  // Ends a running window animation at its last frame.
  void finishWindowAnimation();
  const std::map<std::string, QString>& storedUIState() const { return m_storedUIState; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  enum class Slot { Left, Middle, Right };
  struct ButtonState {
    std::optional<Navigation> action;
    QKeySequence key;
  };

  // assistant_view_controller.cpp
  void setNavigationButton(Slot slot, const QString& titleKey, bool enable, bool hide);
  void pressed(Slot slot);
  void layoutForHeight(int height);
  void resizeOwningWindowBy(double heightDelta, bool animate);
  void moveOffstage(QWidget* view);
  void showProgressViewWithTopology(bool withTopology, bool resize, bool animate);
  bool targetIsAccessory() const;
  void dropAssistantController();
  // assistant_view_controller_presentation.cpp
  void presentStepPage(int32_t step, const wb::Dictionary* params);
  // assistant_view_controller_pages.cpp: the question pages and their answers.
  void presentResetBroadbandPage();
  // The progress line under the Internet page, waiting.
  void showWaitingProgress(const char* progressKey);
  void presentPPPoEPage();
  void presentDiagnosticsPage();
  wb::Ref<wb::Dictionary> diagnosticsPageSettings() const;
  wb::Ref<wb::Dictionary> pppoePageSettings() const;
  // assistant_view_controller_questions.cpp
  void answerPassword(MXPStatus status, const wb::String* password);
  void questionAlertDidEnd(QWidget* alert, int returnCode, void* context);
  void endQuestionAlert();

  std::unique_ptr<Ui::AssistantNSViewController> m_ui;
  AssistantViewControllerDelegate* m_delegate = nullptr;  // not owned
  Services m_services;
  std::unique_ptr<AssistantHostWiFi> m_hostWiFi;  // when no network was given
  wb::Ref<wb::Dictionary> m_targetBrowseRecord;
  wb::Ref<wb::String> m_targetMACAddress;
  wb::Ref<wb::Dictionary> m_targetScanRecord;

  QWidget* m_offstage;  // owned by the view: holds the views not in the content box
  int32_t m_currentUIConfigStep = 0;
  std::unique_ptr<StepByStepNSViewController> m_currentStepByStepController;
  NetTopoMiniStaticNSView* m_topoView = nullptr;  // owned by the topology container
  InternetNSViewController* m_internetNSViewController = nullptr;            // owned by the view
  PPPoENSViewController* m_pppoeNSViewController = nullptr;                  // owned by the view
  DiagsUsageStatsNSViewController* m_sendDiagsUsageStatsNSViewController = nullptr;  // owned by the view
  std::unique_ptr<NetTopoMiniStaticLayout> m_savedLayout;
  std::vector<QPointer<QWidget>> m_subviewTrackingList;
  std::unique_ptr<AssistantUIController> m_assistantUIController;
  std::unique_ptr<AssistantUIController> m_droppedController;  // released in the next pass of the main loop
  bool m_awake = false;
  std::weak_ptr<AssistantCallbackController> m_controllerContext;  // the open password question's controller
  PasswordWindowController* m_askPasswordWindowController = nullptr;  // owned by the view while open
  // The open warning or yes/no alert, its kind and the asking controller.
  QPointer<QWidget> m_questionAlert;
  int32_t m_questionKind = 0;
  std::weak_ptr<AssistantCallbackController> m_questionController;
  std::map<std::string, QString> m_storedUIState;
  std::optional<QString> m_settingUpStatusText;
  wb::Ref<wb::Dictionary> m_lastTargetInfo;
  wb::NotificationObserverToken m_assetsObserver = 0;

  ButtonState m_buttons[3];
  // The content box's distances from the view's top and bottom edges, and
  // the buttons' from the bottom, as laid out for m_laidOutHeight.
  double m_boxTopMargin = 0;
  double m_boxBottomMargin = 0;
  double m_buttonBottomMargin = 0;
  int m_laidOutHeight = -1;
  QPointer<QPropertyAnimation> m_windowAnimation;
};
