/*
 * Drives the two editors with key presses, mouse clicks and direct calls, and compares the text
 * and the selection after each against a table row. Editing builds a window holding one editor and
 * gives it the focus, because without that the editors do not adjust requests. RunCases then takes
 * the rows one by one, resetting the text and the caret before each, so no row depends on an
 * earlier one. The prefix test ends with the opposite case, a request made after the focus is
 * gone.
 */
#include "app/uikit/field_editors.h"

#include "app/uikit/uikit_test_support.h"

#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Both outcomes share this form: a bare caret at 10 is (10, 0), two selected characters after it
// are (10, 2).
struct Selection {
  int location, length;
  bool operator==(const Selection& other) const { return location == other.location && length == other.length; }
};
// Found by gtest through the argument's namespace, so a failed comparison prints positions instead
// of raw bytes.
std::ostream& operator<<(std::ostream& out, const Selection& s) { return out << "(" << s.location << ", " << s.length << ")"; }

// QLineEdit reports a selection start of -1 when nothing is selected, so the caret position takes
// its place then. With a selection the caret may be at either end, which is why the start is read
// instead.
Selection SelectionOf(const QLineEdit& edit) {
  if (edit.hasSelectedText()) return {edit.selectionStart(), (int)edit.selectionLength()};
  return {edit.cursorPosition(), 0};
}

// An editor in a shown, active window, holding the focus, with `text`.
template <class Editor>
struct Editing {
  // The editor is given its text before the window is shown, and the focus comes last, once there
  // is an active window to receive it.
  explicit Editing(const QString& text) {
    auto* layout = new QVBoxLayout(&window);
    editor = new Editor(&window);
    layout->addWidget(editor);
    window.resize(240, 40);
    editor->setText(text);
    // Kept for the test to assert on: gtest's ASSERT macros return from the function, which a
    // constructor does not allow.
    active = ShowActive(&window);
    editor->setFocus();
  }
  // Parent of the editor, which is deleted with it; the raw pointer below is valid as long as this
  // object lives.
  QWidget window;
  Editor* editor;
  bool active;
};

// One row: `act` is performed on the editor, then `text` and `selection` are the state expected
// afterwards.
struct EditCase {
  const char* what;
  std::function<void(QLineEdit*)> act;
  const char* text;
  Selection selection;
};

// Uses EXPECT with the row's `what`, so a failing row is named and the remaining rows still run.
void RunCases(QLineEdit* editor, const QString& start, const std::vector<EditCase>& cases,
              const std::function<void()>& prepare) {
  for (const EditCase& c : cases) {
    editor->setText(start);
    // Runs after setText(), which itself moves the caret to the end of the text and would undo an
    // earlier placement.
    prepare();
    c.act(editor);
    EXPECT_EQ(editor->text(), c.text) << c.what;
    EXPECT_EQ(SelectionOf(*editor), c.selection) << c.what;
  }
}

TEST(FieldEditors, PrefixStaysOutOfReachOfClicksTypingSelectionsAndDeletion) {
  Editing<WBLPrefixFieldEditor> editing("192.168.1.25");
  ASSERT_TRUE(editing.active);
  WBLPrefixFieldEditor* editor = editing.editor;
  editor->setPrefixString("192.168.1.");
  ASSERT_TRUE(editor->hasFocus());
  const std::vector<EditCase> cases = {
      {"a click into the prefix puts the caret after it",
       [](QLineEdit* e) { QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(4, e->height() / 2)); }, "192.168.1.25", {10, 0}},
      {"Home lands after the prefix", [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Home); }, "192.168.1.25", {10, 0}},
      {"Backspace after the prefix does nothing",
       [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Home); QTest::keyClick(e, Qt::Key_Backspace); }, "192.168.1.25", {10, 0}},
      {"typing inserts after the prefix",
       [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Home); QTest::keyClicks(e, "7"); }, "192.168.1.725", {11, 0}},
      {"forward delete after the prefix deletes the next character",
       [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Home); QTest::keyClick(e, Qt::Key_Delete); }, "192.168.1.5", {10, 0}},
      {"a selection from inside the prefix to the end keeps to the editable part",
       [](QLineEdit* e) { static_cast<WBLPrefixFieldEditor*>(e)->setSelectedRange(4, 8); }, "192.168.1.25", {10, 2}},
      {"Delete then removes only the editable part",
       [](QLineEdit* e) {
         // The request covers 4 to 12; cut at the prefix it becomes (10, 2), so Delete takes "25"
         // and leaves the caret at 10.
         static_cast<WBLPrefixFieldEditor*>(e)->setSelectedRange(4, 8);
         QTest::keyClick(e, Qt::Key_Delete);
       },
       "192.168.1.", {10, 0}},
      {"Shift-Home from the end selects back to the prefix",
       [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_End); QTest::keyClick(e, Qt::Key_Home, Qt::ShiftModifier); },
       "192.168.1.25", {10, 2}},
      {"a selection straddling the prefix deletes only its part after it",
       [](QLineEdit* e) { e->setSelection(8, 3); QTest::keyClick(e, Qt::Key_Backspace); }, "192.168.1.5", {10, 0}},
      {"a selection inside the prefix deletes nothing forward",
       [](QLineEdit* e) { e->setSelection(2, 3); static_cast<WBLPrefixFieldEditor*>(e)->deleteForward(); }, "192.168.1.25",
       {2, 3}},
      {"a selection inside the prefix deletes nothing backward",
       [](QLineEdit* e) { e->setSelection(2, 3); static_cast<WBLPrefixFieldEditor*>(e)->deleteBackward(); }, "192.168.1.25",
       {2, 3}},
      {"typing with the caret inside the prefix is refused",
       [](QLineEdit* e) { e->setCursorPosition(3); QTest::keyClicks(e, "9"); }, "192.168.1.25", {3, 0}},
      {"deleting words backward stops at the prefix",
       [](QLineEdit* e) {
         // Pressed twice so that a deletion is still asked for when the editable digits are gone;
         // the ten prefix characters have to survive it.
         QTest::keyClick(e, Qt::Key_End);
         QTest::keyClick(e, Qt::Key_Backspace, Qt::ControlModifier);
         QTest::keyClick(e, Qt::Key_Backspace, Qt::ControlModifier);
       },
       "192.168.1.", {10, 0}},
      {"a request past the end puts the caret at the end",
       [](QLineEdit* e) { static_cast<WBLPrefixFieldEditor*>(e)->setSelectedRange(40, 3); }, "192.168.1.25", {12, 0}},
  };
  // Each row starts with the caret at the end, 12; rows that need another place move there first.
  RunCases(editor, "192.168.1.25", cases, [editor]() { editor->setCursorPosition(12); });

  // Without the focus the editor leaves requests alone.
  editor->clearFocus();
  // With the caret parked at 12, a request for (2, 1) that was applied after all would show as a
  // changed selection.
  editor->setCursorPosition(12);
  editor->setSelectedRange(2, 1);
  EXPECT_EQ(SelectionOf(*editor), (Selection{12, 0}));
}

// In "50 %" the suffix " %" begins at 2, so the caret may stand at 0, 1 or 2, and select all
// yields (0, 2) instead of the full four characters.
TEST(FieldEditors, SuffixKeepsTheCaretBeforeItAndForwardDeleteAwayFromIt) {
  Editing<WBLSuffixFieldEditor> editing("50 %");
  ASSERT_TRUE(editing.active);
  WBLSuffixFieldEditor* editor = editing.editor;
  editor->setSuffixString(" %");
  const std::vector<EditCase> cases = {
      {"a click after the suffix puts the caret before it",
       [](QLineEdit* e) { QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(e->width() - 4, e->height() / 2)); }, "50 %",
       {2, 0}},
      {"End lands before the suffix", [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_End); }, "50 %", {2, 0}},
      {"forward delete before the suffix leaves it intact",
       [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_End); QTest::keyClick(e, Qt::Key_Delete); }, "50 %", {2, 0}},
      {"Backspace deletes the 0",
       [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_End); QTest::keyClick(e, Qt::Key_Backspace); }, "5 %", {1, 0}},
      {"select all keeps to the value", [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier); }, "50 %",
       {0, 2}},
      {"typing inserts before the suffix",
       [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_End); QTest::keyClicks(e, "5"); }, "505 %", {3, 0}},
      {"forward delete inside the value works",
       [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Home); QTest::keyClick(e, Qt::Key_Delete); }, "0 %", {0, 0}},
  };
  // Starting at 0 makes the rows that expect 2 prove a real move; setText() alone would leave the
  // caret at 4, behind the suffix.
  RunCases(editor, "50 %", cases, [editor]() { editor->setCursorPosition(0); });
}

}  // namespace
