#include "components/effect_components.h"

#include "components/opal_fire.h"
#include "stage/base_list.h"

namespace opal {

namespace {

template <class T>
TOpalObject* Make(TOpalBaseList& stage) {
  return stage.Create<T>();
}

}  // namespace

void RegisterEffectComponents(TOpalBaseList& stage) {
  stage.SetKindFactory(LT_FIRE, &Make<TOpalFire>);
}

}  // namespace opal
