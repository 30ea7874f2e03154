/*
 * Registers the game's archives with the file manager at start-up, from either the executable and
 * its embedded resource or the folders and files given as arguments. Each archive is added in the
 * order found; a failure to open one stops start-up with an error naming that file.
 */
#include "storage/data_sources.h"

#include <cstdio>

#include "common/cp932.h"
#include "common/error.h"
#include "storage/disk_path.h"

namespace opal {

bool HasAppendedTrailer(const std::string& path) {
  if (!TDiskPath::IsFile(path)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char tail[2] = {};
  // A file shorter than two bytes fails the seek and so reads as having no trailer.
  const bool ok = std::fseek(f, -2, SEEK_END) == 0 && std::fread(tail, 1, 2, f) == 2;
  std::fclose(f);
  return ok && tail[0] == 'o' && tail[1] == 'q';
}

namespace {

// An archive that cannot be opened fails with its file's name.
void AddNamedArchive(TVrFileManager& files, const std::string& path) {
  try {
    files.AddArchive(path);
  } catch (const EOpalError& e) {
    // The path is turned into CP932 so the message shares the encoding of the archive's own error
    // text.
    throw EOpalError(cp932::FromUtf8(path) + ": " + e.what());
  }
}

}  // namespace

void FindDataSources(TVrFileManager& files, const std::string& executable, const std::vector<std::string>& args,
                     const TResourceModule& resources) {
  if (args.empty()) {
    // "/opt/g/game" gives "/opt/g/"; a name with no slash gives npos + 1 = 0 and so an empty
    // folder.
    files.SetDataFolder(executable.substr(0, executable.find_last_of('/') + 1));
    const std::vector<uint8_t>* dummy = resources.Find("DUMMY", "BINTYPE");
    // The resource is added only when it is at least two bytes long and ends in 'v','f'; any other
    // resource is ignored.
    if (dummy != nullptr && dummy->size() >= 2 && (*dummy)[dummy->size() - 2] == 'v' && dummy->back() == 'f') {
      files.AddResourceArchive(resources, "DUMMY", "BINTYPE");
    }
    if (HasAppendedTrailer(executable)) AddNamedArchive(files, executable);
    return;
  }
  // The first argument is also walked by the loop below, so it can be both the data folder and an
  // archive.
  files.SetDataFolder(args[0]);
  for (const std::string& a : args) {
    // A folder's game.dat wins over the argument itself; an argument that is neither adds nothing.
    const std::string dat = TDiskPath::WithSlash(a) + "game.dat";
    if (TDiskPath::IsFile(dat)) {
      AddNamedArchive(files, dat);
    } else if (HasAppendedTrailer(a)) {
      AddNamedArchive(files, a);
    }
  }
}

}  // namespace opal
