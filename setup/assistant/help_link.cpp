/*
 * Makes help links from an anchor and opens them by reading the anchor back out and turning it
 * into the path of a local page.
 */
#include "setup/assistant/help_link.h"

#include "app/uikit/desktop_seams.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"

#include <QRegularExpression>

WB_LOG_CATEGORY_DEFINE(help_link, "help_link", kLogLevelNotice, 0);

QString HelpLink_ForAnchor(const QString& anchor) {
  const QByteArray a = anchor.toUtf8();
  return QString::fromStdString(LocString_FillFormat(kHelpLinkFormat, {a.constData(), kHelpBookName})->str());
}

QString HelpLink_Anchor(const QString& link) {
  // The class has neither '.' nor '/', so the anchor stays one plain file name:
  // "diagnostics-and-privacy" matches, "../x" does not and yields an empty string.
  static const QRegularExpression pattern(QStringLiteral("^help:anchor=([A-Za-z0-9_-]+) bookID=.+$"));
  const QRegularExpressionMatch match = pattern.match(link);
  return match.hasMatch() ? match.captured(1) : QString();
}

bool HelpLink_Open(const QString& link) {
  const QString anchor = HelpLink_Anchor(link);
  if (anchor.isEmpty()) {
    WB_LOG(help_link, kLogLevelNotice, "### not a help link of this program\n");
    return false;
  }
  return UI_OpenResourceFile(QStringLiteral("help/%1.html").arg(anchor));
}
