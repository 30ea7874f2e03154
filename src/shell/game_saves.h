// TGameSaves: the project's saved games and status data in save.dat. The
// commands GameSave and GameLoad leave requests that the frame step serves
// after the stage's update (a load before a save of the same frame). A
// slot entry holds, in order: version, caption, resume page and index, the
// stage, the message history, (version <= 100) an old read-marks block,
// the interpreter, the game variables and (version >= 123) the game
// tables. The status entry holds "Status103", the persistent variables,
// the read marks, the image-cache mode and the status tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scenario/save_funcs.h"
#include "storage/save_file.h"
#include "storage/stream.h"

namespace opal {

class MessageBoxes;
class TBrioCollection;
class TCallMan;
class TDBManager;
class TOpalBaseList;
class TOpalHistoryFormatManager;
class TOpalReadList;
class TParamCollection;
class TVrFileManager;
struct TRunState;

// What a save holds and what a load tells; not owned, any may be null
// (its block is then neither written nor read, and a save needs them all).
struct TSaveParts {
  TOpalBaseList* Stage = nullptr;
  TOpalHistoryFormatManager* History = nullptr;
  TOpalReadList* ReadMarks = nullptr;
  TDBManager* Tables = nullptr;
  TParamCollection* Vars = nullptr;
  TCallMan* Calls = nullptr;
  TBrioCollection* ImageCache = nullptr;
  TVrFileManager* Files = nullptr;  // gets the "save:" entries as in-memory files
  MessageBoxes* Boxes = nullptr;
  TRunState* Run = nullptr;
};

class TGameSaves {
 public:
  static constexpr int32_t kSlotVersion = 138;
  static constexpr int32_t kMinSlotVersion = 107;
  static constexpr int32_t kStatusVersion = 103;

  TGameSaves(TSaveParts parts, TSaveLocation location);

  TSaveParts Parts;
  bool SaveToDisk = true;  // the project's setting: the status data is written

  // --- requests and the frame step ---
  void RequestSave(int32_t slot, const std::string& caption, const std::string& resume_page, int32_t resume_index);
  void RequestLoad(int32_t slot) { LoadRequest = slot; }
  // Serves the requests; true when a game was loaded. Never throws.
  bool ServiceRequests();
  int32_t LoadRequest = -1, SaveRequest = -1;
  std::string SaveCaption, SaveLabel;
  int32_t SaveLine = 0;

  // --- slots and status ---
  // False (reported) when nothing was written; an empty caption saves
  // nothing.
  bool SaveGame(int32_t slot, const std::string& caption, const std::string& resume_page, int32_t resume_index);
  // A missing file or slot does nothing (false). A slot that cannot be
  // loaded shows its message and stops the player (LoadFailed).
  bool LoadGame(int32_t slot);
  bool LoadFailed() const { return LoadFailed_; }
  void SaveStatus();
  // At project creation: the status data, the game's "save:" files and the
  // titles. A damaged file is set aside and the game starts without them.
  void LoadStatus();

  // --- the blocks (also for the tool, the tests and the fuzz targets) ---
  std::vector<uint8_t> SlotBytes(const std::string& caption, const std::string& resume_page, int32_t resume_index);
  // Steps 1 to 10 of a load; throws on any failure.
  void LoadSlot(TStream& s);
  std::vector<uint8_t> StatusBytes();
  // Throws on a damaged entry; what was read stays.
  void LoadStatusBytes(TStream& s);

  // --- titles ---
  void RefreshSaveTitles();
  std::string SaveTitle(int32_t slot) const;
  void SetSaveTitle(int32_t slot, const std::string& caption);
  const TSaveTitleList& Titles() const { return Titles_; }

  // A picture or file the game saves as a "save:" entry.
  bool WriteEntry(const std::string& name, const std::vector<uint8_t>& bytes) { return File_.WriteEntry(name, bytes); }
  TSaveFile& File() { return File_; }

 private:
  bool CanSaveStatus() const;
  void ShowLoadFailure(const std::string& text);
  void OfferGameFiles();

  TSaveFile File_;
  TSaveTitleList Titles_;
  bool LoadFailed_ = false;
};

// The two texts of a load that fails.
extern const char* const kSaveTooOld;
extern const char* const kSaveUnusable;

}  // namespace opal
