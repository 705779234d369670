#pragma once
// The program's own images for the widget layer (the linen pattern, button
// images): "<name>.png" and "<name>@2x.png" of the program's images folder.
// Main thread only.
#include <QPixmap>
#include <QString>

// The image at the scale asked for (2x when there is one and the scale is
// above 1), or a null pixmap for a name that is not a plain file name or
// has no file.
QPixmap UIKit_ImageNamed(const QString& name, qreal devicePixelRatio = 1.0);
void UIKit_SetImageFolder(const QString& folder);
