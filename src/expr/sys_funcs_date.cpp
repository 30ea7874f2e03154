// The date family on date values (days since 1899-12-30, the time of day as
// the fraction). Invalid dates and values outside years 1..9999 fail.
#include <array>

#include "expr/date_value.h"
#include "expr/sys_func_util.h"
#include "expr/sys_library.h"

namespace opal {

namespace {

using namespace sysfunc;

constexpr std::array<const char*, 7> kWeekNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};
// 日 月 火 水 木 金 土
constexpr std::array<const char*, 7> kWeekJNames = {"\x93\xFA", "\x8C\x8E", "\x89\xCE", "\x90\x85",
                                                    "\x96\xD8", "\x8B\xE0", "\x93\x79"};

// Argument 0 is read as a float date value; when DecodeDateValue rejects it, the error carries the
// calling function's name, so every part function fails the same way.
TDateParts Decode(const TSysFuncCall& c) {
  const auto parts = DecodeDateValue(FloatArg(c, 0));
  if (!parts) throw EOpalError(Format("%s: date out of range", NameOf(c)));
  return *parts;
}

using TPart = int32_t TDateParts::*;

// The member pointer is captured per id, so ids 55..61 share one lambda that decodes the date and
// returns that field; id 56, for example, yields Month.
void RegisterPart(TSysFuncMan& funcs, uint8_t id, TPart part) {
  funcs.Register(id, [part](TSysFuncCall& c) { ResultInt(c, Decode(c).*part); });
}

// Arguments 1..3 must be writable variables; this serves both year, month, day and hour, minute,
// second.
void WriteParts(TSysFuncCall& c, int32_t a, int32_t b, int32_t d) {
  c.WritableArg(1).SetAsInteger(a);
  c.WritableArg(2).SetAsInteger(b);
  c.WritableArg(3).SetAsInteger(d);
}

}  // namespace

void RegisterDateFuncs(TSysFuncMan& funcs) {
  // Arguments are year, month and day in that order; a date EncodeDays rejects throws instead of
  // returning a value.
  funcs.Register(51, [](TSysFuncCall& c) {
    const auto days = EncodeDays(IntArg(c, 0), IntArg(c, 1), IntArg(c, 2));
    if (!days) throw EOpalError("EncodeDate: invalid date");
    ResultFloat(c, *days);
  });
  funcs.Register(52, [](TSysFuncCall& c) {
    const auto time = EncodeDayTime(IntArg(c, 0), IntArg(c, 1), IntArg(c, 2));
    if (!time) throw EOpalError("EncodeTime: invalid time");
    ResultFloat(c, *time);
  });
  funcs.Register(53, [](TSysFuncCall& c) {
    const TDateParts p = Decode(c);
    WriteParts(c, p.Year, p.Month, p.Day);
  });
  funcs.Register(54, [](TSysFuncCall& c) {
    const TDateParts p = Decode(c);
    WriteParts(c, p.Hour, p.Min, p.Sec);
  });
  RegisterPart(funcs, 55, &TDateParts::Year);
  RegisterPart(funcs, 56, &TDateParts::Month);
  RegisterPart(funcs, 57, &TDateParts::Day);
  RegisterPart(funcs, 58, &TDateParts::Hour);
  RegisterPart(funcs, 59, &TDateParts::Min);
  RegisterPart(funcs, 60, &TDateParts::Sec);
  RegisterPart(funcs, 61, &TDateParts::Week);
  // Week runs 1..7 and Week - 1 indexes the table, so Week 1 gives "Sunday" and Week 3 gives
  // "Tuesday".
  funcs.Register(62, [](TSysFuncCall& c) { ResultStr(c, kWeekNames[static_cast<size_t>(Decode(c).Week - 1)]); });
  funcs.Register(63, [](TSysFuncCall& c) { ResultStr(c, kWeekJNames[static_cast<size_t>(Decode(c).Week - 1)]); });
}

}  // namespace opal
