/*
 * Applies an object's creation properties in one pass over the creation order, taking each value
 * from the lookup or from its creation default. PR_NAME and PR_PARENT are handled apart from the
 * setters, and a control is invalidated once at the end.
 */
#include "stage/creation.h"

#include "stage/base_list.h"

namespace opal {

TCreationValue CreationValuesOf(const std::map<int, TPropValue>& props) {
  return [&props](int id) -> std::optional<TPropValue> {
    auto it = props.find(id);
    return it == props.end() ? std::nullopt : std::optional<TPropValue>(it->second);
  };
}

void ApplyCreationProperties(TOpalObject& obj, const TCreationValue& valueOf) {
  const auto& order = CreationOrder();
  TOpalControl* control = obj.AsControl();
  for (int i = 0; i < CreationOrderCount(); ++i) {
    const int id = order[static_cast<size_t>(i)];
    const TPropertyInfo& info = *PropertyInfo(id);
    // An empty lookup function counts as giving no values, so every property takes its creation
    // default.
    std::optional<TPropValue> given = valueOf ? valueOf(id) : std::nullopt;
    TPropValue v = given ? *given : CreationDefault(info);
    if (id == PR_NAME) {
      if (!v.Str.empty()) obj.SetName(v.Str);
      continue;
    }
    if (id == PR_PARENT) {
      // Bases, objects that are not controls and objects without an owner are never reparented.
      if (control != nullptr && obj.Owner() != nullptr && !control->IsBase()) {
        TOpalControl* parent = obj.Owner()->FindControl(v.Str);
        control->SetParent(parent != nullptr ? parent : obj.Owner()->ActiveBase());
      }
      continue;
    }
    if (id == PR_LEFT && control != nullptr) control->UpdatePendingSize();
    obj.SetProperty(id, v);
  }
  if (control != nullptr) control->Invalidate();
}

}  // namespace opal
