/*
 * Shows a plain placeholder page for a dialogue step and answers with what was preloaded for that
 * step. Answers live in one map for the process, keyed by step, so a test can set them before the
 * page exists. pageForStep builds the page; loadView then fills its answer from the map and asks
 * the parent to set the button and lay the page out.
 */
#include "setup/assistant/assistant_step_page_interim.h"

#include "engines/stepbystep/sbs_steps.h"
#include "setup/assistant/assistant_subcontroller_helper.h"

#include <QLabel>
#include <QVBoxLayout>

#include <map>

namespace {

// A function-local static is built on first use, so it doesn't depend on the initialization order
// of other files.
std::map<int32_t, wb::Ref<wb::Dictionary>>& _Preloaded() {
  static std::map<int32_t, wb::Ref<wb::Dictionary>> answers;  // main thread
  return answers;
}

// The pages where the setup starts: the last page of a path (but the
// restore page, which asks Next first) and the guest page.
bool _StartsSetup(int32_t step) {
  return (_SBSEngine_IsConfigurationStep(step) && step != eSBSStep_Restore_Config) || step == eSBSStep_Guest_Config;
}

}  // namespace

std::unique_ptr<AssistantStepPage_interim> AssistantStepPage_interim::pageForStep(int32_t step) {
  if (step < kSBSStep_First || step > kSBSStep_Last) return nullptr;
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<AssistantStepPage_interim>(new AssistantStepPage_interim(step));
}

void AssistantStepPage_interim::preloadAnswer(int32_t step, wb::Ref<wb::Dictionary> answer) {
  if (answer) {
    _Preloaded()[step] = std::move(answer);
  } else {
    _Preloaded().erase(step);
  }
}

void AssistantStepPage_interim::clearPreloadedAnswers() { _Preloaded().clear(); }

AssistantStepPage_interim::AssistantStepPage_interim(int32_t step)
    : m_step(step),
      m_outResultsDict(wb::Dictionary::create()),
      m_stepLabel(new QLabel(this)),
      m_statusLabel(new QLabel(this)) {
  setObjectName(QStringLiteral("AssistantStepPage_interim"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 8, 20, 8);
  layout->addWidget(m_stepLabel);
  layout->addWidget(m_statusLabel);
  m_statusLabel->setWordWrap(true);
  m_stepLabel->setText(QStringLiteral("%1 %2").arg(QString::fromUtf8(_SBSEngine_StepName(step))).arg(step));
  resize(620, 120);
}

AssistantStepPage_interim::~AssistantStepPage_interim() = default;

void AssistantStepPage_interim::setInParamDict(const wb::Dictionary* params) {
  // Shares the caller's dictionary instead of copying it. The const_cast serves the reference
  // count; the accessor hands it out as const again.
  m_inParamDict = wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(params));
}

void AssistantStepPage_interim::setStatusText(const QString& text) { m_statusLabel->setText(text); }

// Starts from a new dictionary each time, so loading a page again leaves nothing of an earlier
// answer. The entries are copied across, which keeps later changes to the page's dictionary out of
// the preloaded one.
void AssistantStepPage_interim::loadView() {
  auto found = _Preloaded().find(m_step);
  m_outResultsDict = wb::Dictionary::create();
  if (found != _Preloaded().end()) {
    for (const auto& entry : *found->second) m_outResultsDict->set(entry.key, entry.value);
  }
  // Without a parent the page still has its answer; just the button and the layout are skipped.
  if (!m_parent) return;
  m_parent->setRightNavigationButtonEnableHide(_StartsSetup(m_step) ? "kSetupNetwork" : "kNext", true, false);
  m_parent->displayViewListAndResizeOwningWindowWithAnimation({m_parent->sharedTopoView(), this}, true, false);
}
