#pragma once
// An undo manager: actions registered with a target, taken back newest
// first. An action registered while undoing becomes the redo of that step;
// one registered while redoing becomes its undo again; any other
// registration clears what could be redone. Actions of a target that has
// been destroyed are dropped. Sheets and panes keep one each, so that a
// cancelled edit puts back what it changed. Main thread only.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class WBUndoManager {
 public:
  using Action = std::function<void()>;

  // Nothing for a null target or an empty action.
  void registerUndoWithTarget(QObject* target, Action action, const QString& actionName = {});
  bool canUndo();
  bool canRedo();
  // Runs the newest action of its stack; nothing when there is none.
  void undo();
  void redo();
  bool isUndoing() const { return m_undoing; }
  bool isRedoing() const { return m_redoing; }
  // The name of the action undo would run next; empty without one.
  QString undoActionName();
  void removeAllActions();
  void removeAllActionsWithTarget(const QObject* target);

 private:
  struct Entry {
    QPointer<QObject> target;
    Action action;
    QString name;
  };
  static void prune(std::vector<Entry>& stack);
  void run(std::vector<Entry>& from, bool& flag);

  std::vector<Entry> m_undoStack;
  std::vector<Entry> m_redoStack;
  bool m_undoing = false;
  bool m_redoing = false;
};
