// The string family. Positions are 1-based; the J forms count characters
// (a double-byte character is one), the others bytes. Positions and counts
// out of range are clamped, never trusted.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/cp932.h"
#include "expr/convert.h"
#include "expr/kana_width.h"
#include "expr/sys_func_util.h"
#include "expr/sys_library.h"

namespace opal {

namespace {

using namespace sysfunc;

// Default delimiter for both array conversions; StringToArray also compares an explicit delimiter
// against it to choose line splitting.
constexpr const char* kCrLf = "\r\n";

// Byte offsets of every character start, and the length at the end.
std::vector<size_t> CharStarts(std::string_view s) {
  std::vector<size_t> starts;
  // Example: 'a', a two-byte character, 'b' gives {0, 1, 3, 4}; size() - 1 is always the character
  // count, and an empty string gives {0}.
  for (size_t i = 0; i < s.size(); i = cp932::NextChar(s, i)) starts.push_back(i);
  starts.push_back(s.size());
  return starts;
}

// The [begin, end) unit range of Copy(from, count) on `len` units.
std::pair<size_t, size_t> CopyRange(int64_t len, int64_t from, std::optional<int64_t> count) {
  // Example, len = 5: from = 0 gives b = 0; from = 7 gives b = 5 and an empty range; from = 2 with
  // no count gives [1, 5).
  const int64_t b = from < 1 ? 0 : std::min<int64_t>(from - 1, len);
  int64_t n = count.value_or(len);
  // A negative count becomes 0, and no count runs to the end.
  n = std::clamp<int64_t>(n, 0, len - b);
  return {static_cast<size_t>(b), static_cast<size_t>(b + n)};
}

// An absent argument becomes nullopt, which CopyRange reads as "to the end".
std::optional<int64_t> OptInt(const TSysFuncCall& c, size_t i) {
  if (!HasArg(c, i)) return std::nullopt;
  return IntArg(c, i);
}

// Copy and JCopy: `starts` maps units to bytes (null: bytes).
std::string CopyUnits(std::string_view s, const std::vector<size_t>* starts, int64_t from,
                      std::optional<int64_t> count) {
  // Units are characters when starts is given (its last entry is the end sentinel) and bytes
  // otherwise; CopyRange keeps e <= len, so starts[e] is in range.
  const int64_t len = starts ? static_cast<int64_t>(starts->size() - 1) : static_cast<int64_t>(s.size());
  auto [b, e] = CopyRange(len, from, count);
  if (starts) return std::string(s.substr((*starts)[b], (*starts)[e] - (*starts)[b]));
  return std::string(s.substr(b, e - b));
}

// Delete: nothing unless 1 <= from <= length; count is cut at the end.
std::string DeleteUnits(std::string_view s, const std::vector<size_t>* starts, int64_t from,
                        std::optional<int64_t> count) {
  const int64_t len = starts ? static_cast<int64_t>(starts->size() - 1) : static_cast<int64_t>(s.size());
  // Unlike Copy, a start outside the string leaves it unchanged: Delete("abc", 4, 1) gives "abc".
  if (from < 1 || from > len) return std::string(s);
  auto [b, e] = CopyRange(len, from, count);
  const size_t bb = starts ? (*starts)[b] : b, eb = starts ? (*starts)[e] : e;
  std::string out(s.substr(0, bb));
  out.append(s.substr(eb));
  return out;
}

// Insert: the index is clamped to 1..length+1.
std::string InsertUnits(std::string_view sub, std::string_view s, const std::vector<size_t>* starts,
                        int64_t index) {
  const int64_t len = starts ? static_cast<int64_t>(starts->size() - 1) : static_cast<int64_t>(s.size());
  // Example, len = 3: index 0 gives at = 0 (prepend); index 10 gives at = 3 (append).
  const auto at = static_cast<size_t>(std::clamp<int64_t>(index, 1, len + 1) - 1);
  const size_t byte = starts ? (*starts)[at] : at;
  std::string out(s.substr(0, byte));
  out.append(sub);
  out.append(s.substr(byte));
  return out;
}

// Compares unsigned bytes, so bytes above 0x7F sort after ASCII. With folding, only a-z map to
// upper case: "abc" against "abD" gives 'C' - 'D' = -1, and without folding 'c' - 'D' = 31.
int CompareBytes(std::string_view a, std::string_view b, bool foldCase) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
    if (foldCase) {
      if (x >= 'a' && x <= 'z') x -= 32;
      if (y >= 'a' && y <= 'z') y -= 32;
    }
    if (x != y) return x - y;
  }
  // Equal prefixes: the shorter string sorts first, and the length difference is clamped so it
  // fits an int.
  return static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(a.size()) - static_cast<int64_t>(b.size()),
                                              INT32_MIN, INT32_MAX));
}

bool SameAt(std::string_view s, size_t at, std::string_view sub, bool foldCase) {
  // Checked first, so the compare below never starts or runs past the end of s.
  if (at + sub.size() > s.size()) return false;
  if (!foldCase) return s.compare(at, sub.size(), sub) == 0;
  return CompareBytes(s.substr(at, sub.size()), sub, true) == 0;
}

// First occurrence of `sub` that starts on a character; npos when none.
size_t FindChar(std::string_view s, std::string_view sub, size_t from, bool foldCase) {
  // An empty pattern is never found, so Replace leaves the text as it is.
  if (sub.empty()) return std::string_view::npos;
  // Steps through character starts from `from`, so a match that would begin on a trail byte is
  // never reported.
  for (size_t i = from; i < s.size(); i = cp932::NextChar(s, i)) {
    if (SameAt(s, i, sub, foldCase)) return i;
  }
  return std::string_view::npos;
}

bool IsTrimSpace(std::string_view s, size_t at, size_t len) {
  // Only a single-byte space or the two-byte sequence in the literal counts; tabs and other
  // controls are kept.
  return (len == 1 && s[at] == ' ') || (len == 2 && s.compare(at, 2, "\x81\x40") == 0);
}

std::string JTrim(std::string_view s) {
  // Works on whole characters, so a trail byte inside a double-byte character is never stripped.
  const std::vector<size_t> starts = CharStarts(s);
  size_t b = 0, e = starts.size() - 1;
  while (b < e && IsTrimSpace(s, starts[b], starts[b + 1] - starts[b])) ++b;
  while (e > b && IsTrimSpace(s, starts[e - 1], starts[e] - starts[e - 1])) --e;
  return std::string(s.substr(starts[b], starts[e] - starts[b]));
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<uint8_t>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<uint8_t>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

// Pieces of `text` cut at every character found in `delimiters`; nothing
// follows a final delimiter.
std::vector<std::string> SplitAtChars(std::string_view text, std::string_view delimiters) {
  std::vector<std::string> pieces;
  // Each delimiter character is its own delimiter: ",;" splits at either one.
  const std::vector<size_t> dstarts = CharStarts(delimiters);
  auto isDelimiter = [&](size_t at, size_t len) {
    for (size_t k = 0; k + 1 < dstarts.size(); ++k) {
      const size_t dl = dstarts[k + 1] - dstarts[k];
      // A delimiter matches only a whole character of the same byte length.
      if (dl == len && text.compare(at, len, delimiters.substr(dstarts[k], dl)) == 0) return true;
    }
    return false;
  };
  // Example: "a,,b," with "," gives "a", "", "b"; empty text gives no pieces, and empty delimiters
  // give the whole text as one piece.
  size_t pieceStart = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t len = cp932::CharLen(text, i);
    if (isDelimiter(i, len)) {
      pieces.emplace_back(text.substr(pieceStart, i - pieceStart));
      pieceStart = i + len;
    }
    i += len;
  }
  if (pieceStart < text.size()) pieces.emplace_back(text.substr(pieceStart));
  return pieces;
}

// The byte length without a lead byte left dangling at the end, found by
// walking the characters from the start.
std::string FixStr(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    // Only a lead byte in the very last position is dropped; a complete double-byte character at
    // the end is kept.
    if (cp932::IsLeadByte(static_cast<uint8_t>(s[i])) && i + 1 == s.size()) return std::string(s.substr(0, i));
    i = cp932::NextChar(s, i);
  }
  return std::string(s);
}

std::string StringReplace(const TSysFuncCall& c) {
  // Arguments: source, pattern, replacement, then optional replace-all and case-folding flags,
  // both off when absent.
  const std::string s = StrArg(c, 0), from = StrArg(c, 1), to = StrArg(c, 2);
  const bool all = HasArg(c, 3) && FlagArg(c, 3);
  const bool foldCase = HasArg(c, 4) && FlagArg(c, 4);
  if (from.empty()) return s;
  std::string out;
  size_t done = 0;
  for (size_t at = FindChar(s, from, 0, foldCase); at != std::string::npos;
       at = all ? FindChar(s, from, done, foldCase) : std::string::npos) {
    // The size the result would reach is checked before each append, not after.
    CheckSize(c, out.size() + (at - done) + to.size());
    out.append(s, done, at - done);
    out += to;
    done = at + from.size();
  }
  CheckSize(c, out.size() + (s.size() - done));
  out.append(s, done);
  return out;
}

// The sign goes in front of the padding, so width counts digits only: -42 with width 5 gives
// "-00042"; a width of 0 or less pads nothing.
std::string Digits(const TSysFuncCall& c, std::string body, int32_t width, bool negative) {
  if (width > 0) {
    CheckSize(c, static_cast<uint64_t>(width) + 1);
    if (body.size() < static_cast<size_t>(width)) body.insert(0, static_cast<size_t>(width) - body.size(), '0');
  }
  return negative ? "-" + body : body;
}

void IntToStr(TSysFuncCall& c) {
  const int64_t v = IntArg(c, 0);
  if (!HasArg(c, 1)) return ResultStr(c, conv::IntToStr(static_cast<int32_t>(v)));
  // v is 64-bit, so negating the most negative 32-bit value still fits.
  ResultStr(c, Digits(c, std::to_string(v < 0 ? -v : v), IntArg(c, 1), v < 0));
}

void IntToHex(TSysFuncCall& c) {
  char buf[16];
  // The unsigned cast shows negatives in two's complement: -1 gives "FFFFFFFF", which fits the
  // buffer.
  std::snprintf(buf, sizeof buf, "%X", static_cast<uint32_t>(IntArg(c, 0)));
  ResultStr(c, Digits(c, buf, IntArg(c, 1), false));
}

void StringToArray(TSysFuncCall& c) {
  const std::string text = StrArg(c, 0);
  TCustomParam& a = c.WritableArg(1);
  // Argument 1 is overwritten with the pieces.
  const std::string delimiter = HasArg(c, 2) ? StrArg(c, 2) : kCrLf;
  // The default or an explicit CRLF takes line splitting; any other delimiter goes through
  // SplitAtChars.
  StoreStrings(a, delimiter == kCrLf ? cp932::SplitLines(text) : SplitAtChars(text, delimiter));
}

void ArrayToString(TSysFuncCall& c) {
  const TCustomParam& a = c.Arg(0);
  const std::string delimiter = HasArg(c, 1) ? StrArg(c, 1) : kCrLf;
  std::string out;
  for (int32_t i = 0, n = a.Count(); i < n; ++i) {
    const std::string item = a.GetStr(i);
    // The check counts a delimiter even for the first item, so it can be stricter than the result
    // needs.
    CheckSize(c, out.size() + item.size() + delimiter.size());
    if (i) out += delimiter;
    out += item;
  }
  ResultStr(c, out);
}

void SortStr(TSysFuncCall& c) {
  TCustomParam& a = c.WritableArg(0);
  std::vector<std::string> items;
  for (int32_t i = 0, n = a.Count(); i < n; ++i) items.push_back(a.GetStr(i));
  // Stable: elements that CompareText finds equal keep their order when written back in place.
  std::stable_sort(items.begin(), items.end(),
                   [](const std::string& x, const std::string& y) { return cp932::CompareText(x, y) < 0; });
  for (int32_t i = 0, n = a.Count(); i < n; ++i) a.SetStr(i, items[static_cast<size_t>(i)]);
}

void StringOfChar(TSysFuncCall& c) {
  const std::string s = StrArg(c, 0);
  const int32_t n = IntArg(c, 1);
  // Repeats the whole string, not just its first character: ("ab", 3) gives "ababab".
  if (n <= 0 || s.empty()) return ResultStr(c, "");
  // The product is taken in 64 bits and checked before the reserve, so the multiplication cannot
  // wrap.
  CheckSize(c, static_cast<uint64_t>(s.size()) * static_cast<uint64_t>(n));
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) out += s;
  ResultStr(c, out);
}

void StrToFloatDef(TSysFuncCall& c) {
  // The text is trimmed first; if parsing fails, argument 1 is the answer.
  const auto v = conv::ParseFloat(Trim(StrArg(c, 0)));
  ResultFloat(c, v ? *v : FloatArg(c, 1));
}

}  // namespace

void RegisterStringFuncs(TSysFuncMan& funcs) {
  funcs.Register(0, IntToStr);
  funcs.Register(1, IntToHex);
  // Ids 5, 7, 9 and 11 count bytes; 6, 8, 10 and 12 count characters.
  funcs.Register(5, [](TSysFuncCall& c) { ResultInt(c, static_cast<int32_t>(StrArg(c, 0).size())); });
  funcs.Register(6, [](TSysFuncCall& c) { ResultInt(c, static_cast<int32_t>(cp932::CharCount(StrArg(c, 0)))); });
  funcs.Register(7, [](TSysFuncCall& c) { ResultStr(c, CopyUnits(StrArg(c, 0), nullptr, IntArg(c, 1), OptInt(c, 2))); });
  funcs.Register(8, [](TSysFuncCall& c) {
    const std::string s = StrArg(c, 0);
    const std::vector<size_t> starts = CharStarts(s);
    ResultStr(c, CopyUnits(s, &starts, IntArg(c, 1), OptInt(c, 2)));
  });
  funcs.Register(9, [](TSysFuncCall& c) {
    TCustomParam& s = c.WritableArg(0);
    s.SetAsString(DeleteUnits(s.AsString(), nullptr, IntArg(c, 1), OptInt(c, 2)));
  });
  funcs.Register(10, [](TSysFuncCall& c) {
    TCustomParam& s = c.WritableArg(0);
    const std::string text = s.AsString();
    const std::vector<size_t> starts = CharStarts(text);
    s.SetAsString(DeleteUnits(text, &starts, IntArg(c, 1), OptInt(c, 2)));
  });
  funcs.Register(11, [](TSysFuncCall& c) {
    const std::string sub = StrArg(c, 0);
    TCustomParam& s = c.WritableArg(1);
    const std::string text = s.AsString();
    CheckSize(c, text.size() + sub.size());
    s.SetAsString(InsertUnits(sub, text, nullptr, IntArg(c, 2)));
  });
  funcs.Register(12, [](TSysFuncCall& c) {
    const std::string sub = StrArg(c, 0);
    TCustomParam& s = c.WritableArg(1);
    const std::string text = s.AsString();
    CheckSize(c, text.size() + sub.size());
    const std::vector<size_t> starts = CharStarts(text);
    s.SetAsString(InsertUnits(sub, text, &starts, IntArg(c, 2)));
  });
  funcs.Register(13, [](TSysFuncCall& c) { ResultInt(c, CompareBytes(StrArg(c, 0), StrArg(c, 1), false)); });
  funcs.Register(14, [](TSysFuncCall& c) { ResultInt(c, CompareBytes(StrArg(c, 0), StrArg(c, 1), true)); });
  funcs.Register(15, [](TSysFuncCall& c) {
    const std::string sub = StrArg(c, 0), s = StrArg(c, 1);
    // Unlike id 16, this byte search may match starting on a trail byte; the answer is 1-based,
    // and 0 means not found.
    const size_t at = sub.empty() ? std::string::npos : s.find(sub);
    ResultInt(c, at == std::string::npos ? 0 : static_cast<int32_t>(at + 1));
  });
  funcs.Register(16, [](TSysFuncCall& c) {
    const std::string sub = StrArg(c, 0), s = StrArg(c, 1);
    const size_t at = FindChar(s, sub, 0, false);
    // The byte offset becomes a character position by counting the characters before it.
    ResultInt(c, at == std::string::npos ? 0 : static_cast<int32_t>(cp932::CharCount(s.substr(0, at)) + 1));
  });
  funcs.Register(17, [](TSysFuncCall& c) { ResultStr(c, Trim(StrArg(c, 0))); });
  funcs.Register(18, [](TSysFuncCall& c) { ResultStr(c, JTrim(StrArg(c, 0))); });
  funcs.Register(28, ArrayToString);
  funcs.Register(29, StringToArray);
  funcs.Register(30, [](TSysFuncCall& c) {
    // Case-sensitive unless argument 2 is given and false; partial matching only when argument 3
    // is given and true.
    const bool caseSensitive = !HasArg(c, 2) || FlagArg(c, 2);
    const bool partial = HasArg(c, 3) && FlagArg(c, 3);
    ResultInt(c, c.Arg(0).IndexOfText(StrArg(c, 1), caseSensitive, partial));
  });
  funcs.Register(31, SortStr);
  funcs.Register(64, [](TSysFuncCall& c) { ResultStr(c, FixStr(StrArg(c, 0))); });
  funcs.Register(73, [](TSysFuncCall& c) { ResultStr(c, cp932::LowerAscii(StrArg(c, 0))); });
  funcs.Register(74, [](TSysFuncCall& c) { ResultStr(c, cp932::UpperAscii(StrArg(c, 0))); });
  funcs.Register(82, StringOfChar);
  funcs.Register(83, [](TSysFuncCall& c) { ResultStr(c, StringReplace(c)); });
  funcs.Register(85, [](TSysFuncCall& c) { ResultStr(c, HanToZenText(StrArg(c, 0))); });
  funcs.Register(86, [](TSysFuncCall& c) { ResultStr(c, ZenToHanText(StrArg(c, 0))); });
  funcs.Register(133, [](TSysFuncCall& c) {
    const std::string b = StrArg(c, 1);
    // An empty second argument gives empty; otherwise the second comes before the first: ("x",
    // "pre") gives "prex".
    ResultStr(c, b.empty() ? std::string() : b + StrArg(c, 0));
  });
  funcs.Register(138, [](TSysFuncCall& c) { ResultInt(c, conv::ParseInt(StrArg(c, 0)).value_or(IntArg(c, 1))); });
  funcs.Register(139, StrToFloatDef);
  // Only the low byte is kept: 321 gives the byte 65.
  funcs.Register(152, [](TSysFuncCall& c) { ResultStr(c, std::string(1, static_cast<char>(IntArg(c, 0) & 0xFF))); });
  funcs.Register(153, [](TSysFuncCall& c) {
    const std::string s = StrArg(c, 0);
    // Read unsigned, so high bytes give 128..255; an empty string gives 0.
    ResultInt(c, s.empty() ? 0 : static_cast<uint8_t>(s[0]));
  });
}

}  // namespace opal
