/*
 * Sends one sample of each device value kind through both conversions and compares the result with
 * the original, then checks a few variants that have no such pair.
 */
#include "document/models/model_values.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

TEST(ModelValues, DeviceValuesSurviveTheRoundTripThroughQVariant) {
  auto dictionary = wb::Dictionary::create();
  dictionary->set("name", wb::MakeString("Büro"));
  auto list = wb::Array::create();
  list->append(wb::MakeNumber(-3));
  list->append(wb::MakeBoolean(false));
  dictionary->set("list", list);
  const uint8_t bytes[] = {0, 0xff, 7};
  // The samples include an unsigned number beyond the qint64 range, a date with half a second,
  // which milliseconds can hold, and a dictionary with a nested list for the recursion.
  const std::vector<wb::ValuePtr> values = {
      wb::MakeString("text"),
      wb::MakeNumber(-42),
      wb::Number::createUnsigned(std::numeric_limits<uint64_t>::max()),
      wb::MakeReal(2.5),
      wb::MakeBoolean(true),
      wb::MakeData(bytes, sizeof(bytes)),
      wb::Date::create(800000000.5),
      dictionary,
  };
  for (const wb::ValuePtr& value : values) {
    SCOPED_TRACE(wb::ValueKindName(value->kind()));
    const QVariant variant = ModelValue_ToVariant(value.get());
    wb::ValuePtr back = ModelValue_FromVariant(variant);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(wb::ValueEquals(back.get(), value.get()));
  }
  EXPECT_EQ(ModelValue_ToVariant(wb::MakeBoolean(true).get()).typeId(), QMetaType::Bool);
  EXPECT_EQ(ModelValue_FromVariant(QVariant()), nullptr);
  EXPECT_EQ(ModelValue_FromVariant(QVariant(42))->asNumber()->int64Value(), 42);
  // A QStringList has a type id of its own and reaches the generic list branch.
  EXPECT_EQ(ModelValue_FromVariant(QStringList{"a", "b"})->asArray()->count(), 2u);
}

}  // namespace
