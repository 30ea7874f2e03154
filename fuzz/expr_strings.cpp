// CP932 bytes through the string functions, by the evaluator as scripts
// call them. Input: one byte for a count, then the text, a 0 byte, and a
// second text (delimiters, search text). Invariants: the character forms
// never split a character, JLength <= Length, a text cut at a character
// count comes back whole, FixStr leaves no dangling lead byte.
#include <cstdint>
#include <string>
#include <vector>

#include "common/cp932.h"
#include "expr/build_parser.h"
#include "expr/opal_parser.h"
#include "expr/param_collection.h"
#include "expr/sys_funcs.h"
#include "expr/sys_library.h"
#include "storage/stream.h"

namespace {

using namespace opal;

// Whether s ends on a character boundary (no lead byte left alone).
bool EndsWhole(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (cp932::IsLeadByte(static_cast<uint8_t>(s[i])) && i + 1 == s.size()) return false;
    i = cp932::NextChar(s, i);
  }
  return true;
}

// Every lead byte has a trail byte that CP932 allows (0x40..0x7E,
// 0x80..0xFC): the texts whose characters the invariants speak of.
bool WellFormed(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (!cp932::IsLeadByte(static_cast<uint8_t>(s[i]))) continue;
    if (i + 1 == s.size()) return false;
    const auto t = static_cast<uint8_t>(s[++i]);
    if (t < 0x40 || t == 0x7F || t > 0xFC) return false;
  }
  return true;
}

struct TEnv {
  TEnv() {
    Vars.SysFuncs = &Funcs;
    Vars.CreateSystemVars();
    RegisterSysLibrary(Funcs, {});
    S = Vars.Declare("s", kTagStr, kScopeGlobal);
    T = Vars.Declare("t", kTagStr, kScopeGlobal);
    N = Vars.Declare("n", kTagInt, kScopeGlobal);
    Vars.Declare("a", kTagStr, kScopeGlobal);
    Vars.Declare("r", kTagStr, kScopeGlobal);
  }
  std::string Eval(const char* text) {
    TOpalParser list;
    TBuildOpalParser compiler;
    compiler.Build(text);
    TMemoryStream s;
    compiler.WriteOps(s);
    s.SetPosition(0);
    list.LoadFromStream(s);
    list.Execute(Vars);
    if (!list.LastError().empty()) __builtin_trap();
    return list.Result() != nullptr ? list.Result()->AsString() : std::string();
  }
  TParamCollection Vars;
  TSysFuncMan Funcs;
  TParamCollectionItem *S, *T, *N;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TEnv env;
  if (size < 1 || size > 4096) return 0;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t zero = input.find('\0');
  const std::string s = input.substr(0, zero);
  const std::string t = zero == std::string::npos ? std::string(",") : input.substr(zero + 1);
  env.S->Value->SetAsString(s);
  env.T->Value->SetAsString(t);
  env.N->Value->SetAsInteger(data[0] % 40 - 4);
  const bool whole = WellFormed(s) && WellFormed(t);

  const int64_t bytes = std::stoll(env.Eval("Length(s)")), chars = std::stoll(env.Eval("JLength(s)"));
  if (chars > bytes || bytes != static_cast<int64_t>(s.size())) __builtin_trap();
  if (env.Eval("JCopy(s, 1, JLength(s))") != s) __builtin_trap();
  const std::string head = env.Eval("JCopy(s, 1, n)"), tail = env.Eval("JCopy(s, n + 1)");
  if (data[0] % 40 >= 4 && head + tail != s) __builtin_trap();
  if (whole && (!EndsWhole(head) || !EndsWhole(tail))) __builtin_trap();
  env.Eval("r = s");
  env.Eval("JDelete(r, n + 1)");
  if (data[0] % 40 >= 5 && env.Vars.FindVar("r")->Value->AsString() != head) __builtin_trap();
  env.Eval("r = s");
  env.Eval("JInsert(t, r, n)");
  if (env.Vars.FindVar("r")->Value->AsString().size() != s.size() + t.size()) __builtin_trap();
  const std::string fixed = env.Eval("FixStr(s)");
  if (!EndsWhole(fixed) || (fixed != s && fixed.size() + 1 != s.size())) __builtin_trap();
  const std::string wide = env.Eval("HanToZen(s)"), narrow = env.Eval("ZenToHan(s)");
  if (whole && (!EndsWhole(wide) || !EndsWhole(narrow))) __builtin_trap();
  if (cp932::CharCount(wide) > cp932::CharCount(s)) __builtin_trap();
  if (cp932::CharCount(narrow) < cp932::CharCount(s)) __builtin_trap();
  env.Eval("StringToArray(s, a, t)");
  const TCustomParam& a = *env.Vars.FindVar("a")->Value;
  size_t pieces = 0;
  for (int32_t i = 0; i < a.Count(); ++i) {
    const std::string piece = a.GetStr(i);
    pieces += cp932::CharCount(piece);
    if (whole && !EndsWhole(piece)) __builtin_trap();
  }
  if (pieces > static_cast<size_t>(chars)) __builtin_trap();
  env.Eval("JTrim(s) ++ JPos(t, s) ++ StringReplace(s, t, \"x\", TRUE, TRUE) ++ UpperCase(s) ++ LowerCase(s)");
  if (cp932::UpperAscii(s).size() != s.size()) __builtin_trap();
  return 0;
}
