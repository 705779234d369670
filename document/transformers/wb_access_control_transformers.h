#pragma once
// The four transformers the timed access sheet's form binds through, by
// class name. Each answers a Boolean, has no reverse, and takes a missing
// input as 0. Registered with WBAccessControlTransformers_Register (the
// sheet registers them when it is made). Main thread only.
#include "app/uikit/value_transformers.h"

// An expiry time: true (hidden) when it is -1, no date to show.
class WBAccessControlExpiryDateHiddenTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// A MAC address: true (hidden) for "00:00:00:00:00:00", the default entry.
class WBAccessControlClientHideMACAddressTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// A coarse time choice: true for 0, all day.
class WBIsAllDayValueTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// A day choice: true for 0, no access.
class WBIsNoAccessValueTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

void WBAccessControlTransformers_Register();
