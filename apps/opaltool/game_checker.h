// TGameChecker: a game opened as the player opens it, every entry read by
// the reader the player would use for it, and every literal target of the
// pages (pages and labels of jumps and calls, handler pages and labels,
// pictures, films and sounds named by object properties) looked up.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storage/stream.h"
#include "storage/vr_file_manager.h"

namespace opal {
class TPage;
}

namespace opaltool {

enum class TProblemKind { Damaged, Missing, Unsupported };

const char* ProblemKindName(TProblemKind kind);

struct TCheckProblem {
  TProblemKind Kind = TProblemKind::Damaged;
  std::string Entry;  // CP932, as the game names it
  int32_t Line = 0;   // a page's line, 0 for none
  std::string Message;  // CP932
};

class TGameChecker {
 public:
  // Called before each entry is read, with its index and the total.
  using TProgress = std::function<void(int index, int total, const std::string& entry)>;

  explicit TGameChecker(const std::string& game_dir);
  ~TGameChecker();

  void Run(const TProgress& progress = {});

  std::vector<TCheckProblem> Problems;
  int EntriesRead = 0;

 private:
  struct TReference {
    std::string From;  // the page
    int32_t Line = 0;
    std::string Target;  // a page or a file
    std::string Label;   // a handler's label
    int32_t Index = -1;  // a jump's or call's command index, -1 for none
    bool Page = false;
  };

  void OpenSources();
  std::vector<std::string> EntryNames();
  void ReadEntry(const std::string& name);
  void CheckPage(const std::string& name, opal::TMemoryStream& data);
  void Resolve(const TReference& r);
  void Report(TProblemKind kind, const std::string& entry, int32_t line, const std::string& message);

  std::string GameDir_;
  opal::TVrFileManager Files_;
  int32_t TileSeed_ = 0;
  std::map<std::string, std::unique_ptr<opal::TPage>> Pages_;  // by upper-case name
  std::vector<TReference> References_;
};

}  // namespace opaltool
