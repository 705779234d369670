#include "document/records/wb_wireless_access_time.h"

#include "core/log/log.h"
#include "core/text/timed_access.h"
#include "core/text/weekday_mask.h"
#include "document/records/record_texts.h"

#include <QLocale>

WB_LOG_CATEGORY_DEFINE(wireless_access_time, "wireless_access_time", kLogLevelNotice, 0);

namespace {

constexpr char kDeskelTable[] = "WaveboxUtilityDeskel";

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
  return first == Qt::Sunday ? 1 : int(first) + 1;
}

WBWirelessAccessTime::WBWirelessAccessTime(int firstWeekday, QObject* parent)
    : QObject(parent), m_firstWeekday(firstWeekday >= 1 && firstWeekday <= 7 ? firstWeekday : 1) {
  m_daySelectionValues << QStringLiteral("-------");
  for (int i = 0; i < 7; ++i) m_daySelectionValues << QString::fromLatin1(kSingleDays[(m_firstWeekday - 1 + i) % 7]);
  m_daySelectionValues << QStringLiteral("mtwtf--") << QStringLiteral("-----ss") << QStringLiteral("mtwtfss");
  m_beginTime = defaultStartTime();
  m_endTime = defaultEndTime();
  updateDayPhrase();
}

WBWirelessAccessTime::~WBWirelessAccessTime() = default;

std::unique_ptr<WBWirelessAccessTime> WBWirelessAccessTime::copy() const {
  auto copied = std::make_unique<WBWirelessAccessTime>(m_firstWeekday);
  if (m_daySelectionValues.size() > int(kCustomIndex)) {
    copied->setCustomDays(daySetForSelectionIndex(kCustomIndex));
  }
  copied->storeDaySelection(m_daySelection);
  copied->storeCoarseTimeSelection(m_coarseTimeSelection);
  copied->storeBeginTime(m_beginTime);
  copied->storeEndTime(m_endTime);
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
  if (TimedAccess_ParseTimeRange(text.constData(), &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]) == kMXPStatus_NoError) {
    storeBeginTime(dateWithDailyHourMinuteSecond(t[0], t[1], t[2]));
    storeEndTime(dateWithDailyHourMinuteSecond(t[3], t[4], t[5]));
    const bool window = t[0] || t[1] || t[2] || t[3] || t[4] || t[5];
    storeCoarseTimeSelection(window ? 1 : 0);
  } else {
    keepText = true;
  }
  if (keepText) {
    WB_LOG(wireless_access_time, kLogLevelInfo, "rule kept as read: its days or times have no menu choice\n");
    m_storedRule = rule;
  }
  m_keepsStoredRule = keepText;
  emit descriptionChanged();
}

QString WBWirelessAccessTime::description() const {
  if (m_keepsStoredRule) return m_storedRule;
  int t[6] = {};
  if (m_coarseTimeSelection != 0) {
    timeOfDay(m_beginTime, &t[0], &t[1], &t[2]);
    timeOfDay(m_endTime, &t[3], &t[4], &t[5]);
  }
  char text[kTimedAccessRuleSize] = {};
  const MXPStatus status =
      TimedAccess_FormatRule(daySetForSelectionIndex(m_daySelection), t[0], t[1], t[2], t[3], t[4], t[5], text);
  return status == kMXPStatus_NoError ? QString::fromLatin1(text) : QString();
}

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
  if (m_coarseTimeSelection == 0 && selection == 1) {
    storeBeginTime(defaultStartTime());
    storeEndTime(defaultEndTime());
  }
  storeCoarseTimeSelection(selection);
}

void WBWirelessAccessTime::storeCoarseTimeSelection(int selection) {
  m_coarseTimeSelection = selection;
  emit coarseTimeSelectionChanged();
  emit descriptionChanged();
}

void WBWirelessAccessTime::setBeginTime(const QDateTime& time) {
  if (time == m_beginTime) return;
  userEdited();
  storeBeginTime(time);
}

void WBWirelessAccessTime::storeBeginTime(const QDateTime& time) {
  m_beginTime = time;
  emit beginTimeChanged();
  emit descriptionChanged();
}

void WBWirelessAccessTime::setEndTime(const QDateTime& time) {
  if (time == m_endTime) return;
  userEdited();
  storeEndTime(time);
}

void WBWirelessAccessTime::storeEndTime(const QDateTime& time) {
  m_endTime = time;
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
  const char* format = mask == 31 ? "days.weekdaysFormat" : mask == 96 ? "days.weekendFormat" : nullptr;
  if (format && m_daySelection != kCustomIndex) {
    const bool weekdays = mask == 31;
    phrase = RecordText_Fill(format, kStringTable_WaveboxSettings,
                             {RecordText_FromTable(weekdays ? "m------" : "-----s-", kDeskelTable),
                              RecordText_FromTable(weekdays ? "----f--" : "------s", kDeskelTable)});
  }
  if (phrase == m_daySelectionDescription) return;
  m_daySelectionDescription = phrase;
  emit daySelectionDescriptionChanged();
}

// ---- times of day

QDateTime WBWirelessAccessTime::defaultStartTime() { return dateWithDailyHourMinuteSecond(9, 0, 0); }

QDateTime WBWirelessAccessTime::defaultEndTime() { return dateWithDailyHourMinuteSecond(17, 0, 0); }

QDateTime WBWirelessAccessTime::dateWithDailyHourMinuteSecond(int hour, int minute, int second) {
  return _Midnight1970().addSecs(qint64(hour) * 3600 + qint64(minute) * 60 + second);
}

void WBWirelessAccessTime::timeOfDay(const QDateTime& date, int* hour, int* minute, int* second) {
  const QDateTime local = date.toLocalTime();
  const bool endOfDay = local.date() == QDate(1970, 1, 2) && local.time() == QTime(0, 0);
  const QTime time = local.time();
  if (hour) *hour = endOfDay ? 24 : time.hour();
  if (minute) *minute = endOfDay ? 0 : time.minute();
  if (second) *second = endOfDay ? 0 : time.second();
}

int WBWirelessAccessTime::compareTime(const QDateTime& first, const QDateTime& second) {
  int h1 = 0, m1 = 0, h2 = 0, m2 = 0;
  timeOfDay(first, &h1, &m1, nullptr);
  timeOfDay(second, &h2, &m2, nullptr);
  if (h1 != h2) return h1 < h2 ? 1 : -1;
  if (m1 != m2) return m1 < m2 ? 1 : -1;
  return 0;
}
