/*
 * Checks the speaker model's validation, its locking by home automation and the order of its
 * writes. The first test needs no controller, because validation looks at the model's fields
 * alone; the other two attach a fake controller, which supplies the settings to load or logs the
 * writes of a save. SCOPED_TRACE names the failing row or round.
 */
#include "document/models/wb_sonacast_model.h"

#include "testing/document_setup/fake_setup_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SonacastModel, PasswordChecksOnlyWhileTheFeatureIsOn) {
  const struct {
    bool enabled;
    const char* password;
    const char* verify;
    // The first row pairs "a" with "b" and is still valid because the feature is off; the last
    // shows that one empty field does not excuse a mismatch.
    bool valid;
  } rows[] = {{false, "a", "b", true}, {true, "", "", true}, {true, "a", "a", true}, {true, "a", "b", false},
              {true, "", "b", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.password) + "/" + row.verify);
    WBSonacastModel model;
    model.setEnableSonacast(row.enabled);
    model.setSonacastSpeakerPassword(row.password);
    model.setSonacastSpeakerPasswordVerify(row.verify);
    EXPECT_EQ(model.valid(), row.valid);
    wb::Ref<wb::Array> errors = model.errors();
    ASSERT_EQ(errors->count(), row.valid ? 0u : 1u);
    if (!row.valid) {
      const wb::Dictionary* error = errors->at(0)->asDictionary();
      EXPECT_EQ(error->get(kValidationErrorKey_ErrFormat)->asString()->str(), "gErJ");
      EXPECT_EQ(error->get(kValidationErrorKey_BSSetting)->asString()->str(), "auNP");
    }
  }
}

TEST(SonacastModel, HomeAutomationLocksTheFeatureOnlyWithTheSecondGeneration) {
  const struct {
    // The second row has "auHE" set without "SC20" and must stay unlocked. The last is unlocked
    // too, yet its controls are off because the feature itself is off.
    bool sc20;
    bool inUse;
    bool enabled;
    bool locked;
  } rows[] = {{true, true, true, true}, {false, true, true, false}, {true, false, true, false},
              {true, false, false, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.sc20) + std::to_string(row.inUse) + std::to_string(row.enabled));
    auto fake = FakeSetupController::create();
    fake->setFeature('SC20', row.sc20);
    fake->setValueForCode('auHE', wb::MakeBoolean(row.inUse));
    fake->setValueForCode('auRR', wb::MakeBoolean(row.enabled));
    WBSonacastModel model;
    model.setSetupController(fake);
    // Connected before loadData, so that the signals of the load are counted.
    int derivedNotifications = 0;
    QObject::connect(&model, &WBSonacastModel::enableSonacastChanged, [&] { ++derivedNotifications; });
    model.loadData();
    EXPECT_GE(derivedNotifications, 1);
    EXPECT_EQ(model.domokitEnabled(), row.locked);
    EXPECT_EQ(model.enableEnableSonacast(), !row.locked);
    EXPECT_EQ(model.enableSonacastControls(), !row.locked && row.enabled);
    EXPECT_TRUE(model.sonacastSpeakerPasswordRememberInKeychain());
  }
}

TEST(SonacastModel, SavesInOrderAndStopsAtTheFirstFailure) {
  const std::vector<std::string> order = {"auNN", "auNP", "aWan", "auRR"};
  // The last round, with failing equal to 4, injects no error and is the one save that must
  // succeed.
  for (size_t failing = 0; failing <= order.size(); ++failing) {
    SCOPED_TRACE(failing);
    auto fake = FakeSetupController::create();
    WBSonacastModel model;
    model.setSetupController(fake);
    model.setEnableSonacast(true);
    if (failing < order.size()) {
      fake->injectStatus(FakeSetupController::Operation::SetBSSetting, kMXPStatus_BadArgument, order[failing]);
    }
    EXPECT_EQ(model.saveData(), failing == order.size());
    std::vector<std::string> written;
    for (const auto& write : fake->writeLog()) written.push_back(write.key);
    // The failing write is logged as well, hence the + 1: failing = 1 expects "auNN" and "auNP",
    // while failing = 4 is capped at the four codes.
    EXPECT_EQ(written, std::vector<std::string>(order.begin(), order.begin() + std::min(failing + 1, order.size())));
    // A null name goes out as the empty string.
    ASSERT_NE(fake->writeLog().front().value, nullptr);
    EXPECT_EQ(fake->writeLog().front().value->asString()->str(), "");
  }
}

}  // namespace
