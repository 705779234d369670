// The configuration pages, each made by the page table from fixture
// parameters and shown in a recording parent: the views in order, the right
// button, the status text and the answer as a golden value, with a
// screenshot of every page.
#include "setup/assistant/step_by_step_config_pages.h"

#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/stepbystep/sbs_keys.h"
#include "setup/assistant/step_by_step_pages_test_support.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

using namespace step_pages_test;
using wb::Dictionary;
using wb::MakeNumber;
using wb::MakeString;
using wb::Ref;
using Views = std::vector<std::string>;

using ConfigPagesTest = StepPagesTest;

TEST_F(ConfigPagesTest, RestorePageShowsEachTextItHas) {
  auto restore = [](int mode, const char* data, int reason, const char* recommendation) {
    Ref<Dictionary> offer = Dict({{kBSAutoGuess_Recommendation, MakeString(recommendation)},
                                  {kBSAutoGuess_RestoreNetworkMode, MakeNumber(mode)},
                                  {kBSAutoGuess_RestoreData, MakeString(data)}});
    if (reason >= 0) offer->set(kBSAutoGuess_NoRestoreReason, MakeNumber(reason));
    return offer;
  };
  struct Row {
    const char* name;
    Ref<Dictionary> recommendation;  // null: none
    Views views;
    const char* restoreText;
  } rows[] = {
      {"step16_restore_config", restore(1, "Cabin", -1, kBSSetupRecommend_OfferRestore),
       {"topology", "view"},
       "The Wavebox Hub will be restored to the configuration “Cabin” and join its Wi-Fi network."},
      {"step16_not_recommended", restore(1, "Cabin", 4, kBSSetupRecommend_OfferNoRestore),
       {"topology", "view", "notRecommendedView"},
       "The Wavebox Hub will be restored to the configuration “Cabin” and join its Wi-Fi network."},
      {"step16_neither_text", nullptr, {"topology"}, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Ref<Dictionary> params = Params(16);
    if (row.recommendation) params->set(kSBSKey_RestoreRecommendation, row.recommendation);
    auto page = show(16, params.get());
    EXPECT_EQ(parent.shownViews(), row.views);
    EXPECT_EQ(parent.status, QStringLiteral("Choose the configuration to restore to the Wavebox Hub."));
    EXPECT_EQ(parent.rightTitle, "kNext");
    EXPECT_TRUE(parent.rightEnabled);
    if (row.restoreText) {
      EXPECT_EQ(page->view()->findChild<QLabel*>("restoreText")->text(), QString::fromUtf8(row.restoreText));
    }
    if (row.views.size() == 3) {
      EXPECT_EQ(parent.findChild<QLabel*>("notRecommendedText")->text(),
                QStringLiteral("The earlier configuration of the Wavebox Hub isn’t recommended: its address range "
                               "conflicts with your network."));
    }
    // The base class's answer: only what the topology put there.
    EXPECT_EQ(Golden(page->outResultsDict()), "{kSBSKey_BaseName=\"Wavebox Hub (model 120)\"}");
    parent.screenshot(row.name);
  }
}

}  // namespace
