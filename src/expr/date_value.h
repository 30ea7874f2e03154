// Date values: days since 1899-12-30 in the integer part, the time of day
// as the fraction of a day. Years run 1..9999; a value outside that range,
// NaN or infinity is refused rather than decoded into nonsense.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/ext80.h"

namespace opal {

struct TDateParts {
  int32_t Year = 0, Month = 0, Day = 0;
  int32_t Hour = 0, Min = 0, Sec = 0, MSec = 0;
  int32_t Week = 0;  // 1 Sunday .. 7 Saturday
};

// Days of 1..9999-mm-dd; nullopt for an invalid date.
std::optional<int32_t> EncodeDays(int32_t year, int32_t month, int32_t day);
// Fraction of a day; nullopt unless 0 <= h < 24, 0 <= m, s < 60.
std::optional<Extended> EncodeDayTime(int32_t hour, int32_t min, int32_t sec, int32_t msec = 0);
// The parts of a date value; nullopt outside years 1..9999 or when not finite.
std::optional<TDateParts> DecodeDateValue(Extended value);

}  // namespace opal

namespace opal {

// The date the player reads: the system's local time, or for repeatable
// runs a start date that advances with the game clock.
class TCalendar {
 public:
  TCalendar() = default;
  explicit TCalendar(Extended start) : Start_(start), Fixed_(true) {}
  // The date value now, given the game clock.
  Extended Now(uint32_t gameMs) const;
  bool Fixed() const { return Fixed_; }

 private:
  Extended Start_ = 0;
  bool Fixed_ = false;
};

// "YYYY-MM-DDTHH:MM:SS" as a date value; nullopt when it is no valid time.
std::optional<Extended> ParseCalendarDate(std::string_view text);

}  // namespace opal
