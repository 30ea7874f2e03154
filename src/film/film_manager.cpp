/*
 * Loads a film or motion from a stream, writes it back at a chosen version, and turns stored link
 * indices into chains of tracks. Load checks the magic and version, then reads the header and each
 * track through one shared field visitor; SaveToStream writes through the same visitor calls.
 * ResolveChains must run after the tracks are set, because it fills each track's index, link,
 * follower and effective start, and the film's length. FieldsLostAt saves a film, loads it back,
 * and compares text dumps of the two to list the fields a version drops.
 */
#include "film/film_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "common/cp932.h"
#include "common/error.h"
#include "components/brio_collection.h"
#include "film/film_binary.h"
#include "film/film_text.h"
#include "storage/stream.h"
#include "storage/vr_file_manager.h"

namespace opal {

namespace {

// Ten name characters followed by three version digits.
constexpr size_t kMagicLength = 13;
constexpr size_t kMagicNameLength = 10;
// A track takes at least its type byte and its common record.
constexpr int64_t kMinTrackBytes = 1 + 6 * 4 + 3;

// Sets of tracks joined by accepted links, to refuse a link that would
// close a cycle: every set is one tree of links, so a link from a track
// (the root of its tree, since it has no link yet) to a track of its own
// set would close one.
class TLinkSets {
 public:
  // Each track starts as its own one-member set.
  explicit TLinkSets(size_t n) : Parent_(n) { std::iota(Parent_.begin(), Parent_.end(), size_t{0}); }
  size_t Find(size_t i) {
    while (Parent_[i] != i) i = Parent_[i] = Parent_[Parent_[i]];
    return i;
  }
  // Returns false when both are already in one set, which ResolveChains reads as a link that would
  // close a cycle.
  bool Join(size_t a, size_t b) {
    a = Find(a), b = Find(b);
    if (a == b) return false;
    Parent_[a] = b;
    return true;
  }

 private:
  std::vector<size_t> Parent_;
};

}  // namespace

int32_t FilmSaturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Ranges are checked before the cast, because casting an out-of-range double to int32 is
// undefined; both limits are exact doubles, so -3.7 gives -3 and 3e9 gives INT32_MAX.
int32_t FilmSaturatedTrunc(double v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

TFilmManager::TFilmManager() = default;
TFilmManager::~TFilmManager() { Clear(); }

// SkipMediaLoad, ImageCache, Measurer, MediaErrors and the playback fields are left as they are.
void TFilmManager::Clear() {
  Tracks_.clear();
  Starts_.clear();
  Wipes_.clear();
  LastWipe = nullptr;
  Magic = kFilmMagicCinema;
  Version = kFilmLastVersion;
  StageSize = {};
  BackColor = -1;
  Relative = false;
  FileOrigin = {};
  LoopStart = 0;
  Folder.clear();
  FilmLength_ = 0;
}

TCustomFrameList* TFilmManager::Track(int32_t i) const {
  return i >= 0 && i < Count() ? Tracks_[static_cast<size_t>(i)].get() : nullptr;
}

// Dropping the gathered starts and wipes makes PreparePlayback gather them again; links are not
// resolved here, so callers run ResolveChains after adding.
TCustomFrameList& TFilmManager::AddTrack(std::unique_ptr<TCustomFrameList> track) {
  Tracks_.push_back(std::move(track));
  Starts_.clear();
  Wipes_.clear();
  return *Tracks_.back();
}

int32_t TFilmManager::IndexOf(const TCustomFrameList* track) const {
  for (size_t i = 0; i < Tracks_.size(); ++i)
    if (Tracks_[i].get() == track) return static_cast<int32_t>(i);
  return -1;
}

void TFilmManager::HeaderFields(TFilmFieldVisitor& v) {
  v.Pos("StageSize", StageSize);
  v.I32("BackColor", BackColor);
  // The flag passes through a byte so one call can both read and write it; any nonzero byte that
  // is read becomes true.
  uint8_t relative = Relative ? 1 : 0;
  v.U8("Relative", relative, 102);
  Relative = relative != 0;
  v.Pos("FileOrigin", FileOrigin, 104);
  v.I32("LoopStart", LoopStart, 106, TFilmUnit::Frames);
}

void TFilmManager::LoadFromFile(TVrFileManager& files, const std::string& name) {
  TMemoryStream data;
  files.LoadToStream(data, name);
  // Rewinds so Load starts at the first byte.
  data.SetPosition(0);
  Load(data, name);
}

void TFilmManager::Load(TStream& s, const std::string& name) {
  // Clearing first means a load that fails part way leaves no tracks from this file or the
  // previous one.
  Clear();
  try {
    const size_t slash = cp932::LastDelimiter(name);
    // Folder keeps its trailing separator so ResolveName can prefix it as is; a name without one
    // gives an empty folder.
    Folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    char magic[kMagicLength] = {};
    const int64_t got = s.Read(magic, kMagicLength);
    const std::string_view kind(magic, kMagicNameLength);
    // An unknown or short magic is not an error: the film stays empty but keeps its folder.
    if (got < static_cast<int64_t>(kMagicNameLength) || (kind != kFilmMagicCinema && kind != kFilmMagicMotion)) {
      const std::string folder = Folder;
      Clear();
      Folder = folder;
      return;
    }
    if (got < static_cast<int64_t>(kMagicLength)) throw EStreamError("the film's header ends early");
    const std::string digits(magic + kMagicNameLength, 3);
    // The digits are checked first because std::stoi would accept a sign or leading spaces and
    // throws its own exceptions rather than EOpalError.
    if (digits.find_first_not_of("0123456789") != std::string::npos)
      throw EFormatError("film version '" + digits + "' is not a number");
    const int32_t version = std::stoi(digits);
    if (version < kFilmFirstVersion || version > kFilmLastVersion)
      throw EFormatError(Format("film version %d is not supported (%d to %d)", version, kFilmFirstVersion,
                                kFilmLastVersion));
    Magic.assign(kind);
    Version = version;
    TFilmBinaryReader reader(s, version);
    HeaderFields(reader);
    const int32_t count = ReadInt32(s);
    // Each track needs at least 28 bytes, so with 280 bytes left at most 10 tracks are accepted; a
    // larger count is refused before any track is read.
    if (count < 0 || count > s.Remaining() / kMinTrackBytes)
      throw EFormatError(Format("track count %d beyond the bytes left", count));
    for (int32_t i = 0; i < count; ++i) {
      // The type byte's high bit is masked off; MakeFrameList returns none for a code that names
      // no track type.
      const int32_t code = ReadByte(s) & 0x7F;
      std::unique_ptr<TCustomFrameList> track = MakeFrameList(code, *this);
      if (!track) throw EFormatError(Format("track %d: type code %d is not a track type", i, code));
      try {
        track->Fields(reader);
        track->AfterRead(version);
      } catch (const EOpalError& e) {
        throw EFormatError(Format("track %d (%s): %s", i, FrameListKindName(track->Type()), e.what()));
      }
      AddTrack(std::move(track));
    }
  } catch (const EOpalError& e) {
    // The film is emptied again, including its folder, and the error is prefixed with the file
    // name.
    Clear();
    throw EFormatError(name + ": " + e.what());
  }
  // Runs only after a load that succeeded.
  ResolveChains();
  if (!SkipMediaLoad)
    for (auto& track : Tracks_) track->LoadMedia();
}

void TFilmManager::ResolveChains() {
  const size_t n = Tracks_.size();
  TLinkSets sets(n);
  Starts_.clear();
  Wipes_.clear();
  // Indices are set first so `done` and StartsOf can index by track.
  for (size_t i = 0; i < n; ++i) Tracks_[i]->Index_ = i;
  for (size_t i = 0; i < n; ++i) {
    TCustomFrameList& t = *Tracks_[i];
    t.Link = nullptr;
    t.Follower_ = nullptr;
    const int32_t j = t.LinkIndex;
    // Tracks 0→1 and 1→0: track 0's link joins {0,1}; track 1's link to 0 finds the same root and
    // is refused.
    if (j >= 0 && static_cast<size_t>(j) < n && sets.Join(i, static_cast<size_t>(j))) t.Link = Tracks_[j].get();
    // A refused or out-of-range link is stored as -1, so a later save writes it as having no link.
    t.LinkIndex = t.Link != nullptr ? j : -1;
  }
  // Walking backwards means the earliest track linking to a given one is assigned last, so it is
  // the one kept.
  for (size_t i = n; i-- > 0;) {
    TCustomFrameList& t = *Tracks_[i];
    if (t.Link != nullptr) t.Link->Follower_ = &t;  // the first follower in film order wins
  }
  // Effective starts: each chain is walked once from its first track.
  std::vector<char> done(n, 0);
  std::vector<TCustomFrameList*> chain;
  FilmLength_ = 0;
  for (size_t i = 0; i < n; ++i) {
    chain.clear();
    // Links point to the track being followed, so the walk goes toward the chain's first track and
    // stops at one whose start is already known.
    for (TCustomFrameList* t = Tracks_[i].get(); t != nullptr; t = t->Link) {
      if (done[t->Index_]) break;
      chain.push_back(t);
    }
    // Track 2 starts at 5 and lasts 10, track 1 links to 2 and lasts 20, track 0 links to 1: the
    // reversed walk gives 5, 15 and 35; a linked track's own StartFrame is ignored.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      TCustomFrameList& t = **it;
      t.EffectiveStart_ = t.Link == nullptr ? t.StartFrame
                                            : FilmSaturate(int64_t{t.Link->EffectiveStart_} + t.Link->TrackLength);
      done[t.Index_] = 1;
    }
  }
  // Starts at 0, so a film with no tracks, or only negative ends, has length 0.
  for (auto& t : Tracks_)
    FilmLength_ = std::max(FilmLength_, FilmSaturate(int64_t{t->EffectiveStart_} + t->TrackLength));
}

std::string TFilmManager::ResolveName(std::string_view file) const {
  // The size check also guards the access to file[1].
  if (file.size() <= 1 || file[0] == '\\' || file[1] == ':') return std::string(file);
  if (file.substr(0, 3) != "..\\") return Folder + std::string(file);
  std::vector<std::string> parts;
  // The trailing separator is dropped before splitting.
  if (!Folder.empty()) parts = cp932::SplitPath(std::string_view(Folder).substr(0, Folder.size() - 1));
  // An absolute folder keeps its root (the empty first part).
  const size_t root = !parts.empty() && parts[0].empty() ? 1 : 0;
  // With Folder "C:\a\b\", "..\..\x.bmp" pops "b" and "a" and gives "C:\x.bmp".
  while (file.substr(0, 3) == "..\\") {
    file.remove_prefix(3);
    if (parts.size() > root) parts.pop_back();
  }
  std::string out;
  for (const std::string& p : parts) out += p + "\\";
  return out + std::string(file);
}

void TFilmManager::SaveToStream(TStream& s, int32_t version) const {
  if (version < kFilmFirstVersion || version > kFilmLastVersion)
    throw EFormatError(Format("film version %d is not supported (%d to %d)", version, kFilmFirstVersion,
                              kFilmLastVersion));
  // Everything is built in memory first, so `s` receives nothing when a field cannot be written.
  TMemoryStream out;
  // For example "OpalCinema" followed by "105".
  const std::string magic = Magic + Format("%03d", version);
  out.WriteBuffer(magic.data(), static_cast<int64_t>(magic.size()));
  TFilmBinaryWriter writer(out, version);
  try {
    // HeaderFields is non-const because the same pass also serves reading.
    const_cast<TFilmManager*>(this)->HeaderFields(writer);
  } catch (const EOpalError& e) {
    throw EFormatError(Format("header: %s", e.what()));
  }
  WriteInt32(out, Count());
  for (int32_t i = 0; i < Count(); ++i) {
    TCustomFrameList& t = *Tracks_[static_cast<size_t>(i)];
    WriteByte(out, static_cast<uint8_t>(t.Type()));
    try {
      t.Fields(writer);
    } catch (const EOpalError& e) {
      throw EFormatError(Format("track %d (%s): %s", i, FrameListKindName(t.Type()), e.what()));
    }
  }
  s.WriteBuffer(out.Memory(), out.Size());
}

std::vector<std::string> FieldsLostAt(const TFilmManager& film, int32_t version) {
  TMemoryStream bytes;
  film.SaveToStream(bytes, version);
  bytes.SetPosition(0);
  TFilmManager back;
  back.SkipMediaLoad = true;
  // An empty name leaves the reloaded film without a folder, and its media are not loaded.
  back.Load(bytes, "");
  // Both are dumped at the last version so every field appears in both dumps, and the line counts
  // match.
  const std::vector<std::string> before = cp932::SplitLines(DumpFilmText(film, kFilmLastVersion));
  const std::vector<std::string> after = cp932::SplitLines(DumpFilmText(back, kFilmLastVersion));
  std::vector<std::string> lost;
  std::string where = "header";
  int32_t track = -1;
  for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
    std::string_view line = before[i];
    while (!line.empty() && line[0] == ' ') line.remove_prefix(1);
    const std::string field(line.substr(0, line.find(' ')));
    if (field == "track") {
      where = Format("track %d (%s)", ++track, std::string(line.substr(6)).c_str());
      continue;
    }
    // Only lines that differ between the dumps are reported, under the header or the last track
    // seen.
    if (before[i] != after[i])
      lost.push_back(Format("%s: %s is left out: version %d has no such field", where.c_str(), field.c_str(),
                            version));
  }
  return lost;
}

}  // namespace opal
