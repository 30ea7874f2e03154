#include "scenario/save_funcs.h"

#include <array>

#include "expr/param_collection.h"
#include "expr/params.h"
#include "expr/sys_funcs.h"

namespace opal {

namespace {

constexpr uint8_t kGetSaveCaption = 27, kListSaveCaption = 134;

// The variable argument `i` as a one-dimensional array of `count`
// elements of `tag` (its old value replaced when of another type); null
// for a literal or a missing argument.
TCustomParam* ArrayArg(TSysFuncCall& call, size_t i, uint8_t tag, int32_t count) {
  TCustomParam* arg = call.ArgCount() > i ? call.VarArg(i) : nullptr;
  TParamCollectionItem* var = arg != nullptr && arg->AsVarRef() != nullptr ? arg->AsVarRef()->Target() : nullptr;
  if (var == nullptr || var->IsSystem()) return nullptr;
  if (var->Value->ValueType() != tag || var->Value->AsVarRef() != nullptr) var->Value = CreateValue(tag);
  const std::array<int32_t, 1> dims{count};
  var->Value->SetDims(dims);
  return var->Value.get();
}

}  // namespace

void RegisterSaveFuncs(TSysFuncMan& funcs, std::function<const TSaveTitleList*()> titles) {
  funcs.Register(kGetSaveCaption, [titles](TSysFuncCall& call) {
    const TSaveTitleList* list = titles ? titles() : nullptr;
    const int32_t slot = call.ArgCount() > 0 ? call.Arg(0).AsInteger() : 0;
    std::string caption;
    if (list != nullptr)
      for (const auto& [n, text] : *list)
        if (n == slot) caption = text;
    call.Target.Value->SetAsString(caption);
  });
  funcs.Register(kListSaveCaption, [titles](TSysFuncCall& call) {
    const TSaveTitleList* list = titles ? titles() : nullptr;
    const int32_t count = list != nullptr ? static_cast<int32_t>(list->size()) : 0;
    // An array holds at least one element: with no saves the variables
    // stay as they are.
    if (count > 0) {
      if (TCustomParam* captions = ArrayArg(call, 0, kTagStr, count))
        for (int32_t i = 0; i < count; ++i) captions->SetStr(i, (*list)[static_cast<size_t>(i)].second);
      if (TCustomParam* numbers = ArrayArg(call, 1, kTagInt, count))
        for (int32_t i = 0; i < count; ++i) numbers->SetInt(i, (*list)[static_cast<size_t>(i)].first);
    }
    call.Target.Value->SetAsInteger(count);
  });
}

}  // namespace opal
