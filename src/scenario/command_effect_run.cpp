// What the effect-creating commands do when run: the fire, the wave and
// the particle emitter are created by their kind with their property
// expressions in the creation order.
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

}  // namespace opal
