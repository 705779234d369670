#pragma once
// Line edits whose text begins (prefix) or ends (suffix) with a fixed part
// the user cannot change: an address's network part before the host part,
// a value before its unit. The fixed part stays in the text, shown in dark
// grey; while the field has the focus in a visible window, the caret and the
// selection stay out of it and no edit reaches it. Ranges are (location,
// length) in characters. Main thread only.
#include <QLineEdit>

class WBLPrefixFieldEditor : public QLineEdit {
  Q_OBJECT
 public:
  explicit WBLPrefixFieldEditor(QWidget* parent = nullptr);
  void setPrefixString(const QString& prefix);
  QString prefixString() const { return m_prefix; }
  // The request adjusted as the editor keeps it (the part after the
  // prefix), applied; ignored unless the editor has the focus in a visible window.
  void setSelectedRange(int location, int length);
  // Answers whether an edit of (location, length) may go ahead.
  bool shouldChangeTextInRange(int location, int length) const;
  void deleteForward();
  void deleteBackward();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  void keepSelectionOutOfPrefix();
  int fixedLength() const { return (int)m_prefix.size(); }

  QString m_prefix;
};

class WBLSuffixFieldEditor : public QLineEdit {
  Q_OBJECT
 public:
  explicit WBLSuffixFieldEditor(QWidget* parent = nullptr);
  void setSuffixString(const QString& suffix);
  QString suffixString() const { return m_suffix; }
  // Adjusted (the part before the suffix) while the editor has the focus.
  void setSelectedRange(int location, int length);
  void deleteForward();
  void deleteBackward();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void keepSelectionOutOfSuffix();
  // Where the suffix starts in the text (the text's length when it is missing).
  int suffixLocation() const;

  QString m_suffix;
};
