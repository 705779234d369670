/*
 * Each transformer turns one model value into what a control shows: a flag, a tab name, a text or
 * a pop-up index. InternetValueTransformers_Register puts one instance of each under a name, and
 * bindings look them up by that name, so it has to run before a control is bound. The instances
 * keep only the constants given at registration, so one can serve several controls.
 */
#include "document/panes/wb_internet_value_transformers.h"

#include "core/platform/localized_strings.h"

#include <memory>

namespace {

// A value that can't be read as an integer also gives 0, because toLongLong returns 0 when the
// conversion fails.
qint64 _Number(const QVariant& value) { return value.isValid() ? value.toLongLong() : 0; }

}  // namespace

QVariant WBInternetValueIsTransformer::transformedValue(const QVariant& value) const {
  // The second comparison inverts the result when m_equal is false. With m_value 2 and m_equal
  // false, 2 gives false and 6 gives true.
  return (_Number(value) == m_value) == m_equal;
}

QVariant WBInternetTabIdentifierTransformer::transformedValue(const QVariant& value) const {
  return _Number(value) == m_value ? m_match : m_other;
}

QVariant WBIPv6DelegatedPrefixTransformer::transformedValue(const QVariant& value) const {
  const QString text = value.isValid() ? value.toString() : QString();
  // The leading decimal number, as an integer value of the text reads it.
  qsizetype end = 0;
  while (end < text.size() && text[end].isSpace()) ++end;
  // The sign is skipped and not kept, since only zero or not zero matters.
  if (end < text.size() && (text[end] == u'+' || text[end] == u'-')) ++end;
  const qsizetype digits = end;
  while (end < text.size() && text[end] >= u'0' && text[end] <= u'9') ++end;
  // "2001:db8::" reads 2001 and is shown whole, while "0::" reads 0 and "fe80::" has no leading
  // digits, so both give the empty text.
  const bool nonZero = end > digits && text.mid(digits, end - digits).toLongLong() != 0;
  return nonZero ? text : QStringLiteral("");
}

QVariant WBIPv6WANAddressLabelTransformer::transformedValue(const QVariant& value) const {
  // An absent value counts as true here, unlike in _Number, where it counts as 0.
  const bool router = !value.isValid() || value.toBool();
  wb::Ref<wb::String> name =
      LocString_FromTable(router ? "bs6A.router" : "bs6A", "WaveboxSettings");
  wb::Ref<wb::String> format = LocString_FromTable("LabelTemplate", "WaveboxUtilityDeskel");
  return QString::fromStdString(LocString_FillFormat(format->str(), {name->str()})->str());
}

QVariant WBInternetConfigureViaSelectionTransformer::transformedValue(const QVariant& value) const {
  switch (_Number(value)) {
    case 7:
      return 1;
    case 2:
      return 2;
    // Method 6 lands here too, so index 0 stands for it and for unknown methods.
    default:
      return 0;
  }
}

QVariant WBInternetConfigureViaSelectionTransformer::reverseTransformedValue(
    const QVariant& value) const {
  switch (_Number(value)) {
    case 1:
      return qint64{7};
    case 2:
      return qint64{2};
    default:
      // Index -1, which a pop-up without a selection reports, also becomes 6.
      return qint64{6};
  }
}

void InternetValueTransformers_Register() {
  struct Flag {
    const char* name;
    qint64 value;
    bool equal;
  };
  for (const Flag& flag :
       {Flag{"WBIPv6ConfigIsLinkLocal", 0, true}, Flag{"WBIPv6ConfigIsNotLinkLocal", 0, false},
        Flag{"WBIPv6ConfigIsAutomatic", 1, true}, Flag{"WBIPv6ConfigIsManual", 2, true},
        Flag{"WBIPv6ModeIsNative", 0, true}, Flag{"WBIPv6ModeIsTunnel", 1, true},
        Flag{"WBPPPoEConnectionStyleIsAlwaysOn", 0, true},
        Flag{"WBConfigureViaIsNotPPPoE", 2, false}}) {
    ValueTransformer_SetForName(
        flag.name, std::make_shared<WBInternetValueIsTransformer>(flag.value, flag.equal));
  }
  ValueTransformer_SetForName("WBIPv6ConfigTabViewIdentifierTransformer",
                              std::make_shared<WBInternetTabIdentifierTransformer>(
                                  2, kInternetTab_Manual, kInternetTab_Automatic));
  ValueTransformer_SetForName("WBIPv6NativeTunnelTabViewIdentifierTransformer",
                              std::make_shared<WBInternetTabIdentifierTransformer>(
                                  1, kInternetTab_Tunnel, kInternetTab_Native));
  ValueTransformer_SetForName("WBIPv6DelegatedPrefixTransformer",
                              std::make_shared<WBIPv6DelegatedPrefixTransformer>());
  ValueTransformer_SetForName("WBIPv6WANAddressLabelTransformer",
                              std::make_shared<WBIPv6WANAddressLabelTransformer>());
  ValueTransformer_SetForName("WBInternetConfigureViaSelectionTransformer",
                              std::make_shared<WBInternetConfigureViaSelectionTransformer>());
}
