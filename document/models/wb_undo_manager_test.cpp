/*
 * Checks the order of undo and redo and the removal of entries by target. Edited is the probe: its
 * undo action calls set() again, so taking an edit back registers the opposite step by itself.
 */
#include "document/models/wb_undo_manager.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <vector>

namespace {

// A value edited with undo, as an options sheet does it: every set
// registers the way back.
struct Edited {
  explicit Edited(WBUndoManager& undo) : undo(undo) {}
  void set(int next) {
    const int previous = value;
    undo.registerUndoWithTarget(
        &target, [this, previous] { set(previous); }, "Set");
    value = next;
  }
  WBUndoManager& undo;
  QObject target;
  int value = 0;
};

TEST(UndoManager, UndoesNewestFirstAndRedoesWhatItUndid) {
  WBUndoManager undo;
  Edited edited(undo);
  edited.set(1);
  edited.set(2);
  EXPECT_EQ(undo.undoActionName(), "Set");
  undo.undo();
  EXPECT_EQ(edited.value, 1);
  ASSERT_TRUE(undo.canRedo());
  undo.redo();
  EXPECT_EQ(edited.value, 2);
  // The value is 2 here with both edits on the undo stack again, so two undos lead through 1 to 0.
  undo.undo();
  undo.undo();
  EXPECT_EQ(edited.value, 0);
  EXPECT_FALSE(undo.canUndo());
  undo.undo();  // nothing left: nothing happens
  EXPECT_EQ(edited.value, 0);
  edited.set(5);  // a new edit ends what could be redone
  EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManager, RemovesByTargetAndDropsDestroyedTargets) {
  WBUndoManager undo;
  Edited kept(undo);
  auto dropped = std::make_unique<Edited>(undo);
  kept.set(1);
  dropped->set(7);
  kept.set(2);
  auto gone = std::make_unique<QObject>();
  int ran = 0;
  undo.registerUndoWithTarget(gone.get(), [&] { ++ran; });
  gone.reset();
  undo.removeAllActionsWithTarget(&dropped->target);
  // Only the two entries of kept are left, so these undos restore 1 and then 0; dropped stays at 7
  // and the action of the destroyed target does not run.
  undo.undo();
  undo.undo();
  EXPECT_EQ(kept.value, 0);
  EXPECT_EQ(dropped->value, 7);
  EXPECT_EQ(ran, 0);
  EXPECT_FALSE(undo.canUndo());
  undo.registerUndoWithTarget(nullptr, [&] { ++ran; });
  EXPECT_FALSE(undo.canUndo());
  kept.set(3);
  undo.removeAllActions();
  EXPECT_FALSE(undo.canUndo());
  EXPECT_FALSE(undo.canRedo());
}

}  // namespace
