// The array and variable family, with AssignTemp and Calc. Growth is
// bounded by the element limit of the value classes and by the library's
// byte bound; arrays of two or more dimensions are never grown or shrunk.
#include <algorithm>
#include <vector>

#include "expr/messages.h"
#include "expr/opal_parser.h"
#include "expr/sys_func_util.h"
#include "expr/sys_library.h"

namespace opal {

namespace {

using namespace sysfunc;

uint64_t ElementBytes(uint8_t tag) {
  switch (tag) {
    case kTagFloat: return sizeof(Extended);
    case kTagFlag: return 1;
    case kTagStr: return sizeof(std::string);
    default: return sizeof(int32_t);
  }
}

// The value a reference stands for as a whole (CopyMem compares classes).
const TCustomParam& Whole(const TCustomParam& v) {
  const TCustomParam* p = &v;
  for (int hops = 0; hops < 8; ++hops) {
    const TParamVar* ref = p->AsVarRef();
    if (ref == nullptr || ref->Target() == nullptr) break;
    p = ref->Target()->Value.get();
  }
  return *p;
}

void GrowOneDim(TSysFuncCall& c, TCustomParam& dst, int32_t newCount) {
  CheckSize(c, static_cast<uint64_t>(newCount) * ElementBytes(dst.ValueType()));
  dst.SetDims(std::span<const int32_t>(&newCount, 1));
}

// Inserts src's elements, converted, before `index` (0..Count); the
// result is the new count. Aliasing dst and src is safe: src is copied.
int32_t InsertElements(TSysFuncCall& c, TCustomParam& dst, int64_t index, const TCustomParam& src) {
  const int32_t n = dst.Count();
  if (dst.DimCount() >= 2 || src.DimCount() >= 2) return n;
  std::unique_ptr<TCustomParam> copy = CreateValue(dst.ValueType());
  if (copy == nullptr) return n;
  copy->AssignConvert(src);
  const int32_t m = copy->Count();
  const auto at = static_cast<int32_t>(std::clamp<int64_t>(index, 0, n));
  GrowOneDim(c, dst, static_cast<int32_t>(std::min<int64_t>(int64_t{n} + m, INT32_MAX)));
  for (int32_t i = n - 1; i >= at; --i) CopyElement(dst, i + m, dst, i);
  for (int32_t k = 0; k < m; ++k) CopyElement(dst, at + k, *copy, k);
  return n + m;
}

int32_t DeleteElements(TCustomParam& a, int64_t index, int64_t count) {
  const int32_t n = a.Count();
  if (a.DimCount() >= 2) return n;
  const int64_t at = std::clamp<int64_t>(index, 0, n - 1);
  count = std::clamp<int64_t>(count, 0, n - at);
  if (count == 0) return n;
  const auto left = static_cast<int32_t>(n - count);
  if (left < 1) throw EOpalError(Format(msg::kBadElementCount, "0"));
  for (int64_t i = at; i < left; ++i) CopyElement(a, static_cast<int32_t>(i), a, static_cast<int32_t>(i + count));
  a.SetDims(std::span<const int32_t>(&left, 1));
  return left;
}

void GetArraySize(TSysFuncCall& c) {
  const TCustomParam& a = RequireVar(c, 0);
  if (!HasArg(c, 1)) return ResultInt(c, a.Count());
  ResultInt(c, a.DimSize(a.DimCount() - 1 - IntArg(c, 1)));
}

void SetArray(TSysFuncCall& c) {
  TCustomParam& a = RequireVar(c, 0);
  std::vector<int32_t> sizes;
  uint64_t product = 1;
  for (size_t i = 1; i < c.ArgCount(); ++i) {
    sizes.push_back(IntArg(c, i));
    if (sizes.back() > 0) product = std::min<uint64_t>(product * static_cast<uint64_t>(sizes.back()), uint64_t{1} << 40);
  }
  CheckSize(c, product * ElementBytes(a.ValueType()));
  a.SetDims(sizes);
}

void FillMem(TSysFuncCall& c) {
  TCustomParam& a = RequireVar(c, 0);
  const TCustomParam& v = c.Arg(1);
  switch (a.ValueType()) {
    case kTagInt: a.FillInt(v.AsInteger()); break;
    case kTagFloat: a.FillFloat(v.AsFloat()); break;
    case kTagFlag: a.FillFlag(v.AsFlag()); break;
    case kTagStr: a.FillStr(v.AsString()); break;
    default: break;
  }
}

void CopyMem(TSysFuncCall& c) {
  TCustomParam& dst = RequireVar(c, 0);
  const TCustomParam& src = RequireVar(c, 1);
  if (dst.ValueType() != src.ValueType()) throw EOpalError(msg::kCopyMemType);
  dst.CopyFrom(Whole(src));
}

// Compiles and runs the one text it is given; the result is "TRUE" when the
// text was not blank and compiled. Re-entry ends at the evaluator's depth
// cap.
void Calc(TSysFuncCall& c) {
  TOpalParser list;
  if (!CompileText(StrArg(c, 0), list)) return;
  list.Execute(c.Vars);
  ResultFlag(c, true);
}

}  // namespace

void RegisterArrayFuncs(TSysFuncMan& funcs) {
  funcs.Register(4, GetArraySize);
  funcs.Register(21, SetArray);
  funcs.Register(22, FillMem);
  funcs.Register(23, CopyMem);
  funcs.Register(50, [](TSysFuncCall& c) { ResultFlag(c, c.Vars.FindVar(StrArg(c, 0)) != nullptr); });
  funcs.Register(66, [](TSysFuncCall& c) {
    TCustomParam& dst = c.WritableArg(0);
    ResultInt(c, InsertElements(c, dst, dst.Count(), c.Arg(1)));
  });
  funcs.Register(67, [](TSysFuncCall& c) { ResultInt(c, InsertElements(c, c.WritableArg(0), IntArg(c, 1), c.Arg(2))); });
  funcs.Register(68, [](TSysFuncCall& c) { ResultInt(c, DeleteElements(c.WritableArg(0), IntArg(c, 1), IntArg(c, 2))); });
  funcs.Register(70, [](TSysFuncCall& c) {
    TCustomParam& dst = c.WritableArg(0);
    std::unique_ptr<TCustomParam> copy = Whole(c.Arg(1)).Clone();
    dst.AssignConvert(*copy);
    ResultFlag(c, true);
  });
  funcs.Register(84, [](TSysFuncCall& c) {
    const std::string name = StrArg(c, 0);
    const bool found = c.Vars.FindVar(name) != nullptr;
    if (found) c.Vars.TempTarget = name;
    ResultFlag(c, found);
  });
  funcs.Register(136, Calc);
}

}  // namespace opal
