/*
 * Registers value transformers under names, paints the error arrow and binds widget properties to
 * key paths. Registration and binding meet only through strings: the transformer name given to a
 * binding is passed on unchecked, so a misspelt name is not caught when the code is built.
 */
#include "document/sheets/network_sheet_support.h"

#include "app/uikit/value_transformers.h"
#include "document/panes/wb_binding.h"
#include "document/transformers/shared_value_transformers.h"
#include "document/transformers/wb_dhcp_reservation_transformers.h"
#include "document/transformers/wb_port_mapping_transformers.h"

#include <QPainter>
#include <QPainterPath>

#include <memory>

void NetworkSheets_RegisterTransformers() {
  // The work sits in the initialiser of a local static, so it runs on the first call and later
  // calls do nothing.
  static const bool registered = [] {
    ValueTransformer_SetForName(QStringLiteral("WBDHCPReservationTypeToIndexTransformer"),
                                std::make_shared<WBDHCPReservationTypeToIndexTransformer>());
    ValueTransformer_SetForName(QStringLiteral("WBDHCPReservationTypeToIndexReversedTransformer"),
                                std::make_shared<WBDHCPReservationTypeToIndexReversedTransformer>());
    ValueTransformer_SetForName(QStringLiteral("WBPortMappingTypeTransform"),
                                std::make_shared<WBPortMappingTypeTransform>());
    ValueTransformer_SetForName(QStringLiteral("WBFirewallEntryTypeTabIdentifierTransformer"),
                                std::make_shared<WBFirewallEntryTypeTabIdentifierTransformer>());
    ValueTransformer_SetForName(QStringLiteral("WBFirewallEntryTypeTransformer"),
                                std::make_shared<WBFirewallEntryTypeTransformer>());
    ValueTransformer_SetForName(QStringLiteral("WBLocalizingFirewallServicesArrayTransformer"),
                                std::make_shared<WBLocalizingFirewallServicesArrayTransformer>());
    return true;
  }();
  (void)registered;
}

QPixmap NetworkSheets_ErrorArrow() {
  QPixmap arrow(32, 32);
  // At ratio 2 the 32 pixels make 16 by 16 logical units, which is why the path's points run from
  // 1 to 15. It has to be set before the painter starts on the pixmap.
  arrow.setDevicePixelRatio(2.0);
  // A new pixmap's contents are undefined until filled.
  arrow.fill(Qt::transparent);
  QPainter painter(&arrow);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The tip is at the left edge, half way down; the head spans 1 to 15 at x 9 and the shaft 5 to
  // 11.
  path.moveTo(1, 8);
  path.lineTo(9, 1);
  path.lineTo(9, 5);
  path.lineTo(15, 5);
  path.lineTo(15, 11);
  path.lineTo(9, 11);
  path.lineTo(9, 15);
  path.closeSubpath();
  painter.fillPath(path, QColor(214, 40, 40));
  return arrow;
}

void NetworkSheets_Bind(QWidget* widget, const char* property, QObject* sheet, const QString& keyPath,
                        const QString& transformerName) {
  WBBindingOptions options;
  options.valueTransformerName = transformerName;
  options.continuouslyUpdatesValue = true;
  WBBinding::bind(widget, property, sheet, keyPath, options);
}
