// What the effect-creating commands do when run: the fire, the wave and
// the particle emitter are created by their kind with their property
// expressions in the creation order.
#include "components/opal_particle.h"
#include "scenario/call_man.h"
#include "scenario/commands_object.h"
#include "stage/base_list.h"

namespace opal {

namespace {

TOpalObject* CreateOn(TCallMan& cm, uint8_t kind) {
  TOpalBaseList* stage = cm.Host.Stage();
  return stage != nullptr ? stage->CreateByKind(kind) : nullptr;
}

}  // namespace

void TComFireNew::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  if (TOpalObject* obj = CreateOn(cm, LT_FIRE)) ApplyCreationProperties(*obj, CreationValues(cm));
}

void TComWaveNew::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  if (TOpalObject* obj = CreateOn(cm, LT_WAVE)) ApplyCreationProperties(*obj, CreationValues(cm));
}

// The emitter keeps the position and interval expressions themselves, to
// evaluate at every emission.
void TComParticleNew::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  TOpalObject* obj = CreateOn(cm, LT_PARTICLE);
  if (obj == nullptr) return;
  if (auto* emitter = dynamic_cast<TOpalParticle*>(obj)) {
    if (TOpalParser* e = Property(PR_APPEARX)) emitter->AppearX.Assign(*e);
    if (TOpalParser* e = Property(PR_APPEARY)) emitter->AppearY.Assign(*e);
    if (TOpalParser* e = Property(PR_DELAY)) emitter->Interval.Assign(*e);
  }
  ApplyCreationProperties(*obj, CreationValues(cm));
}

}  // namespace opal
