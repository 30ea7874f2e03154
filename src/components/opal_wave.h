// TOpalWave (kind 19): distorts whatever its children draw by shifting
// each row sideways along a moving sine wave. The children draw into the
// wave's buffer (TDIBXWave), which forwards to the canvas the wave is
// drawn on; every area a child invalidates is widened by the amplitude.
#pragma once

#include <cstdint>
#include <string>

#include "raster/dibx_wave.h"
#include "stage/opal_control.h"

namespace opal {

class TOpalWave : public TOpalControl {
 public:
  // The phase runs through this many steps per period.
  static constexpr int32_t kPhaseSteps = 255;

  explicit TOpalWave(TOpalBaseList* owner);

  uint8_t Kind() const override { return LT_WAVE; }
  uint32_t ClassBit() const override { return pc::Wave; }
  const TPropertyTable& Properties() const override;
  std::string IdleHandler() const override { return OnIdle; }
  bool Paused() const override { return PausedFlag; }
  bool Playing() const { return !PausedFlag && !AniPaused; }

  void SetAmp(int32_t v);
  void SetWaveLen(int32_t v);
  void SetPeriod(int32_t v);
  int32_t Amp() const { return Amp_; }
  int32_t Phase() const { return Phase_; }
  // The offset of row i at the current phase.
  int32_t RowOffset(int32_t row) const;
  TDIBXWave& WaveBuffer() { return WaveBuffer_; }

  bool Update(int32_t elapsedMs) override;
  void Draw(TCustomDIBX& canvas) override;
  void DirtyClip(const TRect& r) override;
  void SaveToStream(TStream& s) const override;
  void LoadFromStream(TStream& s, int32_t version) override;

  bool PausedFlag = false;
  std::string OnIdle;

 private:
  // The buffer follows the object's size and the offsets its phase.
  void SizeBuffer();
  bool ComputeOffsets();
  // Invalidates `r` widened by the amplitude on both sides.
  void InvalidateWide(const TRect& r);

  int32_t Amp_ = 10;
  int32_t WaveLen_ = 200;
  int32_t Period_ = 2000;
  int32_t Phase_ = 0;
  int32_t Remainder_ = 0;
  TDIBXWave WaveBuffer_;
};

}  // namespace opal
