// TimeValue: a file time as broken-down local time with a 100-ns remainder. Year 0 means the
// time is absent. Converts from and to DOS date-times and UTC FILETIME values (100-ns units
// since 1601-01-01 UTC).
#pragma once
#include <cstdint>

struct TimeValue {
  uint32_t year = 0;
  uint32_t month = 0;
  uint32_t day = 0;
  uint32_t hour = 0;
  uint32_t minute = 0;
  uint32_t second = 0;
  uint32_t remainder = 0;  // 100-ns units below the second
  uint32_t dayOfWeek = 0;  // 0 = Sunday; set only by SetFromFileTime
  uint32_t dayOfYear = 0;  // 0-based; set only by SetFromFileTime

  bool IsPresent() const { return year != 0; }
  void Reset() { year = 0; }
  void SetFromDosTime(uint32_t dosTime);
  uint32_t AsDosTime() const;
  void SetFromFileTime(uint64_t utcFileTime);
  uint64_t ToFileTime() const;
  uint64_t ToRaw() const { return IsPresent() ? ToFileTime() : 0; }
  bool Equals(const TimeValue& other) const;
  bool IsLater(const TimeValue& other) const { return ToRaw() > other.ToRaw(); }
  bool IsLaterOrEqual(const TimeValue& other) const { return IsLater(other) || Equals(other); }
};

// The 0-based day within the year of a calendar date.
uint32_t DayOfYear(uint32_t year, uint32_t month, uint32_t day);
