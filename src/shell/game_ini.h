// game.ini: the player's machine-wide settings beside the executable.
// Plain INI text; sections and keys compare without regard to ASCII case.
// The file is kept line by line, so a rewrite changes only the values it
// sets and keeps unknown keys, comments and line ends as they were.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/run_state.h"
#include "platform/gamepad.h"

namespace opal {

class TIniFile {
 public:
  // A missing or unreadable file reads as empty; a file over 1 MiB is not
  // a settings file and reads as empty too.
  void Load(const std::string& path);
  void Parse(std::string_view text);

  std::optional<std::string> ReadString(std::string_view section, std::string_view key) const;
  // Decimal, or hexadecimal after "0x"; a value that is missing, not an
  // integer or outside int32 gives `fallback`.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const;
  // Any non-zero integer is true.
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

  // Sets the value in place, or adds the key at the end of its section, or
  // the section at the end of the file.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  std::string Text() const;
  // Writes a temporary file beside `path` and renames it over the old one;
  // false (the old file untouched, `error` set) when that fails.
  bool Save(const std::string& path, std::string* error = nullptr) const;

 private:
  struct TLine {
    std::string Raw;      // the line as it stands, without its line end
    std::string Eol;      // "\r\n", "\n" or "" (the last line)
    std::string Section;  // the section it belongs to
    std::string Key;      // empty for anything but a key line
    std::string Value;
  };
  std::vector<TLine> Lines_;
};

// DelayTime as the player uses it: truncated to a multiple of 100, then
// clamped to 100..500.
int32_t NormalizeDelayTime(int32_t value);

// Reads Sound/DirectSound, Sound/DelayTime and Video/UseWMP; what the file
// lacks keeps the value `current` holds.
TPlayerSettings ReadGameIni(const std::string& path, const TPlayerSettings& current = {});

// The game controllers' mapping from the player's own section, [Player]:
// one key a button, "Pad" and its name ("PadA", "PadLeftShoulder", ...),
// each an action ("accept", "cancel", "left-click", "right-click", "enter",
// "escape", "wheel-up", "wheel-down" or "none"). A key the file lacks keeps
// the default; a value that names no action keeps it too, and is said in
// `problems` (a line each).
TPadMapping ReadPadMapping(const std::string& path, std::vector<std::string>* problems = nullptr);

// The window's size when the player last ended, [Player] WindowWidth and
// WindowHeight; none when either is missing or outside 1..16384.
struct TWindowSize {
  int32_t Width = 0, Height = 0;
  bool operator==(const TWindowSize&) const = default;
};
std::optional<TWindowSize> ReadWindowSize(const std::string& path);

// Sets integer keys of [Player], keeping the rest of the file as it is;
// false (the old file untouched, `error` set) when it cannot be written or
// is too large to be a settings file.
bool WritePlayerKeys(const std::string& path, const std::vector<std::pair<std::string, int32_t>>& keys,
                     std::string* error = nullptr);

}  // namespace opal
