#pragma once
// Interim: one plain page for every step of the step-by-step dialogue, shown
// by the assistant's view controller until the step pages (their page base
// class and page table) replace this file. It shows the step's name and number and
// the headline it is shown under, sets the right-hand button ("kSetupNetwork" on a
// configuration step, "kNext" elsewhere) and answers with what a test
// preloaded for its step (an empty answer otherwise). Main thread only.
#include "host/values/value.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class AssistantSubcontrollerHelper;
class QLabel;

class AssistantStepPage_interim : public QWidget {
  Q_OBJECT
 public:
  // A page for a step of the page table, or null for any other step.
  static std::unique_ptr<AssistantStepPage_interim> pageForStep(int32_t step);
  // The answer every later page of `step` gives (null: empty again).
  static void preloadAnswer(int32_t step, wb::Ref<wb::Dictionary> answer);
  static void clearPreloadedAnswers();

  ~AssistantStepPage_interim() override;

  int32_t step() const { return m_step; }
  AssistantSubcontrollerHelper* parentController() const { return m_parent; }
  void setParentController(AssistantSubcontrollerHelper* parent) { m_parent = parent; }
  const wb::Dictionary* inParamDict() const { return m_inParamDict.get(); }
  void setInParamDict(const wb::Dictionary* params);
  // The page's answer.
  const wb::Dictionary* outResultsDict() const { return m_outResultsDict.get(); }
  // Sets up the page and lays it out through its parent.
  void loadView();
  // The headline the page is shown under.
  void setStatusText(const QString& text);
  QLabel* stepLabel() const { return m_stepLabel; }
  QLabel* statusLabel() const { return m_statusLabel; }

 private:
  explicit AssistantStepPage_interim(int32_t step);

  int32_t m_step;
  AssistantSubcontrollerHelper* m_parent = nullptr;  // not owned; the view controller outlives its pages
  wb::Ref<wb::Dictionary> m_inParamDict;
  wb::Ref<wb::Dictionary> m_outResultsDict;
  QLabel* m_stepLabel;    // owned by the page
  QLabel* m_statusLabel;  // owned by the page
};
