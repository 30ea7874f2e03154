/*
 * Converts between date values and calendar parts, and reads the current time or a fixed-format
 * timestamp into a date value. Encoding counts days from 1970-01-01 with DaysFromCivil and
 * subtracts kEpochOffset so that 1899-12-30 becomes day 0. Decoding adds the offset back and runs
 * CivilFromDays. Each entry point checks its range and answers nullopt rather than a wrong value.
 */
#include "expr/date_value.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

namespace opal {

namespace {

// Day 0 is 1899-12-30; days from 0001-01-01 (day 1) to it.
constexpr int64_t kDateDelta = 693594;
constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kLastDay = 2958465;  // 9999-12-31
constexpr Extended kMsPerDayValue = 86400000;

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int64_t y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a civil date and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int32_t& year, int32_t& month, int32_t& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int32_t>(yoe + era * 400 + (month <= 2));
}

// DaysFromCivil(1899, 12, 30) is -25569, so EncodeDays(1970, 1, 1) is 0 - (-25569) = 25569.
const int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

}  // namespace

std::optional<int32_t> EncodeDays(int32_t year, int32_t month, int32_t day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return std::nullopt;
  return static_cast<int32_t>(DaysFromCivil(year, month, day) - kEpochOffset);
}

std::optional<Extended> EncodeDayTime(int32_t hour, int32_t min, int32_t sec, int32_t msec) {
  if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
    return std::nullopt;
  // 12:00:00.000 gives 43200000 / 86400000 = 0.5, and the largest accepted input, 23:59:59.999,
  // stays below 1.
  return static_cast<Extended>(((hour * 60 + min) * 60 + sec) * 1000 + msec) / kMsPerDay;
}

std::optional<TDateParts> DecodeDateValue(Extended value) {
  if (!std::isfinite(value)) return std::nullopt;
  const Extended whole = std::trunc(value);
  // The lower bound -kDateDelta + 1 = -693593 is 0001-01-01, the first day of year 1.
  if (whole < -kDateDelta + 1 || whole > kLastDay) return std::nullopt;
  auto days = static_cast<int64_t>(whole);
  // The time of day is the fraction's magnitude, as the date part counts
  // whole days toward zero.
  int64_t ms = std::llround(std::fabs(value - whole) * kMsPerDay);
  // Rounding can reach a full day: 1.9999999999 gives 86400000 ms. That carries into the next day,
  // moving away from zero, and the range is checked again.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    days += value < 0 ? -1 : 1;
    if (days < -kDateDelta + 1 || days > kLastDay) return std::nullopt;
  }
  TDateParts p;
  CivilFromDays(days + kEpochOffset, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int32_t>(ms / 3600000);
  p.Min = static_cast<int32_t>(ms / 60000 % 60);
  p.Sec = static_cast<int32_t>(ms / 1000 % 60);
  p.MSec = static_cast<int32_t>(ms % 1000);
  // Since days is at least -kDateDelta + 1, the dividend is positive. Day 0 gives 693594 % 7 + 1 =
  // 7, Saturday.
  p.Week = static_cast<int32_t>((days + kDateDelta) % 7 + 1);
  return p;
}

}  // namespace opal

namespace opal {

Extended TCalendar::Now(uint32_t gameMs) const {
  // Start_ plus the elapsed game time as a fraction of a day. For example, 43200000 ms after a
  // start of 1.0 gives 1.5.
  if (Fixed_) return Start_ + static_cast<Extended>(gameMs) / kMsPerDayValue;
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const auto days = EncodeDays(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).value_or(0);
  // tm_sec can be 60 on a leap second, which EncodeDayTime refuses, so it is clamped to 59; a
  // refused part counts as 0.
  const auto time = EncodeDayTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int32_t>(ms));
  return days + time.value_or(0);
}

std::optional<Extended> ParseCalendarDate(std::string_view text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char tail = 0;
  const std::string copy(text);
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return std::nullopt;
  const auto days = EncodeDays(y, mo, d);
  const auto time = EncodeDayTime(h, mi, s);
  // Values that sscanf accepts but no date has, such as month 13 or second 60, are refused here.
  if (!days || !time) return std::nullopt;
  return *days + *time;
}

}  // namespace opal
