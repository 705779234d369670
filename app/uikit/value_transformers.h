#pragma once
// Value transformers and their registry by name, as the forms name them
// ("WBLocalizingSettingTransformer", "IgnoredValueToGemImage", ...): the
// application registers each at start-up, bindings find them by name.
// Main thread only.
#include <QString>
#include <QVariant>

#include <memory>

class WBValueTransformer {
 public:
  virtual ~WBValueTransformer() = default;
  virtual QVariant transformedValue(const QVariant& value) const = 0;
  virtual bool allowsReverseTransformation() const { return false; }
  // Only called when allowsReverseTransformation; the value unchanged by default.
  virtual QVariant reverseTransformedValue(const QVariant& value) const { return value; }
};
using WBValueTransformerRef = std::shared_ptr<const WBValueTransformer>;

// Registers (or, with null, removes) the transformer under the name.
void ValueTransformer_SetForName(const QString& name, WBValueTransformerRef transformer);
// Null when none is registered under the name.
WBValueTransformerRef ValueTransformer_ForName(const QString& name);
