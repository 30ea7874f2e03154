// The menu file of a preview menu: "OpalPrevMenu", three ASCII digits of
// version (100 … 106), the menu's width, height and item count, then one
// record per item. Little-endian; a string is an int32 length and its bytes.
// Fields a version lacks are absent from its records; the reader leaves them
// empty (0) and the writer leaves them out.
//
// Every count and length is checked against the bytes left before anything
// is allocated: a cut or damaged file raises EFormatError / EStreamError,
// never reads past its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace opal {

class TStream;

inline constexpr int32_t kContSelFirstVersion = 100;
inline constexpr int32_t kContSelLastVersion = 106;

// Walks the fields of one item record in file order; `since` is the first
// version that stores the field.
class TContSelFieldVisitor {
 public:
  virtual ~TContSelFieldVisitor() = default;
  virtual void I32(const char* name, int32_t& v, int32_t since) = 0;
  virtual void U8(const char* name, uint8_t& v, int32_t since) = 0;
  virtual void Str(const char* name, std::string& v, int32_t since) = 0;
};

// One item of the menu file: its place, its name and its pictures.
struct TContSelButton {
  int32_t X = 0, Y = 0;
  std::string Normal;
  uint8_t CaptureMask = 0;
  std::string Name;
  std::string Hover, Leave, Click;
  std::string Disabled, DisabledHover, DisabledLeave;
  std::string HoverEffect, LeaveEffect, ClickEffect;
  std::string DisabledHoverEffect, DisabledLeaveEffect;
  int32_t EffectX = 0, EffectY = 0;
  std::string Cursor;
  std::string Selected, SelectedHover, SelectedLeave;
  std::string SelectedHoverEffect, SelectedLeaveEffect;
  int32_t Group = 0;
  std::string SelectEffect, DeselectEffect;

  // The one list of the record's fields, in file order.
  void Fields(TContSelFieldVisitor& v);
  // The picture and cursor names (every string field but Name).
  std::vector<std::string*> FileNames();

  bool operator==(const TContSelButton&) const = default;
};

class TContSelList {
 public:
  // The two refusals of the player, as it words them.
  static const char kBadMagic[];
  static const char kBadVersion[];
  // Items of one file at most.
  static constexpr int32_t kMaxItems = 65536;

  // Reads a whole menu file from the stream's position.
  void Read(TStream& s);
  // Writes the menu as `version`; EFormatError outside 100 … 106.
  void Write(TStream& s, int32_t version) const;

  int32_t Version = kContSelLastVersion;
  int32_t Width = 0, Height = 0;
  std::vector<TContSelButton> Items;

  bool operator==(const TContSelList&) const = default;
};

// The folder of a menu file: everything up to and including its last "\".
std::string ContSelFolder(std::string_view file);
// A name of the menu file resolved against the file's folder: a name of at
// most one character, or one beginning with "\" or with ":" second, stays;
// each leading "..\" climbs one folder while any is left and is dropped;
// any other name is appended to the folder.
std::string ResolveContSelName(std::string_view folder, std::string_view name);

}  // namespace opal
