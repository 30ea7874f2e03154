// What the commands of choices do when run: buttons, menus, preview menus
// and labels are created by their kind with their property expressions in
// the creation order; a new menu is asked to open with its animation, and MenuClose asks
// a menu to close with it.
#include "components/custom_images.h"
#include "components/image_components.h"
#include "components/opal_menu.h"
#include "expr/param_collection.h"
#include "scenario/call_man.h"
#include "scenario/commands_object.h"
#include "stage/base_list.h"

namespace opal {

namespace {

TOpalObject* CreateOn(TCallMan& cm, uint8_t kind) {
  TOpalBaseList* stage = cm.Host.Stage();
  return stage != nullptr ? stage->CreateByKind(kind) : nullptr;
}

void CreateControl(TComComponent& c, TCallMan& cm, uint8_t kind) {
  if (TOpalObject* obj = CreateOn(cm, kind)) ApplyCreationProperties(*obj, c.CreationValues(cm));
}

}  // namespace

void TComBtnNew::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  TOpalObject* obj = CreateOn(cm, LT_BUTTON);
  if (obj == nullptr) return;
  // A button keeps the size its picture gives it, like an image.
  ApplyCreationProperties(*obj, ImageCreationValues(*obj, CreationValues(cm)));
}

void TComMenu::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  TOpalObject* obj = CreateOn(cm, LT_MENU);
  if (obj == nullptr) return;
  LastMenu = obj->Id();
  ApplyCreationProperties(*obj, CreationValues(cm));
  if (obj->Kind() == LT_MENU) static_cast<TOpalMenu*>(obj)->SetPlayState(TOpalMenu::kOpening);
}

void TComMenuClose::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  // A menu already gone (closed after its choice) is nothing to wait for.
  ++index;
  TOpalBaseList* stage = cm.Host.Stage();
  if (stage == nullptr || Menu.Ops.empty()) return;
  Menu.Execute(cm.Vars);
  const TCustomParam* r = Menu.Result();
  TOpalObject* obj = r != nullptr ? stage->FindObject(r->AsString()) : nullptr;
  if (obj != nullptr && obj->Kind() == LT_MENU) static_cast<TOpalMenu*>(obj)->SetPlayState(TOpalMenu::kClosingState);
}

void TComCaption::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  CreateControl(*this, cm, LT_LABEL);
}

void TComCGCaption::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  CreateControl(*this, cm, LT_CGLABEL);
}

// A preview menu keeps the size of its menu file unless told one.
void TComPrevMenuNew::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  if (TOpalObject* obj = CreateOn(cm, LT_PREVMENU))
    ApplyCreationProperties(*obj, ImageCreationValues(*obj, CreationValues(cm)));
}

}  // namespace opal
