/*
 * Keeps two stacks of reversing actions and moves work between them. run() takes the newest entry
 * and raises a flag while its action runs; registerUndoWithTarget reads that flag to choose the
 * stack, which is how an undo yields its redo. Entries whose target is gone are pruned before a
 * stack is inspected or run.
 */
#include "document/models/wb_undo_manager.h"

#include <algorithm>
#include <utility>

void WBUndoManager::registerUndoWithTarget(QObject* target, Action action, const QString& actionName) {
  if (!target || !action) return;
  Entry entry{target, std::move(action), actionName};
  if (m_undoing) {
    m_redoStack.push_back(std::move(entry));
  } else {
    if (!m_redoing) m_redoStack.clear();
    m_undoStack.push_back(std::move(entry));
  }
}

void WBUndoManager::prune(std::vector<Entry>& stack) {
  std::erase_if(stack, [](const Entry& entry) { return entry.target.isNull(); });
}

bool WBUndoManager::canUndo() {
  prune(m_undoStack);
  return !m_undoStack.empty();
}

bool WBUndoManager::canRedo() {
  prune(m_redoStack);
  return !m_redoStack.empty();
}

QString WBUndoManager::undoActionName() { return canUndo() ? m_undoStack.back().name : QString(); }

void WBUndoManager::run(std::vector<Entry>& from, bool& flag) {
  prune(from);
  if (from.empty() || m_undoing || m_redoing) return;
  // Taken off the stack before it runs, so the action can register or remove entries without
  // destroying the function being executed.
  Entry entry = std::move(from.back());
  from.pop_back();
  flag = true;
  entry.action();
  flag = false;
}

void WBUndoManager::undo() { run(m_undoStack, m_undoing); }

void WBUndoManager::redo() { run(m_redoStack, m_redoing); }

void WBUndoManager::removeAllActions() {
  m_undoStack.clear();
  m_redoStack.clear();
}

void WBUndoManager::removeAllActionsWithTarget(const QObject* target) {
  auto matches = [&](const Entry& entry) { return entry.target.isNull() || entry.target.data() == target; };
  std::erase_if(m_undoStack, matches);
  std::erase_if(m_redoStack, matches);
}
