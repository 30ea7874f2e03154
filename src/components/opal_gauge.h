// TOpalGauge (kind 23): a bar that shows a value between Min and Max. A
// rise animates the level up over Delay ms for the whole range; a fall shows
// the new level at once with the lost part lit, which waits Duration ms and
// then shrinks at the same speed. Drawn from a picture of two cells (level,
// falling part), tiled along the bar.
#pragma once

#include <cstdint>
#include <string>

#include "components/cell_picture.h"
#include "stage/opal_control.h"

namespace opal {

class TOpalGauge : public TOpalControl {
 public:
  enum TMode : int32_t { kStill = 0, kFalling = 100, kRising = 200 };

  explicit TOpalGauge(TOpalBaseList* owner);

  uint8_t Kind() const override { return LT_GAUGE; }
  uint32_t ClassBit() const override { return pc::Gauge; }
  const TPropertyTable& Properties() const override;
  bool Paused() const override { return PausedFlag; }
  std::string IdleHandler() const override { return OnIdle; }
  bool Update(int32_t elapsedMs) override;
  void ReleasePixels() override { Bar_.ReleasePixels(); }

  int32_t Min() const { return Min_; }
  int32_t Max() const { return Max_; }
  int32_t Value() const { return Value_ < Min_ ? Min_ : Value_ > Max_ ? Max_ : Value_; }
  int64_t Range() const { return int64_t{Max_} - Min_; }
  void SetMin(int32_t v);
  void SetMax(int32_t v);
  // Stores and starts the fall or the rise toward the new value.
  void SetValue(int32_t v);
  void SetSource(const std::string& v);
  const std::string& Source() const { return Bar_.Source(); }
  void SetOrientation(int32_t v);
  void SetBarLength(int32_t v);
  bool Playing() const { return Mode != kStill; }
  // Lengths in pixels along the bar of the level and of the falling part.
  int32_t LevelLength() const;
  int32_t FallingLength() const;
  // Ends any animation: the level shows the value.
  void Finish();

  int32_t Alpha = 255;
  bool PausedFlag = false;
  uint8_t Orientation = 0;
  bool Reverse = false;
  int32_t Delay = 0, Duration = 0;
  int32_t BarLength = 0;
  int64_t Shown = 0, Falling = 0;
  int32_t Mode = kStill;
  double Accumulator = 0;
  int32_t HoldLeft = 0;
  std::string OnIdle;

  void SaveToStream(TStream& s) const override;
  void LoadFromStream(TStream& s, int32_t version) override;

 protected:
  void DrawSelf(TCustomDIBX& canvas) override;

 private:
  void Resize();
  // round(len · part / range), 0 without range, within 0 … len.
  int32_t Along(int64_t part) const;

  int32_t Min_ = 0, Max_ = 0, Value_ = 0;
  TCellPicture Bar_{2};
};

}  // namespace opal
