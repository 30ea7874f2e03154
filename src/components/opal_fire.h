// TOpalFire (kind 6): the cellular fire. An 8-bit heat grid is cooled
// upwards one step every 40 ms through a decay table and a noise field,
// and drawn through a fire colour table (black, red, orange, pale yellow).
// Every index into the tables is kept inside them, and the grid's sides
// are capped like a stage's, so no setting reads or writes outside a
// buffer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "raster/dibx.h"
#include "stage/opal_control.h"

namespace opal {

class TOpalFire : public TOpalControl {
 public:
  // Largest grid side (a stage's largest side).
  static constexpr int32_t kMaxGridSide = 8192;
  // Heat at or below which a cell is not drawn (the grid's colour key).
  static constexpr uint8_t kCold = 16;
  // The heat of the bottom rows every step starts from.
  static constexpr uint8_t kFuel = 254;
  static constexpr int32_t kStepMs = 40;

  explicit TOpalFire(TOpalBaseList* owner);

  uint8_t Kind() const override { return LT_FIRE; }
  uint32_t ClassBit() const override { return pc::Fire; }
  const TPropertyTable& Properties() const override;
  std::string IdleHandler() const override { return OnIdle; }
  bool Paused() const override { return PausedFlag; }
  int32_t ZoomX() const override { return ZoomX_; }
  int32_t ZoomY() const override { return ZoomY_; }

  // PR_POWER: clamped to 0..255; rebuilds the decay table.
  void SetPower(int32_t p);
  int32_t Power() const { return Power_; }
  // PR_ORIGWIDTH, PR_ORIGHEIGHT: the grid (clamped to 0..kMaxGridSide); a
  // change rebuilds the grid at the next update.
  void SetGridSize(int axis, int32_t v);
  // PR_ZOOMX, PR_ZOOMY in 1/256; a value ≤ 0 is stored as 1.
  void SetZoom(int axis, int32_t v);
  bool Playing() const { return !PausedFlag && !AniPaused; }

  // The table for a power: entry i is the heat a cell takes whose four
  // neighbours sum to i, before noise.
  static std::array<uint8_t, 1024> DecayTable(double factor);
  static double PowerFactor(int32_t power);
  const std::array<uint8_t, 1024>& Decay() const { return Decay_; }
  double Factor() const { return Factor_; }
  // The fire colour tables, indexed by heat, as pixels of the depth: 32
  // (0x00RRGGBB), 16 (5-6-5) and 15 (5-5-5); null for any other depth.
  static const uint32_t* ColourTable(int32_t bitCount);

  // The grid's state, for tests: a new noise field and wrap tables, and
  // one step of the fire.
  void Reset();
  void Step();
  bool Ready() const { return Ready_; }
  TDIBX& Heat() { return Heat_; }
  const std::vector<uint8_t>& Noise() const { return Noise_; }

  bool Update(int32_t elapsedMs) override;
  void SaveToStream(TStream& s) const override;
  void LoadFromStream(TStream& s, int32_t version) override;

  bool PausedFlag = false;
  std::string OnIdle;

 protected:
  void DrawSelf(TCustomDIBX& canvas) override;

 private:
  // Width and Height follow the grid and the zoom.
  void Resize();
  // Builds the grid of the current size, filled cold, with fresh noise.
  void Build();

  int32_t Power_ = 1;
  int32_t Grid_[2] = {0, 0};
  int32_t ZoomX_ = 256, ZoomY_ = 256;
  TDIBX Heat_;
  std::vector<uint8_t> Noise_;
  std::vector<int32_t> RowWrap_, ColWrap_;
  int32_t RowShift_ = 0, ColShift_ = 0;
  std::array<uint8_t, 256> Floor_{};
  std::array<uint8_t, 1024> Decay_{};
  double Factor_ = 4.5;
  bool Ready_ = false;
  int32_t Accumulated_ = 0;
};

}  // namespace opal
