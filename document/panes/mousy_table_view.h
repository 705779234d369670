#pragma once
// MousyTableView: a table that, after its own handling of a mouse press,
// hands the press to its problem-menu delegate (the Summary tab's problem
// list). Main thread only.
#include <QMouseEvent>
#include <QTableView>

class MousyTableViewDelegate {
 public:
  virtual ~MousyTableViewDelegate() = default;
  virtual void showProblemMenuForEvent(QMouseEvent* event) = 0;
};

class MousyTableView : public QTableView {
  Q_OBJECT
 public:
  using QTableView::QTableView;
  // Not owned; null: presses go nowhere further.
  void setMenuDelegate(MousyTableViewDelegate* delegate) { m_menuDelegate = delegate; }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    QTableView::mousePressEvent(event);
    if (m_menuDelegate) m_menuDelegate->showProblemMenuForEvent(event);
  }

 private:
  MousyTableViewDelegate* m_menuDelegate = nullptr;
};
