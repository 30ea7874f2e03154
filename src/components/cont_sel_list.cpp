/*
 * Reads and writes the binary menu file of a preview menu. Each item's record layout is listed
 * only in TContSelButton::Fields. TReader, TWriter and TSizer all walk that one list and skip any
 * field whose first version is newer than the file's, so reading, writing and the size check stay
 * in step. Read checks the magic and the three version digits, then bounds the item count by the
 * smallest possible record before allocating. ContSelFolder and ResolveContSelName turn names
 * stored in the file into paths against the file's folder.
 */
#include "components/cont_sel_list.h"

#include <algorithm>
#include <cstring>

#include "common/cp932.h"
#include "common/error.h"
#include "storage/stream.h"

namespace opal {

namespace {

constexpr char kMagic[] = "OpalPrevMenu";
// sizeof counts the terminating NUL, so it is subtracted.
constexpr size_t kMagicLength = sizeof kMagic - 1;

class TReader : public TContSelFieldVisitor {
 public:
  TReader(TStream& s, int32_t version) : S_(s), Version_(version) {}
  void I32(const char*, int32_t& v, int32_t since) override {
    if (Version_ >= since) v = ReadInt32(S_);
  }
  void U8(const char*, uint8_t& v, int32_t since) override {
    if (Version_ >= since) v = ReadByte(S_);
  }
  void Str(const char* name, std::string& v, int32_t since) override {
    if (Version_ < since) return;
    // A negative length reads as an empty string. A length longer than the bytes left is refused
    // before the string is sized, so a damaged length allocates nothing.
    const int32_t length = ReadInt32(S_);
    if (length > S_.Remaining())
      throw EStreamError(Format("%s of %d bytes, %lld left", name, length, static_cast<long long>(S_.Remaining())));
    v.assign(static_cast<size_t>(std::max(length, 0)), '\0');
    if (length > 0) S_.ReadBuffer(v.data(), length);
  }

 private:
  TStream& S_;
  int32_t Version_;
};

class TWriter : public TContSelFieldVisitor {
 public:
  TWriter(TStream& s, int32_t version) : S_(s), Version_(version) {}
  void I32(const char*, int32_t& v, int32_t since) override {
    if (Version_ >= since) WriteInt32(S_, v);
  }
  void U8(const char*, uint8_t& v, int32_t since) override {
    if (Version_ >= since) WriteByte(S_, v);
  }
  void Str(const char*, std::string& v, int32_t since) override {
    if (Version_ >= since) WriteString(S_, v);
  }

 private:
  TStream& S_;
  int32_t Version_;
};

// The size of the smallest record of `version`: every field at its least.
class TSizer : public TContSelFieldVisitor {
 public:
  explicit TSizer(int32_t version) : Version_(version) {}
  void I32(const char*, int32_t&, int32_t since) override { Add(since, 4); }
  void U8(const char*, uint8_t&, int32_t since) override { Add(since, 1); }
  // A string's smallest form is its 4-byte length prefix with no bytes.
  void Str(const char*, std::string&, int32_t since) override { Add(since, 4); }
  int64_t Bytes = 0;

 private:
  void Add(int32_t since, int64_t n) {
    if (Version_ >= since) Bytes += n;
  }
  int32_t Version_;
};

}  // namespace

const char TContSelList::kBadMagic[] =
    "OpalPreviewMenu:\x82\xB1\x82\xCC\x83t\x83@\x83\x43\x83\x8B\x8C`\x8E\xAE\x82\xC9\x82\xCD\x91\xCE\x89\x9E\x82\xB5\x82"
    "\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1";
const char TContSelList::kBadVersion[] =
    "OpalPreviewMenu:\x82\xB1\x82\xCC\x83o\x81[\x83W\x83\x87\x83\x93\x82\xCC\x83t\x83@\x83\x43\x83\x8B\x8C`\x8E\xAE\x82"
    "\xC9\x82\xCD\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1";

// These calls give the record's field order in the file. The third argument is the first version
// that stores the field, so moving or inserting a call changes the format of every version that
// includes it.
void TContSelButton::Fields(TContSelFieldVisitor& v) {
  v.I32("X", X, 100);
  v.I32("Y", Y, 100);
  v.Str("Normal", Normal, 100);
  v.U8("CaptureMask", CaptureMask, 100);
  v.Str("Name", Name, 100);
  v.Str("Hover", Hover, 100);
  v.Str("Leave", Leave, 100);
  v.Str("Click", Click, 100);
  v.Str("Disabled", Disabled, 101);
  v.Str("DisabledHover", DisabledHover, 103);
  v.Str("DisabledLeave", DisabledLeave, 103);
  v.Str("HoverEffect", HoverEffect, 100);
  v.Str("LeaveEffect", LeaveEffect, 100);
  v.Str("ClickEffect", ClickEffect, 100);
  v.Str("DisabledHoverEffect", DisabledHoverEffect, 102);
  v.Str("DisabledLeaveEffect", DisabledLeaveEffect, 102);
  v.I32("EffectX", EffectX, 100);
  v.I32("EffectY", EffectY, 100);
  v.Str("Cursor", Cursor, 100);
  v.Str("Selected", Selected, 104);
  v.Str("SelectedHover", SelectedHover, 104);
  v.Str("SelectedLeave", SelectedLeave, 104);
  v.Str("SelectedHoverEffect", SelectedHoverEffect, 104);
  v.Str("SelectedLeaveEffect", SelectedLeaveEffect, 104);
  v.I32("Group", Group, 104);
  v.Str("SelectEffect", SelectEffect, 105);
  v.Str("DeselectEffect", DeselectEffect, 106);
}

std::vector<std::string*> TContSelButton::FileNames() {
  class TNames : public TContSelFieldVisitor {
   public:
    void I32(const char*, int32_t&, int32_t) override {}
    void U8(const char*, uint8_t&, int32_t) override {}
    void Str(const char* name, std::string& v, int32_t) override {
      // Name is left out because it is the item's own name, not a file. The returned pointers
      // address this item's fields and are valid only while the item lives.
      if (std::strcmp(name, "Name") != 0) Out.push_back(&v);
    }
    std::vector<std::string*> Out;
  } names;
  Fields(names);
  return names.Out;
}

void TContSelList::Read(TStream& s) {
  *this = {};
  // The magic and three digits are read in one call, and a short read is allowed here. A file
  // shorter than the magic then throws kBadMagic, while one cut inside the version throws
  // kBadVersion.
  char head[kMagicLength + 3] = {};
  const int64_t got = s.Read(head, sizeof head);
  if (got < static_cast<int64_t>(kMagicLength) || std::memcmp(head, kMagic, kMagicLength) != 0)
    throw EFormatError(kBadMagic);
  // Three digits; anything else counts as 0.
  int32_t version = 0;
  for (size_t i = kMagicLength; i < sizeof head; ++i) {
    if (got < static_cast<int64_t>(sizeof head) || head[i] < '0' || head[i] > '9') {
      version = 0;
      break;
    }
    // Digits '1', '0', '4' give 1, then 10, then 104.
    version = version * 10 + (head[i] - '0');
  }
  if (version < kContSelFirstVersion || version > kContSelLastVersion) throw EFormatError(kBadVersion);
  Version = version;
  Width = ReadInt32(s);
  Height = ReadInt32(s);
  const int32_t count = ReadInt32(s);
  TSizer sizer(version);
  TContSelButton probe;
  probe.Fields(sizer);
  // sizer.Bytes is the least size of one record at this version. Version 100 has 4 int32s, 1 byte
  // and 9 strings, which is 16 + 1 + 36 = 53 bytes, so 530 bytes left allow at most 10 items.
  // Dividing the remaining bytes, rather than multiplying the count, avoids overflow.
  if (count < 0 || count > kMaxItems || count > s.Remaining() / sizer.Bytes)
    throw EFormatError(Format("menu file: %d items do not fit the %lld bytes left", count,
                              static_cast<long long>(s.Remaining())));
  Items.resize(static_cast<size_t>(count));
  TReader reader(s, version);
  for (size_t i = 0; i < Items.size(); ++i) {
    try {
      Items[i].Fields(reader);
    } catch (const EOpalError& e) {
      const std::string what = Format("menu file: item %zu: %s", i, e.what());
      *this = {};
      throw EFormatError(what);
    }
  }
}

void TContSelList::Write(TStream& s, int32_t version) const {
  if (version < kContSelFirstVersion || version > kContSelLastVersion)
    throw EFormatError(Format("menu file version %d is not supported (%d to %d)", version, kContSelFirstVersion,
                              kContSelLastVersion));
  // to_string gives exactly three digits only because the check above keeps the version within 100
  // … 106, which is the form Read expects.
  const std::string head = std::string(kMagic) + std::to_string(version);
  s.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
  WriteInt32(s, Width);
  WriteInt32(s, Height);
  WriteInt32(s, static_cast<int32_t>(Items.size()));
  TWriter writer(s, version);
  // Fields takes a non-const item, hence the cast; TWriter only reads the fields.
  for (const TContSelButton& item : Items) const_cast<TContSelButton&>(item).Fields(writer);
}

std::string ContSelFolder(std::string_view file) {
  const size_t slash = cp932::LastDelimiter(file);
  // With no delimiter the folder is empty, so relative names resolve as they are given.
  return slash == std::string_view::npos ? std::string() : std::string(file.substr(0, slash + 1));
}

std::string ResolveContSelName(std::string_view folder, std::string_view name) {
  // Names of at most one character, names starting with '\', and names with ':' second are kept as
  // they are. Other names without a leading '..\' are appended, so the folder must end in its
  // delimiter, as ContSelFolder returns it.
  if (name.size() <= 1 || name[0] == '\\' || name[1] == ':') return std::string(name);
  if (name.substr(0, 3) != "..\\") return std::string(folder) + std::string(name);
  std::vector<std::string> parts;
  // The folder's trailing delimiter is dropped before splitting so the climb starts from its last
  // real part.
  if (!folder.empty()) parts = cp932::SplitPath(folder.substr(0, folder.size() - 1));
  // Climbing stops at the root: a share's "\\server\share", a drive's
  // letter, the leading "\" of an absolute folder.
  size_t root = 0;
  // Two leading empty parts are treated as a share, so the server and share names join the root,
  // up to four parts. Example: folder '\\srv\share\menu\' with '..\..\a.png' climbs only to
  // '\\srv\share\a.png'.
  if (parts.size() >= 2 && parts[0].empty() && parts[1].empty()) root = std::min<size_t>(4, parts.size());
  else if (!parts.empty() && (parts[0].empty() || (parts[0].size() == 2 && parts[0][1] == ':'))) root = 1;
  while (name.substr(0, 3) == "..\\") {
    name.remove_prefix(3);
    // Any '..\' beyond the root is consumed without climbing further.
    if (parts.size() > root) parts.pop_back();
  }
  std::string out;
  // Every part is followed by '\', so a root made of empty parts brings back its leading
  // delimiters.
  for (const std::string& p : parts) out += p + "\\";
  return out + std::string(name);
}

}  // namespace opal
