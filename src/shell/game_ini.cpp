/*
 * Keeps an INI file as a list of lines, each with its own line end and section, plus a trimmed key
 * and value for key lines. Text() therefore rebuilds the file byte for byte apart from the lines
 * WriteString changed or added. Load reads at most one byte past the 1 MiB limit and hands the
 * text to Parse. Reads take the first matching key line. Each free function loads game.ini afresh;
 * WritePlayerKeys then rewrites [Player] and saves through WriteFileAtomic.
 */
#include "shell/game_ini.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/error.h"
#include "storage/atomic_file.h"

namespace opal {

namespace {

// Only a-z are folded; every other byte, non-ASCII ones included, must match exactly.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
           return up(x) == up(y);
         });
}

// Spaces, tabs and '\r' are trimmed; other whitespace stays.
std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

constexpr size_t kMaxIniBytes = 1 << 20;

}  // namespace

void TIniFile::Load(const std::string& path) {
  Lines_.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::string text;
  // One byte more than the limit is asked for, so a file over the limit shows as gcount above
  // kMaxIniBytes and reads as empty, while one exactly at it still parses.
  text.resize(kMaxIniBytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaxIniBytes) return;
  Parse(text);
}

void TIniFile::Parse(std::string_view text) {
  Lines_.clear();
  std::string section;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    TLine line;
    std::string_view raw = text.substr(0, nl);
    // A '\r' is part of the line end only before a '\n'; a last line without '\n' keeps its '\r'
    // in Raw, which Trim then ignores.
    if (nl != std::string_view::npos) {
      line.Eol = "\n";
      if (!raw.empty() && raw.back() == '\r') {
        raw.remove_suffix(1);
        line.Eol = "\r\n";
      }
    }
    // Text ending in '\n' stops the loop there, so no empty trailing line is added.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    line.Raw = std::string(raw);
    const std::string_view t = Trim(raw);
    // A header lacking ']' takes the rest of the line as its name, and text after ']' is ignored;
    // "[ Sound ]" gives "Sound". The header line itself belongs to the new section.
    if (!t.empty() && t.front() == '[') {
      const size_t close = t.find(']');
      section = std::string(Trim(t.substr(1, close == std::string_view::npos ? t.npos : close - 1)));
    } else if (!t.empty() && t.front() != ';') {
      const size_t eq = t.find('=');
      if (eq != std::string_view::npos) {
        line.Key = std::string(Trim(t.substr(0, eq)));
        line.Value = std::string(Trim(t.substr(eq + 1)));
      }
    }
    line.Section = section;
    Lines_.push_back(std::move(line));
  }
}

std::optional<std::string> TIniFile::ReadString(std::string_view section, std::string_view key) const {
  for (const TLine& l : Lines_) {
    // When a key repeats, the first line wins.
    if (!l.Key.empty() && SameText(l.Section, section) && SameText(l.Key, key)) return l.Value;
  }
  return std::nullopt;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  size_t last_of_section = Lines_.size();
  bool have_section = false;
  for (size_t i = 0; i < Lines_.size(); ++i) {
    TLine& l = Lines_[i];
    if (!SameText(l.Section, section)) continue;
    // A section's header line carries the section's name too.
    if (!have_section || !Trim(l.Raw).empty()) last_of_section = i;
    have_section = true;
    if (!l.Key.empty() && SameText(l.Key, key)) {
      l.Value = std::string(value);
      // The rewritten line loses its original spacing around '='; its line end is kept.
      l.Raw = l.Key + "=" + l.Value;
      return;
    }
  }
  // The file's own line end for new lines: the first one it uses.
  std::string eol = "\r\n";
  // With no line end anywhere, as in an empty or one-line file, new lines use "\r\n".
  for (const TLine& l : Lines_) {
    if (!l.Eol.empty()) {
      eol = l.Eol;
      break;
    }
  }
  TLine add{std::string(key) + "=" + std::string(value), eol, std::string(section), std::string(key),
            std::string(value)};
  // A file that ends without a line end keeps ending without one.
  const bool at_end = !have_section || last_of_section + 1 == Lines_.size();
  // "a=1" with no newline, given Player/b=2, becomes "a=1\r\n[Player]\r\nb=2", still ending
  // without a line end.
  if (at_end && !Lines_.empty() && Lines_.back().Eol.empty()) {
    Lines_.back().Eol = eol;
    add.Eol.clear();
  }
  if (have_section) {
    Lines_.insert(Lines_.begin() + static_cast<std::ptrdiff_t>(last_of_section + 1), std::move(add));
    return;
  }
  Lines_.push_back({"[" + std::string(section) + "]", eol, std::string(section), "", ""});
  Lines_.push_back(std::move(add));
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

std::string TIniFile::Text() const {
  std::string out;
  for (const TLine& l : Lines_) out += l.Raw + l.Eol;
  return out;
}

// Only EOpalError is caught; other exceptions from WriteFileAtomic reach the caller.
bool TIniFile::Save(const std::string& path, std::string* error) const {
  try {
    WriteFileAtomic(path, Text());
    return true;
  } catch (const EOpalError& e) {
    if (error != nullptr) *error = e.what();
    return false;
  }
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const {
  const std::optional<std::string> text = ReadString(section, key);
  if (!text) return fallback;
  std::string_view s = *text;
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // A sign may come before "0x", so "-0x10" reads as -16; "0x" alone needs a digit after it, is
  // parsed as decimal, and fails.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return fallback;
  // Parsed into 64 bits so the range check can refuse values outside int32: "0x80000000" is
  // 2147483648 and falls back, while "-2147483648" passes.
  int64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (error != std::errc() || end != s.data() + s.size()) return fallback;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return fallback;
  return static_cast<int32_t>(value);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
  // "yes" is not an integer and reads as the fallback, not as true.
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

// Division truncates first: 250 gives 200, 999 gives 500, and 50 or any negative value gives 100.
int32_t NormalizeDelayTime(int32_t value) { return std::clamp(value / 100 * 100, 100, 500); }

TPlayerSettings ReadGameIni(const std::string& path, const TPlayerSettings& current) {
  TIniFile ini;
  ini.Load(path);
  TPlayerSettings s = current;
  // DirectSound defaults to true and UseWMP to false whatever `current` holds; only DelayTime
  // falls back to `current`.
  s.DirectSound = ini.ReadBool("Sound", "DirectSound", true);
  s.DelayTime = NormalizeDelayTime(ini.ReadInteger("Sound", "DelayTime", current.DelayTime));
  s.UseWMP = ini.ReadBool("Video", "UseWMP", false);
  return s;
}

TPadMapping ReadPadMapping(const std::string& path, std::vector<std::string>* problems) {
  TIniFile ini;
  ini.Load(path);
  TPadMapping m = DefaultPadMapping();
  for (int i = 0; i < kPadButtonCount; ++i) {
    const std::string key = std::string("Pad") + PadButtonName(static_cast<TPadButton>(i));
    const std::optional<std::string> value = ini.ReadString("Player", key);
    if (!value) continue;
    if (const std::optional<TPadAction> action = PadActionNamed(*value)) {
      m[static_cast<size_t>(i)] = *action;
    } else if (problems != nullptr) {
      problems->push_back(path + ": [Player] " + key + "=" + *value + " names no controller action");
    }
  }
  return m;
}

std::optional<TWindowSize> ReadWindowSize(const std::string& path) {
  TIniFile ini;
  ini.Load(path);
  constexpr int32_t kLargest = 16384;
  const TWindowSize size{ini.ReadInteger("Player", "WindowWidth", 0), ini.ReadInteger("Player", "WindowHeight", 0)};
  if (size.Width < 1 || size.Height < 1 || size.Width > kLargest || size.Height > kLargest) return std::nullopt;
  return size;
}

bool WritePlayerKeys(const std::string& path, const std::vector<std::pair<std::string, int32_t>>& keys,
                     std::string* error) {
  // A file too large to be settings reads as empty; it is not replaced.
  std::error_code ec;
  // For a missing file, ec is set and the check is skipped, so a new file can still be written.
  if (std::filesystem::file_size(path, ec) > kMaxIniBytes && !ec) {
    if (error != nullptr) *error = path + " is too large for a settings file; it is left as it is";
    return false;
  }
  TIniFile ini;
  ini.Load(path);
  // Every key is set on the same loaded text, so a key listed twice ends with its last value.
  for (const auto& [key, value] : keys) ini.WriteInteger("Player", key, value);
  return ini.Save(path, error);
}

}  // namespace opal
