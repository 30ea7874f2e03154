/*
 * Registers factories so that the stage creates TOpalTimer for LT_TIMER and TOpalPropMotion for
 * LT_PROPMOTION.
 */
#include "components/timing_components.h"

#include "components/opal_prop_motion.h"
#include "components/opal_timer.h"
#include "stage/base_list.h"

namespace opal {

void RegisterTimingComponents(TOpalBaseList& stage) {
  stage.SetKindFactory(LT_TIMER, [](TOpalBaseList& s) -> TOpalObject* { return s.Create<TOpalTimer>(); });
  stage.SetKindFactory(LT_PROPMOTION, [](TOpalBaseList& s) -> TOpalObject* { return s.Create<TOpalPropMotion>(); });
}

}  // namespace opal
