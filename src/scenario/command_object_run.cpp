// What the object commands that need only the stage do when run: creating
// boxes, timers and property motions, reading and writing properties by number, deleting objects, and
// parking objects in cabinets. "Find" is the stage's lookup by exact name.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "components/opal_prop_motion.h"
#include "expr/param_collection.h"
#include "scenario/call_man.h"
#include "scenario/commands_object.h"
#include "stage/base_list.h"
#include "stage/creation.h"
#include "stage/opal_base.h"
#include "stage/properties.h"

namespace opal {

namespace {

// "プロパティ指定が不正です"
constexpr const char* kBadPropertyId =
    "\x83\x76\x83\x8D\x83\x70\x83\x65\x83\x42\x8E\x77\x92\xE8\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7";

// The value of an expression, or nothing when it is absent or yields nothing.
const TCustomParam* Evaluate(TCallMan& cm, TOpalParser* e) {
  if (e == nullptr || e->Ops.empty()) return nullptr;
  // The expression is run again on every call and nothing is cached, so a property read twice
  // executes its expression twice.
  e->Execute(cm.Vars);
  return e->Result();
}

// An expression that yields nothing counts as an empty string.
std::string StringOf(TCallMan& cm, TOpalParser* e) {
  const TCustomParam* r = Evaluate(cm, e);
  return r != nullptr ? r->AsString() : std::string();
}

// Fills every field from the one parameter, so the receiving property can read its integer, real,
// flag or string without knowing what type the expression gave.
TPropValue ToPropValue(const TCustomParam& v) {
  TPropValue out;
  out.Int = v.AsInteger();
  out.Real = v.AsFloat();
  out.Flag = v.AsFlag();
  out.Str = v.AsString();
  return out;
}

// Unlike other properties, a property number is required: an absent or valueless expression raises
// an error instead of being skipped, which stops GetProp, SetProp and PropMotion at this point.
int32_t PropertyIdOf(TCallMan& cm, TOpalParser& e) {
  const TCustomParam* r = Evaluate(cm, &e);
  if (r == nullptr) throw EOpalError(kBadPropertyId);
  return r->AsInteger();
}

// The cabinet commands' selection: a name listed (or, in exclude mode, not
// listed) among the command's names.
std::vector<std::string> NamesOf(TCallMan& cm, TExprList& list) {
  // Each listed expression gives one name, in list order; one that yields nothing adds an empty
  // string, which only matches a child whose name is empty.
  std::vector<std::string> names;
  for (const auto& e : list) names.push_back(StringOf(cm, e.get()));
  return names;
}

// With names {"a","b"}, child "a" is selected when exclude is false (true != false) and skipped
// when it is true; child "c" is the reverse. Names must match exactly.
bool Selected(const TOpalObject& child, const std::vector<std::string>& names, bool exclude) {
  const bool listed = std::find(names.begin(), names.end(), child.Name()) != names.end();
  return listed != exclude;
}

// The kind is checked before the static cast, so a name held by an object that is not a cabinet
// gives null.
TOpalCabinet* AsCabinet(TOpalObject* obj) { return obj != nullptr && obj->Kind() == LT_CABINET ? static_cast<TOpalCabinet*>(obj) : nullptr; }

}  // namespace

// Returns a lookup rather than values: each property id is evaluated only when
// ApplyCreationProperties asks for it, and an absent or valueless one answers nullopt. The lambda
// holds this command and cm by reference, so it must not outlive the call that uses it.
TCreationValue TComComponent::CreationValues(TCallMan& cm) {
  return [this, &cm](int id) -> std::optional<TPropValue> {
    const TCustomParam* r = Evaluate(cm, Property(id));
    if (r == nullptr) return std::nullopt;
    return ToPropValue(*r);
  };
}

void TComBoxNew::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  // The index advances before anything else, so every early return in these commands still moves
  // on to the next command.
  ++index;
  TOpalBaseList* stage = cm.Host.Stage();
  if (stage == nullptr) return;
  TOpalObject* box = stage->CreateByKind(LT_BOX);
  ApplyCreationProperties(*box, CreationValues(cm));
}

void TComTimer::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  TOpalBaseList* stage = cm.Host.Stage();
  TOpalObject* timer = stage != nullptr ? stage->CreateByKind(LT_TIMER) : nullptr;
  if (timer != nullptr) ApplyCreationProperties(*timer, CreationValues(cm));
}

void TComPropMotion::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  TOpalBaseList* stage = cm.Host.Stage();
  // A dynamic_cast of null gives null, so both a missing stage and an object of another class end
  // the command here.
  auto* motion = dynamic_cast<TOpalPropMotion*>(stage != nullptr ? stage->CreateByKind(LT_PROPMOTION) : nullptr);
  if (motion == nullptr) return;
  // An empty name or target leaves the motion's own value instead of setting an empty string.
  if (const std::string name = StringOf(cm, &Name); !name.empty()) motion->SetName(name);
  if (const std::string target = StringOf(cm, &TargetObject); !target.empty()) motion->SetTargetName(target);
  // Only the property number is required; the end value, time, curve and pause flag are each set
  // only when their expression gives a value.
  motion->SetPropId(PropertyIdOf(cm, PropId));
  if (const TCustomParam* v = Evaluate(cm, &EndValue)) motion->SetEndValue(v->AsFloat());
  if (const TCustomParam* v = Evaluate(cm, &Time)) motion->SetTime(v->AsInteger());
  if (const TCustomParam* v = Evaluate(cm, &Curve)) motion->SetCurve(v->AsInteger());
  if (const TCustomParam* v = Evaluate(cm, &Paused)) SetPropValue(*motion, PR_PAUSED, TPropValue::OfFlag(v->AsFlag()));
}

void TComGetProp::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  TOpalBaseList* stage = cm.Host.Stage();
  // An empty or unknown name finds nothing, and the command ends before the property number is
  // evaluated.
  TOpalObject* obj = stage != nullptr ? stage->FindObject(StringOf(cm, &Object)) : nullptr;
  if (obj == nullptr) return;
  const int32_t id = PropertyIdOf(cm, PropId);
  // The property number is evaluated before the variable is looked up, so a missing number raises
  // an error even when the variable does not exist; GetProp writes into the variable's value in
  // place.
  if (TParamCollectionItem* var = cm.Vars.FindVar(Variable)) GetProp(*obj, id, *var->Value);
}

void TComSetProp::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  TOpalBaseList* stage = cm.Host.Stage();
  TOpalObject* obj = stage != nullptr ? stage->FindObject(StringOf(cm, &Object)) : nullptr;
  if (obj == nullptr) return;
  const int32_t id = PropertyIdOf(cm, PropId);
  // A value expression that yields nothing leaves the property untouched.
  if (const TCustomParam* value = Evaluate(cm, &Value)) SetProp(*obj, id, *value);
}

void TComObjDel::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  TOpalBaseList* stage = cm.Host.Stage();
  const std::string name = StringOf(cm, &Object);
  if (stage == nullptr || name.empty()) return;
  if (TOpalObject* obj = stage->FindObject(name)) stage->DeleteObject(obj);
}

void TComCabinetSave::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  TOpalBaseList* stage = cm.Host.Stage();
  if (stage == nullptr) return;
  // The cabinet is found by the PR_NAME property; an empty name, or a name held by an object that
  // is not a cabinet, leads to a new cabinet.
  const std::string name = StringOf(cm, Property(PR_NAME));
  TOpalCabinet* cabinet = AsCabinet(name.empty() ? nullptr : stage->FindObject(name));
  if (cabinet == nullptr) {
    cabinet = AsCabinet(stage->CreateByKind(LT_CABINET));
    if (cabinet == nullptr) return;
    if (!name.empty()) cabinet->SetName(name);
    cabinet->SetParent(stage->BaseAt(0));
  }
  const TCustomParam* mode = Evaluate(cm, &ExcludeMode);
  const bool exclude = mode != nullptr && mode->AsFlag();
  const std::vector<std::string> names = NamesOf(cm, Names);
  // Only the children of OtherBase are candidates, and the loop walks a copy of their list, so
  // reparenting children does not change what it iterates.
  TOpalBase* inactive = stage->OtherBase();
  const std::vector<TOpalControl*> children = inactive->Children();
  // k-- > 0 walks from the last child to the first: with three children it visits 2, 1, 0, and on
  // an empty list it stops at once without wrapping.
  for (size_t k = children.size(); k-- > 0;) {
    if (Selected(*children[k], names, exclude)) children[k]->SetParent(cabinet);
  }
  // A cabinet left holding nothing is deleted, and that includes a new one when no child was
  // selected.
  if (cabinet->ChildCount() == 0) stage->DeleteObject(cabinet);
}

void TComCabinetLoad::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  TOpalBaseList* stage = cm.Host.Stage();
  if (stage == nullptr) return;
  // Loading needs an existing cabinet; unlike saving, it never creates one.
  TOpalCabinet* cabinet = AsCabinet(stage->FindObject(StringOf(cm, Property(PR_NAME))));
  if (cabinet == nullptr) return;
  const TCustomParam* mode = Evaluate(cm, &ExcludeMode);
  const bool exclude = mode != nullptr && mode->AsFlag();
  const std::vector<std::string> names = NamesOf(cm, Names);
  const std::vector<TOpalControl*> children = cabinet->Children();
  for (size_t k = children.size(); k-- > 0;) {
    // Selected children go back under OtherBase, the base that saving takes them from.
    if (Selected(*children[k], names, exclude)) children[k]->SetParent(stage->OtherBase());
  }
  if (cabinet->ChildCount() == 0) stage->DeleteObject(cabinet);
}

}  // namespace opal
