#pragma once
// The pages of the configuration steps of the step-by-step dialogue, the
// last page of each path: the base station to extend or replace, the names
// and passwords, the configuration to apply, and the guest-network page.
// They embed the name view and the password view; the names the user types
// are the name view's, the passwords the password view's, which keeps them
// in secure fields. Main thread only.
#include "setup/assistant/network_and_device_name_view_controller.h"
#include "setup/assistant/password_input_view_controller.h"
#include "setup/assistant/step_by_step_ns_view_controller.h"

#include <QPointer>

#include <memory>

class QComboBox;
class QLabel;

class StepByStepKeychainResponse;

// Steps 2 and 14: create a network, possibly replacing a base station that
// cannot hand over its configuration (selector choices 101 and 102).
class StepByStepNSViewController_Create : public StepByStepNSViewController {
  Q_OBJECT
 public:
  explicit StepByStepNSViewController_Create(const char* nibName = nullptr);
  ~StepByStepNSViewController_Create() override;
  wb::Dictionary* outResultsDict() override;
  PasswordInputNSViewController* passwordView() const { return m_passwordView.get(); }
  NetworkAndDeviceNameNSViewController* networkAndDeviceNameView() const {
    return m_networkAndDeviceNameView.get();
  }
  // The replaced base station's stored password has been looked up (null: none).
  void applyStoredBasePassword(const QString* password);

 protected:
  void awakeFromNib() override;

 private:
  std::unique_ptr<PasswordInputNSViewController> m_passwordView;
  std::unique_ptr<NetworkAndDeviceNameNSViewController> m_networkAndDeviceNameView;
  std::shared_ptr<StepByStepKeychainResponse> m_keychainResponse;
};

// Step 3: the guest network, for the assistant's guest-network prompt.
class StepByStepNSViewController_Create_Guest : public StepByStepNSViewController {
  Q_OBJECT
 public:
  explicit StepByStepNSViewController_Create_Guest(const char* nibName = nullptr);
  wb::Dictionary* outResultsDict() override;
  PasswordInputNSViewController* passwordView() const { return m_passwordView.get(); }

 protected:
  void awakeFromNib() override;

 private:
  std::unique_ptr<PasswordInputNSViewController> m_passwordView;
};

// What the pages that pick a base station share (steps 6, 8 and 15): the
// candidates' pop-up, the source shown, the name view.
class StepByStepBasePickerPage : public StepByStepNSViewController {
  Q_OBJECT
 public:
  StepByStepBasePickerPage(const char* className, const char* nibName);
  ~StepByStepBasePickerPage() override;
  NetworkAndDeviceNameNSViewController* networkAndDeviceNameView() const {
    return m_networkAndDeviceNameView.get();
  }
  const wb::Dictionary* source() const { return m_source; }

 protected:
  // Fills the pop-up (when the candidates are enough) and picks the source:
  // the candidate named after the parameters' source network, else (with
  // `firstWithoutMatch`, or without a source network) the first candidate;
  // without the pop-up, the parameters' source base. Answers whether the
  // pop-up is shown.
  bool pickSource(QComboBox* popUp, size_t minimumCandidates, bool firstWithoutMatch);
  // The candidate named by the pop-up's title, else the parameters' source base.
  const wb::Dictionary* selectedBase(const QComboBox* popUp) const;
  void makeNameView();
  void setSource(const wb::Dictionary* source) { m_source = source; }
  // The answer's source base and device name.
  void answerBaseAndName(const QComboBox* popUp);

 private:
  const wb::Dictionary* m_source = nullptr;  // borrowed from the parameters
  std::unique_ptr<NetworkAndDeviceNameNSViewController> m_networkAndDeviceNameView;
};

// Step 6: extend over Ethernet.
class StepByStepNSViewController_ExtendWired_Config : public StepByStepBasePickerPage {
  Q_OBJECT
 public:
  explicit StepByStepNSViewController_ExtendWired_Config(const char* nibName = nullptr);
  wb::Dictionary* outResultsDict() override;
  void handleBasePopupChanged();
  QComboBox* baseSelectionPopup() const;

 protected:
  void awakeFromNib() override;

 private:
  void showSource();
};

// Step 8: extend wirelessly.
class StepByStepNSViewController_ExtendWireless_Config : public StepByStepBasePickerPage {
  Q_OBJECT
 public:
  explicit StepByStepNSViewController_ExtendWireless_Config(const char* nibName = nullptr);
  wb::Dictionary* outResultsDict() override;
  void handleBasePopUpButton();

 protected:
  void awakeFromNib() override;

 private:
  void showSource();
};

// Step 15: replace a base station.
class StepByStepNSViewController_ReplaceBaseStation_Config : public StepByStepBasePickerPage {
  Q_OBJECT
 public:
  explicit StepByStepNSViewController_ReplaceBaseStation_Config(const char* nibName = nullptr);
  wb::Dictionary* outResultsDict() override;
  void handleBasePopUpButton();
  // The text on what becomes of the replaced base station.
  void updateReplaceStatusWithReplacee(const wb::Dictionary* target,
                                       const wb::Dictionary* replacee);

 protected:
  void awakeFromNib() override;

 private:
  void showSource();
};

// Step 9: join a network (shown with the network-choice page's form).
class StepByStepNSViewController_Join_Config : public StepByStepNSViewController {
  Q_OBJECT
 public:
  explicit StepByStepNSViewController_Join_Config(const char* nibName = nullptr);
  ~StepByStepNSViewController_Join_Config() override;
  wb::Dictionary* outResultsDict() override;
  void handleWifiPopUpButton();
  PasswordInputNSViewController* passwordView() const { return m_passwordView.get(); }
  NetworkAndDeviceNameNSViewController* networkAndDeviceNameView() const {
    return m_networkAndDeviceNameView.get();
  }

 protected:
  void awakeFromNib() override;

 private:
  const wb::Dictionary* m_sourceNetwork = nullptr;  // borrowed from the parameters
  int32_t m_deviceKind = 0;
  std::unique_ptr<PasswordInputNSViewController> m_passwordView;
  std::unique_ptr<NetworkAndDeviceNameNSViewController> m_networkAndDeviceNameView;
};

// Step 12: set the new device up with a configuration written before.
class StepByStepNSViewController_ReplaceConfiguration_Config : public StepByStepNSViewController {
  Q_OBJECT
 public:
  explicit StepByStepNSViewController_ReplaceConfiguration_Config(const char* nibName = nullptr);
  ~StepByStepNSViewController_ReplaceConfiguration_Config() override;
  wb::Dictionary* outResultsDict() override;
  void handleConfigPopUpButton();
  PasswordInputNSViewController* passwordView() const { return m_passwordView.get(); }

 protected:
  void awakeFromNib() override;

 private:
  void showConfiguration(const wb::Dictionary* entry);
  std::unique_ptr<PasswordInputNSViewController> m_passwordView;
};

// Step 16: restore the configuration the recommendation found.
class StepByStepNSViewController_Restore_Config : public StepByStepNSViewController {
  Q_OBJECT
 public:
  explicit StepByStepNSViewController_Restore_Config(const char* nibName = nullptr);

 protected:
  void awakeFromNib() override;
};
