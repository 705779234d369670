/*
 * Checks the status classification together with the image made from it, then the emptiness test
 * for selections. One table drives both status functions, so a light and its image cannot drift
 * apart unnoticed.
 */
#include "document/transformers/wb_flnk_transformers.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

TEST(FLNKTransformers, StatusLights) {
  // The rows sit on the edges of the ranges: -6753 is next to a special code and shows that those
  // are matched exactly, and 1 lies between two lit values. The text "0" shows that a numeric
  // string is not a number here.
  const struct {
    QVariant status;
    WBFLNKStatusLight light;
  } rows[] = {{-6770, WBFLNKStatusLight::Unavailable},
              {-6754, WBFLNKStatusLight::Unavailable},
              {-6753, WBFLNKStatusLight::PartiallyAvailable},
              {-1, WBFLNKStatusLight::PartiallyAvailable},
              {0, WBFLNKStatusLight::Available},
              {1, WBFLNKStatusLight::None},
              {2, WBFLNKStatusLight::PartiallyAvailable},
              {QVariant(), WBFLNKStatusLight::None},
              {QStringLiteral("0"), WBFLNKStatusLight::None}};
  const WBFLNKStatusToImageTransformer transformer;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status.toString().toStdString());
    EXPECT_EQ(WBFLNKStatus_Light(row.status), row.light);
    EXPECT_EQ(transformer.transformedValue(row.status).isValid(), row.light != WBFLNKStatusLight::None);
  }
  // Status 0 is the green light.
  const QIcon green = transformer.transformedValue(0).value<QIcon>();
  // The centre lies inside the filled circle, clear of the outline and the transparent corners.
  const QColor centre = green.pixmap(16, 16).toImage().pixelColor(8, 8);
  EXPECT_GT(centre.green(), centre.red());
  EXPECT_GT(centre.green(), centre.blue());
}

TEST(FLNKTransformers, StatusTextHiddenWithoutASelection) {
  const WBFLNKUserSelectedToStatusMessageHiddenTransformer transformer;
  EXPECT_TRUE(transformer.transformedValue(QVariantList{}).toBool());
  EXPECT_FALSE(transformer.transformedValue(QVariantList{1}).toBool());
  EXPECT_TRUE(transformer.transformedValue(QVariant()).toBool());
  // A plain number has no count, so it hides the text even when it is not zero.
  EXPECT_TRUE(transformer.transformedValue(7).toBool());
  EXPECT_FALSE(transformer.transformedValue(QVariantMap{{"a", 1}}).toBool());
}

}  // namespace
