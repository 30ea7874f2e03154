/*
 * Answers the expression library's file questions from a TVrFileManager: whether a file exists,
 * whole-file reads, folder listings, the save folder, and in-memory files written into its first
 * source.
 */
#include "expr/file_func_host.h"

#include "common/cp932.h"
#include "storage/disk_path.h"
#include "storage/stream.h"
#include "storage/vr_file_manager.h"
#include "storage/vr_files.h"

namespace opal {

bool TFileFuncHost::FileExists(std::string_view name) { return Files_.Exists(name); }

std::optional<std::string> TFileFuncHost::ReadGameFile(std::string_view name) {
  if (!Files_.Exists(name)) return std::nullopt;
  try {
    TMemoryStream stream;
    Files_.LoadToStream(stream, name);
    const std::vector<uint8_t>& bytes = stream.Bytes();
    return std::string(bytes.begin(), bytes.end());
  } catch (const std::exception&) {
    // A load that throws counts as a missing file.
    return std::nullopt;
  }
}

std::vector<std::string> TFileFuncHost::ListGameFolder(std::string_view dir) {
  std::vector<std::string> names;
  Files_.ListFiles(dir, names);
  for (std::string& n : names) {
    // Names that start with dir are returned relative to it.
    if (cp932::StartsWithText(n, dir)) n.erase(0, dir.size());
  }
  return names;
}

std::string TFileFuncHost::SaveFolder() {
  const std::string& folder = Files_.DataFolder();
  return !folder.empty() && TDiskPath::IsDir(folder) ? folder : std::string();
}

bool TFileFuncHost::WriteMemFile(std::string_view name, const std::vector<uint8_t>& bytes) {
  // With no source there is nowhere to put the file.
  if (Files_.SourceCount() == 0) return false;
  TVrFileCollection& first = Files_.Source(0);
  TVrFile* entry = first.FindEntry(name);
  // An existing entry is reused, so a second write replaces the first one's bytes and size.
  if (entry == nullptr) entry = first.AddMemoryFile(name);
  entry->Memory = std::make_unique<TSkMemoryStream>();
  entry->Memory->Bytes() = bytes;
  entry->Size = static_cast<int64_t>(bytes.size());
  entry->Stored = 1;
  return true;
}

}  // namespace opal
