// The saved games' system functions: GetSaveCaption (the caption of a
// slot, empty for none) and ListSaveCaption (the number of saved games;
// with a first variable the captions become a string array in it, with a
// second the slot numbers an integer array).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace opal {

class TSysFuncMan;

// What the functions read: the slots' captions in list order.
using TSaveTitleList = std::vector<std::pair<int32_t, std::string>>;

// `titles` answers the list at each call (null: no saved games).
void RegisterSaveFuncs(TSysFuncMan& funcs, std::function<const TSaveTitleList*()> titles);

}  // namespace opal
