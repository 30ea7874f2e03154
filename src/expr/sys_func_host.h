// What the system functions need from the player: the stage's objects, the
// game's files, the screen, the display modes and the desktop. The runtime
// answers it; every operation has a default that finds nothing and does
// nothing, so a tool or a test without a player gets the answers of an empty
// stage and an empty game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expr/params.h"

namespace opal {

struct TDisplayModeInfo {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitCount = 0;
  int32_t RefreshRate = 0;
};

// What SaveScreen asks for: the frame size (already defaulted to the
// screen's) and which base gives the picture.
struct TScreenShotRequest {
  int32_t Width = 0;
  int32_t Height = 0;
  bool OtherBase = false;
};

class TSysFuncHost {
 public:
  virtual ~TSysFuncHost() = default;

  // Display objects, found by name on the stage.
  virtual bool ObjectExists(std::string_view /*name*/) { return false; }
  // Property `id` (0..162) of the object into `out` (of the property's
  // type); false when there is no such object.
  virtual bool GetProp(std::string_view /*name*/, int32_t /*id*/, TCustomParam& /*out*/) { return false; }
  virtual void SetProp(std::string_view /*name*/, int32_t /*id*/, const TCustomParam& /*value*/) {}
  // Names of the objects of `kind` (0: every kind) inside `base` (empty:
  // the whole stage).
  virtual std::vector<std::string> ListCompo(int32_t /*kind*/, std::string_view /*base*/) { return {}; }
  // Screen point to the object's client point and back; false without it.
  virtual bool ToClient(std::string_view /*name*/, int32_t& /*x*/, int32_t& /*y*/) { return false; }
  virtual bool ToScreen(std::string_view /*name*/, int32_t& /*x*/, int32_t& /*y*/) { return false; }
  virtual bool InPrimary(std::string_view /*name*/) { return false; }
  virtual bool InCabinet(std::string_view /*name*/) { return false; }

  // The display modes that full screen may use.
  virtual std::vector<TDisplayModeInfo> DisplayModes() { return {}; }
  virtual int32_t ScreenWidth() { return 640; }
  virtual int32_t ScreenHeight() { return 480; }

  // The game's files through the virtual file system and the project's
  // lookup. Names are CP932 game names that already passed
  // TDiskPath::IsSafeName.
  virtual bool FileExists(std::string_view /*name*/) { return false; }
  virtual std::optional<std::string> ReadGameFile(std::string_view /*name*/) { return std::nullopt; }
  // Names of the game files in the virtual folder `dir` (with its final
  // '\', or empty), without the folder.
  virtual std::vector<std::string> ListGameFolder(std::string_view /*dir*/) { return {}; }
  // The native save folder (the game's data folder); empty when none.
  virtual std::string SaveFolder() { return {}; }

  // The screen as a one-frame layered image, encoded; empty when there is
  // no screen.
  virtual std::vector<uint8_t> EncodeScreen(const TScreenShotRequest& /*request*/) { return {}; }
  // A "mem:" name: the virtual file of that name gets the bytes.
  virtual bool WriteMemFile(std::string_view /*name*/, const std::vector<uint8_t>& /*bytes*/) { return false; }
  // A "save:" name: the virtual file and the save archive's entry of that
  // name get the bytes. Connected by the save archive's owner.
  virtual bool WriteSaveEntry(std::string_view /*name*/, const std::vector<uint8_t>& /*bytes*/) { return false; }
  // A screen was written under `name` (the image cache drops it, the change
  // list hears of it); `mode` is SaveScreen's fifth argument, -1 without.
  virtual void ScreenSaved(std::string_view /*name*/, int32_t /*mode*/) {}

  // An address that passed the checks, to be opened by the desktop. The
  // default starts nothing.
  virtual void OpenAddress(std::string_view /*address*/) {}
  // A line of the player's trace.
  virtual void Trace(std::string_view /*line*/) {}
};

// Starts the desktop's opener on an address, by argument vector and without
// a shell, and does not wait for it. False when it could not be started.
bool SpawnAddressOpener(std::string_view address);

}  // namespace opal
