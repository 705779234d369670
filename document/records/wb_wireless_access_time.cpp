/*
 * Turns a timed-access rule into a menu index, an all-day or window choice and two times in
 * seconds, and composes the rule text back from them. Reading and copying use the store functions,
 * which save and signal; the public setters first return on an equal value, then drop a kept rule
 * text through userEdited, and then store. While a rule text is kept, description returns it
 * instead of composing one. Weekday masks are worked out from the menu's own strings, so matching
 * and writing follow what the menu shows.
 */
#include "document/records/wb_wireless_access_time.h"

#include "core/log/log.h"
#include "core/text/timed_access.h"
#include "core/text/weekday_mask.h"
#include "document/records/record_texts.h"

#include <QLocale>

WB_LOG_CATEGORY_DEFINE(wireless_access_time, "wireless_access_time", kLogLevelNotice, 0);

namespace {

constexpr char kDeskelTable[] = "WaveboxUtilityDeskel";

// Falls back to the no-access text when no day string comes back, so that a custom entry is not
// blank.
QString _DayText(uint32_t mask) {
  wb::Ref<wb::String> text = WeekdayMask_CopyDayString(mask);
  return text ? QString::fromStdString(text->str()) : QStringLiteral("-------");
}

// Sunday to Saturday, as the calendar counts its weekdays from 1.
const char* const kSingleDays[7] = {"------s", "m------", "-t-----", "--w----", "---t---", "----f--", "-----s-"};

QDateTime _Midnight1970() { return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime); }

}  // namespace

int WBWirelessAccessTime_CalendarFirstWeekday() {
  const Qt::DayOfWeek first = QLocale::system().firstDayOfWeek();  // Monday 1 ... Sunday 7
  // Shifts Qt's Monday-based number to a Sunday-based one: Monday 1 becomes 2, Saturday 6 becomes
  // 7, and Sunday 7 wraps to 1.
  return first == Qt::Sunday ? 1 : int(first) + 1;
}

// A first weekday outside 1 to 7 becomes 1 (Sunday), which keeps the index into kSingleDays in
// range.
WBWirelessAccessTime::WBWirelessAccessTime(int firstWeekday, QObject* parent)
    : QObject(parent), m_firstWeekday(firstWeekday >= 1 && firstWeekday <= 7 ? firstWeekday : 1) {
  m_daySelectionValues << QStringLiteral("-------");
  // With first weekday 2, i = 0 gives index 1, "m------", and i = 6 gives (1 + 6) % 7 = 0,
  // "------s".
  for (int i = 0; i < 7; ++i) m_daySelectionValues << QString::fromLatin1(kSingleDays[(m_firstWeekday - 1 + i) % 7]);
  // The order matters: these three must land at 8, 9 and 10, the values of the index constants.
  m_daySelectionValues << QStringLiteral("mtwtf--") << QStringLiteral("-----ss") << QStringLiteral("mtwtfss");
  updateDayPhrase();
}

WBWirelessAccessTime::~WBWirelessAccessTime() = default;

std::unique_ptr<WBWirelessAccessTime> WBWirelessAccessTime::copy() const {
  auto copied = std::make_unique<WBWirelessAccessTime>(m_firstWeekday);
  if (m_daySelectionValues.size() > int(kCustomIndex)) {
    // setCustomDays also selects the custom entry, so it has to run before the source's own
    // selection is stored. A source that has a custom entry but now shows weekdays would otherwise
    // give a copy showing the custom days.
    copied->setCustomDays(daySetForSelectionIndex(kCustomIndex));
  }
  copied->storeDaySelection(m_daySelection);
  copied->storeCoarseTimeSelection(m_coarseTimeSelection);
  copied->storeBeginSeconds(m_beginSeconds);
  copied->storeEndSeconds(m_endSeconds);
  copied->m_storedRule = m_storedRule;
  copied->m_keepsStoredRule = m_keepsStoredRule;
  return copied;
}

// ---- reading and writing

void WBWirelessAccessTime::parseString(const QString& rule) {
  WB_LOG(wireless_access_time, kLogLevelTrace, "%s\n", __func__);
  const QByteArray text = rule.toUtf8();
  bool keepText = false;
  uint32_t mask = 0;
  if (TimedAccess_ParseDays(text.constData(), &mask) == kMXPStatus_NoError) {
    const int index = [&]() {
      // The search ends at the every-day entry and so never matches a custom entry left from an
      // earlier rule; such a day set counts as having no menu choice and its text is kept.
      for (uint i = 0; i <= kEveryDayIndex; ++i) {
        if (daySetForSelectionIndex(i) == mask) return int(i);
      }
      return -1;
    }();
    if (index >= 0) {
      storeDaySelection(uint(index));
    } else {
      setCustomDays(mask);
      keepText = true;
    }
  } else {
    setCustomDays(0);  // an unreadable day set grants no day
    keepText = true;
  }
  int t[6] = {};
  // Times are read apart from the days, so one can fail without the other: "days=mtwtf--;t=9-25"
  // selects the weekdays, leaves the times alone and keeps the text.
  if (TimedAccess_ParseTimeRange(text.constData(), &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]) == kMXPStatus_NoError) {
    storeBeginSeconds(t[0] * 3600 + t[1] * 60 + t[2]);
    storeEndSeconds(t[3] * 3600 + t[4] * 60 + t[5]);
    // Six zeros, as in "t=0-0", mean all day; one part other than zero makes it a window.
    const bool window = t[0] || t[1] || t[2] || t[3] || t[4] || t[5];
    storeCoarseTimeSelection(window ? 1 : 0);
  } else {
    keepText = true;
  }
  if (keepText) {
    WB_LOG(wireless_access_time, kLogLevelInfo, "rule kept as read: its days or times have no menu choice\n");
    m_storedRule = rule;
  }
  // Set on both paths, so a rule that reads fully ends the keeping of an earlier one.
  m_keepsStoredRule = keepText;
  // The store calls above signalled while the flag still had its old value; observers need this
  // last signal to read the final text.
  emit descriptionChanged();
}

QString WBWirelessAccessTime::description() const {
  if (m_keepsStoredRule) return m_storedRule;
  int t[6] = {};
  if (m_coarseTimeSelection != 0) {
    // Begin fills t[0] to t[2] and end t[3] to t[5]; an end of 86400 seconds becomes 24, 0, 0. For
    // all day the zeros stay, which writes "t=0-0" whatever times are stored.
    for (const auto& [seconds, at] : {std::pair{m_beginSeconds, 0}, std::pair{m_endSeconds, 3}}) {
      t[at] = seconds / 3600;
      t[at + 1] = seconds / 60 % 60;
      t[at + 2] = seconds % 60;
    }
  }
  char text[kTimedAccessRuleSize] = {};
  const MXPStatus status =
      TimedAccess_FormatRule(daySetForSelectionIndex(m_daySelection), t[0], t[1], t[2], t[3], t[4], t[5], text);
  return status == kMXPStatus_NoError ? QString::fromLatin1(text) : QString();
}

// An index of 11 gives 0 until a custom entry exists.
uint32_t WBWirelessAccessTime::daySetForSelectionIndex(uint index) const {
  if (index >= uint(m_daySelectionValues.size())) return 0;
  return WeekdayMask_FromDaysString(("days=" + m_daySelectionValues.at(int(index))).toLatin1().constData());
}

void WBWirelessAccessTime::setCustomDays(uint32_t mask) {
  const QString days = _DayText(mask);
  if (m_daySelectionValues.size() > int(kCustomIndex)) {
    m_daySelectionValues[int(kCustomIndex)] = days;
  } else {
    m_daySelectionValues << days;
  }
  // The first custom set adds entry 11 and later ones overwrite it. The list is signalled before
  // the selection, so a bound menu can already have the entry when it is told to select it.
  emit daySelectionValuesChanged();
  storeDaySelection(kCustomIndex);
}

// ---- values

void WBWirelessAccessTime::userEdited() {
  if (!m_keepsStoredRule) return;
  m_keepsStoredRule = false;
  m_storedRule.clear();
}

void WBWirelessAccessTime::setDaySelection(uint selection) {
  // Choosing the entry already shown is no edit and leaves a kept rule text as it is.
  if (selection == m_daySelection) return;
  userEdited();
  storeDaySelection(selection);
}

void WBWirelessAccessTime::storeDaySelection(uint selection) {
  m_daySelection = selection;
  emit daySelectionChanged();
  updateDayPhrase();
  emit descriptionChanged();
}

void WBWirelessAccessTime::setCoarseTimeSelection(int selection) {
  if (selection == m_coarseTimeSelection) return;
  userEdited();
  // Reading "t=0-0" leaves both times at 0. Without this reset, a switch to a window would still
  // write "t=0-0", which reads back as all day.
  if (m_coarseTimeSelection == 0 && selection == 1) {
    storeBeginSeconds(9 * 3600);
    storeEndSeconds(17 * 3600);
  }
  storeCoarseTimeSelection(selection);
}

void WBWirelessAccessTime::storeCoarseTimeSelection(int selection) {
  m_coarseTimeSelection = selection;
  emit coarseTimeSelectionChanged();
  emit descriptionChanged();
}

void WBWirelessAccessTime::setBeginTime(const QDateTime& time) {
  // Compared in whole seconds, so a change of milliseconds alone neither signals nor drops a kept
  // rule.
  const int seconds = secondsOfDay(time);
  if (seconds == m_beginSeconds) return;
  userEdited();
  storeBeginSeconds(seconds);
}

void WBWirelessAccessTime::storeBeginSeconds(int seconds) {
  m_beginSeconds = seconds;
  emit beginTimeChanged();
  emit descriptionChanged();
}

void WBWirelessAccessTime::setEndTime(const QDateTime& time) {
  const int seconds = secondsOfDay(time);
  if (seconds == m_endSeconds) return;
  userEdited();
  storeEndSeconds(seconds);
}

void WBWirelessAccessTime::storeEndSeconds(int seconds) {
  m_endSeconds = seconds;
  emit endTimeChanged();
  emit descriptionChanged();
}

QStringList WBWirelessAccessTime::coarseTimeSelectionValues() const {
  return {RecordText_FromTable("tacl.allDay", kDeskelTable), RecordText_FromTable("tacl.between", kDeskelTable)};
}

QString WBWirelessAccessTime::accessTimeSeperator() const { return RecordText_FromTable("tacl.and", kDeskelTable); }

void WBWirelessAccessTime::updateDayPhrase() {
  const uint32_t mask = daySetForSelectionIndex(m_daySelection);
  QString phrase;
  // 31 is 1 + 2 + 4 + 8 + 16, the five weekdays, and 96 is 32 + 64, the weekend; other masks leave
  // the phrase empty.
  const char* format = mask == 31 ? "days.weekdaysFormat" : mask == 96 ? "days.weekendFormat" : nullptr;
  if (format && m_daySelection != kCustomIndex) {
    const bool weekdays = mask == 31;
    // The day strings serve as table keys for the names of the first and last day of the range.
    phrase = RecordText_Fill(format, kStringTable_WaveboxSettings,
                             {RecordText_FromTable(weekdays ? "m------" : "-----s-", kDeskelTable),
                              RecordText_FromTable(weekdays ? "----f--" : "------s", kDeskelTable)});
  }
  // The selection can change without changing the phrase, as between two single days, and then no
  // signal is sent.
  if (phrase == m_daySelectionDescription) return;
  m_daySelectionDescription = phrase;
  emit daySelectionDescriptionChanged();
}

// ---- times of day

QDateTime WBWirelessAccessTime::defaultStartTime() { return dateWithDailyHourMinuteSecond(9, 0, 0); }

QDateTime WBWirelessAccessTime::defaultEndTime() { return dateWithDailyHourMinuteSecond(17, 0, 0); }

QDateTime WBWirelessAccessTime::dateWithDailyHourMinuteSecond(int hour, int minute, int second) {
  return dateWithDailySeconds(hour * 3600 + minute * 60 + second);
}

QDateTime WBWirelessAccessTime::dateWithDailySeconds(int seconds) { return _Midnight1970().addSecs(seconds); }

// Each output may be null when the caller does not need it. 30600 seconds give 8, 30, 0.
void WBWirelessAccessTime::timeOfDay(const QDateTime& date, int* hour, int* minute, int* second) {
  const int seconds = secondsOfDay(date);
  if (hour) *hour = seconds / 3600;
  if (minute) *minute = seconds / 60 % 60;
  if (second) *second = seconds % 60;
}

int WBWirelessAccessTime::secondsOfDay(const QDateTime& date) {
  const QDateTime local = date.toLocalTime();
  const QTime time = local.time();
  // Midnight of the next day is the end of this one.
  if (local.date() == QDate(1970, 1, 2) && time == QTime(0, 0)) return 24 * 3600;
  // For other dates only the local time of day counts, with milliseconds dropped.
  return time.msecsSinceStartOfDay() / 1000;
}

int WBWirelessAccessTime::compareTime(const QDateTime& first, const QDateTime& second) {
  return compareSecondsOfDay(secondsOfDay(first), secondsOfDay(second));
}

// The sign is the reverse of the usual comparison: 9:00 (540 minutes) against 17:00 (1020) gives
// 1.
int WBWirelessAccessTime::compareSecondsOfDay(int first, int second) {
  // Hours and minutes; the seconds do not count.
  const int a = first / 60, b = second / 60;
  return a == b ? 0 : (a < b ? 1 : -1);
}
