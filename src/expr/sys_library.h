// The library of system functions: one registration fills a dispatcher with
// every family the player and the tools share. Families that belong to other
// parts of the player (the tables, saved games, histories, menus) register
// their own functions into the same dispatcher afterwards.
#pragma once

#include <cstdint>
#include <functional>

namespace opal {

class TSysFuncHost;
class TSysFuncMan;

// The generator behind Random: a 32-bit state stepped by a linear
// congruence.
class TRandomGenerator {
 public:
  explicit TRandomGenerator(uint32_t seed = 0) : Seed(seed) {}
  // 0..n-1 for n > 0: the upper half of the 64-bit product of the new state
  // and n (taken unsigned).
  int32_t Next(int32_t n);
  // [0, 1): the new state times 2^-32.
  double NextReal();
  // The start-up seed: the time of day in milliseconds.
  static uint32_t TimeOfDaySeed();
  uint32_t Seed;
};

struct TSysLibraryContext {
  // Answers the host at each call; null or a null answer: the empty host.
  std::function<TSysFuncHost*()> Host;
  // Not owned; must outlive the dispatcher's use. Null: a generator of the
  // library's own, seeded 0.
  TRandomGenerator* Random = nullptr;
};

void RegisterStringFuncs(TSysFuncMan& funcs);
void RegisterNumberFuncs(TSysFuncMan& funcs, TRandomGenerator* random);
void RegisterDateFuncs(TSysFuncMan& funcs);
void RegisterArrayFuncs(TSysFuncMan& funcs);
void RegisterPathFuncs(TSysFuncMan& funcs);
void RegisterHostFuncs(TSysFuncMan& funcs, std::function<TSysFuncHost*()> host);

// Every family above, in this order.
void RegisterSysLibrary(TSysFuncMan& funcs, TSysLibraryContext context);

}  // namespace opal
