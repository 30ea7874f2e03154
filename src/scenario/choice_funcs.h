// The system functions of list-box-like objects: GetCheck (the check mark
// of an item, false outside the items or without such an object), SetCheck
// (sets it), IndexOfMenu (the line of a text among the object's text
// lines, compared ignoring case; −1 when absent) and the item functions of
// preview menus (GetEnabled, SetEnabled, GetVisible, SetVisible,
// GetGroupIndex, GetSelected, SetSelected), an item given by index or name.
#pragma once

#include <functional>

namespace opal {

class TOpalBaseList;
class TSysFuncMan;

// `stage` answers the stage at each call (null: no object is found).
void RegisterChoiceFuncs(TSysFuncMan& funcs, std::function<TOpalBaseList*()> stage);

}  // namespace opal
