// Joins the input controls to a stage: CreateByKind then makes edits (5),
// memos (11), sliders (21), scroll bars (22) and gauges (23).
#pragma once

namespace opal {

class TOpalBaseList;

void RegisterInputComponents(TOpalBaseList& stage);

}  // namespace opal
