/*
 * Keeps the player's saved games and status data in one save file. RequestSave and RequestLoad
 * only record requests, and ServiceRequests serves them once per frame, loading before saving.
 * SlotBytes writes a versioned slot stream whose blocks come from the stage, history, interpreter,
 * variables and tables, and LoadSlot reads them back in the same order, skipping or defaulting
 * blocks by the stored version. LoadStatus reads the status entry at start, then offers the file's
 * "save:" entries as in-memory files and rebuilds the slot titles. SaveGame and RefreshSaveTitles
 * keep Titles_ in step as a list of slots and their captions.
 */
#include "shell/game_saves.h"

#include <exception>
#include <unordered_set>

#include "common/cp932.h"
#include "common/diagnostics.h"
#include "common/error.h"
#include "common/run_state.h"
#include "components/brio_collection.h"
#include "db/db_manager.h"
#include "expr/param_collection.h"
#include "history/history_format.h"
#include "history/read_list.h"
#include "platform/message_boxes.h"
#include "scenario/call_man.h"
#include "scenario/messages.h"
#include "stage/base_list.h"
#include "storage/vr_file_manager.h"
#include "storage/zlib_codec.h"

namespace opal {

// "セーブファイルの形式が古いため読めません\r\nsave.dat を削除してから実行してください"
const char* const kSaveTooOld =
    "\x83Z\x81[\x83u\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x8C`\x8E\xAE\x82\xAA\x8C\xC3\x82\xA2\x82\xBD\x82\xDF\x93\xC7"
    "\x82\xDF\x82\xDC\x82\xB9\x82\xF1\r\nsave.dat \x82\xF0\x8D\xED\x8F\x9C\x82\xB5\x82\xC4\x82\xA9\x82\xE7\x8E\xC0"
    "\x8Ds\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
// "このセーブデータは使用できません\r\n終了してください"
const char* const kSaveUnusable =
    "\x82\xB1\x82\xCC\x83Z\x81[\x83u\x83" "f\x81[\x83^\x82\xCD\x8Eg\x97p\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\r\n"
    "\x8FI\x97\xB9\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";

namespace {

// A slot too old to read.
class ESaveTooOld : public EOpalError {
 public:
  // Carries the text shown to the player, so LoadGame can tell this failure apart and show its own
  // message.
  ESaveTooOld() : EOpalError(kSaveTooOld) {}
};

// No caption is longer than this; a longer length is a damaged slot.
constexpr int32_t kMaxCaption = 1 << 20;

// Compares only the leading prefix, case-insensitively as cp932::SameText does; a name shorter
// than the prefix never matches.
bool IsGameFileName(const std::string& name) {
  const std::string_view prefix = TSaveFile::kGameFilePrefix;
  return name.size() >= prefix.size() && cp932::SameText(std::string_view(name).substr(0, prefix.size()), prefix);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

TGameSaves::TGameSaves(TSaveParts parts, TSaveLocation location) : Parts(parts), File_(std::move(location)) {}

// Only records the request for ServiceRequests; a second request in the same frame overwrites the
// first, and the caption and resume point are copied now.
void TGameSaves::RequestSave(int32_t slot, const std::string& caption, const std::string& resume_page,
                             int32_t resume_index) {
  SaveRequest = slot;
  SaveCaption = caption;
  SaveLabel = resume_page;
  SaveLine = resume_index;
}

bool TGameSaves::ServiceRequests() {
  bool loaded = false;
  try {
    if (LoadRequest >= 0) {
      const int32_t slot = LoadRequest;
      // The request is cleared before loading so a failing load is not retried every frame; loaded
      // turns true even when LoadGame returns false.
      LoadRequest = -1;
      loaded = true;
      LoadGame(slot);
    }
    if (SaveRequest >= 0) {
      const int32_t slot = SaveRequest;
      SaveRequest = -1;
      // A game half loaded is never written over a slot.
      if (!LoadFailed_) SaveGame(slot, SaveCaption, SaveLabel, SaveLine);
    }
  } catch (const std::exception& e) {
    // An exception from the load jumps past the save step, so that frame's save is dropped too.
    ReportError(e.what());
  }
  return loaded;
}

bool TGameSaves::CanSaveStatus() const {
  return Parts.ReadMarks != nullptr && Parts.Vars != nullptr && Parts.ImageCache != nullptr && Parts.Tables != nullptr;
}

std::vector<uint8_t> TGameSaves::SlotBytes(const std::string& caption, const std::string& resume_page,
                                           int32_t resume_index) {
  // A slot needs these five parts; the read marks, image cache and file manager take no part in
  // it.
  if (Parts.Stage == nullptr || Parts.History == nullptr || Parts.Calls == nullptr || Parts.Vars == nullptr ||
      Parts.Tables == nullptr) {
    throw EOpalError("no game to save");
  }
  TMemoryStream s;
  // The write order is the format: LoadSlot reads the same fields in the same order, gated by
  // version, so a new block needs a kSlotVersion bump and a matching test there.
  WriteInt32(s, kSlotVersion);
  WriteString(s, caption);
  WriteString(s, resume_page);
  WriteInt32(s, resume_index);
  Parts.Stage->SaveToStream(s);
  Parts.History->SaveFormats(s);
  Parts.Calls->SaveState(s);
  Parts.Vars->SaveGameVars(s);
  Parts.Tables->SaveTables(s, kDBGameTables);
  return std::move(s.Bytes());
}

void TGameSaves::LoadSlot(TStream& s) {
  if (Parts.Stage == nullptr || Parts.History == nullptr || Parts.Calls == nullptr || Parts.Vars == nullptr ||
      Parts.Tables == nullptr) {
    throw EOpalError("no game to load into");
  }
  const int32_t version = ReadInt32(s);
  // Versions below kMinSlotVersion (107) get their own exception, so LoadGame shows the too-old
  // text instead of the generic one.
  if (version < kMinSlotVersion) throw ESaveTooOld();
  // Read only to advance the stream; RefreshSaveTitles takes captions straight from the entry's
  // head.
  ReadString(s);  // the caption
  const std::string resume_page = ReadString(s);
  const int32_t resume_index = ReadInt32(s);
  Parts.Stage->LoadFromStream(s, version);
  Parts.History->LoadFormats(s, version);
  // Slots of version 100 or earlier carry a read-marks block after the history; it is read into a
  // throwaway list so the interpreter state that follows starts at the right byte.
  if (version <= 100) {
    TOpalReadList old;
    old.LoadMarks(s, 100);
  }
  Parts.Calls->LoadState(s, version);
  // An empty resume page leaves the interpreter where LoadState put it.
  if (!resume_page.empty()) Parts.Calls->EnterResumePage(resume_page, resume_index);
  THistorySettings settings{};
  Parts.Vars->LoadGameVars(s, version, &settings);
  // Only versions 113 to 134 keep history settings among the game variables. Example: a
  // version-120 slot makes them the default format's; a version-138 slot ignores them.
  if (version > 112 && version < 135) Parts.History->DefaultFormat().Settings = TOpalHistorySettings::From(settings);
  // Slots before version 123 have no table block, so the tables are reset rather than keeping the
  // running game's values.
  if (version >= 123) {
    Parts.Tables->LoadTables(s, kDBGameTables);
  } else {
    Parts.Tables->ResetTables();
  }
  // Every message window has run its Restore at the end of the stage's
  // load (TOpalBaseList::LoadFromStream); a second one would find its page
  // states used up.
}

std::vector<uint8_t> TGameSaves::StatusBytes() {
  if (!CanSaveStatus()) throw EOpalError("no status data to save");
  TMemoryStream s;
  char head[10];
  // With kStatusVersion 103 this gives "Status103" and a terminator in head[9]; only the nine
  // characters are written.
  std::snprintf(head, sizeof head, "Status%.3d", kStatusVersion);
  s.WriteBuffer(head, 9);
  Parts.Vars->SaveStatusVars(s);
  Parts.ReadMarks->SaveMarks(s);
  Parts.ImageCache->SaveToStream(s);
  Parts.Tables->SaveTables(s, kDBStatusTables);
  return std::move(s.Bytes());
}

void TGameSaves::LoadStatusBytes(TStream& s) {
  if (!CanSaveStatus()) throw EOpalError("no status data to load into");
  int32_t version = 0;
  char head[9] = {};
  const int64_t start = s.Position();
  // The header is optional: a stream without "Status" and three digits is rewound and read as
  // version 0. Example: "Status103" gives 1*100 + 0*10 + 3 = 103.
  if (s.Read(head, 9) == 9 && std::string_view(head, 6) == "Status" && IsDigit(head[6]) &&
      IsDigit(head[7]) && IsDigit(head[8])) {
    version = (head[6] - '0') * 100 + (head[7] - '0') * 10 + (head[8] - '0');
  } else {
    s.SetPosition(start);
  }
  Parts.Vars->LoadStatusVars(s);
  Parts.ReadMarks->LoadMarks(s, version);
  Parts.ImageCache->LoadFromStream(s, version);
  // Status tables exist only from version 103, so a headerless stream reads no table block.
  if (version >= 103) Parts.Tables->LoadTables(s, kDBStatusTables);
}

bool TGameSaves::SaveGame(int32_t slot, const std::string& caption, const std::string& resume_page,
                          int32_t resume_index) {
  if (caption.empty()) return false;
  try {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    entries.emplace_back(SlotEntryName(slot), SlotBytes(caption, resume_page, resume_index));
    // Both entries go to one File_.Write call; the status entry joins only when disk saving is on
    // and every status part exists.
    if (SaveToDisk && CanSaveStatus()) entries.emplace_back(TSaveFile::kStatusEntry, StatusBytes());
    File_.Write(entries);
  } catch (const std::exception& e) {
    ReportError("the game cannot be saved in slot " + std::to_string(slot) + " of " +
                cp932::FromUtf8(File_.Location().WritePath) + ": " + e.what());
    return false;
  }
  // The title changes only after a successful write, so a failed save keeps the earlier caption.
  SetSaveTitle(slot, caption);
  return true;
}

void TGameSaves::ShowLoadFailure(const std::string& text) {
  // LoadFailed_ stops every later save in ServiceRequests, so the half-loaded state reaches no
  // slot; the run is also asked to terminate.
  LoadFailed_ = true;
  SaveRequest = -1;
  if (Parts.Run != nullptr) Parts.Run->TerminateRequested = true;
  if (Parts.Boxes != nullptr) Parts.Boxes->Show(text, msg::kWarning, TMsgButtons::Ok, TMsgIcon::Warning);
}

bool TGameSaves::LoadGame(int32_t slot) {
  const std::string name = SlotEntryName(slot);
  // A missing file or slot returns false with no message and no LoadFailed_.
  if (!File_.Open() || !File_.Has(name)) return false;
  try {
    TMemoryStream s;
    File_.Read(name, s);
    LoadSlot(s);
  } catch (const ESaveTooOld&) {
    ReportError("slot " + std::to_string(slot) + " was saved by a player too old to read");
    ShowLoadFailure(kSaveTooOld);
    return false;
  } catch (const std::exception& e) {
    ReportError("slot " + std::to_string(slot) + " cannot be loaded: " + e.what());
    ShowLoadFailure(kSaveUnusable);
    return false;
  }
  return true;
}

void TGameSaves::SaveStatus() {
  // Nothing is written when disk saving is off or a status part is missing; a write failure is
  // only reported.
  if (!CanSaveStatus() || !SaveToDisk) return;
  try {
    File_.Write({{TSaveFile::kStatusEntry, StatusBytes()}});
  } catch (const std::exception& e) {
    ReportError("the status data cannot be saved in " + cp932::FromUtf8(File_.Location().WritePath) + ": " + e.what());
  }
}

void TGameSaves::LoadStatus() {
  Titles_.clear();
  if (!File_.Open()) return;
  if (CanSaveStatus() && File_.Has(TSaveFile::kStatusEntry)) {
    std::unordered_set<const TParamCollectionItem*> before;
    // Records the variables present before the load, by address, so any the failed load added can
    // be told apart and removed.
    for (int32_t i = 0; i < Parts.Vars->Count(); ++i) before.insert(Parts.Vars->Var(i));
    try {
      TMemoryStream s;
      File_.Read(TSaveFile::kStatusEntry, s);
      LoadStatusBytes(s);
    } catch (const std::exception& e) {
      // The game starts with empty status data: what the entry brought goes.
      for (int32_t i = Parts.Vars->Count() - 1; i >= 0; --i) {
        if (!before.contains(Parts.Vars->Var(i))) Parts.Vars->DeleteVar(Parts.Vars->Var(i));
      }
      Parts.ReadMarks->ClearMarks();
      // Returning here also skips OfferGameFiles and RefreshSaveTitles, so neither "save:" files
      // nor titles are offered.
      File_.SetAside(std::string("its status data cannot be read: ") + e.what());
      return;
    }
  }
  OfferGameFiles();
  RefreshSaveTitles();
}

// Every "save:" entry becomes an in-memory file of the first source.
void TGameSaves::OfferGameFiles() {
  if (Parts.Files == nullptr) return;
  for (const std::string& name : File_.Names()) {
    if (!IsGameFileName(name)) continue;
    // Source 0 is created on demand so every entry has somewhere to go.
    if (Parts.Files->SourceCount() == 0) Parts.Files->AddArchive("");
    TVrFileCollection& source = Parts.Files->Source(0);
    try {
      TMemoryStream bytes;
      File_.Read(name, bytes);
      // Any earlier file of that name is removed first, so a reread replaces it; on a read failure
      // it is removed and none is left.
      source.Remove(name);
      source.AddMemoryFile(name)->Memory->Bytes() = std::move(bytes.Bytes());
    } catch (const std::exception& e) {
      source.Remove(name);
      ReportError(name + " of save.dat cannot be read: " + e.what());
    }
  }
}

void TGameSaves::RefreshSaveTitles() {
  Titles_.clear();
  if (!File_.Open()) return;
  for (const std::string& name : File_.Names()) {
    int32_t slot = 0;
    if (!SlotOfEntry(name, slot)) continue;
    try {
      if (!File_.StoredBytesIntact(name)) throw EFormatError("its checksum does not match");
      std::vector<uint8_t> head;
      File_.ReadHead(name, 8, head);
      if (head.size() < 8) throw EFormatError("the slot is cut short");
      // Bytes 0 to 3 are treated as the slot version and bytes 4 to 7 as the caption length,
      // little-endian. Example: length 5 makes the second read ask for 13 bytes and takes bytes 8
      // to 12.
      const int32_t length = static_cast<int32_t>(LoadLE32(head.data() + 4));
      std::string caption;
      // A zero or negative length gives an empty caption.
      if (length > 0) {
        if (length > kMaxCaption) throw EFormatError("the caption's length is out of range");
        File_.ReadHead(name, 8 + static_cast<size_t>(length), head);
        if (head.size() < 8 + static_cast<size_t>(length)) throw EFormatError("the slot is cut short");
        caption.assign(head.begin() + 8, head.end());
      }
      SetSaveTitle(slot, caption);
    } catch (const std::exception& e) {
      // A failing entry is reported and left out; the other slots are still listed.
      ReportError(name + " of save.dat is damaged and left out of the saved games: " + e.what());
    }
  }
}

// Linear search; a slot without a title gives an empty string.
std::string TGameSaves::SaveTitle(int32_t slot) const {
  for (const auto& [n, caption] : Titles_)
    if (n == slot) return caption;
  return {};
}

// Replaces an existing slot's caption, else appends, so each slot appears at most once.
void TGameSaves::SetSaveTitle(int32_t slot, const std::string& caption) {
  for (auto& [n, text] : Titles_) {
    if (n == slot) {
      text = caption;
      return;
    }
  }
  Titles_.emplace_back(slot, caption);
}

}  // namespace opal
