#include "setup/assistant/step_by_step_config_pages.h"

#include "engines/stepbystep/sbs_keys.h"
#include "setup/assistant/step_by_step_page_controls.h"
#include "setup/controllers/step_by_step_utilities.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

using wb::Dictionary;

// Step 16.

StepByStepNSViewController_Restore_Config::StepByStepNSViewController_Restore_Config(const char* nibName)
    : StepByStepNSViewController("StepByStepNSViewController_Restore_Config", nibName) {}

void StepByStepNSViewController_Restore_Config::awakeFromNib() {
  setRightButton("kNext", true);
  setStatus(productText("StepByStepStatus_Restore%@"));
  const StepByStepRestoreTexts texts = StepByStepUtilities::formatRecommendationFromParamDictForStep(
      nullptr, inParamDict(), 16);
  QList<QWidget*> views{sharedTopoView()};
  if (texts.restoreSpecificString && StepByStepText_FitInContainer(outlet<QLabel>("restoreText"), view(),
                                                                     texts.restoreSpecificString.get())) {
    views << view();
  }
  QWidget* notRecommended = outlet<QWidget>("notRecommendedView");
  if (texts.dontRecommendString && StepByStepText_FitInContainer(outlet<QLabel>("notRecommendedText"), notRecommended,
                                                                   texts.dontRecommendString.get())) {
    views << notRecommended;
  }
  syncTopoUIForTargetAndSourceAndNetworkConnectionType(targetBase(), nullptr, QString(), QString());
  displayViews(views);
  StepByStepNSViewController::awakeFromNib();
}
