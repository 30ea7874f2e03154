// The part of TSysFuncHost that the game's files answer: the virtual file
// system of a file manager, its data folder as the save folder, and "mem:"
// files in its first source. The player's host extends it with the stage;
// `opaltool expr eval --data` uses it alone.
#pragma once

#include "expr/sys_func_host.h"

namespace opal {

class TVrFileManager;

class TFileFuncHost : public TSysFuncHost {
 public:
  explicit TFileFuncHost(TVrFileManager& files) : Files_(files) {}

  bool FileExists(std::string_view name) override;
  std::optional<std::string> ReadGameFile(std::string_view name) override;
  std::vector<std::string> ListGameFolder(std::string_view dir) override;
  std::string SaveFolder() override;
  bool WriteMemFile(std::string_view name, const std::vector<uint8_t>& bytes) override;

 protected:
  TVrFileManager& Files_;
};

}  // namespace opal
