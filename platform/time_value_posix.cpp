// TimeValue <-> UTC FILETIME on POSIX. Like the Windows conversions (FileTimeToLocalFileTime and
// LocalFileTimeToFileTime) both directions apply the local time zone's CURRENT offset from UTC
// (localtime_r of the present moment), not the offset in force at the converted date, so a
// round trip always returns the original value. The calendar arithmetic is proleptic Gregorian.
#include <ctime>

#include "platform/time_value.h"

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;
constexpr int64_t kDaysFrom1601To1970 = 134774;

int64_t CurrentOffsetSeconds() {
  time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

// Days since 1970-01-01 of a civil date (any field values give a defined result).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t mp = (m + 9) % 12;
  int64_t doy = (153 * mp + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, uint32_t* m, uint32_t* d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<uint32_t>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<uint32_t>(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2);
}

}  // namespace

void TimeValue::SetFromFileTime(uint64_t utcFileTime) {
  uint64_t local = utcFileTime + static_cast<uint64_t>(CurrentOffsetSeconds() * kUnitsPerSecond);
  uint64_t seconds = local / kUnitsPerSecond;
  remainder = static_cast<uint32_t>(local % kUnitsPerSecond);
  int64_t days = static_cast<int64_t>(seconds / 86400);
  uint32_t inDay = static_cast<uint32_t>(seconds % 86400);
  int64_t y;
  CivilFromDays(days - kDaysFrom1601To1970, &y, &month, &day);
  year = static_cast<uint32_t>(y);
  hour = inDay / 3600;
  minute = inDay / 60 % 60;
  second = inDay % 60;
  dayOfWeek = static_cast<uint32_t>((days + 1) % 7);  // 1601-01-01 was a Monday
  dayOfYear = DayOfYear(year, month, day);
}

uint64_t TimeValue::ToFileTime() const {
  int64_t days = DaysFromCivil(year, month, day) + kDaysFrom1601To1970;
  uint64_t seconds = static_cast<uint64_t>(days) * 86400 + uint64_t{hour} * 3600 +
                     uint64_t{minute} * 60 + second;
  uint64_t local = seconds * kUnitsPerSecond + remainder;
  return local - static_cast<uint64_t>(CurrentOffsetSeconds() * kUnitsPerSecond);
}
