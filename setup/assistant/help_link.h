#pragma once
// Links into the program's help: "help:anchor=<anchor> bookID=<book>". The
// help book is no part of this program; an anchor opens the local page
// "help/<anchor>.html" of the resources folder, through the desktop seam.
// Main thread only.
#include <QString>

inline constexpr char kHelpLinkFormat[] = "help:anchor=%@ bookID=%@";
// The book every link of the program names.
inline constexpr char kHelpBookName[] = "Wavebox Utility Help";

QString HelpLink_ForAnchor(const QString& anchor);
// The anchor of a help link; empty for any other text or an anchor that is
// not a plain name (letters, digits, '-' and '_').
QString HelpLink_Anchor(const QString& link);
// Opens the anchor's local page; false (with a log line) for a link it
// does not take or a page that is missing.
bool HelpLink_Open(const QString& link);
