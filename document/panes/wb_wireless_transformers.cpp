/*
 * Wraps plain lambdas as value transformers and puts them in the name registry, where the form's
 * code finds them by string. Two of them work from the value they are given. The other two ignore
 * it and look up the current document's wireless model on each call, so their answer follows
 * whichever document is in front at that moment.
 */
#include "document/panes/wb_wireless_transformers.h"

#include "app/uikit/value_transformers.h"
#include "core/platform/localized_strings.h"
#include "document/models/wb_wireless_model.h"
#include "document/window/wb_document.h"
#include "document/window/wb_document_controller.h"

#include <functional>
#include <memory>

namespace {

class FunctionTransformer final : public WBValueTransformer {
 public:
  explicit FunctionTransformer(std::function<QVariant(const QVariant&)> transform) : m_transform(std::move(transform)) {}
  QVariant transformedValue(const QVariant& value) const override { return m_transform(value); }

 private:
  std::function<QVariant(const QVariant&)> m_transform;
};

// The selected item's tag of one of the current document's wireless menus.
const WBMenuItem* _SelectedItem(const WBMenuItems& items, int64_t selected) {
  // The result points into `items`, so it holds only while that list lives unchanged; a tag that
  // is not in the list gives null.
  const int index = WBMenuItems_IndexOfTag(items, selected);
  return index < 0 ? nullptr : &items[index];
}

WBWirelessModel* _CurrentWirelessModel() {
  // A missing document, base model or wireless model ends in null, which the callers turn into
  // section 0.
  WBDocument* document = WBDocumentController::sharedDocumentController().currentDocument();
  WBBaseModel* base = document ? document->baseModel() : nullptr;
  return base ? qobject_cast<WBWirelessModel*>(base->wireless()) : nullptr;
}

void _Register(const char* name, std::function<QVariant(const QVariant&)> transform) {
  ValueTransformer_SetForName(QString::fromLatin1(name), std::make_shared<FunctionTransformer>(std::move(transform)));
}

}  // namespace

void WBWirelessTransformers_Register() {
  _Register("WBGuestWirelessSecurityHiddenTransformer",
            [](const QVariant& value) { return QVariant(value.toLongLong() == 1); });
  _Register("WBRadioChannelSelectionLabelTransformer", [](const QVariant& value) {
    wb::Ref<wb::String> text =
        LocString_FromTable(value.toBool() ? "RadioChannelsLabel" : "RadioChannelLabel", "WaveboxUtilityDeskel");
    return QVariant(text ? QString::fromStdString(text->str()) : QString());
  });
  _Register("WBWirelessSecurityTabTransformer", [](const QVariant&) {
    WBWirelessModel* model = _CurrentWirelessModel();
    const WBMenuItem* item = model ? _SelectedItem(model->wirelessSecurityModes(), model->selectedWirelessSecurityMode())
                                   : nullptr;
    if (!item) return QVariant::fromValue<qint64>(0);
    const int64_t tag = item->tag;
    // The password range is tested before the RADIUS check: tag 5 gives 1, tag 13 gives 1 although
    // it lies outside 2 to 8, and a tag that passes neither test gives 0.
    return QVariant::fromValue<qint64>((tag >= 2 && tag <= 8) || tag == 13 ? 1 : WBWirelessModel::isRadiusMode(tag) ? 2 : 0);
  });
  _Register("WBWirelessNetworkModeTabTransformer", [](const QVariant&) {
    WBWirelessModel* model = _CurrentWirelessModel();
    const WBMenuItem* item = model ? _SelectedItem(model->networkModes(), model->networkMode()) : nullptr;
    if (!item) return QVariant::fromValue<qint64>(0);
    // Tags are not section numbers: tag 20 is section 2, while an unlisted tag falls back to
    // section 0.
    switch (item->tag) {
      case 1:
        return QVariant::fromValue<qint64>(1);
      case 20:
        return QVariant::fromValue<qint64>(2);
      case 3:
        return QVariant::fromValue<qint64>(3);
      default:
        return QVariant::fromValue<qint64>(0);
    }
  });
}
