// TimeValue: DOS date-time conversions and comparisons. The conversions from and to FILETIME
// go through the local time zone and live in the platform files.
#include "platform/time_value.h"

void TimeValue::SetFromDosTime(uint32_t dosTime) {
  second = (dosTime & 0x1F) * 2;
  minute = (dosTime >> 5) & 0x3F;
  hour = (dosTime >> 11) & 0x1F;
  day = (dosTime >> 16) & 0x1F;
  month = (dosTime >> 21) & 0x0F;
  year = (dosTime >> 25) + 1980;
  remainder = 0;
}

uint32_t TimeValue::AsDosTime() const {
  return (second / 2) | (minute << 5) | (hour << 11) | (day << 16) | (month << 21) |
         ((year - 1980) << 25);
}

bool TimeValue::Equals(const TimeValue& other) const {
  return year == other.year && month == other.month && day == other.day &&
         hour == other.hour && minute == other.minute && second == other.second &&
         remainder == other.remainder;
}

uint32_t DayOfYear(uint32_t year, uint32_t month, uint32_t day) {
  static const uint32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  uint32_t result = day - 1;
  for (uint32_t m = 1; m < month && m <= 12; ++m) result += kMonthDays[m - 1];
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  if (leap && month > 2) ++result;
  return result;
}
