// The path helpers on game names ('\' between folders, ':' after a drive).
// A trail byte that looks like '\' or '.' is never taken for one.
#include <string>

#include "common/cp932.h"
#include "expr/sys_func_util.h"
#include "expr/sys_library.h"

namespace opal {

namespace {

using namespace sysfunc;

// Byte offset of the last single-byte character of `set`; npos when none.
size_t LastDelimiter(std::string_view s, std::string_view set) {
  size_t found = std::string_view::npos;
  for (size_t i = 0; i < s.size(); i = cp932::NextChar(s, i)) {
    if (cp932::CharLen(s, i) == 1 && set.find(s[i]) != std::string_view::npos) found = i;
  }
  return found;
}

// Whether byte i (0-based) starts a character, so it is no trail byte.
bool StartsChar(std::string_view s, size_t i) {
  size_t p = 0;
  while (p < i) p = cp932::NextChar(s, p);
  return p == i;
}

// Byte i (1-based) of s is a single byte from `set`.
bool DelimiterAt(std::string_view set, std::string_view s, int64_t i) {
  if (i < 1 || i > static_cast<int64_t>(s.size())) return false;
  const auto at = static_cast<size_t>(i - 1);
  return set.find(s[at]) != std::string_view::npos && StartsChar(s, at) && cp932::CharLen(s, at) == 1;
}

std::string FilePath(std::string_view s) {
  const size_t at = LastDelimiter(s, "\\:");
  return at == std::string_view::npos ? std::string() : std::string(s.substr(0, at + 1));
}

std::string FileName(std::string_view s) {
  const size_t at = LastDelimiter(s, "\\:");
  return std::string(at == std::string_view::npos ? s : s.substr(at + 1));
}

std::string FileExt(std::string_view s) {
  const size_t at = LastDelimiter(s, ".\\:");
  return at != std::string_view::npos && s[at] == '.' ? std::string(s.substr(at)) : std::string();
}

std::string ChangeExt(std::string_view s, std::string_view ext) {
  const size_t at = LastDelimiter(s, ".\\:");
  const size_t keep = at != std::string_view::npos && s[at] == '.' ? at : s.size();
  return std::string(s.substr(0, keep)) + std::string(ext);
}

}  // namespace

void RegisterPathFuncs(TSysFuncMan& funcs) {
  funcs.Register(75, [](TSysFuncCall& c) { ResultStr(c, FilePath(StrArg(c, 0))); });
  funcs.Register(76, [](TSysFuncCall& c) { ResultStr(c, FileName(StrArg(c, 0))); });
  funcs.Register(77, [](TSysFuncCall& c) { ResultStr(c, FileExt(StrArg(c, 0))); });
  funcs.Register(78, [](TSysFuncCall& c) { ResultFlag(c, DelimiterAt("\\", StrArg(c, 0), IntArg(c, 1))); });
  funcs.Register(79, [](TSysFuncCall& c) {
    const std::string s = StrArg(c, 0);
    ResultStr(c, DelimiterAt("\\", s, static_cast<int64_t>(s.size())) ? s : s + "\\");
  });
  funcs.Register(80, [](TSysFuncCall& c) { ResultStr(c, ChangeExt(StrArg(c, 0), StrArg(c, 1))); });
  funcs.Register(81, [](TSysFuncCall& c) { ResultFlag(c, DelimiterAt(StrArg(c, 0), StrArg(c, 1), IntArg(c, 2))); });
}

}  // namespace opal
