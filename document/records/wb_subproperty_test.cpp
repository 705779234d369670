/*
 * Checks how a record tracks its changes and how it is copied, with two small record classes that
 * start their tracking in their constructors. One has two tracked values and can be made through
 * its meta-object; the other mixes a device value with sheet state and cannot. The tests drive the
 * setters, whose signals feed the inherited tracking, and then read modelChanged. The order of
 * loading, ignoring and editing decides most results.
 */
#include "document/records/wb_subproperty.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

#include <functional>

// A record with two tracked values, as a list entry declares them.
class TestRecord : public WBSubproperty {
  Q_OBJECT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  Q_PROPERTY(int port READ port WRITE setPort NOTIFY portChanged)
 public:
  // Q_INVOKABLE lets copySubproperty make the class by its meta-object. Tracking starts here with
  // nothing ignored, so a copy made that way tracks its edits too.
  Q_INVOKABLE TestRecord() { startObservingModelChangePropertiesWithIgnoreList({}); }
  QString name() const { return m_name; }
  void setName(const QString& name) {
    m_name = name;
    emit nameChanged();
  }
  int port() const { return m_port; }
  void setPort(int port) {
    m_port = port;
    emit portChanged();
  }
 signals:
  void nameChanged();
  void portChanged();

 private:
  QString m_name;
  int m_port = 0;
};

// An Internet option set: its sheet state sits beside the device values.
class TestInternetOptions : public WBSubproperty {
  Q_OBJECT
  Q_PROPERTY(int mtu READ mtu WRITE setMtu NOTIFY mtuChanged)
  Q_PROPERTY(bool resizeSheet READ resizeSheet WRITE setResizeSheet NOTIFY resizeSheetChanged)
  Q_PROPERTY(bool adjustingSeveralProperties READ adjusting WRITE setAdjusting NOTIFY adjustingChanged)
 public:
  // Left without Q_INVOKABLE, which the last test relies on to get a null copy.
  TestInternetOptions() { startObservingModelChangePropertiesWithIgnoreList(kWBInternetOptionsIgnoredProperties); }
  int mtu() const { return m_mtu; }
  void setMtu(int mtu) {
    m_mtu = mtu;
    emit mtuChanged();
  }
  bool resizeSheet() const { return m_resize; }
  void setResizeSheet(bool resize) {
    m_resize = resize;
    emit resizeSheetChanged();
  }
  bool adjusting() const { return m_adjusting; }
  void setAdjusting(bool adjusting) {
    m_adjusting = adjusting;
    emit adjustingChanged();
  }
 signals:
  void mtuChanged();
  void resizeSheetChanged();
  void adjustingChanged();

 private:
  int m_mtu = 1500;
  bool m_resize = false;
  bool m_adjusting = false;
};

// Each row edits a record and names whether it ends changed.
TEST(WBSubproperty, ChangeTracking) {
  // Every row gets a fresh record, so no flag carries over from one row to the next.
  struct Case {
    const char* what;
    std::function<void(TestRecord&)> edit;
    bool changed;
  };
  const Case cases[] = {
      {"never loaded, every property edited",
       [](TestRecord& r) {
         r.setName("a");
         r.setPort(80);
         r.setValid(false);
       },
       false},
      {"loaded, one tracked edit",
       [](TestRecord& r) {
         r.setDataLoaded(true);
         r.setPort(80);
       },
       true},
      {"loaded through the record's own key",
       [](TestRecord& r) {
         // Goes through the property system by name, the way a key path would, and must have the
         // same effect as the direct setter.
         r.setProperty("_dataLoaded", true);
         r.setName("a");
       },
       true},
      {"edited, then loaded: the earlier edit does not count",
       [](TestRecord& r) {
         r.setName("a");
         r.setDataLoaded(true);
       },
       false},
      {"ignore flag, one edit",
       [](TestRecord& r) {
         // Data counts as loaded here, so only the ignore flag can keep the edit from counting.
         r.setDataLoaded(true);
         r.setProperty("_ignoreModelChanged", true);
         r.setName("a");
       },
       false},
      {"ignore flag, two edits: the second counts",
       [](TestRecord& r) {
         r.setDataLoaded(true);
         r.setIgnoreModelChanged(true);
         r.setName("a");
         // Checked between the two edits: the first is swallowed and uses up the flag, so the port
         // edit that follows is the one that counts.
         EXPECT_FALSE(r.modelChanged());
         EXPECT_FALSE(r.ignoreModelChanged());
         r.setPort(80);
       },
       true},
      {"ignore flag set before loading is cleared by an uncounted edit",
       [](TestRecord& r) {
         // The name edit comes before loading and does not count, yet it still clears the flag.
         // The port edit after loading therefore marks the record changed.
         r.setIgnoreModelChanged(true);
         r.setName("a");
         r.setDataLoaded(true);
         r.setPort(80);
       },
       true},
      {"base properties are not the record's own",
       [](TestRecord& r) {
         r.setDataLoaded(true);
         // Both setters emit their signals on loaded data, but valid and errors belong to the base
         // class and lie outside the tracked properties.
         r.setValid(false);
         r.setErrors(wb::Array::create(true));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestRecord record;
    // The edit runs on the row's own record; the trace above names the row when a check fails,
    // including one inside the edit.
    c.edit(record);
    EXPECT_EQ(record.modelChanged(), c.changed);
  }
}

TEST(WBSubproperty, InternetOptionsIgnoreSheetState) {
  TestInternetOptions options;
  // Both sheet properties are left out by the ignore list, so mtu is the one name observed.
  EXPECT_EQ(options.observedProperties(), QStringList{"mtu"});
  options.setDataLoaded(true);
  options.setResizeSheet(true);
  options.setAdjusting(true);
  EXPECT_FALSE(options.modelChanged());
  // 1492 differs from the initial 1500, and the edit shows that tracking was running all along
  // while the sheet state changed.
  options.setMtu(1492);
  EXPECT_TRUE(options.modelChanged());
}

TEST(WBSubproperty, TrackingStartsOnceAndStops) {
  TestRecord record;
  EXPECT_EQ(record.observedProperties(), (QStringList{"name", "port"}));
  // A second start has no effect: name stays observed although this call's list would ignore it.
  record.startObservingModelChangePropertiesWithIgnoreList({"name"});
  EXPECT_EQ(record.observedProperties(), (QStringList{"name", "port"}));
  record.stopObservingModelChangeProperties();
  EXPECT_FALSE(record.isTrackingChanges());
  // Loading after the stop rules out missing data as the reason why the edit does not count.
  record.setDataLoaded(true);
  record.setName("a");
  EXPECT_FALSE(record.modelChanged());
}

TEST(WBSubproperty, BaseAnswers) {
  TestRecord record;
  record.setValid(false);
  // The stored flag is false by now, yet the method, the final valid() and the Qt property answer
  // true, because the base's isValid does not look at the flag.
  EXPECT_TRUE(record.isValid());
  EXPECT_TRUE(record.valid());
  EXPECT_TRUE(record.property("valid").toBool());
  EXPECT_FALSE(record.storedValid());
  record.setErrors(wb::Array::create(true));
  // As with the flag, the base's answer stays null while the stored array can be read separately.
  EXPECT_EQ(record.errors(), nullptr);
  EXPECT_NE(record.storedErrors(), nullptr);
  EXPECT_FALSE(record.saveData());

  // The first code comes back as the error format and the second as the setting, each as its four
  // characters of text.
  auto error = WBSubproperty::createErrorForSetting('gErE', 'raNm');
  EXPECT_EQ(error->get(kValidationErrorKey_BSSetting)->asString()->str(), "raNm");
  EXPECT_EQ(error->get(kValidationErrorKey_ErrFormat)->asString()->str(), "gErE");
}

TEST(WBSubproperty, ACopyTakesTheValuesAndTheLoadedFlagButIsNotChanged) {
  for (bool loaded : {false, true}) {
    TestRecord record;
    record.setName("ftp");
    record.setPort(21);
    record.setDataLoaded(loaded);
    // Marks the source changed by hand, so that the copy's clean state below proves the mark is
    // not carried over.
    record.setModelChanged(true);
    record.setValid(false);
    std::unique_ptr<WBSubproperty> copied = record.copySubproperty();
    auto* copy = qobject_cast<TestRecord*>(copied.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "ftp");
    EXPECT_EQ(copy->port(), 21);
    EXPECT_EQ(copy->dataLoaded(), loaded);
    EXPECT_FALSE(copy->storedValid());
    EXPECT_FALSE(copy->modelChanged());
    EXPECT_EQ(copy->parent(), nullptr);
    // Its own tracking runs: an edit counts once its data counts as loaded.
    copy->setPort(22);
    EXPECT_EQ(copy->modelChanged(), loaded);
    // The port edit on the copy must leave the source at 21, since the two share no values.
    EXPECT_EQ(record.port(), 21);
  }
  // A class without an invokable constructor gives no copy.
  TestInternetOptions options;
  EXPECT_EQ(options.copySubproperty(), nullptr);
}

#include "wb_subproperty_test.moc"
