// What the commands of input controls do when run: edits, memos, sliders,
// scroll bars and gauges are created by their kind with their property
// expressions in the creation order (sliders and gauges take their size
// from their pictures).
#include "scenario/call_man.h"
#include "scenario/commands_object.h"
#include "stage/base_list.h"

namespace opal {

namespace {

void CreateControl(TComComponent& c, TCallMan& cm, uint8_t kind) {
  TOpalBaseList* stage = cm.Host.Stage();
  TOpalObject* obj = stage != nullptr ? stage->CreateByKind(kind) : nullptr;
  if (obj != nullptr) ApplyCreationProperties(*obj, c.CreationValues(cm));
}

}  // namespace

void TComEditNew::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  CreateControl(*this, cm, LT_EDIT);
}

void TComMemoNew::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  CreateControl(*this, cm, LT_MEMO);
}

void TComSliderNew::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  CreateControl(*this, cm, LT_SLIDER);
}

void TComScrollbarNew::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  CreateControl(*this, cm, LT_SCROLLBAR);
}

void TComGaugeNew::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  CreateControl(*this, cm, LT_GAUGE);
}

}  // namespace opal
