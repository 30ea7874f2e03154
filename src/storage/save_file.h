// TSaveFile: save.dat, the archive that holds a player installation's
// saved games, its status data and the files a game saved itself. Every
// rewrite keeps the entries it does not replace with their stored bytes,
// goes through the atomic writer, and leaves the previous file as
// save.dat.bak. A file that cannot be read as an archive is renamed aside
// (save.dat.damaged, numbered when taken), never deleted, and the next
// write starts a fresh file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/atomic_file.h"
#include "storage/stream.h"
#include "storage/vr_files.h"

namespace opal {

// Where save.dat lives. The game's folder when it may be written;
// otherwise a folder of the user's own, $XDG_DATA_HOME/opal/<folder
// name>-<hash of its absolute path>/ (default ~/.local/share), which is
// read from when it holds a save.dat, else the game folder's is read. A
// folder given by the user overrides both.
struct TSaveLocation {
  std::string ReadPath;   // the save.dat read
  std::string WritePath;  // the save.dat written
  static TSaveLocation For(const std::string& game_folder, const std::string& chosen_folder = "");
  // The folder of the user's own for a game folder.
  static std::string UserFolderFor(const std::string& game_folder);
};

class TSaveFile {
 public:
  static constexpr const char* kStatusEntry = "STATUSSAVEDATA";
  static constexpr const char* kSlotPrefix = "GAMESAVEDATA";
  static constexpr const char* kGameFilePrefix = "save:";

  explicit TSaveFile(TSaveLocation location, TFileSystemCalls& calls = TFileSystemCalls::System());
  const TSaveLocation& Location() const { return Location_; }

  // Reads the directory of the file: false when there is none. A file that
  // is no readable archive is renamed aside (reported once) and counts as
  // none.
  bool Open();
  bool IsOpen() const { return Archive_ != nullptr; }
  // The names of the entries in file order (after Open).
  std::vector<std::string> Names() const;
  bool Has(std::string_view name) const;
  // The content of an entry; false when there is no such entry. A damaged
  // entry throws (EFormatError, EStreamError).
  bool Read(std::string_view name, TMemoryStream& out);
  // The first `count` bytes of an entry's content (fewer when it is
  // shorter), inflating no more than that.
  bool ReadHead(std::string_view name, size_t count, std::vector<uint8_t>& out);
  // Whether an entry's stored bytes match the checksum written for them
  // (an entry whose checksum covers its content passes unread).
  bool StoredBytesIntact(std::string_view name);
  // Renames the file aside as damaged; the next write starts a fresh one.
  void SetAside(const std::string& why);

  // Rewrites the file with these entries replaced (or added at the end, in
  // this order); every other entry is kept byte for byte. Throws
  // EStreamError (the old file stays) when the file cannot be written.
  void Write(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries);
  // One entry written, a failure reported; false then.
  bool WriteEntry(const std::string& name, const std::vector<uint8_t>& bytes);

 private:
  TSaveLocation Location_;
  TFileSystemCalls& Calls_;
  std::unique_ptr<TVrFileCollection> Archive_;
};

// The slot number of an entry name "GAMESAVEDATA<n>" (case-sensitive);
// false for any other name.
bool SlotOfEntry(std::string_view name, int32_t& slot);
std::string SlotEntryName(int32_t slot);

}  // namespace opal
