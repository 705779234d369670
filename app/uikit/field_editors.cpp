/*
 * Two line edits with a fixed part of text, one at the start and one at the end, that the user can
 * neither change nor select. Most events go to QLineEdit first, and the selection is then read
 * back and pushed out of the fixed part. Plain Backspace and Delete are handled here, and a
 * validator refuses other edits that would damage the part. The prefix editor also stops typed and
 * committed text before it is inserted.
 */
#include "app/uikit/field_editors.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextCharFormat>
#include <QValidator>

#include <algorithm>

namespace {

// Whatever a key does, the text keeps its fixed part: an edit that would
// change it is refused like any other invalid input.
class FixedPartValidator final : public QValidator {
 public:
  FixedPartValidator(QObject* parent, QString part, bool atStart)
      : QValidator(parent), m_part(std::move(part)), m_atStart(atStart) {}
  // There is no Intermediate answer: QLineEdit undoes a user's edit that makes valid text Invalid.
  // setText is not undone, so the text can still lack the part.
  State validate(QString& input, int&) const override {
    return (m_atStart ? input.startsWith(m_part) : input.endsWith(m_part)) ? Acceptable : Invalid;
  }

 private:
  QString m_part;
  bool m_atStart;
};

struct Range {
  int location;
  int length;
};

Range _SelectedRange(const QLineEdit* edit) {
  // Without a selection selectionStart() is -1, so the caret position is used instead.
  if (edit->hasSelectedText()) return {edit->selectionStart(), (int)edit->selectionLength()};
  return {edit->cursorPosition(), 0};
}

// Applies the range, keeping the caret at the end it was at.
void _ApplyRange(QLineEdit* edit, Range range) {
  const Range current = _SelectedRange(edit);
  if (current.location == range.location && current.length == range.length) return;
  const bool caretAtStart = edit->hasSelectedText() && edit->cursorPosition() == edit->selectionStart();
  if (range.length == 0) {
    edit->setCursorPosition(range.location);
  } else if (caretAtStart) {
    // A negative length selects backwards and leaves the caret at the front: {3, 4} becomes
    // setSelection(7, -4), with the caret at 3.
    edit->setSelection(range.location + range.length, -range.length);
  } else {
    edit->setSelection(range.location, range.length);
  }
}

bool _IsEditing(const QLineEdit* edit) { return edit->hasFocus() && edit->window()->isVisible(); }

// Shows the characters [start, start + length) in dark grey.
void _ColourFixedPart(QLineEdit* edit, int start, int length) {
  QTextCharFormat grey;
  grey.setForeground(Qt::darkGray);
  QList<QInputMethodEvent::Attribute> attributes;
  if (length > 0 && start >= 0) {
    // The start of a format counts from the caret: with the caret at 5, position 0 is -5.
    attributes.append(QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, start - edit->cursorPosition(),
                                                   length, grey));
  }
  QInputMethodEvent event(QString(), attributes);
  // Arrives in the editor's own inputMethodEvent. It commits no text, so the prefix editor's check
  // lets it pass and the text stays unchanged.
  QCoreApplication::sendEvent(edit, &event);
}

bool _IsDeletion(const QKeyEvent* event, bool forward) {
  // With Ctrl, Alt or Meta the key may mean a larger deletion; that is left to QLineEdit and the
  // validator.
  return event->key() == (forward ? Qt::Key_Delete : Qt::Key_Backspace) &&
         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

}  // namespace

// The prefix editor

WBLPrefixFieldEditor::WBLPrefixFieldEditor(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this]() { _ColourFixedPart(this, 0, fixedLength()); });
}

// Does not put the prefix into the text; that is up to the caller, before or after.
void WBLPrefixFieldEditor::setPrefixString(const QString& prefix) {
  if (prefix == m_prefix) return;
  m_prefix = prefix;
  // setValidator takes no ownership, so the old one would otherwise remain a child until the
  // editor goes.
  delete validator();
  if (!m_prefix.isEmpty()) setValidator(new FixedPartValidator(this, m_prefix, true));
  if (text().startsWith(m_prefix)) _ColourFixedPart(this, 0, fixedLength());
  keepSelectionOutOfPrefix();
}

// The start alone decides; right after the prefix is allowed.
bool WBLPrefixFieldEditor::shouldChangeTextInRange(int location, int) const { return location >= fixedLength(); }

// Trims the range to the part after the prefix. With a prefix of 4 and a text of 10, {1, 6}
// becomes {4, 3}, and {6, 9} becomes {6, 4}. Does nothing while the field is not being edited.
void WBLPrefixFieldEditor::setSelectedRange(int location, int length) {
  if (!_IsEditing(this)) return;
  const int p = fixedLength();
  const int end = (int)text().size();
  Range range{location, length};
  if (location < p) {
    range = {p, std::max(0, location + length - p)};
  } else if (location > end) {
    range = {end, 0};
  }
  range.length = std::max(0, std::min(range.length, end - p));
  // Matters when the text is shorter than the prefix: the location would otherwise lie past its
  // end.
  range.location = std::min(range.location, end);
  range.length = std::min(range.length, end - range.location);
  _ApplyRange(this, range);
}

void WBLPrefixFieldEditor::keepSelectionOutOfPrefix() {
  const Range range = _SelectedRange(this);
  setSelectedRange(range.location, range.length);
}

void WBLPrefixFieldEditor::deleteBackward() {
  const Range r = _SelectedRange(this);
  const int p = fixedLength();
  if (r.location <= p && r.location + r.length <= p) return;
  // A selection that begins in the prefix loses that part first: with a prefix of 4, {1, 6}
  // deletes positions 4 to 6.
  if (r.location < p && r.length > 0) _ApplyRange(this, {p, r.location + r.length - p});
  backspace();
}

void WBLPrefixFieldEditor::deleteForward() {
  const Range r = _SelectedRange(this);
  const int p = fixedLength();
  // The caret right after the prefix deletes the next character; a caret or
  // a selection within the prefix deletes nothing.
  if (r.length == 0 ? r.location < p : r.location + r.length <= p) return;
  if (r.location < p) _ApplyRange(this, {p, r.location + r.length - p});
  del();
}

void WBLPrefixFieldEditor::keyPressEvent(QKeyEvent* event) {
  if (_IsDeletion(event, false)) {
    deleteBackward();
    event->accept();
    return;
  }
  if (_IsDeletion(event, true)) {
    deleteForward();
    event->accept();
    return;
  }
  const Range r = _SelectedRange(this);
  // Arrow keys and shortcuts carry no printable text and go on to QLineEdit.
  if (!event->text().isEmpty() && event->text().at(0).isPrint() && !shouldChangeTextInRange(r.location, r.length)) {
    // Accepted although nothing happens, so that the key does not travel on to the parent widget.
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
  keepSelectionOutOfPrefix();
}

void WBLPrefixFieldEditor::inputMethodEvent(QInputMethodEvent* event) {
  const Range r = _SelectedRange(this);
  // Text still being composed passes; the check applies once it is committed.
  if (!event->commitString().isEmpty() && !shouldChangeTextInRange(r.location, r.length)) {
    event->accept();
    return;
  }
  QLineEdit::inputMethodEvent(event);
}

void WBLPrefixFieldEditor::mousePressEvent(QMouseEvent* event) {
  QLineEdit::mousePressEvent(event);
  keepSelectionOutOfPrefix();
}

void WBLPrefixFieldEditor::mouseMoveEvent(QMouseEvent* event) {
  QLineEdit::mouseMoveEvent(event);
  keepSelectionOutOfPrefix();
}

void WBLPrefixFieldEditor::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  keepSelectionOutOfPrefix();
}

void WBLPrefixFieldEditor::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Focus by Tab selects the whole text, which is cut down here to the part after the prefix.
  keepSelectionOutOfPrefix();
}

// The suffix editor

WBLSuffixFieldEditor::WBLSuffixFieldEditor(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this]() {
    if (!m_suffix.isEmpty()) _ColourFixedPart(this, suffixLocation(), (int)m_suffix.size());
  });
}

void WBLSuffixFieldEditor::setSuffixString(const QString& suffix) {
  if (suffix == m_suffix) return;
  m_suffix = suffix;
  delete validator();
  if (!m_suffix.isEmpty()) setValidator(new FixedPartValidator(this, m_suffix, false));
  if (!m_suffix.isEmpty() && text().endsWith(m_suffix)) _ColourFixedPart(this, suffixLocation(), (int)m_suffix.size());
  keepSelectionOutOfSuffix();
}

// The last occurrence counts: " mm" in "12 mm" is at 2. If the suffix is empty or absent, the end
// of the text is returned, which then limits nothing.
int WBLSuffixFieldEditor::suffixLocation() const {
  const qsizetype found = m_suffix.isEmpty() ? -1 : text().lastIndexOf(m_suffix);
  return found < 0 ? (int)text().size() : (int)found;
}

// With "12 mm" and the suffix " mm", {1, 4} becomes {1, 1} and a caret at 4 moves to 2. Unlike in
// the prefix editor, the range is applied as given when the field is not being edited.
void WBLSuffixFieldEditor::setSelectedRange(int location, int length) {
  Range range{location, length};
  if (_IsEditing(this)) {
    const int s = suffixLocation();
    if (location > s) {
      range = {s, 0};
    } else {
      range.length = std::max(0, std::min(length, s - location));
    }
  }
  _ApplyRange(this, range);
}

void WBLSuffixFieldEditor::keepSelectionOutOfSuffix() {
  const Range range = _SelectedRange(this);
  setSelectedRange(range.location, range.length);
}

void WBLSuffixFieldEditor::deleteForward() {
  const Range r = _SelectedRange(this);
  // Here Delete would take the first character of the suffix.
  if (r.length == 0 && r.location == suffixLocation()) return;
  del();
}

void WBLSuffixFieldEditor::deleteBackward() { backspace(); }

void WBLSuffixFieldEditor::keyPressEvent(QKeyEvent* event) {
  if (_IsDeletion(event, true)) {
    deleteForward();
    event->accept();
    return;
  }
  if (_IsDeletion(event, false)) {
    deleteBackward();
    event->accept();
    return;
  }
  // Typing needs no check beforehand: a character put in just before the suffix leaves it at the
  // end.
  QLineEdit::keyPressEvent(event);
  keepSelectionOutOfSuffix();
}

void WBLSuffixFieldEditor::mousePressEvent(QMouseEvent* event) {
  QLineEdit::mousePressEvent(event);
  keepSelectionOutOfSuffix();
}

void WBLSuffixFieldEditor::mouseMoveEvent(QMouseEvent* event) {
  QLineEdit::mouseMoveEvent(event);
  keepSelectionOutOfSuffix();
}

void WBLSuffixFieldEditor::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  keepSelectionOutOfSuffix();
}

void WBLSuffixFieldEditor::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  keepSelectionOutOfSuffix();
}
