/*
 * Registers the fire, particle and wave classes as the stage's factories for their kinds; each
 * factory creates its object through the stage's Create.
 */
#include "components/effect_components.h"

#include "components/opal_fire.h"
#include "components/opal_particle.h"
#include "components/opal_wave.h"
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
  stage.SetKindFactory(LT_PARTICLE, &Make<TOpalParticle>);
  stage.SetKindFactory(LT_WAVE, &Make<TOpalWave>);
}

}  // namespace opal
