/*
 * Exercises the BaseStation model through its own calls, with no device involved. The model holds
 * pending changes over original values over built-in defaults, and the tests check which of these
 * layers a read or write reaches for each eWhichValue choice. Further tests pin the defaults
 * themselves, and two use a second thread to check the model's lock. Nearly every test builds its
 * own fresh model, so no state passes from one to the next.
 */
#include "device/basestation/basestation.h"

#include "core/values/cf_build_format.h"
#include "device/basestation/basestation_internal.h"
#include "device/mxp/mxp_property_table.h"
#include "device/properties/property_info.h"
#include "host/runtime/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <optional>
#include <thread>

namespace {

using wb::ValuePtr;

// A null pointer or a value that is not a number comes back as -99999, which no expectation here
// uses, so a wrong type shows up as a failed comparison instead of a crash.
int64_t IntOf(const wb::Value* value) {
  int64_t number = -99999;
  if (value && value->asNumber()) value->asNumber()->exactInt64(&number);
  return number;
}

// Keeps "no such key" apart from "key with an odd value": a missing key or null dictionary gives
// nullopt, while a stored value that is not a number gives -99999.
std::optional<int64_t> Stored(const wb::Dictionary* dictionary, const char* key) {
  const wb::Value* value = dictionary ? dictionary->get(key) : nullptr;
  if (!value) return std::nullopt;
  return IntOf(value);
}

// "raCh" is kept per radio, so a new model has no original value of it and
// reads its built-in default (1); a device without "wiPL" supports it.
TEST(BaseStationValueChoice, ReadsByWhereTheValueIs) {
  enum Where { kPendingAndOriginal, kOriginalOnly, kNeither };
  struct Case {
    Where where;
    int which;
    MXPStatus status;
    // Compared only when status is 0; the zeros in the absent rows are fillers.
    int64_t value;
  } cases[] = {
      {kPendingAndOriginal, eWhichValue_Current, 0, 11}, {kPendingAndOriginal, eWhichValue_New, 0, 11},
      {kPendingAndOriginal, eWhichValue_Original, 0, 6}, {kOriginalOnly, eWhichValue_Current, 0, 6},
      {kOriginalOnly, eWhichValue_New, kMXPStatus_Absent, 0}, {kOriginalOnly, eWhichValue_Original, 0, 6},
      {kNeither, eWhichValue_Current, 0, 1},             {kNeither, eWhichValue_New, kMXPStatus_Absent, 0},
      {kNeither, eWhichValue_Original, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "where " << c.where << " which " << c.which);
    BaseStation model;
    // The original 6 goes in first and 11 is then written over it, so the three possible answers
    // 11, 6 and 1 each name the layer that was read.
    if (c.where != kNeither) {
      ASSERT_EQ(model.SetPropertyForCode(MXPCode("raCh"), wb::MakeNumber(6).get(), eWhichValue_Original), 0);
    }
    if (c.where == kPendingAndOriginal) {
      ASSERT_EQ(model.SetPropertyForCode(MXPCode("raCh"), wb::MakeNumber(11).get(), eWhichValue_Current), 0);
    }
    wb::Value* value = nullptr;
    EXPECT_EQ(model.GetPropertyForCode(MXPCode("raCh"), &value, c.which), c.status);
    if (c.status == 0) EXPECT_EQ(IntOf(value), c.value);
    // A read that fails must not hand out a value along with its error status.
    if (c.status != 0) EXPECT_EQ(value, nullptr);
  }
}

// Steps run in order on one model, and both stores are compared after each step, so a write that
// touches the wrong store fails at the step that did it.
TEST(BaseStationValueChoice, WritesKeepOnlyDifferencesFromTheOriginal) {
  struct Step {
    int which;
    std::optional<int64_t> value;  // none: removal
    MXPStatus status;
    // Expected contents of the two stores after the step; nullopt here means the key must be gone
    // from the changes, not merely equal to the original.
    std::optional<int64_t> pending;
    std::optional<int64_t> original;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"a different value is pending", {{eWhichValue_Current, 11, 0, 11, 6}}},
      {"pending-new writes the same way", {{eWhichValue_New, 11, 0, 11, 6}}},
      {"the original value records nothing", {{eWhichValue_Current, 6, 0, std::nullopt, 6}}},
      {"back to the original removes the change",
       {{eWhichValue_Current, 11, 0, 11, 6}, {eWhichValue_Current, 6, 0, std::nullopt, 6}}},
      {"an original write replaces the original", {{eWhichValue_Original, 9, 0, std::nullopt, 9}}},
      {"an original write keeps a pending change",
       {{eWhichValue_Current, 11, 0, 11, 6}, {eWhichValue_Original, 9, 0, 11, 9}}},
      {"removing the pending change", {{eWhichValue_Current, 11, 0, 11, 6}, {eWhichValue_Current, {}, 0, {}, 6}}},
      {"removing the original is refused",
       {{eWhichValue_Original, {}, kMXPStatus_BadArgument, std::nullopt, 6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BaseStation model;
    ASSERT_EQ(model.SetPropertyForCode(MXPCode("raCh"), wb::MakeNumber(6).get(), eWhichValue_Original), 0);
    for (const Step& step : c.steps) {
      // A null value pointer is how a removal is asked for. With eWhichValue_Current it drops the
      // pending 11 and leaves 6; with eWhichValue_Original it must be refused.
      ValuePtr value = step.value ? ValuePtr(wb::MakeNumber(*step.value)) : nullptr;
      EXPECT_EQ(model.SetPropertyForCode(MXPCode("raCh"), value.get(), step.which), step.status);
      // The copied dictionary is a temporary that lives to the end of the statement, which is
      // enough because Stored returns a plain number.
      EXPECT_EQ(Stored(model.CopyChangedSettings().get(), "raCh"), step.pending);
      EXPECT_EQ(Stored(model.CopyOriginalSettings().get(), "raCh"), step.original);
    }
  }
}

TEST(BaseStationValueChoice, OnlySupportedCodesAndWiFiBecomePending) {
  BaseStation model;  // no capabilities: "time" needs "RTCl", "WiFi" needs "wiPL"
  // The write reports success although nothing gets recorded, so callers can't use the status to
  // learn whether a change became pending.
  EXPECT_EQ(model.SetPropertyForCode(MXPCode("time"), wb::MakeNumber(5).get(), eWhichValue_Current), 0);
  auto wifi = wb::Dictionary::create();
  wifi->set("radios", wb::Array::create());
  EXPECT_EQ(model.SetPropertyForCode(MXPCode("WiFi"), wifi.get(), eWhichValue_Current), 0);
  auto changes = model.CopyChangedSettings();
  EXPECT_FALSE(changes->contains("time"));
  EXPECT_TRUE(changes->contains("WiFi"));
}

TEST(BaseStationLock, NestsOnOneThreadAndWaitsOnAnother) {
  BaseStation model;
  BaseStation::Locker outer(model);
  {
    // Taking the lock again on the owning thread must not block, and letting go of it must leave
    // the outer hold in place; the check that the worker is still blocked depends on that.
    BaseStation::Locker inner(model);
    EXPECT_EQ(model.SetPropertyForCode(MXPCode("syNm"), wb::MakeString("Office").get(), eWhichValue_Current), 0);
  }
  std::atomic<bool> started{false};
  std::atomic<bool> read{false};
  // The flag started is set before the read, so the wait below begins only once the worker is
  // running. The flag read is set after it, and so stays false for as long as the lock keeps the
  // worker out.
  std::thread other([&] {
    started = true;
    std::string name;
    model.GetPropertyStringForCode(MXPCode("syNm"), &name, eWhichValue_Current);
    read = true;
  });
  while (!started.load()) std::this_thread::yield();
  // Gives a read that wrongly ignores the lock time to finish and be noticed. A slow machine can't
  // make the check fail, since a correct read stays blocked however long this takes.
  Clock_SleepFor(std::chrono::milliseconds(20));
  EXPECT_FALSE(read.load());  // blocked while this thread holds the lock
  // Has to come before the join: the worker needs the lock to finish, so joining while still
  // holding it would wait forever.
  model.Unlock();
  other.join();
  model.Lock();  // balanced by `outer`
  EXPECT_TRUE(read.load());
}

}  // namespace

namespace {

TEST(BaseStationDefaults, ResetLoadsTheDefaultOfEveryDeviceRow) {
  BaseStation model;
  // Leaves a pending change behind, so that the empty change set after Reset shows it was cleared.
  model.SetPropertyForCode(MXPCode("syNm"), wb::MakeString("Office").get(), eWhichValue_Current);
  model.Reset();
  EXPECT_TRUE(model.CopyChangedSettings()->empty());
  auto original = model.CopyOriginalSettings();
  size_t expected = 0;
  for (const PropertyInfo* row : PropertyInfoMap_Get().rows()) {
    // Rows with no device code, the "6sfw" row and the per-radio codes must stay out of the
    // originals; the loop checks their absence as well as the presence of the others.
    const bool loaded = row->deviceCode != 0 && row->deviceCode != MXPCode("6sfw") &&
                        !BaseStation::IsRadioCode(row->deviceCode);
    SCOPED_TRACE(BSCodeText(row->code));
    EXPECT_EQ(original->contains(BSCodeText(row->deviceCode)), loaded);
    if (!loaded) continue;
    ++expected;
    ValuePtr computed;
    ASSERT_EQ(model.CopyDefaultValueForCode(row->deviceCode, &computed), 0);
    if (BaseStation::HasDeviceForm(row->deviceCode)) {
      // The computed default is in device form while the store holds the converted form, so it is
      // converted before comparing. The extra ValuePtr keeps the input alive while the call
      // overwrites computed.
      ASSERT_EQ(model.ConvertFromDevice(row->deviceCode, ValuePtr(computed).get(), &computed), 0);
    }
    EXPECT_TRUE(computed->equals(*original->get(BSCodeText(row->deviceCode))));
  }
  // Together with the per-row checks this proves that Reset added no other keys and that no two
  // loaded rows share a device code.
  EXPECT_EQ(original->count(), expected);
}

}  // namespace

namespace {

// Arguments must match the format's specifiers in number and type, since nothing checks variadic
// arguments here. EXPECT is used because ASSERT can't return from a function that has a result.
ValuePtr Build(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ValuePtr value;
  EXPECT_EQ(CFBuildWithFormatV(nullptr, &value, format, args), 0) << format;
  va_end(args);
  return value;
}

// The comparison covers type as well as content, so "raCl" must give a Boolean and "syWV" a
// number. Defaults are reached both by a bare code and by a path with a radio index or [*].
TEST(BaseStationDefaults, BuiltInDefaultsByPathAndCode) {
  BaseStation model;
  struct Case {
    const char* path;
    ValuePtr expected;
  } cases[] = {
      {"gnRo", wb::MakeString("172.16.42.1")},
      {"gnBg", wb::MakeString("172.16.42.2")},
      {"gnEn", wb::MakeString("172.16.42.200")},
      {"gnSN", wb::MakeString("255.255.255.0")},
      {"WiFi.radios.[*].raMd", wb::MakeNumber(1)},
      {"WiFi.radios.[*].raKT", wb::MakeNumber(3600)},
      {"WiFi.radios.[0].raCr", wb::MakeString("")},
      {"WiFi.radios.[0].vaps.[0].Enabled", wb::MakeBoolean(false)},
      {"WiFi.radios.[0].legacywds", wb::Array::create()},
      {"raLF", wb::MakeNumber(0x0F8000AA)},
      {"waCV", wb::MakeNumber(1024)},
      {"6Wad", wb::MakeString("")},  // an IPv6 address
      {"laMA", wb::MakeString("")},
      {"raCl", wb::MakeBoolean(false)},  // a Boolean's zero byte
      {"syWV", wb::MakeNumber(0)},
      {"6pmp", wb::MakeBoolean(true)},
      {"6sfw", wb::MakeBoolean(false)},  // without "6fkd"
      {"syNm", wb::MakeString("")},
      {"feat", wb::MakeData("", 0)},
      {"tACL", Build("{entries=[{wirelessAccessTimes=[%s]macAddress=%sexpiryTime=%idescription=%s}]}",
                     "days=mtwtfss;t=0-0", "00:00:00:00:00:00", -1, "FullAccess")},
      {"WiFi", Build("{radios=[{}]}")},
      {"fire", Build("{firewallEnabled=%bentries=[]}", 0)},
      {"DRes", Build("{dhcpReservations=[]}")},
      {"syIg", Build("{problems=[]}")},
      {"MaSt", wb::Array::create()},
      {"timz", wb::Dictionary::create()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ValuePtr computed;
    ASSERT_EQ(model.CopyDefaultValueForPath(c.path, &computed), 0);
    EXPECT_TRUE(computed->equals(*c.expected));
  }
  ValuePtr none;
  // A path or code without a default is reported as absent, while "mxRB" has a status of its own,
  // so the two cases stay distinguishable.
  EXPECT_EQ(model.CopyDefaultValueForPath("WiFi.radios.[0].phymodes", &none), kMXPStatus_Absent);
  EXPECT_EQ(model.CopyDefaultValueForPath("zzzz", &none), kMXPStatus_Absent);
  EXPECT_EQ(model.CopyDefaultValueForPath("mxRB", &none), kMXPStatus_CommandHasNoValue);
  // The default of "6sfw" follows the model's features: false in the table above, true once "6fkd"
  // is added, so it is computed on request.
  model.AddFeature(MXPCode("6fkd"));
  ASSERT_EQ(model.CopyDefaultValueForPath("6sfw", &none), 0);
  EXPECT_TRUE(none->asBoolean()->value());
  EXPECT_EQ(BaseStation::CreateDefaultContainer(MXPCode("WiFi"), nullptr), kMXPStatus_MissingOrWrongType);
}

// Nothing has been written, so both reads must fall through to the built-in defaults, once by code
// and once by path.
TEST(BaseStationDefaults, ANewModelReadsTheGuestAddressing) {
  BaseStation model;
  std::string router;
  ASSERT_EQ(model.GetPropertyStringForCode(MXPCode("gnRo"), &router, eWhichValue_Current), 0);
  EXPECT_EQ(router, "172.16.42.1");
  int32_t mode = 0;
  ASSERT_EQ(model.GetPropertyInt("WiFi.radios.[*].raMd", &mode, eWhichValue_Current), 0);
  EXPECT_EQ(mode, 1);
}

}  // namespace

namespace {

// A writer on a worker while this thread reads through the retaining forms:
// every value seen is whole (run under ThreadSanitizer by scripts/tsan).
TEST(BaseStationLock, WriterOnAWorkerWhileCopyFormsRead) {
  BaseStation model;
  // Added before the worker starts, so the feature set does not change while both threads run.
  model.AddFeature(MXPCode("wiPL"));
  constexpr int kWrites = 300;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < kWrites; ++i) {
      model.SetPropertyString("syNm", ("name " + std::to_string(i)).c_str(), eWhichValue_Current);
      model.SetPropertyInt("WiFi.radios.[0].raCh", 1 + i % 11, eWhichValue_Current);
      // Removes the name again in each round, so the reader meets both a pending name and the
      // empty default; either way it must get a string.
      model.SetPropertyForCode(MXPCode("syNm"), nullptr, eWhichValue_Current);
    }
    done = true;
  });
  int reads = 0;
  // The minimum of 10 keeps the test meaningful when the writer finishes before this thread gets
  // going.
  while (!done.load() || reads < 10) {
    ValuePtr name;
    ASSERT_EQ(model.GetPropertyForCodeLocked(MXPCode("syNm"), &name, eWhichValue_Current), 0);
    ASSERT_TRUE(name && name->isString());
    ValuePtr channel;
    ASSERT_EQ(model.GetPropertyCF("WiFi.radios.[0].raCh", &channel, eWhichValue_Current), 0);
    ASSERT_TRUE(channel && channel->isNumber());
    auto changes = model.CopyChangedSettings();
    ASSERT_TRUE(changes);
    ++reads;
  }
  writer.join();
  int32_t last = 0;
  ASSERT_EQ(model.GetPropertyInt("WiFi.radios.[0].raCh", &last, eWhichValue_Current), 0);
  // The last round has i = 299, and 299 % 11 is 2, so the channel must end at 3.
  EXPECT_EQ(last, 1 + (kWrites - 1) % 11);
}

}  // namespace
