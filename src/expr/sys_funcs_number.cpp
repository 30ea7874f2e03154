// The number family: Random, the conversions, the trigonometry and the
// integer and float minima and maxima.
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>

#include "expr/sys_func_util.h"
#include "expr/sys_library.h"

namespace opal {

namespace {

using namespace sysfunc;

using TFloatFn = Extended (*)(Extended);

// Wraps a one-argument float function so that argument 0 is read as a float and the answer is
// stored as a float. Only captureless lambdas convert to TFloatFn, which is why the calls below
// pass none that capture.
void RegisterFloat1(TSysFuncMan& funcs, uint8_t id, TFloatFn f) {
  funcs.Register(id, [f](TSysFuncCall& c) { ResultFloat(c, f(FloatArg(c, 0))); });
}

// The argument's own type; a reference answers with its target's.
int32_t TypeTag(const TCustomParam& v) { return v.ValueType(); }

}  // namespace

int32_t TRandomGenerator::Next(int32_t n) {
  // Seed is uint32_t, so the multiply and add wrap modulo 2^32; from a seed of 0 the first step
  // gives 1.
  Seed = Seed * 134775813u + 1u;
  // Example: after a step to Seed = 2^31, Next(10) = (2^31 * 10) >> 32 = 5; with Seed = 1 it is (1
  // * 10) >> 32 = 0.
  return static_cast<int32_t>((static_cast<uint64_t>(Seed) * static_cast<uint32_t>(n)) >> 32);
}

// Steps the same state as Next, so calls to the two interleave in one sequence. Example: Seed =
// 2^31 gives 0.5.
double TRandomGenerator::NextReal() {
  Seed = Seed * 134775813u + 1u;
  return static_cast<double>(Seed) * (1.0 / 4294967296.0);
}

uint32_t TRandomGenerator::TimeOfDaySeed() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // Only the milliseconds within the current second; the whole seconds come from the local time
  // above.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // Range 0..86,399,999. Example: 01:02:03.456 gives ((1*60+2)*60+3)*1000+456 = 3,723,456.
  return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + ms);
}

void RegisterNumberFuncs(TSysFuncMan& funcs, TRandomGenerator* random) {
  // Stays null when the caller supplies a generator; otherwise the Random entry captures it, which
  // keeps the fallback generator alive as long as that entry.
  std::shared_ptr<TRandomGenerator> own;
  if (random == nullptr) {
    own = std::make_shared<TRandomGenerator>(0);
    random = own.get();
  }
  funcs.Register(20, [](TSysFuncCall& c) { ResultFlag(c, !FlagArg(c, 0)); });
  funcs.Register(26, [random, own](TSysFuncCall& c) { ResultInt(c, random->Next(IntArg(c, 0))); });
  funcs.Register(37, [](TSysFuncCall& c) { ResultInt(c, conv::FloatToInt(FloatArg(c, 0))); });
  funcs.Register(38, [](TSysFuncCall& c) { ResultFloat(c, FloatArg(c, 0)); });
  RegisterFloat1(funcs, 39, [](Extended x) { return std::sin(x); });
  RegisterFloat1(funcs, 40, [](Extended x) { return std::cos(x); });
  RegisterFloat1(funcs, 41, [](Extended x) { return std::tan(x); });
  RegisterFloat1(funcs, 42, [](Extended x) { return std::asin(x); });
  RegisterFloat1(funcs, 43, [](Extended x) { return std::acos(x); });
  RegisterFloat1(funcs, 44, [](Extended x) { return std::atan(x); });
  RegisterFloat1(funcs, 49, [](Extended x) { return std::fabs(x); });
  // Argument 0 is the y coordinate and argument 1 the x coordinate.
  funcs.Register(45, [](TSysFuncCall& c) { ResultFloat(c, std::atan2(FloatArg(c, 0), FloatArg(c, 1))); });
  funcs.Register(46, [](TSysFuncCall& c) { ResultFloat(c, std::hypot(FloatArg(c, 0), FloatArg(c, 1))); });
  // The absolute value of the most negative integer does not fit: it
  // saturates rather than staying negative.
  funcs.Register(48, [](TSysFuncCall& c) {
    const int64_t v = IntArg(c, 0);
    // Example: v = -2147483648 widens, negates to 2147483648 and is capped at 2147483647.
    ResultInt(c, static_cast<int32_t>(std::min<int64_t>(v < 0 ? -v : v, INT32_MAX)));
  });
  funcs.Register(126, [](TSysFuncCall& c) { ResultInt(c, std::min(IntArg(c, 0), IntArg(c, 1))); });
  funcs.Register(127, [](TSysFuncCall& c) { ResultInt(c, std::max(IntArg(c, 0), IntArg(c, 1))); });
  funcs.Register(128, [](TSysFuncCall& c) {
    const Extended a = FloatArg(c, 0), b = FloatArg(c, 1);
    // On a tie the first argument wins; if either is NaN the comparison fails and the first
    // argument comes back.
    ResultFloat(c, b < a ? b : a);
  });
  funcs.Register(129, [](TSysFuncCall& c) {
    const Extended a = FloatArg(c, 0), b = FloatArg(c, 1);
    // Same tie and NaN rule as the minimum above: the first argument is kept unless the second
    // compares strictly greater.
    ResultFloat(c, b > a ? b : a);
  });
  funcs.Register(130, [](TSysFuncCall& c) { ResultInt(c, TypeTag(c.Arg(0))); });
}

}  // namespace opal
