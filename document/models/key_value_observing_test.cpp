/*
 * Checks key-path observation and key-value coding against a small tree of QObjects. KVONode
 * supplies the properties, and Recorder keeps each notification in order, so a test can compare
 * counts and old and new values after each step. No event loop runs: expectations follow directly
 * on the setters, so notifications must arrive before a setter returns. The last test leaves
 * observation aside and reads, sets and validates by path.
 */
#include "document/models/key_value_observing.h"

#include "document/models/key_value_coding.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

// The child is not owned: the test that builds the tree keeps it alive, and m_child is not cleared
// when the child dies. Setters do not compare with the stored value, so setting an equal one still
// signals.
class KVONode : public QObject {
  Q_OBJECT
  Q_PROPERTY(KVONode* child READ child WRITE setChild NOTIFY childChanged)
  Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)
  Q_PROPERTY(QVariantList items READ items WRITE setItems NOTIFY itemsChanged)
  Q_PROPERTY(QString summary READ summary)
  Q_CLASSINFO("keyPathsForValuesAffectingSummary", "self.child.value, value")

 public:
  KVONode* child() const { return m_child; }
  void setChild(KVONode* child) {
    m_child = child;
    emit childChanged();
  }
  int value() const { return m_value; }
  void setValue(int value) {
    m_value = value;
    // The emit stays the last statement, because an observer may destroy this node from inside its
    // callback and no member can be touched afterwards.
    emit valueChanged();
  }
  QVariantList items() const { return m_items; }
  void setItems(const QVariantList& items) {
    m_items = items;
    emit itemsChanged();
  }
  // Has no signal of its own, so the two paths in the class-info entry announce it. Value 3 over a
  // child holding 2 reads "3/2"; without a child the second part is -1.
  QString summary() const { return QString("%1/%2").arg(m_value).arg(m_child ? m_child->value() : -1); }

  // In-place list edits, bracketed as the models with record lists do.
  void insertItem(int index, const QVariant& item) {
    // The first call must precede the edit, while the list still holds its old elements, and the
    // second must follow it. For an insertion the index is the new element's place afterwards; for
    // a removal it is the old element's place beforehand.
    KeyValue_WillChange(this, "items", KeyValueChangeKind::Insertion, {index});
    m_items.insert(index, item);
    KeyValue_DidChange(this, "items", KeyValueChangeKind::Insertion, {index});
  }
  void removeItem(int index) {
    KeyValue_WillChange(this, "items", KeyValueChangeKind::Removal, {index});
    m_items.removeAt(index);
    KeyValue_DidChange(this, "items", KeyValueChangeKind::Removal, {index});
  }
  void replaceItem(int index, const QVariant& item) {
    KeyValue_WillChange(this, "items", KeyValueChangeKind::Replacement, {index});
    m_items[index] = item;
    KeyValue_DidChange(this, "items", KeyValueChangeKind::Replacement, {index});
  }

 signals:
  void childChanged();
  void valueChanged();
  void itemsChanged();

 private:
  KVONode* m_child = nullptr;
  int m_value = 0;
  QVariantList m_items;
};

namespace {

struct Heard {
  QString keyPath;
  KeyValueChange change;
  void* context;
};

class Recorder : public KeyValueObserving {
 public:
  // The entry is stored before onChange runs, so a notification set off from inside the callback
  // lands after the one that caused it. The change is copied because tests read it long after the
  // call.
  void observeValueForKeyPath(const QString& keyPath, QObject*, const KeyValueChange& change, void* context) override {
    heard.push_back({keyPath, change, context});
    if (onChange) onChange();
  }
  std::vector<Heard> heard;
  std::function<void()> onChange;
};

constexpr uint32_t kNewOld = kKeyValueObservingOption_New | kKeyValueObservingOption_Old;

TEST(KeyPathObserver, FollowsTheObjectNowAlongThePathAfterAReplacement) {
  KVONode root, first, second, leafOfFirst, leafOfSecond;
  root.setChild(&first);
  first.setChild(&leafOfFirst);
  second.setChild(&leafOfSecond);
  leafOfFirst.setValue(1);
  leafOfSecond.setValue(2);
  // Declared after the nodes and so destroyed before them, which ends the observation while the
  // path's objects still exist.
  Recorder recorder;
  KeyValue_AddObserver(&root, &recorder, "self.child.child.value", kNewOld);

  leafOfFirst.setValue(5);
  ASSERT_EQ(recorder.heard.size(), 1u);
  EXPECT_EQ(recorder.heard[0].change.oldValue.toInt(), 1);
  EXPECT_EQ(recorder.heard[0].change.newValue.toInt(), 5);

  root.setChild(&second);  // the middle of the path is replaced
  ASSERT_EQ(recorder.heard.size(), 2u);
  EXPECT_EQ(recorder.heard[1].change.kind, KeyValueChangeKind::Setting);
  // The old value is the last one seen through first, and the new one is read from leafOfSecond,
  // although no value property has signalled here.
  EXPECT_EQ(recorder.heard[1].change.oldValue.toInt(), 5);
  EXPECT_EQ(recorder.heard[1].change.newValue.toInt(), 2);

  leafOfFirst.setValue(9);  // off the path now
  first.setChild(nullptr);
  EXPECT_EQ(recorder.heard.size(), 2u);
  leafOfSecond.setValue(3);
  ASSERT_EQ(recorder.heard.size(), 3u);
  EXPECT_EQ(recorder.heard[2].change.oldValue.toInt(), 2);
  EXPECT_EQ(recorder.heard[2].change.newValue.toInt(), 3);

  second.setChild(nullptr);  // the path ends early: no value
  ASSERT_EQ(recorder.heard.size(), 4u);
  EXPECT_FALSE(recorder.heard[3].change.newValue.isValid());
  second.setChild(&leafOfFirst);
  ASSERT_EQ(recorder.heard.size(), 5u);
  EXPECT_FALSE(recorder.heard[4].change.oldValue.isValid());
  // The 9 was set while this leaf was off the path, so the value has to be read afresh when the
  // leaf joins it again.
  EXPECT_EQ(recorder.heard[4].change.newValue.toInt(), 9);
}

TEST(KeyPathObserver, DestructionEndsThePathOrTheObservation) {
  KVONode root;
  auto middle = std::make_unique<KVONode>();
  KVONode leaf;
  leaf.setValue(4);
  middle->setChild(&leaf);
  root.setChild(middle.get());
  Recorder recorder;
  KeyValue_AddObserver(&root, &recorder, "child.child.value", kNewOld);
  // No childChanged is emitted here and root keeps its stale pointer, so the destruction itself
  // must end the path and report 4 giving way to no value.
  middle.reset();
  ASSERT_EQ(recorder.heard.size(), 1u);
  EXPECT_EQ(recorder.heard[0].change.oldValue.toInt(), 4);
  EXPECT_FALSE(recorder.heard[0].change.newValue.isValid());
  leaf.setValue(6);
  EXPECT_EQ(recorder.heard.size(), 1u);

  auto shortLived = std::make_unique<KVONode>();
  KeyValue_AddObserver(shortLived.get(), &recorder, "value", kNewOld);
  const QObject* gone = shortLived.get();
  EXPECT_EQ(KeyValue_ObservationCount(gone, &recorder), 1u);
  shortLived.reset();
  EXPECT_EQ(KeyValue_ObservationCount(gone, &recorder), 0u);
}

TEST(KeyPathObserver, OldValueOfAnObjectDestroyedSinceIsNone) {
  KVONode root;
  auto child = std::make_unique<KVONode>();
  root.setChild(child.get());
  Recorder recorder;
  KeyValue_AddObserver(&root, &recorder, "self.child", kNewOld);
  child.reset();
  KVONode replacement;
  root.setChild(&replacement);
  // Only the last notification is examined, so the test does not fix how many the destruction and
  // the replacement produce together.
  ASSERT_FALSE(recorder.heard.empty());
  EXPECT_FALSE(recorder.heard.back().change.oldValue.isValid());
  EXPECT_EQ(KeyValue_ObjectOfValue(recorder.heard.back().change.newValue), &replacement);
}

TEST(KeyPathObserver, ReportsListChangesWithTheirIndexesAndElements) {
  struct Case {
    const char* name;
    std::function<void(KVONode&)> change;
    KeyValueChangeKind kind;
    QVariantList oldItems;
    QVariantList newItems;
  };
  // Each case starts from a, b, c. Inserting at 1 gives a, x, b, c and has no old elements;
  // removing at 2 takes out c and has no new ones; replacing at 0 has one of each, a and z.
  const std::vector<Case> cases = {
      {"insertion", [](KVONode& node) { node.insertItem(1, "x"); }, KeyValueChangeKind::Insertion, {}, {"x"}},
      {"removal", [](KVONode& node) { node.removeItem(2); }, KeyValueChangeKind::Removal, {"c"}, {}},
      {"replacement", [](KVONode& node) { node.replaceItem(0, "z"); }, KeyValueChangeKind::Replacement, {"a"}, {"z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVONode holder, node;
    holder.setChild(&node);
    // Filled before the registration, so this signal is not among the two notifications counted
    // below: one before the edit and one after it.
    node.setItems({"a", "b", "c"});
    Recorder recorder;
    KeyValue_AddObserver(&holder, &recorder, "self.child.items", kNewOld | kKeyValueObservingOption_Prior);
    c.change(node);
    ASSERT_EQ(recorder.heard.size(), 2u);
    EXPECT_TRUE(recorder.heard[0].change.isPrior);
    const KeyValueChange& change = recorder.heard[1].change;
    EXPECT_FALSE(change.isPrior);
    EXPECT_EQ(change.kind, c.kind);
    EXPECT_EQ(change.indexes.size(), 1);
    EXPECT_EQ(change.oldValue.toList(), c.oldItems);
    EXPECT_EQ(change.newValue.toList(), c.newItems);
  }
}

TEST(KeyPathObserver, DependentKeysAnnounceTheValueTheyAffect) {
  KVONode root, child, other;
  child.setValue(1);
  other.setValue(7);
  root.setChild(&child);
  Recorder recorder;
  KeyValue_AddObserver(&root, &recorder, "summary", kNewOld);
  child.setValue(2);
  root.setValue(3);
  // Replacing the child must move the dependent path as well: the summary goes from "3/2" to "3/7"
  // in one notification, and from then on other is followed instead of child.
  root.setChild(&other);
  other.setValue(8);
  child.setValue(99);  // no longer behind the path
  ASSERT_EQ(recorder.heard.size(), 4u);
  EXPECT_EQ(recorder.heard[0].change.oldValue.toString(), "0/1");
  EXPECT_EQ(recorder.heard[0].change.newValue.toString(), "0/2");
  EXPECT_EQ(recorder.heard[1].change.newValue.toString(), "3/2");
  EXPECT_EQ(recorder.heard[2].change.newValue.toString(), "3/7");
  EXPECT_EQ(recorder.heard[3].change.newValue.toString(), "3/8");
}

TEST(KeyPathObserver, RegistrationsCountAndEndByRemovalInsideCallbacksOrDestruction) {
  KVONode node;
  auto recorder = std::make_unique<Recorder>();
  int context = 0;
  KeyValue_AddObserver(&node, recorder.get(), "value", kKeyValueObservingOption_New, &context);
  KeyValue_AddObserver(&node, recorder.get(), "value", kKeyValueObservingOption_New | kKeyValueObservingOption_Initial);
  ASSERT_EQ(recorder->heard.size(), 1u);  // the initial notification
  node.setValue(1);
  EXPECT_EQ(recorder->heard.size(), 3u);  // two registrations, two notifications
  // Entry 0 is the initial notification of the second registration; entry 1 belongs to the first,
  // so observers are served in order of registration.
  EXPECT_EQ(recorder->heard[1].context, &context);

  // Removing itself from inside the callback: the other observation still hears this change.
  recorder->onChange = [&] { KeyValue_RemoveObserver(&node, recorder.get(), "value", &context); };
  // The callback runs twice here. The first run removes the observation with the context; the
  // second, for the remaining one, finds no match and changes nothing.
  node.setValue(2);
  recorder->onChange = nullptr;
  EXPECT_EQ(KeyValue_ObservationCount(&node, recorder.get()), 1u);
  // The remaining observation was registered with a null context, which a search for a given
  // context does not match.
  EXPECT_FALSE(KeyValue_RemoveObserver(&node, recorder.get(), "value", &context));

  recorder.reset();
  EXPECT_EQ(KeyValue_ObservationCount(&node), 0u);
  node.setValue(3);  // no observer left to reach
}

TEST(KeyPathObserver, AnObserverMayDestroyTheObservedObjectsFromItsCallback) {
  auto root = std::make_unique<KVONode>();
  auto middle = std::make_unique<KVONode>();
  root->setChild(middle.get());
  Recorder closing, other;
  // The first to hear closes everything, as a document that closes on an edit.
  closing.onChange = [&] {
    // Destroying middle notifies closing again, so this callback nests. unique_ptr clears its
    // pointer before deleting, so the inner run skips middle and destroys root; back in the outer
    // run, root is already null.
    middle.reset();
    root.reset();
  };
  KeyValue_AddObserver(root.get(), &closing, "child.value", kNewOld);
  KeyValue_AddObserver(root.get(), &other, "child.value", kNewOld);
  middle->setValue(1);
  // The change, then (from inside its own callback) the end of its path.
  ASSERT_EQ(closing.heard.size(), 2u);
  EXPECT_EQ(closing.heard[0].change.newValue.toInt(), 1);
  EXPECT_FALSE(closing.heard[1].change.newValue.isValid());
  EXPECT_TRUE(other.heard.empty());  // its root went before its turn
  EXPECT_EQ(KeyValue_ObservationCount(nullptr), 0u);
}

class KVOValidated : public KVONode, public KeyValueValidating {
 public:
  bool validateValueForKeyPath(QVariant* value, const QString& keyPath, WBError* error) override {
    // Noted before the value is judged, so a test can see which path arrived even when the value
    // is refused.
    lastKeyPath = keyPath;
    if (value->toInt() >= 0) return true;
    if (error) *error = WBError{kWBErrorDomain, 1, "negative"};
    return false;
  }
  QString lastKeyPath;
};

TEST(KeyValueCoding, ReadsSetsAndValidatesByKeyPath) {
  KVOValidated root;
  KVONode child;
  root.setChild(&child);
  EXPECT_TRUE(KeyValue_SetValueForKeyPath(&root, "self.child.value", 12));
  EXPECT_EQ(child.value(), 12);
  EXPECT_EQ(KeyValue_ValueForKeyPath(&root, "child.value").toInt(), 12);
  EXPECT_TRUE(KeyValue_SetValueForKeyPath(&root, "value",
                                          QString("7")));  // converted to the property's type
  EXPECT_EQ(root.value(), 7);
  EXPECT_FALSE(KeyValue_SetValueForKeyPath(&root, "child.missing", 1));
  EXPECT_FALSE(KeyValue_SetValueForKeyPath(&root, "summary", "read-only"));
  EXPECT_FALSE(KeyValue_ValueForKeyPath(&root, "child.child.value").isValid());
  EXPECT_EQ(KeyValue_ObjectOfValue(KeyValue_ValueForKeyPath(&root, "self")), &root);

  // An object property takes a QObject pointer of its class, and none.
  KVONode other;
  EXPECT_TRUE(KeyValue_SetValueForKeyPath(&root, "child", QVariant::fromValue<QObject*>(&other)));
  EXPECT_EQ(root.child(), &other);
  EXPECT_TRUE(KeyValue_SetValueForKeyPath(&root, "child", QVariant()));
  EXPECT_EQ(root.child(), nullptr);

  QVariant value = -1;
  WBError error;
  // By now root has no child, yet its hook is still asked, and with the whole path, "self"
  // included: validation goes to the object it was called on, not to the end of the path.
  EXPECT_FALSE(KeyValue_ValidateValueForKeyPath(&root, "self.child.value", &value, &error));
  EXPECT_EQ(root.lastKeyPath, "self.child.value");
  EXPECT_EQ(error.domain, kWBErrorDomain);
  value = 3;
  EXPECT_TRUE(KeyValue_ValidateValueForKeyPath(&root, "value", &value, &error));
  EXPECT_TRUE(KeyValue_ValidateValueForKeyPath(&child, "value", &value, &error));  // no hook: accepted
}

}  // namespace

#include "key_value_observing_test.moc"
