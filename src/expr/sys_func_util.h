// Helpers shared by the families of system functions: results into the
// call's target, arguments that must be variables, and the bound on what a
// script may make a function allocate.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "expr/convert.h"
#include "expr/param_collection.h"
#include "expr/sys_funcs.h"

namespace opal::sysfunc {

// No function builds a text or an array larger than this for a script.
inline constexpr size_t kMaxResultBytes = size_t{64} << 20;

inline void ResultInt(TSysFuncCall& c, int32_t v) { c.Target.Value->SetAsInteger(v); }
inline void ResultFloat(TSysFuncCall& c, Extended v) { c.Target.Value->SetAsFloat(v); }
inline void ResultFlag(TSysFuncCall& c, bool v) { c.Target.Value->SetAsFlag(v); }
inline void ResultStr(TSysFuncCall& c, std::string_view v) { c.Target.Value->SetAsString(v); }

inline std::string StrArg(const TSysFuncCall& c, size_t i) { return c.Arg(i).AsString(); }
inline int32_t IntArg(const TSysFuncCall& c, size_t i) { return c.Arg(i).AsInteger(); }
inline Extended FloatArg(const TSysFuncCall& c, size_t i) { return c.Arg(i).AsFloat(); }
inline bool FlagArg(const TSysFuncCall& c, size_t i) { return c.Arg(i).AsFlag(); }
inline bool HasArg(const TSysFuncCall& c, size_t i) { return c.ArgCount() > i; }

// The bound variable behind argument i; "NAME:変数が見つかりません" when it
// is a literal.
TCustomParam& RequireVar(TSysFuncCall& c, size_t i);

// Fails with "NAME: result exceeds 64 MiB" when `bytes` is past the bound.
void CheckSize(const TSysFuncCall& c, uint64_t bytes);

// Element i of `from` stored into element j of `to` with `to`'s own type.
void CopyElement(TCustomParam& to, int32_t j, const TCustomParam& from, int32_t i);

// `to` becomes a one-dimensional string array of `items`; with none, the
// scalar empty string.
void StoreStrings(TCustomParam& to, const std::vector<std::string>& items);

inline const char* NameOf(const TSysFuncCall& c) { return kSysFuncTable[c.Id].Name; }

}  // namespace opal::sysfunc
