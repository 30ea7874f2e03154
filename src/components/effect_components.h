// Joins the effect classes to a stage: CreateByKind then makes fires (6) and particle
// emitters (14).
#pragma once

namespace opal {

class TOpalBaseList;

void RegisterEffectComponents(TOpalBaseList& stage);

}  // namespace opal
