#pragma once
// Small helpers over widgets that many windows share: anchoring subviews,
// safe string setting and fitting of controls, a per-control setting path
// with an action notification, sorted pop-up menus, high-quality image
// scaling, text measuring, link strings, button width normalisation, the
// user's writing direction and the fitting of a descriptive view beside its
// texts. Geometry is Qt's (y grows downwards); where the platform keeps a
// bottom edge, these keep the same edge. Main thread only.
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class QAbstractButton;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolBar;
class QWidget;

// Anchors of a subview to its superview's edges, kept by the superview's
// anchor layout (made on first use). Leading and trailing follow the layout
// direction. An edge without an anchor takes the subview's size hint.
class AutoLayout {
 public:
  static void makeSubviewAnchoredToTopWithPadding(QWidget* receiver, QWidget* subview, double padding);
  static void makeSubviewAnchoredToBottomWithPadding(QWidget* receiver, QWidget* subview, double padding);
  static void makeSubviewAnchoredToLeftWithPadding(QWidget* receiver, QWidget* subview, double padding);
  static void makeSubviewAnchoredToRightWithPadding(QWidget* receiver, QWidget* subview, double padding);
  static void makeSubviewFullWidthWithPadding(QWidget* receiver, QWidget* subview, double padding);
  static void makeSubviewFullHeightWithPadding(QWidget* receiver, QWidget* subview, double padding);
  static void makeSubviewFullSizeWithPadding(QWidget* receiver, QWidget* subview, double padding);
  static void removeAllSubviews(QWidget* receiver);
};

inline constexpr char kNSControlSendActionNotification[] = "com.vanto.wavebox.waveboxutility.NSControlSendActionNotification";
inline constexpr char kNSControlSendActionNotificationCurrentValue[] =
    "com.vanto.wavebox.waveboxutility.NSControlSendActionNotificationCurrentValue";
inline constexpr char kNSControlSendActionNotificationPreviousValue[] =
    "com.vanto.wavebox.waveboxutility.NSControlSendActionNotificationPreviousValue";

// Controls are labels, line edits, buttons and combo boxes.
class SafeSetStringValue {
 public:
  // Null (nil) shows the empty string.
  static void setStringValueSafe(QWidget* control, std::optional<QString> value);
  // Sizes to the size hint, then 16 points wider; the origin stays.
  static void sizeToRelaxedFit(QWidget* control);

  // The registry of controls and the action hook. Nothing installs them at
  // launch: until initWBNSControlExtensions runs, settingPath answers a null
  // string, setSettingPath stores nothing and sendAction only sends.
  static void initWBNSControlExtensions();
  static void finalizeWBNSControlExtensions();
  static QString settingPath(const QWidget* control);
  static void setSettingPath(QWidget* control, const QString& path);
  // Every action one of our controls sends passes here: with the hook
  // installed it posts kNSControlSendActionNotification (the control as
  // sender; the current value and the previous one in the user info), then
  // runs `send` and answers its result.
  static bool sendAction(QWidget* control, const QVariant& objectValue, const std::function<bool()>& send);
};

// Pop-up buttons (combo boxes) whose items carry tags (Qt::UserRole).
class MenuItemSorting {
 public:
  // Sorts by localized title and selects the previously selected tag again
  // (never tag 0).
  static void sortMenuItemsAlphabetically(QComboBox* popUp);
  static int localizedCompareMenuItemTitle(const QString& a, const QString& b);
  static void addItemWithTitleTag(QComboBox* popUp, const QString& title, qint64 tag);
  static void removeItemWithTag(QComboBox* popUp, qint64 tag);
  static int indexOfItemWithTag(const QComboBox* popUp, qint64 tag);
};

class HighQualityImage {
 public:
  // The image scaled from its whole extent into a new transparent image of `size`.
  static QImage highQualityImageWithSize(const QImage& image, QSize size);
};

class RomanOnlyTextField {
 public:
  static void setInputSourceToRoman(QLineEdit* field);
  // The height the text needs at the field's width; with `maintainTop` the
  // top edge stays (the field grows downwards), else the bottom edge.
  static void sizeToFitVerticallyMaintainingTop(QLabel* field, bool maintainTop);
};

// Tab and toolbar items are found by their object names.
QWidget* tabViewItemWithIdentifier(QTabWidget* tabs, const QString& identifier);
QAction* toolbarItemWithIdentifier(QToolBar* toolbar, const QString& identifier);

class NSStringUTF8CountConvenience {
 public:
  // The size of the text wrapped at `width` (at most `height` high); zero without a font.
  static QSizeF sizeForWidthHeightUsingFont(const QString& text, float width, float height, const QFont* font);
  // The text on one line in the field's font: the width rounded up plus 4,
  // the height rounded up; zero for a null text.
  static QRectF boundingRectForStringTextField(const QString& text, const QWidget* field);
  // The rounding above, of a measured size.
  static QRectF roundedTextBounds(QSizeF measured);
};

// Attributed strings are rich text (HTML) here.
class WBAdditions {
 public:
  // The used size of the rich text laid out at `width` (height as limit;
  // pass 3.4028235e38 for none).
  static QSizeF sizeForWidthHeight(const QString& richText, float width, float height, const QFont& font);
  // The text, escaped, as a link to `link`: blue and underlined.
  static QString hyperlinkFromStringWithString(const QString& text, const QString& link);
  // The same with the address's full text.
  static QString hyperlinkFromStringWithURL(const QString& text, const QUrl& url);
};

class WBButtonUINormalization {
 public:
  // Sizes to fit, then 12 points wider; the right edge stays in a
  // left-to-right layout, the left edge in a right-to-left one.
  static void normalize(QAbstractButton* button);
};

// 0 left to right, 1 right to left, -1 when no language is preferred.
// Layouts mirror only for 1.
int UILayout_PreferredWritingDirection();
bool UILayout_IsRightToLeft();
// The languages the user prefers, for tests (an empty optional: the system's).
void UILayout_SetPreferredLanguages(std::optional<QStringList> languages);

// Widens `view` when the title, on one line, is wider than `titleField`, and
// changes its height by what the wrapped text needs beyond `textField`'s
// height; the frame (origin kept) is set only when it changes.
void UILayout_FitTextFieldBesideView(QLabel* titleField, QLabel* textField, QWidget* view);
