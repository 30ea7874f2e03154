/*
 * Decides where the saves live and keeps them as named entries of one archive file. TSaveLocation
 * picks a read path and a write path: a chosen folder, else the game's own folder when writable,
 * else a per-user folder keyed by the game folder's absolute path, still reading the game folder's
 * file until a user copy exists. TSaveFile opens the read path as an archive, moves an unreadable
 * file aside, and on each write merges new entries into the current ones, keeps the old file as a
 * backup and replaces the file atomically. Slot entries are named by a prefix and a decimal
 * number.
 */
#include "storage/save_file.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/cp932.h"
#include "common/diagnostics.h"
#include "common/error.h"
#include "storage/big_stream.h"
#include "storage/disk_path.h"
#include "storage/zlib_codec.h"

namespace opal {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // "save.dat" with no slash lives in the current folder "."; "/a/save.dat" gives "/a".
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // Errors such as a missing path or no permission read as false instead of throwing.
  return std::filesystem::is_regular_file(path, ec);
}

uint64_t Fnv1a(std::string_view text) {
  // The 64-bit FNV-1a hash, used only to tell apart game folders that share a last name.
  uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : text) {
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

// The previous file as save.dat.bak: a second name for its bytes, put in
// place by a rename, or a copy where the file system has no links.
void KeepBackup(const std::string& path, TFileSystemCalls& calls) {
  // With no earlier file there is nothing to keep, and an older backup is left as it is.
  if (!FileExists(path)) return;
  const std::string bak = path + ".bak";
  const std::string link_name = bak + ".new";
  ::unlink(link_name.c_str());
  if (::link(path.c_str(), link_name.c_str()) == 0) {
    // The rename replaces any older backup in one step; on failure the extra name is dropped and
    // the old backup stays.
    if (calls.Rename(link_name, bak) != 0) ::unlink(link_name.c_str());
    return;
  }
  // Where hard links are refused the bytes are copied, and the copy is written atomically too.
  TMemoryStream old;
  old.LoadFromFile(path);
  WriteFileAtomic(bak, old.Bytes(), calls);
}

}  // namespace

std::string TSaveLocation::UserFolderFor(const std::string& game_folder) {
  std::error_code ec;
  // An error from absolute() leaves an empty path, which ends up named "game" below.
  std::string absolute = std::filesystem::absolute(game_folder, ec).lexically_normal().string();
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  std::string name = std::filesystem::path(absolute).filename().string();
  // The root folder "/" has no last name, so it is called "game".
  if (name.empty()) name = "game";
  std::string base;
  // A relative XDG_DATA_HOME is ignored, as the XDG rules require; /tmp is the last resort when
  // HOME is unset too.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    base = std::string(home) + "/.local/share";
  } else {
    base = "/tmp";
  }
  char hash[17];
  // Sixteen hex digits plus the terminator fill the 17 bytes; for example "/games/foo" yields
  // ".../opal/foo-" followed by the hash of "/games/foo", then "/".
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(absolute)));
  return WithSlash(base) + "opal/" + name + "-" + hash + "/";
}

TSaveLocation TSaveLocation::For(const std::string& game_folder, const std::string& chosen_folder) {
  TSaveLocation l;
  // A folder chosen by the player is used for both reading and writing, whether or not it is
  // writable.
  if (!chosen_folder.empty()) {
    l.ReadPath = l.WritePath = WithSlash(chosen_folder) + "save.dat";
    return l;
  }
  const std::string own = WithSlash(game_folder.empty() ? std::string(".") : game_folder) + "save.dat";
  // Only the folder's write permission is checked, not whether save.dat itself exists.
  if (::access(FolderOf(own).c_str(), W_OK) == 0) {
    l.ReadPath = l.WritePath = own;
    return l;
  }
  l.WritePath = UserFolderFor(game_folder.empty() ? std::string(".") : game_folder) + "save.dat";
  // Until the user folder holds a save, the game folder's file is read, so saves shipped with the
  // game still load.
  l.ReadPath = FileExists(l.WritePath) ? l.WritePath : own;
  return l;
}

TSaveFile::TSaveFile(TSaveLocation location, TFileSystemCalls& calls) : Location_(std::move(location)), Calls_(calls) {}

bool TSaveFile::Open() {
  // Any earlier archive is closed first, so a failed open leaves no archive at all.
  Archive_.reset();
  if (!FileExists(Location_.ReadPath)) return false;
  auto archive = std::make_unique<TVrFileCollection>();
  try {
    auto stream = std::make_unique<TSkBigFileStream>(Location_.ReadPath, fm::OpenRead | fm::ShareDenyWrite);
    archive->OpenStream(std::move(stream));
  } catch (const std::exception& e) {
    // The unreadable file is moved aside and reported; the caller then goes on as if there were no
    // saves.
    SetAside(e.what());
    return false;
  }
  // Entries come from the archive alone: a file of the same name in the
  // folder never stands in for one.
  archive->BaseFolder.clear();
  archive->ArchiveFileName = Location_.ReadPath;
  archive->KeepStoredEntries = true;
  Archive_ = std::move(archive);
  return true;
}

std::vector<std::string> TSaveFile::Names() const {
  std::vector<std::string> names;
  if (Archive_ == nullptr) return names;
  for (int32_t i = 0; i < Archive_->Count(); ++i) {
    // The end-of-archive marker is an entry of the archive but never a save; Has hides it the same
    // way.
    if (Archive_->Entry(i)->Name() != kEofEntryName) names.push_back(Archive_->Entry(i)->Name());
  }
  return names;
}

bool TSaveFile::Has(std::string_view name) const {
  const TVrFile* e = Archive_ != nullptr ? Archive_->FindEntry(name) : nullptr;
  return e != nullptr && e->Name() != kEofEntryName;
}

bool TSaveFile::Read(std::string_view name, TMemoryStream& out) {
  if (!Has(name)) return false;
  // Has has already checked the entry exists, so FindEntry cannot return null here.
  Archive_->LoadEntry(*Archive_->FindEntry(name), out);
  return true;
}

bool TSaveFile::ReadHead(std::string_view name, size_t count, std::vector<uint8_t>& out) {
  out.clear();
  if (!Has(name)) return false;
  const TVrFile& e = *Archive_->FindEntry(name);
  TSkBigStream& s = *Archive_->ArchiveStream;
  // A damaged directory could point outside the file; this is reported rather than read.
  if (e.Offset < 0 || e.Size < 0 || e.Offset + e.Size > s.GetSize()) {
    throw EStreamError(Format("%s: entry lies past the end of the archive", e.Name().c_str()));
  }
  s.SetPosition(e.Offset);
  if (e.Stored != 0) {
    // A stored entry gives at most its own size: asking 64 bytes of a 10-byte entry returns 10.
    out.resize(static_cast<size_t>(std::min<int64_t>(e.Size, static_cast<int64_t>(count))));
    s.ReadBuffer(out.data(), static_cast<int64_t>(out.size()));
    return true;
  }
  // A compressed entry is inflated only until `count` bytes are out, reading its data 4096 bytes
  // at a time.
  out.resize(count);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw EFormatError("cannot start inflating");
  std::vector<uint8_t> in(4096);
  int64_t left = e.Size;
  int rc = Z_OK;
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(count);
  while (z.avail_out > 0 && rc != Z_STREAM_END) {
    if (z.avail_in == 0) {
      // Input used up before the stream end returns whatever has been inflated so far.
      if (left == 0) break;
      const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(in.size()));
      s.ReadBuffer(in.data(), n);
      left -= n;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(n);
    }
    rc = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR only means no progress was possible, so it is not taken as damage.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
  }
  // An entry that inflates to 20 bytes when 64 were asked for leaves 44 unused, so `got` is 20.
  const size_t got = count - z.avail_out;
  inflateEnd(&z);
  if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
    throw EFormatError(Format("%s: damaged compressed data", e.Name().c_str()));
  }
  out.resize(got);
  return true;
}

bool TSaveFile::StoredBytesIntact(std::string_view name) {
  if (!Has(name)) return false;
  const TVrFile& e = *Archive_->FindEntry(name);
  // An entry whose CrcOfContent is non-zero is reported intact without its bytes being read.
  if (e.CrcOfContent != 0) return true;
  TSkBigStream& s = *Archive_->ArchiveStream;
  // Unlike ReadHead, an entry outside the archive is answered false rather than thrown.
  if (e.Offset < 0 || e.Size < 0 || e.Offset + e.Size > s.GetSize()) return false;
  s.SetPosition(e.Offset);
  // The CRC covers the bytes as stored, compressed or not, read in pieces of at most 0x100000
  // bytes.
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min<int64_t>(e.Size, 0x100000)));
  uint32_t crc = 0;
  for (int64_t left = e.Size; left > 0;) {
    const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(chunk.size()));
    s.ReadBuffer(chunk.data(), n);
    crc = Crc32(chunk.data(), static_cast<size_t>(n), crc);
    left -= n;
  }
  return crc == e.Crc;
}

void TSaveFile::SetAside(const std::string& why) {
  Archive_.reset();
  const std::string& path = Location_.ReadPath;
  std::string aside = path + ".damaged";
  // Names tried in turn: ".damaged", then ".damaged.1" up to ".damaged.999"; past that the last
  // name is used even if taken.
  for (int n = 1; std::filesystem::exists(aside) && n < 1000; ++n) aside = path + ".damaged." + std::to_string(n);
  // Calls_ is the injected file-system layer, so the rename goes through the same calls as the
  // saving does.
  const bool moved = Calls_.Rename(path, aside) == 0;
  ReportError(cp932::FromUtf8(path) + " is damaged (" + why + "); " +
              (moved ? "kept as " + cp932::FromUtf8(aside) + "; " : std::string("it is left as it is; ")) +
              "the game goes on without its saves");
  // A damaged file that could not be moved is never read again; the next
  // write starts a fresh file where saves are written.
  if (!moved) Location_.ReadPath = Location_.WritePath + (path == Location_.WritePath ? ".unreadable" : "");
}

void TSaveFile::Write(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
  // Reopening reads the current file again, so entries not given here are carried into the new
  // file.
  Open();
  // When there is no file, or it was just set aside as damaged, the new file starts with only
  // these entries.
  std::unique_ptr<TVrFileCollection> archive = std::move(Archive_);
  if (archive == nullptr) archive = std::make_unique<TVrFileCollection>();
  for (const auto& [name, bytes] : entries) {
    // An entry of the same name is dropped first, so a name never appears twice in the archive.
    archive->Remove(name);
    archive->AddMemoryFile(name)->Memory->Bytes() = bytes;
  }
  TSkBigMemoryStream out;
  archive->Write(out);
  archive.reset();  // the old file is closed before it is replaced
  const std::string& path = Location_.WritePath;
  std::error_code ec;
  // The per-user folder may not exist yet; a failure here shows up when the file is written.
  std::filesystem::create_directories(FolderOf(path), ec);
  // A backup is kept only when the file being replaced is the one that was read, not the game
  // folder's copy.
  if (path == Location_.ReadPath) KeepBackup(path, Calls_);
  WriteFileAtomic(path, out.Stream.Bytes(), Calls_);
  // From now on reads see the file just written.
  Location_.ReadPath = path;
}

bool TSaveFile::WriteEntry(const std::string& name, const std::vector<uint8_t>& bytes) {
  // Write throws on any failure; here that is reported and turned into false.
  try {
    Write({{name, bytes}});
    return true;
  } catch (const std::exception& e) {
    ReportError(std::string("cannot write ") + cp932::FromUtf8(Location_.WritePath) + ": " + e.what());
    return false;
  }
}

bool SlotOfEntry(std::string_view name, int32_t& slot) {
  const std::string_view prefix = TSaveFile::kSlotPrefix;
  // The name must start with the prefix; the prefix alone, or "-" alone after it, is refused
  // below.
  if (name.substr(0, prefix.size()) != prefix) return false;
  std::string_view rest = name.substr(prefix.size());
  bool negative = false;
  if (!rest.empty() && rest[0] == '-') {
    negative = true;
    rest.remove_prefix(1);
  }
  // At most ten digits, so the value cannot overflow int64 while parsing; no "+" sign is accepted.
  if (rest.empty() || rest.size() > 10) return false;
  int64_t v = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9') return false;
    // Leading zeros are allowed: "007" gives 7.
    v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  // Ten digits can still exceed the int32 range, e.g. "9999999999", which is refused.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  slot = static_cast<int32_t>(v);
  return true;
}

std::string SlotEntryName(int32_t slot) { return std::string(TSaveFile::kSlotPrefix) + std::to_string(slot); }

}  // namespace opal
