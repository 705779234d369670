#pragma once
// The pages of the choice, network-choice and connection steps of the
// step-by-step dialogue (steps 1, 4, 5 and 13, 7, 10, 11). Each is made by
// the page table with its interface definition and lays itself out when
// its view is loaded. Main thread only.
#include "setup/assistant/step_by_step_ns_view_controller.h"

#include <QPointer>

class QButtonGroup;
class QComboBox;
class QLabel;
class QRadioButton;

// Step 1: create, extend, replace or (with a restore recommendation) restore.
class StepByStepNSViewController_CreateExtendOrReplace : public StepByStepNSViewController {
  Q_OBJECT
 public:
  explicit StepByStepNSViewController_CreateExtendOrReplace(const char* nibName = nullptr);
  wb::Dictionary* outResultsDict() override;
  void handleMatrixSelected();
  // The matrix and footer in use (those with or without the restore choice).
  QButtonGroup* matrix() const { return m_matrix; }
  QLabel* footerText() const { return m_footerText; }

 protected:
  void awakeFromNib() override;

 private:
  int32_t selectedChoice() const;
  QButtonGroup* m_matrix = nullptr;  // of the form
  QLabel* m_footerText = nullptr;    // of the form
};

// Step 4: extend over Ethernet (row 0) or wirelessly (row 1).
class StepByStepNSViewController_ExtendWiredOrWireless : public StepByStepNSViewController {
  Q_OBJECT
 public:
  explicit StepByStepNSViewController_ExtendWiredOrWireless(const char* nibName = nullptr);
  wb::Dictionary* outResultsDict() override;

 protected:
  void awakeFromNib() override;
};

// Steps 5 and 13: connect the new device's WAN port by Ethernet. The engine
// leaves the page by itself when the device reports its link.
class StepByStepNSViewController_ExtendWired_Connections : public StepByStepNSViewController {
  Q_OBJECT
 public:
  explicit StepByStepNSViewController_ExtendWired_Connections(const char* nibName = nullptr);

 protected:
  void awakeFromNib() override;
};

// Step 7: which Wi-Fi network to extend.
class StepByStepNSViewController_ExtendWirelessNetworkChoice : public StepByStepNSViewController {
  Q_OBJECT
 public:
  explicit StepByStepNSViewController_ExtendWirelessNetworkChoice(const char* nibName = nullptr);
  wb::Dictionary* outResultsDict() override;
  void handleBasePopUpButton();
  // One item per scan record, sorted by name without regard to case; each
  // carries its record's index in `networks`.
  static void buildMenuFromNetworks(QComboBox* menu, const wb::Array* networks);

 protected:
  void awakeFromNib() override;

 private:
  const wb::Dictionary* selectedNetwork() const;
};

// Step 10: what the new device replaces.
class StepByStepNSViewController_ReplaceChoice : public StepByStepNSViewController {
  Q_OBJECT
 public:
  explicit StepByStepNSViewController_ReplaceChoice(const char* nibName = nullptr);
  wb::Dictionary* outResultsDict() override;
  void handleMatrixSelected() {}
  // Whether the change logs offer a configuration of a device other than the target.
  static bool hasPreviousConfigurationOtherThan(const wb::Dictionary* target);

 protected:
  void awakeFromNib() override;
};

// Step 11: which network's base station is being replaced.
class StepByStepNSViewController_ReplaceNetworkChoice : public StepByStepNSViewController {
  Q_OBJECT
 public:
  explicit StepByStepNSViewController_ReplaceNetworkChoice(const char* nibName = nullptr);
  wb::Dictionary* outResultsDict() override;
  void handleWifiPopUpButton() {}

 protected:
  void awakeFromNib() override;
};
