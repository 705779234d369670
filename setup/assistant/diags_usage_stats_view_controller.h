#pragma once
// The assistant's diagnostics-and-usage page: may the new base station send
// diagnostics and usage data? Nothing is chosen when the page appears; the
// first choice enables the host's Next button, and `settings` answers the
// engine's prompt with {"sttE": whether to send}. The privacy link opens the
// program's local help page. Form:
// resources/ui/AssistantDiagsUsageStatsNSViewController.ui. Main thread only.
#include "device/mxp/mxp_types.h"
#include "host/values/value.h"

#include <QWidget>

#include <memory>

class QAbstractButton;
class QButtonGroup;
class AssistantNavigationHost;
class HyperlinkTextField;

namespace Ui {
class AssistantDiagsUsageStatsNSViewController;
}

class DiagsUsageStatsNSViewController : public QWidget {
  Q_OBJECT
 public:
  // The tags of the two choices.
  static constexpr MXPPropertyCode kSendTag = MXPCode("Send");
  static constexpr MXPPropertyCode kDontSendTag = MXPCode("DntS");
  // The page's anchor in the help.
  static constexpr char kHelpAnchor[] = "diagnostics-and-privacy";

  // Loads the form and wakes it (awakeFromNib): texts, tags, the link.
  explicit DiagsUsageStatsNSViewController(QWidget* parent = nullptr);
  ~DiagsUsageStatsNSViewController() override;

  AssistantNavigationHost* parentController() const { return m_parentController; }
  void setParentController(AssistantNavigationHost* parent) { m_parentController = parent; }

  // Clears the choice.
  void diagsUsageStatsUIWillAppear();
  // The choice's action.
  void handleMatrixSelected();
  // Null while nothing is chosen.
  wb::Ref<wb::Dictionary> settings() const;

  QAbstractButton* cellWithTag(MXPPropertyCode tag) const;
  HyperlinkTextField* privacyLinkField() const;

 private:
  std::unique_ptr<Ui::AssistantDiagsUsageStatsNSViewController> m_ui;
  QButtonGroup* m_matrix;  // owned by the page
  AssistantNavigationHost* m_parentController = nullptr;  // not owned
};
