/*
 * Helpers applied to existing Qt widgets: anchoring subviews, setting and measuring text, ordering
 * pop-up items, finding tabs and toolbar items, and reading the writing direction. Anchor calls
 * record paddings in a layout installed on the receiver and lay it out at once. Control actions go
 * through a registry that remembers the last value sent; it has to be initialised before setting
 * paths are kept or action notifications posted. A replaceable language list decides the writing
 * direction, which button placement follows.
 */
#include "app/uikit/toolkit_categories.h"

#include "core/log/log.h"
#include "host/notify/notification_center.h"

#include <QAbstractButton>
#include <QAction>
#include <QCollator>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

WB_LOG_CATEGORY_DEFINE(uikit_toolkit, "uikit_toolkit", kLogLevelOff, 0);

namespace {

// The layout behind AutoLayout: each subview with the edges it is anchored to.
class AnchorLayout final : public QLayout {
 public:
  // An empty edge is not anchored, which differs from an anchor with padding 0. Leading and
  // trailing swap sides in a right-to-left view.
  struct Anchors {
    std::optional<int> top, bottom, leading, trailing;
  };

  explicit AnchorLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
  ~AnchorLayout() override {
    for (auto& entry : m_entries) delete entry.item;
  }

  // Finds the subview's anchors or adds an empty set. The reference points into m_entries, so it
  // holds until an entry is added or removed.
  Anchors& anchorsFor(QWidget* subview) {
    for (auto& entry : m_entries) {
      if (entry.item->widget() == subview) return entry.anchors;
    }
    addChildWidget(subview);
    m_entries.push_back({new QWidgetItem(subview), {}});
    return m_entries.back().anchors;
  }

  void addItem(QLayoutItem* item) override { m_entries.push_back({item, {}}); }
  int count() const override { return (int)m_entries.size(); }
  QLayoutItem* itemAt(int index) const override {
    return index >= 0 && index < count() ? m_entries[index].item : nullptr;
  }
  // The caller has to delete the item it gets. Qt calls this when a subview leaves the receiver,
  // so a deleted subview does not stay in m_entries.
  QLayoutItem* takeAt(int index) override {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = m_entries[index].item;
    m_entries.erase(m_entries.begin() + index);
    return item;
  }
  QSize sizeHint() const override { return QSize(); }
  QSize minimumSize() const override { return QSize(0, 0); }

  // Each axis is worked out alone. Two anchored edges stretch the subview: in a width of 300 with
  // left 10 and right 20, x is 10 and the width 270. One edge keeps the hinted size; with neither,
  // the present position stays and the size follows the hint.
  void setGeometry(const QRect& bounds) override {
    QLayout::setGeometry(bounds);
    const bool mirrored = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    for (const auto& entry : m_entries) {
      const QSize hint = entry.item->sizeHint();
      const QRect current = entry.item->geometry();
      const std::optional<int> left = mirrored ? entry.anchors.trailing : entry.anchors.leading;
      const std::optional<int> right = mirrored ? entry.anchors.leading : entry.anchors.trailing;
      int x = current.x(), width = hint.width(), y = current.y(), height = hint.height();
      if (left && right) {
        x = bounds.left() + *left;
        width = bounds.width() - *left - *right;
      } else if (left) {
        x = bounds.left() + *left;
      } else if (right) {
        // QRect::right() is left + width - 1, hence the + 1. In bounds from 0 to 299, a padding of
        // 20 and a width of 50 give x = 230.
        x = bounds.right() + 1 - *right - width;
      }
      const std::optional<int>& top = entry.anchors.top;
      const std::optional<int>& bottom = entry.anchors.bottom;
      if (top && bottom) {
        y = bounds.top() + *top;
        height = bounds.height() - *top - *bottom;
      } else if (top) {
        y = bounds.top() + *top;
      } else if (bottom) {
        y = bounds.bottom() + 1 - *bottom - height;
      }
      // Paddings larger than the bounds would give a negative size: a height of 10 with 8 at both
      // ends is -6, set as 0.
      entry.item->setGeometry(QRect(x, y, std::max(0, width), std::max(0, height)));
    }
  }

 private:
  struct Entry {
    QLayoutItem* item;
    Anchors anchors;
  };
  std::vector<Entry> m_entries;
};

// Installs an AnchorLayout on first use. A widget holds one layout, so a receiver with another
// kind gets null. Use the pointer at once: the next new subview may move the entries.
AnchorLayout::Anchors* _AnchorsOf(QWidget* receiver, QWidget* subview) {
  if (!receiver || !subview) return nullptr;
  auto* layout = dynamic_cast<AnchorLayout*>(receiver->layout());
  if (!layout) {
    if (receiver->layout()) {
      WB_LOG(uikit_toolkit, kLogLevelNotice, "### view already has another layout; no anchors added\n");
      return nullptr;
    }
    layout = new AnchorLayout(receiver);
  }
  return &layout->anchorsFor(subview);
}

void _Anchor(QWidget* receiver, QWidget* subview, std::optional<int> AnchorLayout::Anchors::*edge, double padding) {
  if (AnchorLayout::Anchors* anchors = _AnchorsOf(receiver, subview)) {
    anchors->*edge = (int)std::lround(padding);
    receiver->layout()->invalidate();
    receiver->layout()->activate();
  }
}

// The control registry: one record per control, by identity.
struct ControlRecord {
  std::optional<QVariant> previousValue;  // KEY_PREVIOUS_VALUE
  QString settingPath;                    // KEY_SETTING_PATH
};
std::unique_ptr<std::map<const QWidget*, ControlRecord>> gControls;

// Needs an initialised registry and a non-null control. Records are keyed by address, so a record
// has to go with its control: a later widget at the same address would otherwise inherit its path
// and previous value.
ControlRecord& _RecordOf(QWidget* control) {
  auto found = gControls->find(control);
  if (found != gControls->end()) return found->second;
  // A control's release first removes its record.
  QObject::connect(control, &QObject::destroyed, [control]() {
    if (gControls) gControls->erase(control);
  });
  return (*gControls)[control];
}

wb::ValuePtr _ValueFromVariant(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool: return wb::Boolean::get(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return wb::Number::create(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return wb::Number::createReal(value.toDouble());
    default: return wb::String::create(value.toString().toStdString());
  }
}

// The preferred languages a test set in place of the system's.
std::optional<QStringList> gPreferredLanguages;

}  // namespace

void AutoLayout::makeSubviewAnchoredToTopWithPadding(QWidget* receiver, QWidget* subview, double padding) {
  _Anchor(receiver, subview, &AnchorLayout::Anchors::top, padding);
}
void AutoLayout::makeSubviewAnchoredToBottomWithPadding(QWidget* receiver, QWidget* subview, double padding) {
  _Anchor(receiver, subview, &AnchorLayout::Anchors::bottom, padding);
}
// Left means leading here: under a right-to-left layout direction the subview is held to the right
// edge.
void AutoLayout::makeSubviewAnchoredToLeftWithPadding(QWidget* receiver, QWidget* subview, double padding) {
  _Anchor(receiver, subview, &AnchorLayout::Anchors::leading, padding);
}
void AutoLayout::makeSubviewAnchoredToRightWithPadding(QWidget* receiver, QWidget* subview, double padding) {
  _Anchor(receiver, subview, &AnchorLayout::Anchors::trailing, padding);
}
void AutoLayout::makeSubviewFullWidthWithPadding(QWidget* receiver, QWidget* subview, double padding) {
  makeSubviewAnchoredToLeftWithPadding(receiver, subview, padding);
  makeSubviewAnchoredToRightWithPadding(receiver, subview, padding);
}
void AutoLayout::makeSubviewFullHeightWithPadding(QWidget* receiver, QWidget* subview, double padding) {
  makeSubviewAnchoredToTopWithPadding(receiver, subview, padding);
  makeSubviewAnchoredToBottomWithPadding(receiver, subview, padding);
}
void AutoLayout::makeSubviewFullSizeWithPadding(QWidget* receiver, QWidget* subview, double padding) {
  makeSubviewFullWidthWithPadding(receiver, subview, padding);
  makeSubviewFullHeightWithPadding(receiver, subview, padding);
}
void AutoLayout::removeAllSubviews(QWidget* receiver) {
  if (!receiver) return;
  // Direct children are enough, since deleting one deletes its descendants; a recursive list would
  // then hold dead pointers. The list is a copy, so deleting does not disturb the loop.
  for (QWidget* child : receiver->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
}

// A missing value is set as empty text. Null and other widget types are ignored. A combo box that
// is not editable keeps its selection when no item has the text.
void SafeSetStringValue::setStringValueSafe(QWidget* control, std::optional<QString> value) {
  const QString text = value ? *value : QString("");
  if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    combo->setCurrentText(text);
  }
}

void SafeSetStringValue::sizeToRelaxedFit(QWidget* control) {
  if (!control) return;
  const QSize fit = control->sizeHint();
  control->resize(fit.width() + 16, fit.height());
}

void SafeSetStringValue::initWBNSControlExtensions() {
  if (!gControls) gControls = std::make_unique<std::map<const QWidget*, ControlRecord>>();
}

void SafeSetStringValue::finalizeWBNSControlExtensions() { gControls.reset(); }

QString SafeSetStringValue::settingPath(const QWidget* control) {
  if (!gControls) return QString();
  auto found = gControls->find(control);
  return found == gControls->end() ? QString() : found->second.settingPath;
}

void SafeSetStringValue::setSettingPath(QWidget* control, const QString& path) {
  if (!gControls || !control) return;
  _RecordOf(control).settingPath = path;
}

// Posts the notification, then runs `send` and returns its answer, or false when it is empty. With
// values 3 and then 5, the second notification carries current 5 and previous 3. An invalid value
// carries neither and clears the memory. Without a registry or a control, `send` still runs.
bool SafeSetStringValue::sendAction(QWidget* control, const QVariant& objectValue, const std::function<bool()>& send) {
  if (gControls && control) {
    wb::Ref<wb::Dictionary> info = wb::Dictionary::create();
    ControlRecord& record = _RecordOf(control);
    if (objectValue.isValid()) {
      info->set(kNSControlSendActionNotificationCurrentValue, _ValueFromVariant(objectValue));
      if (record.previousValue) {
        info->set(kNSControlSendActionNotificationPreviousValue, _ValueFromVariant(*record.previousValue));
      }
    }
    // Stored before the post, so an observer that sends the control's action again finds this
    // value as the previous one, and the reference is not used after observers have run.
    record.previousValue = objectValue.isValid() ? std::optional<QVariant>(objectValue) : std::nullopt;
    wb::NotificationCenter::Default().post(kNSControlSendActionNotification, control, info);
  }
  return send ? send() : false;
}

// Numeric mode puts "Item 2" before "Item 10". Titles that differ in case alone compare as 0.
int MenuItemSorting::localizedCompareMenuItemTitle(const QString& a, const QString& b) {
  // The user's language's order, letters before case.
  QCollator collator{QLocale()};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setNumericMode(true);
  return collator.compare(a, b);
}

int MenuItemSorting::indexOfItemWithTag(const QComboBox* popUp, qint64 tag) {
  if (!popUp) return -1;
  for (int i = 0; i < popUp->count(); ++i) {
    // An item without data also reads as 0, so the isValid() test keeps a search for tag 0 from
    // hitting it.
    if (popUp->itemData(i).toLongLong() == tag && popUp->itemData(i).isValid()) return i;
  }
  return -1;
}

// The selection is carried over by tag, since rows move; a selected item with tag 0 or no tag ends
// as no selection. Equal titles keep their order.
void MenuItemSorting::sortMenuItemsAlphabetically(QComboBox* popUp) {
  if (!popUp) return;
  const int selected = popUp->currentIndex();
  const qint64 tag = selected >= 0 ? popUp->itemData(selected).toLongLong() : 0;
  std::vector<std::pair<QString, QVariant>> items;
  for (int i = 0; i < popUp->count(); ++i) items.emplace_back(popUp->itemText(i), popUp->itemData(i));
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return localizedCompareMenuItemTitle(a.first, b.first) < 0; });
  const QSignalBlocker quiet(popUp);
  popUp->setCurrentIndex(-1);
  popUp->clear();
  for (const auto& [title, data] : items) popUp->addItem(title, data);
  // Set even when nothing is to be selected, because Qt by itself selects the first item added to
  // an empty combo box.
  popUp->setCurrentIndex(tag != 0 ? indexOfItemWithTag(popUp, tag) : -1);
}

void MenuItemSorting::addItemWithTitleTag(QComboBox* popUp, const QString& title, qint64 tag) {
  if (popUp) popUp->addItem(title, QVariant::fromValue(tag));
}

void MenuItemSorting::removeItemWithTag(QComboBox* popUp, qint64 tag) {
  const int index = indexOfItemWithTag(popUp, tag);
  if (index >= 0) popUp->removeItem(index);
}

QImage HighQualityImage::highQualityImageWithSize(const QImage& image, QSize size) {
  QImage scaled(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, and those would show through wherever the source is
  // transparent.
  scaled.fill(Qt::transparent);
  if (image.isNull() || size.isEmpty()) return scaled;
  QPainter painter(&scaled);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), image, QRectF(image.rect()));
  return scaled;
}

void RomanOnlyTextField::setInputSourceToRoman(QLineEdit* field) {
  if (field) field->setInputMethodHints(field->inputMethodHints() | Qt::ImhLatinOnly);
}

// Wraps the text at the label's present width, so set that first. At y 100 and 20 high with a text
// needing 45, the growth is 25: y stays 100, or becomes 75 with the bottom kept at 120.
void RomanOnlyTextField::sizeToFitVerticallyMaintainingTop(QLabel* field, bool maintainTop) {
  if (!field) return;
  const QRect frame = field->geometry();
  const int margins = field->contentsMargins().top() + field->contentsMargins().bottom();
  const QRectF needed = QFontMetricsF(field->font())
                            .boundingRect(QRectF(0, 0, field->contentsRect().width(), 99999),
                                          Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, field->text());
  const int height = (int)std::ceil(needed.height()) + margins;
  const int growth = height - frame.height();
  // Qt's origin is the top left: keeping the top keeps y; keeping the
  // bottom (the platform's origin) moves y up by the growth.
  field->setGeometry(frame.x(), maintainTop ? frame.y() : frame.y() - growth, frame.width(), height);
}

QWidget* tabViewItemWithIdentifier(QTabWidget* tabs, const QString& identifier) {
  if (!tabs) return nullptr;
  for (int i = 0; i < tabs->count(); ++i) {
    if (tabs->widget(i)->objectName() == identifier) return tabs->widget(i);
  }
  return nullptr;
}

QAction* toolbarItemWithIdentifier(QToolBar* toolbar, const QString& identifier) {
  if (!toolbar) return nullptr;
  for (QAction* action : toolbar->actions()) {
    if (action->objectName() == identifier) return action;
  }
  return nullptr;
}

// The width wraps the text, but the height does not cut it: the result may be taller than asked.
QSizeF NSStringUTF8CountConvenience::sizeForWidthHeightUsingFont(const QString& text, float width, float height,
                                                                 const QFont* font) {
  if (!font) return QSizeF(0, 0);
  return QFontMetricsF(*font)
      .boundingRect(QRectF(0, 0, width, height), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text)
      .size();
}

QRectF NSStringUTF8CountConvenience::roundedTextBounds(QSizeF measured) {
  // Narrowing to float first drops a tiny measuring excess: 40.0000000001 becomes 40 and the width
  // 44, not 45. A width of 40.2 gives 45.
  return QRectF(0, 0, std::ceil((float)measured.width()) + 4, std::ceil((float)measured.height()));
}

QRectF NSStringUTF8CountConvenience::boundingRectForStringTextField(const QString& text, const QWidget* field) {
  if (text.isNull() || !field) return QRectF();
  const QRectF used = QFontMetricsF(field->font())
                          .boundingRect(QRectF(0, 0, 100000000, field->height()), Qt::AlignLeft | Qt::AlignTop, text);
  return roundedTextBounds(used.size());
}

// Unlike the plain text measure, this one caps the result at the given width and height.
QSizeF WBAdditions::sizeForWidthHeight(const QString& richText, float width, float height, const QFont& font) {
  QTextDocument document;
  document.setDocumentMargin(0);
  document.setDefaultFont(font);
  document.setHtml(richText);
  document.setTextWidth(width);
  const QSizeF used = document.size();
  return QSizeF(std::min<qreal>(used.width(), width), std::min<qreal>(used.height(), height));
}

QString WBAdditions::hyperlinkFromStringWithString(const QString& text, const QString& link) {
  // Both values go in through one arg() call: with two chained calls, a %2 inside the link would
  // be taken for the text's place.
  return QStringLiteral("<a href=\"%1\" style=\"color: blue; text-decoration: underline;\">%2</a>")
      .arg(link.toHtmlEscaped(), text.toHtmlEscaped());
}

QString WBAdditions::hyperlinkFromStringWithURL(const QString& text, const QUrl& url) {
  return hyperlinkFromStringWithString(text, url.toString(QUrl::FullyEncoded));
}

// Resizes to the hinted width plus 12 and keeps the right edge, or the left edge for a
// right-to-left language. At x 100 and width 80 with a hint of 60, the width becomes 72 and x 108.
void WBButtonUINormalization::normalize(QAbstractButton* button) {
  if (!button) return;
  const QRect before = button->geometry();
  const QSize fit = button->sizeHint();
  const int width = fit.width() + 12;
  const int x = UILayout_IsRightToLeft() ? before.x() : before.x() + before.width() - width;
  button->setGeometry(x, before.y(), width, fit.height());
}

void UILayout_SetPreferredLanguages(std::optional<QStringList> languages) {
  gPreferredLanguages = std::move(languages);
}

// Returns 1 for right to left, 0 for left to right and -1 without a language. The first language
// alone decides. Setting an empty list gives -1; setting none falls back to the system's.
int UILayout_PreferredWritingDirection() {
  const QStringList languages = gPreferredLanguages ? *gPreferredLanguages : QLocale::system().uiLanguages();
  if (languages.isEmpty()) return -1;
  return QLocale(languages.first()).textDirection() == Qt::RightToLeft ? 1 : 0;
}

bool UILayout_IsRightToLeft() { return UILayout_PreferredWritingDirection() == 1; }

void UILayout_FitTextFieldBesideView(QLabel* titleField, QLabel* textField, QWidget* view) {
  if (!titleField || !textField || !view) return;
  const QRect t = titleField->geometry();
  const QRect d = textField->geometry();
  QRect frame = view->geometry();
  const double titleWidth = QFontMetricsF(titleField->font()).horizontalAdvance(titleField->text());
  if (titleWidth > t.width()) {
    const double grown = frame.width() + (titleWidth - t.width()) + (frame.width() - (t.x() + t.width()));
    frame.setWidth((int)std::ceil(grown));
  }
  const QSizeF needed = NSStringUTF8CountConvenience::sizeForWidthHeightUsingFont(
      textField->text(), (float)d.width(), 3.4028235e38f, &textField->font());
  const int height = (int)std::ceil(needed.height());
  // The view takes up the difference: a text needing 48 in a field 32 high makes the view 16
  // taller, one needing 20 makes it 12 shorter. The field's own geometry is not changed here.
  if (height > 0 && height != d.height()) frame.setHeight(frame.height() + (height - d.height()));
  if (frame != view->geometry()) view->setGeometry(frame);
}
