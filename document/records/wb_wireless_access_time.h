#pragma once
// WBWirelessAccessTime: the editable form of one timed-access rule ("days=
// mtwtf--;t=9-17", core/text/timed_access.h) that the timed access sheet
// binds to: a day choice out of a fixed menu, all day or a time window, and
// the window's two times. An access-control entry holds a list of them.
//
// The day menu (daySelectionValues): 0 "-------" (no access); 1 to 7 the
// single days in calendar order from the user's first weekday; 8 weekdays
// "mtwtf--"; 9 the weekend "-----ss"; 10 every day "mtwtfss". Times are
// dates on 1 January 1970 whose local time of day is the time; the end of
// the day, 24:00, is midnight of 2 January.
//
// A stored rule that the menu cannot show (a day set such as Monday,
// Wednesday and Friday) or that does not read is never widened: its day set
// shows as a twelfth, custom menu entry (its day text; no day at all for an
// unreadable one) and the rule's own text is written back unchanged until
// the user changes a value.
//
// Main thread only (its texts come from the string tables).
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// The calendar's first weekday of the user's locale: 1 Sunday, 2 Monday, ... 7 Saturday.
int WBWirelessAccessTime_CalendarFirstWeekday();

class WBWirelessAccessTime : public QObject {
  Q_OBJECT
  Q_PROPERTY(uint daySelection READ daySelection WRITE setDaySelection NOTIFY daySelectionChanged)
  Q_PROPERTY(QStringList daySelectionValues READ daySelectionValues NOTIFY daySelectionValuesChanged)
  Q_PROPERTY(int coarseTimeSelection READ coarseTimeSelection WRITE setCoarseTimeSelection NOTIFY
                 coarseTimeSelectionChanged)
  Q_PROPERTY(QStringList coarseTimeSelectionValues READ coarseTimeSelectionValues CONSTANT)
  Q_PROPERTY(QDateTime beginTime READ beginTime WRITE setBeginTime NOTIFY beginTimeChanged)
  Q_PROPERTY(QDateTime endTime READ endTime WRITE setEndTime NOTIFY endTimeChanged)
  Q_PROPERTY(QString accessTimeSeperator READ accessTimeSeperator CONSTANT)
  Q_PROPERTY(QString daySelectionDescription READ daySelectionDescription NOTIFY daySelectionDescriptionChanged)
  Q_PROPERTY(QString description READ description NOTIFY descriptionChanged)

 public:
  // Menu indexes with a meaning of their own.
  static constexpr uint kNoAccessIndex = 0;
  static constexpr uint kWeekdaysIndex = 8;
  static constexpr uint kWeekendIndex = 9;
  static constexpr uint kEveryDayIndex = 10;
  static constexpr uint kCustomIndex = 11;

  // Every day, nine to five; `firstWeekday` orders the single days.
  explicit WBWirelessAccessTime(int firstWeekday = WBWirelessAccessTime_CalendarFirstWeekday(),
                                QObject* parent = nullptr);
  ~WBWirelessAccessTime() override;

  // A new object with its own menus and this one's choices and times (a
  // kept rule text included); no parent.
  std::unique_ptr<WBWirelessAccessTime> copy() const;

  // Reads a rule text; a part that does not read leaves its values as they
  // were (a fresh object keeps every day, nine to five).
  void parseString(const QString& rule);
  // The rule text; "" when it cannot be written (a start after the end).
  QString description() const;

  uint daySelection() const { return m_daySelection; }
  void setDaySelection(uint selection);
  const QStringList& daySelectionValues() const { return m_daySelectionValues; }
  int coarseTimeSelection() const { return m_coarseTimeSelection; }
  // From 0 (all day) to 1 the times go back to nine to five first.
  void setCoarseTimeSelection(int selection);
  QStringList coarseTimeSelectionValues() const;
  QDateTime beginTime() const { return dateWithDailySeconds(m_beginSeconds); }
  void setBeginTime(const QDateTime& time);
  QDateTime endTime() const { return dateWithDailySeconds(m_endSeconds); }
  void setEndTime(const QDateTime& time);
  // The same times as seconds since the start of the day (86400: its end).
  int beginSecondsOfDay() const { return m_beginSeconds; }
  int endSecondsOfDay() const { return m_endSeconds; }
  QString accessTimeSeperator() const;
  // The phrase under the weekday and weekend choices; "" for the others.
  const QString& daySelectionDescription() const { return m_daySelectionDescription; }
  int firstWeekday() const { return m_firstWeekday; }
  // The rule text kept unchanged since it was read (custom or unreadable).
  bool keepsStoredRule() const { return m_keepsStoredRule; }

  // The weekday mask of a menu entry; 0 for an index past the menu.
  uint32_t daySetForSelectionIndex(uint index) const;

  static QDateTime defaultStartTime();
  static QDateTime defaultEndTime();
  // The date on 1 January 1970 whose local time is the given time (24:00:00: midnight of 2 January).
  static QDateTime dateWithDailyHourMinuteSecond(int hour, int minute, int second);
  static QDateTime dateWithDailySeconds(int seconds);
  // The time of day of such a date, with 24 for midnight of 2 January.
  static void timeOfDay(const QDateTime& date, int* hour, int* minute, int* second);
  static int secondsOfDay(const QDateTime& date);
  // 1 when the first time of day is earlier, -1 when later, 0 when equal;
  // hours, then minutes; seconds do not count.
  static int compareTime(const QDateTime& first, const QDateTime& second);
  static int compareSecondsOfDay(int first, int second);

 signals:
  void daySelectionChanged();
  void daySelectionValuesChanged();
  void coarseTimeSelectionChanged();
  void beginTimeChanged();
  void endTimeChanged();
  void daySelectionDescriptionChanged();
  void descriptionChanged();

 private:
  void storeDaySelection(uint selection);
  void storeCoarseTimeSelection(int selection);
  void storeBeginSeconds(int seconds);
  void storeEndSeconds(int seconds);
  void setCustomDays(uint32_t mask);
  void userEdited();
  void updateDayPhrase();

  int m_firstWeekday;
  QStringList m_daySelectionValues;
  uint m_daySelection = kEveryDayIndex;
  int m_coarseTimeSelection = 1;
  // Local times of day kept as seconds: turning them into dates asks the
  // time zone, which is slow, so that happens only when a date is asked for.
  int m_beginSeconds = 9 * 3600;
  int m_endSeconds = 17 * 3600;
  QString m_daySelectionDescription;
  QString m_storedRule;
  bool m_keepsStoredRule = false;
};
