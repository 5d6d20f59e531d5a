// TimeValue <-> UTC FILETIME on Windows, through local FILETIMEs and SYSTEMTIME. The system's
// local conversions apply the time zone's current offset.
#include <windows.h>

#include "platform/time_value.h"

namespace {
FILETIME Split(uint64_t value) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(value);
  ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return ft;
}
uint64_t Join(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
}  // namespace

void TimeValue::SetFromFileTime(uint64_t utcFileTime) {
  FILETIME utc = Split(utcFileTime);
  FILETIME local = utc;
  FileTimeToLocalFileTime(&utc, &local);
  SYSTEMTIME st = {};
  FileTimeToSystemTime(&local, &st);
  year = st.wYear;
  month = st.wMonth;
  day = st.wDay;
  hour = st.wHour;
  minute = st.wMinute;
  second = st.wSecond;
  dayOfWeek = st.wDayOfWeek;
  dayOfYear = DayOfYear(year, month, day);
  st.wMilliseconds = 0;
  FILETIME whole = {0, 0};
  SystemTimeToFileTime(&st, &whole);
  // The difference is below one second, so the low parts are enough.
  remainder = local.dwLowDateTime - whole.dwLowDateTime;
}

uint64_t TimeValue::ToFileTime() const {
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second);
  FILETIME local = {0, 0};
  SystemTimeToFileTime(&st, &local);  // an invalid date leaves 0
  FILETIME withRemainder = Split(Join(local) + remainder);
  FILETIME utc = {0, 0};
  LocalFileTimeToFileTime(&withRemainder, &utc);
  return Join(utc);
}
