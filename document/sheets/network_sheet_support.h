#pragma once
// What the DHCP reservation and port-mapping sheets share: their forms'
// transformers registered by class name for the bindings, the error arrow
// beside a field that causes a problem, and binding a field to a key path
// of the edited entry. Main thread only.
#include <QPixmap>
#include <QString>

class QObject;
class QWidget;

// Registers the sheets' value transformers under their class names (once).
void NetworkSheets_RegisterTransformers();
// A small red arrow pointing at the field on its left.
QPixmap NetworkSheets_ErrorArrow();
// Binds the widget's property to `keyPath` of `sheet`, following every edit.
void NetworkSheets_Bind(QWidget* widget, const char* property, QObject* sheet, const QString& keyPath,
                        const QString& transformerName = QString());
