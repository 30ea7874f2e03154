// Joins the effect classes to a stage: CreateByKind then makes fires (6), particle
// emitters (14) and waves (19).
#pragma once

namespace opal {

class TOpalBaseList;

void RegisterEffectComponents(TOpalBaseList& stage);

}  // namespace opal
