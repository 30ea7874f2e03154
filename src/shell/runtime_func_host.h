// The player's answers to the system functions: the stage's objects, the
// screen and its modes, the game's files (TFileFuncHost) and the desktop.
#pragma once

#include "expr/file_func_host.h"

namespace opal {

class TGameRuntime;
class TOpalObject;

class TRuntimeFuncHost : public TFileFuncHost {
 public:
  // `headless`: addresses are traced and nothing is started.
  TRuntimeFuncHost(TGameRuntime& runtime, TVrFileManager& files, bool headless)
      : TFileFuncHost(files), Runtime_(runtime), Headless_(headless) {}

  bool ObjectExists(std::string_view name) override;
  bool GetProp(std::string_view name, int32_t id, TCustomParam& out) override;
  void SetProp(std::string_view name, int32_t id, const TCustomParam& value) override;
  std::vector<std::string> ListCompo(int32_t kind, std::string_view base) override;
  bool ToClient(std::string_view name, int32_t& x, int32_t& y) override;
  bool ToScreen(std::string_view name, int32_t& x, int32_t& y) override;
  bool InPrimary(std::string_view name) override;
  bool InCabinet(std::string_view name) override;
  std::vector<TDisplayModeInfo> DisplayModes() override;
  int32_t ScreenWidth() override;
  int32_t ScreenHeight() override;
  std::vector<uint8_t> EncodeScreen(const TScreenShotRequest& request) override;
  void OpenAddress(std::string_view address) override;
  void Trace(std::string_view line) override;
  // A "save:" picture goes into save.dat and stays readable by the game.
  bool WriteSaveEntry(std::string_view name, const std::vector<uint8_t>& bytes) override;

 private:
  TOpalObject* Find(std::string_view name) const;
  TGameRuntime& Runtime_;
  bool Headless_;
};

}  // namespace opal
