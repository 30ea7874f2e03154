/*
 * Converts a menu between its structure and a readable text. Both directions go through
 * TContSelButton::Fields: TDumper writes the fields that are not zero or empty, and TAssigner
 * finds the one field a line names and parses its value. TLost checks that no set field would be
 * dropped when writing an older version. Parsing works on code page 932 text converted from UTF-8,
 * and the dump is converted back. The header line must come before every other line, and Size must
 * come before the first item.
 */
#include "components/cont_sel_text.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "common/cp932.h"
#include "common/error.h"
#include "components/cont_sel_list.h"
#include "scenario/expr_text.h"
#include "storage/stream.h"

namespace opal {

namespace {

constexpr char kHeader[] = "OpalPrevMenu";

// The fields of an item that differ from an empty item, as lines.
class TDumper : public TContSelFieldVisitor {
 public:
  explicit TDumper(std::string& out) : Out_(out) {}
  void I32(const char* name, int32_t& v, int32_t) override {
    if (v != 0) Line(name, std::to_string(v));
  }
  void U8(const char* name, uint8_t& v, int32_t) override {
    if (v != 0) Line(name, std::to_string(v));
  }
  void Str(const char* name, std::string& v, int32_t) override {
    // Only non-empty strings are written; an omitted field reads back empty.
    if (!v.empty()) Line(name, QuoteText(v));
  }

 private:
  void Line(const char* name, const std::string& value) { Out_ += std::string("  ") + name + " " + value + "\n"; }
  std::string& Out_;
};

int32_t Number(std::string_view text, int64_t low, int64_t high) {
  int64_t v = 0;
  const char* end = text.data() + text.size();
  // Parsing into int64 lets a value such as 3000000000 reach the range check and get its message.
  // A leading '+', blanks and trailing text fail the r.ptr check.
  const auto r = std::from_chars(text.data(), end, v);
  if (text.empty() || r.ec != std::errc() || r.ptr != end) throw EFormatError("'" + std::string(text) + "' is not a number");
  if (v < low || v > high)
    throw EFormatError(Format("%lld is not within %lld to %lld", static_cast<long long>(v), static_cast<long long>(low),
                              static_cast<long long>(high)));
  return static_cast<int32_t>(v);
}

// Sets the one field named `name` from its text.
class TAssigner : public TContSelFieldVisitor {
 public:
  TAssigner(std::string_view name, std::string_view value, int32_t version)
      : Name_(name), Value_(value), Version_(version) {}
  void I32(const char* name, int32_t& v, int32_t since) override {
    // Every visitor call compares names, so only the named field is parsed and Found is set.
    if (Mine(name, since)) v = Number(Value_, INT32_MIN, INT32_MAX);
  }
  void U8(const char* name, uint8_t& v, int32_t since) override {
    // The range 0 … 255 keeps the cast exact.
    if (Mine(name, since)) v = static_cast<uint8_t>(Number(Value_, 0, 255));
  }
  void Str(const char* name, std::string& v, int32_t since) override {
    if (!Mine(name, since)) return;
    size_t pos = 0;
    v = UnquoteText(Value_, pos);
    // The quoted string must fill the whole value, so '"a" x' fails here.
    if (pos != Value_.size()) throw EFormatError("text after the closing quote");
  }
  bool Found = false;

 private:
  bool Mine(const char* name, int32_t since) {
    if (Name_ != name) return false;
    // A field newer than the header's version is refused as soon as it is set. For example, Group
    // under version 103 fails, because Group is stored only from 104.
    if (Version_ < since) throw EFormatError(Format("%s is not stored before version %d", name, since));
    Found = true;
    return true;
  }
  std::string_view Name_, Value_;
  int32_t Version_;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Splits "Key value" at the first blank.
void KeyValue(std::string_view line, std::string_view& key, std::string_view& value) {
  const size_t blank = line.find_first_of(" \t");
  key = line.substr(0, blank);
  // With no blank the value is empty. Otherwise the value is trimmed, so several blanks may
  // separate key and value. Example: 'Size 320 240' gives key 'Size' and value '320 240', which
  // the Size branch splits again.
  value = blank == std::string_view::npos ? std::string_view() : Trim(line.substr(blank));
}

}  // namespace

std::string DumpContSelText(const TContSelList& menu) {
  // The header carries the menu's own version, so reading the text back applies the same version
  // checks.
  std::string out = std::string(kHeader) + " " + std::to_string(menu.Version) + "\n";
  out += "Size " + std::to_string(menu.Width) + " " + std::to_string(menu.Height) + "\n";
  TDumper dumper(out);
  for (const TContSelButton& item : menu.Items) {
    out += "item\n";
    const_cast<TContSelButton&>(item).Fields(dumper);
  }
  return cp932::ToUtf8(out);
}

TContSelList ReadContSelText(std::string_view utf8) {
  bool lossless = true;
  const std::string text = cp932::FromUtf8(utf8, &lossless);
  // Text with characters that have no code page 932 form is refused rather than stored altered.
  if (!lossless) throw EFormatError("menu text: characters without a form in code page 932");
  TContSelList menu;
  bool header = false, size = false;
  size_t lineNo = 0;
  // start runs up to text.size() inclusive so a last line without '\n' is still read. A trailing
  // '\n' yields one more empty line, which is skipped.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = Trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    ++lineNo;
    // Lines are trimmed first, so an indented '#' still starts a comment.
    if (line.empty() || line[0] == '#') continue;
    try {
      std::string_view key, value;
      KeyValue(line, key, value);
      if (!header) {
        if (key != kHeader) throw EFormatError(std::string("expected '") + kHeader + " VERSION'");
        menu.Version = Number(value, kContSelFirstVersion, kContSelLastVersion);
        header = true;
      } else if (key == "Size") {
        // Size is accepted once and only before the first item; without it, width and height stay
        // 0.
        if (size || !menu.Items.empty()) throw EFormatError("Size comes once, before the items");
        std::string_view w, h;
        KeyValue(value, w, h);
        menu.Width = Number(w, INT32_MIN, INT32_MAX);
        menu.Height = Number(h, INT32_MIN, INT32_MAX);
        size = true;
      } else if (key == "item") {
        if (!value.empty()) throw EFormatError("'item' takes no value");
        if (static_cast<int32_t>(menu.Items.size()) >= TContSelList::kMaxItems)
          throw EFormatError(Format("more than %d items", TContSelList::kMaxItems));
        menu.Items.emplace_back();
      } else {
        if (menu.Items.empty()) throw EFormatError("'" + std::string(key) + "' before the first 'item'");
        TAssigner assigner(key, value, menu.Version);
        // Fields walks every field of the item, but only the named one is assigned. A key matching
        // no field leaves Found false.
        menu.Items.back().Fields(assigner);
        if (!assigner.Found) throw EFormatError("unknown field '" + std::string(key) + "'");
      }
    } catch (const EOpalError& e) {
      // Every error within a line is rethrown with its line number, counted over all lines
      // including blank and comment lines.
      throw EFormatError(Format("menu text line %zu: %s", lineNo, e.what()));
    }
  }
  if (!header) throw EFormatError(std::string("menu text: no '") + kHeader + " VERSION' line");
  return menu;
}

}  // namespace opal

namespace opal {

std::vector<uint8_t> ContSelBytesOfText(std::string_view text, int32_t version) {
  TContSelList menu = ReadContSelText(text);
  // 0 takes the header's version. Any other value outside 100 … 106 is refused by Write.
  if (version == 0) version = menu.Version;
  // The set fields the version lacks.
  class TLost : public TContSelFieldVisitor {
   public:
    explicit TLost(int32_t version) : Version_(version) {}
    void I32(const char* name, int32_t& v, int32_t since) override { Check(name, v != 0, since); }
    void U8(const char* name, uint8_t& v, int32_t since) override { Check(name, v != 0, since); }
    void Str(const char* name, std::string& v, int32_t since) override { Check(name, !v.empty(), since); }
    size_t Item = 0;

   private:
    void Check(const char* name, bool set, int32_t since) {
      // Only set fields matter here: a zero or empty field leaves nothing behind when an older
      // record omits it.
      if (set && Version_ < since)
        throw EFormatError(Format("item %zu: %s is not stored before version %d", Item, name, since));
    }
    int32_t Version_;
  } lost(version);
  for (TContSelButton& item : menu.Items) {
    // Every item is checked before any byte is written, so the error names the zero-based item
    // index and nothing partial is produced.
    item.Fields(lost);
    ++lost.Item;
  }
  TMemoryStream out;
  menu.Write(out, version);
  return out.Bytes();
}

}  // namespace opal
