/*
 * Implements the shared helpers: failures throw an EOpalError prefixed with the called function's
 * table name, and results are written straight into parameter values.
 */
#include "expr/sys_func_util.h"

#include "expr/messages.h"

namespace opal::sysfunc {

TCustomParam& RequireVar(TSysFuncCall& c, size_t i) {
  if (TCustomParam* v = c.VarArg(i)) return *v;
  throw EOpalError(std::string(NameOf(c)) + ":" + msg::kVarMissing);
}

void CheckSize(const TSysFuncCall& c, uint64_t bytes) {
  if (bytes > kMaxResultBytes) throw EOpalError(Format("%s: result exceeds 64 MiB", NameOf(c)));
}

// The target's type picks the getter, so the source element is converted to it; a target of any
// other type is left untouched.
void CopyElement(TCustomParam& to, int32_t j, const TCustomParam& from, int32_t i) {
  switch (to.ValueType()) {
    case kTagInt: to.SetInt(j, from.GetInt(i)); break;
    case kTagFloat: to.SetFloat(j, from.GetFloat(i)); break;
    case kTagFlag: to.SetFlag(j, from.GetFlag(i)); break;
    case kTagStr: to.SetStr(j, from.GetStr(i)); break;
    default: break;
  }
}

void StoreStrings(TCustomParam& to, const std::vector<std::string>& items) {
  if (items.empty()) {
    to.MakeScalar();
    to.SetAsString("");
    return;
  }
  // A temporary string array is filled and then assigned by conversion, so three items give dims
  // {3} with elements 0..2 in order.
  auto list = std::make_unique<TParamStr>();
  const int32_t n = static_cast<int32_t>(items.size());
  list->SetDims(std::span<const int32_t>(&n, 1));
  for (int32_t k = 0; k < n; ++k) list->SetStr(k, items[static_cast<size_t>(k)]);
  to.AssignConvert(*list);
}

}  // namespace opal::sysfunc
