/*
 * Sets up an assistant view over scripted services and brings it to a chosen recommendation. The
 * constructor wires the view to members of this object; recommend() then starts the view and hands
 * its machine a finished search, built by hand, from which a test can go on.
 */
#include "setup/assistant/assistant_window_test_support.h"

#include "core/platform/localized_strings.h"
#include "engines/autoguess/bs_autoguess.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "setup/controllers/autoguess_controller.h"

ScriptedAssistantWindow::ScriptedAssistantWindow() {
  AssistantViewControllerServices services;
  services.fronts = [this](AssistantCallbackUIDelegate*) {
    auto made = std::make_unique<ScriptedEngineFronts>();
    // A borrowed pointer: the fronts belong to whoever called the factory, and tests read them
    // through it.
    fronts = made.get();
    return made;
  };
  services.network = &network;
  network.association = ScriptedHostNetwork::Network("Home", "02:31:00:00:00:01");
  view = std::make_unique<AssistantNSViewController>(std::move(services));
  view->setDelegate(&delegate);
  view->show();
}

// The view goes first, as it was given pointers to the network and the delegate held here.
ScriptedAssistantWindow::~ScriptedAssistantWindow() { view.reset(); }

int ScriptedAssistantWindow::settledHeight() {
  // Ends a running resize, so that the height read next is the final one.
  view->finishWindowAnimation();
  return view->window()->height();
}

QString AssistantTestText(const char* key) {
  return QString::fromStdString(LocString_FromTable(key, "SetupRecommendations")->str());
}

void ScriptedAssistantWindow::recommend(const char* recommendation, const char* text) {
  view->autoGuessViewDidLoad();
  wb::Ref<wb::Dictionary> primary = wb::Dictionary::create();
  primary->set(kBSAutoGuess_Recommendation, wb::MakeString(recommendation));
  wb::Ref<wb::Dictionary> base = wb::Dictionary::create();
  base->set("syFl", wb::MakeNumber(0));
  base->set("syWV", wb::MakeNumber(120));
  primary->set(kBSAutoGuess_UnconfiguredBase, base);
  wb::Ref<wb::Dictionary> full = wb::Dictionary::create();
  full->set(kBSAutoGuessComplete_ErrorResult, wb::MakeNumber(0));
  wb::Ref<wb::Dictionary> completion = wb::Dictionary::create();
  completion->set(kAutoGuessCompletion_PrimaryRecommendation, primary);
  completion->set(kAutoGuessCompletion_FullGuessResults, full);
  completion->set(kAutoGuessCompletion_RecommendationText, wb::MakeString(text));
  machine().autoguessProgressComplete(completion.get());
}
