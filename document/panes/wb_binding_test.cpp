/*
 * Checks the binding with real Qt widgets and a two-level model, in which a BoundModel points to a
 * BoundRecord, so that key paths cross an object that can be replaced or cleared. Each test
 * changes one side and reads the other, and emits editingFinished() by hand where a user would
 * leave the field. The transformers are registered by name for the whole process, so the tests
 * that register one set its name to null again.
 */
#include "document/panes/wb_binding.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QObject>

#include <memory>

class BoundRecord : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
  Q_PROPERTY(int mode READ mode WRITE setMode NOTIFY modeChanged)
 public:
  int mode() const { return m_mode; }
  void setMode(int mode) {
    m_mode = mode;
    emit modeChanged();
  }
  QString name() const { return m_name; }
  void setName(const QString& name) {
    m_name = name;
    ++sets;
    emit nameChanged();
  }
  bool enabled() const { return m_enabled; }
  void setEnabled(bool enabled) {
    m_enabled = enabled;
    emit enabledChanged();
  }
  // Counts the calls of setName(), equal names included, so a write echoed back by a binding shows
  // up.
  int sets = 0;
 signals:
  void nameChanged();
  void enabledChanged();
  void modeChanged();

 private:
  int m_mode = 1;
  QString m_name;
  bool m_enabled = false;
};

// A model that refuses names with spaces and trims the ones it takes.
class BoundModel : public QObject, public KeyValueValidating {
  Q_OBJECT
  Q_PROPERTY(BoundRecord* record READ record WRITE setRecord NOTIFY recordChanged)
 public:
  BoundRecord* record() const { return m_record; }
  void setRecord(BoundRecord* record) {
    m_record = record;
    emit recordChanged();
  }
  bool validateValueForKeyPath(QVariant* value, const QString& keyPath, WBError* error) override {
    // Matching the end of the path covers both "record.name" and "self.record.name"; values for
    // other paths are accepted unchanged.
    if (!keyPath.endsWith("record.name")) return true;
    const QString text = value->toString();
    // Only an inner space refuses a name: "  cellar " becomes "cellar" and passes, while "two
    // words" still holds a space after trimming.
    if (text.trimmed().contains(' ')) {
      *error = WBError{kWBErrorDomain, 1, "no spaces"};
      return false;
    }
    *value = text.trimmed();
    return true;
  }
 signals:
  void recordChanged();

 private:
  BoundRecord* m_record = nullptr;
};

namespace {

// With reversible false the transformer still converts for display, but commit() gives up before
// it reads the widget.
class UpperCase : public WBValueTransformer {
 public:
  explicit UpperCase(bool reversible) : m_reversible(reversible) {}
  QVariant transformedValue(const QVariant& value) const override { return value.toString().toUpper(); }
  bool allowsReverseTransformation() const override { return m_reversible; }
  QVariant reverseTransformedValue(const QVariant& value) const override { return value.toString().toLower(); }

 private:
  bool m_reversible;
};

// Members are destroyed in reverse order, so the field and the bindings it owns go before the
// model and the records they observe.
struct Bound {
  Bound() {
    first.setName("office");
    second.setName("lab");
    model.setRecord(&first);
  }
  BoundRecord first, second;
  BoundModel model;
  QLineEdit field;
};

TEST(Binding, FieldFollowsTheKeyPathThroughItsTransformerAndCommitsOnEditingFinished) {
  ValueTransformer_SetForName("TestUpperCase", std::make_shared<UpperCase>(true));
  Bound bound;
  WBBinding* binding =
      WBBinding::bind(&bound.field, "text", &bound.model, "self.record.name", {"TestUpperCase", false});
  ASSERT_NE(binding, nullptr);
  EXPECT_EQ(bound.field.text(), "OFFICE");
  bound.model.setRecord(&bound.second);  // an object along the path replaced
  EXPECT_EQ(bound.field.text(), "LAB");

  bound.field.setText("ATTIC");  // typing alone does not reach the model
  EXPECT_EQ(bound.second.name(), "lab");
  // setText() does not emit this signal, so the commit has to be set off by hand.
  emit bound.field.editingFinished();
  EXPECT_EQ(bound.second.name(), "attic");
  EXPECT_EQ(bound.first.name(), "office");

  // Refused: the field shows the model's value again.
  QString refusal;
  QObject::connect(binding, &WBBinding::valueRefused, [&](const QString& why) { refusal = why; });
  bound.field.setText("TWO WORDS");
  emit bound.field.editingFinished();
  EXPECT_EQ(refusal, "no spaces");
  EXPECT_EQ(bound.second.name(), "attic");
  EXPECT_EQ(bound.field.text(), "ATTIC");
  // Corrected by the model: the field shows the corrected value.
  bound.field.setText("  CELLAR ");
  emit bound.field.editingFinished();
  EXPECT_EQ(bound.second.name(), "cellar");
  EXPECT_EQ(bound.field.text(), "CELLAR");

  WBBinding::unbind(&bound.field, "text");
  EXPECT_EQ(WBBinding::bindingFor(&bound.field, "text"), nullptr);
  bound.second.setName("after");
  EXPECT_EQ(bound.field.text(), "CELLAR");
  ValueTransformer_SetForName("TestUpperCase", nullptr);
}

TEST(Binding, ContinuousOneWayAndControlsWithoutCommitSignal) {
  Bound bound;
  ASSERT_NE(WBBinding::bind(&bound.field, "text", &bound.model, "record.name", {{}, true}), nullptr);
  // The name has already been written by Bound's constructor, so the check below uses a difference
  // and not a total.
  const int setsBefore = bound.first.sets;
  bound.field.setText("o");
  bound.field.setText("of");
  EXPECT_EQ(bound.first.name(), "of");
  EXPECT_EQ(bound.first.sets, setsBefore + 2);  // every change, and no echo back

  QCheckBox box;
  ASSERT_NE(WBBinding::bind(&box, "checked", &bound.model, "record.enabled"), nullptr);
  box.setChecked(true);  // no editing phase: a change commits
  EXPECT_TRUE(bound.first.enabled());
  bound.first.setEnabled(false);
  EXPECT_FALSE(box.isChecked());

  ValueTransformer_SetForName("TestOneWay", std::make_shared<UpperCase>(false));
  QLineEdit label;
  // Continuous, so setText() below does reach commit(), which then stops at the transformer that
  // has no reverse.
  WBBinding* oneWay = WBBinding::bind(&label, "text", &bound.model, "record.name", {"TestOneWay", true});
  ASSERT_NE(oneWay, nullptr);
  EXPECT_EQ(label.text(), "OF");
  label.setText("IGNORED");
  EXPECT_EQ(bound.first.name(), "of");
  EXPECT_FALSE(oneWay->commit());
  ValueTransformer_SetForName("TestOneWay", nullptr);

  // Both calls fail before the step that removes an earlier binding, so the label keeps its
  // one-way binding.
  EXPECT_EQ(WBBinding::bind(&label, "text", &bound.model, "record.name", {"NoSuchTransformer", false}), nullptr);
  EXPECT_EQ(WBBinding::bind(&label, "noSuchProperty", &bound.model, "record.name"), nullptr);

  // The model's record gone: the field empties.
  bound.model.setRecord(nullptr);
  EXPECT_EQ(bound.field.text(), "");
}

TEST(Binding, PopUpSelectsTheItemTaggedWithTheModelsValue) {
  Bound bound;
  QComboBox popUp;
  popUp.addItem("Create", 0);
  // The separator takes index 1, which sets tags and indexes apart: mode 1 has to select "Join" at
  // index 2, where a choice by index would land on the separator.
  popUp.insertSeparator(1);
  popUp.addItem("Join", 1);
  popUp.addItem("Off", 3);
  ASSERT_NE(WBBinding::bind(&popUp, kWBBinding_SelectedTag, &bound.model, "record.mode"), nullptr);
  EXPECT_EQ(popUp.currentText(), "Join");
  bound.first.setMode(3);
  EXPECT_EQ(popUp.currentText(), "Off");
  popUp.setCurrentIndex(0);  // the user's choice
  EXPECT_EQ(bound.first.mode(), 0);
  // findData() gives -1 for 20. The change to no selection happens under the binding's own flag,
  // so it is not committed and the mode stays 20.
  bound.first.setMode(20);  // no item stands for it
  EXPECT_EQ(popUp.currentIndex(), -1);
  EXPECT_EQ(bound.first.mode(), 20);
  // A line edit has no property of this name, and the exception for the tag holds for combo boxes
  // only.
  EXPECT_EQ(WBBinding::bind(&bound.field, kWBBinding_SelectedTag, &bound.model, "record.mode"), nullptr);
}

}  // namespace

#include "wb_binding_test.moc"
