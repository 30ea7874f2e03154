// Joins the effect classes to a stage: CreateByKind then makes fires (6).
#pragma once

namespace opal {

class TOpalBaseList;

void RegisterEffectComponents(TOpalBaseList& stage);

}  // namespace opal
