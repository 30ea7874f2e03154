// TOpalSlider (kind 21) and TOpalScrollbar (kind 22): a value between Min
// and Max set by dragging a thumb along a bar, by two arrow buttons that
// step it (with repeat while held) and by the arrow keys; the scroll bar
// also pages by LargeChange while its bar is held. Both are drawn from
// three cell pictures: the bar (empty, lit), the thumb (normal, hover,
// pressed) and the buttons (three cells each). Every change of the value
// queues the notify handler; hold and release bracket a thumb drag.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "components/cell_picture.h"
#include "stage/opal_control.h"

namespace opal {

class TBrioCollection;

// round(n / d) with halves to even, for any sign of n and d ≠ 0.
int64_t RoundHalfEven(__int128 n, __int128 d);

// The parts' sizes and where they lie for one placement.
struct TSliderGeometry {
  int32_t Bw = 0, Bh = 0, Tw = 0, Th = 0, Uw = 0, Uh = 0;  // bar, thumb, button
  bool Vertical = false, Scroll = false;

  // Width and height of the whole control.
  void Size(int32_t& w, int32_t& h) const;
  // The bar's length along the axis, the thumb's travel (the bar for the
  // slider, bar − thumb for the scroll bar).
  int32_t BarLength() const { return Vertical ? Bh : Bw; }
  int32_t ThumbLength() const { return Vertical ? Th : Tw; }
  int64_t Travel() const { return Scroll ? int64_t{BarLength()} - ThumbLength() : BarLength(); }
  // Rectangles at screen place (l, t) with control size (w, h).
  TRect Bar(int64_t l, int64_t t, int32_t w, int32_t h) const;
  TRect Thumb(int64_t l, int64_t t, int32_t w, int32_t h, int32_t thumbPos) const;
  TRect Button(int i, int64_t l, int64_t t, int32_t w, int32_t h) const;
};

class TOpalSlider : public TOpalControl {
 public:
  enum TDragMode : int32_t { kIdle = 0, kThumb = 1, kFirst = 2, kSecond = 3, kPageDown = 4, kPageUp = 5 };
  static constexpr int32_t kFirstRepeatMs = 300, kRepeatMs = 50;
  static constexpr uint8_t kNotifyEvent = PR_ONNOTIFY, kHoldEvent = PR_ONHOLD, kReleaseEvent = PR_ONRELEASE;

  explicit TOpalSlider(TOpalBaseList* owner);

  uint8_t Kind() const override { return LT_SLIDER; }
  uint32_t ClassBit() const override { return pc::Slider; }
  const TPropertyTable& Properties() const override;
  bool Paused() const override { return PausedFlag; }
  std::string IdleHandler() const override { return OnIdle; }
  void ReleasePixels() override;
  virtual bool IsScrollbar() const { return false; }

  // --- value ---
  int32_t Min() const { return Min_; }
  int32_t Max() const { return Max_; }
  // The stored value clamped to Min … Max.
  int32_t Value() const;
  int32_t StoredValue() const { return Value_; }
  // Max − Min, in 64 bits.
  int64_t Range() const { return int64_t{Max_} - Min_; }
  void SetMin(int32_t v);
  void SetMax(int32_t v);
  void SetValueProp(int32_t v);
  // A change by the user: stores a value that differs and queues the
  // notify handler with the new value.
  void SetValue(int64_t v);
  // PR_VALUE ± `by` in 64 bits, clamped to Min … Max (`sign` ±1).
  void StepValue(int sign, int32_t by);
  int32_t ThumbPos() const { return ThumbPos_; }

  // --- pictures and geometry ---
  void SetSource(const std::string& v);
  void SetThumbSource(const std::string& v);
  void SetButtonSource(const std::string& v);
  const std::string& Source() const { return Bar_.Source(); }
  const std::string& ThumbSource() const { return ThumbPic_.Source(); }
  const std::string& ButtonSource() const { return ButtonPic_.Source(); }
  void SetOrientation(int32_t v);
  void SetBarLength(int32_t v);
  void SetAlpha(int32_t v);
  TSliderGeometry Geometry() const;
  // Recomputes the part sizes and Width and Height.
  void Resize();

  // --- hit tests at a screen point ---
  bool OnBar(int32_t x, int32_t y) const;
  bool OnThumb(int32_t x, int32_t y) const;
  bool OnButton(int i, int32_t x, int32_t y) const;
  // +1 when button i raises the value, −1 when it lowers it.
  int ButtonDirection(int i) const;

  // --- reactions ---
  void DoMouseMove(TMouseState& m) override;
  void DoMouseLeave(TMouseState& m) override;
  void DoLeftDown(TMouseState& m) override;
  void DoLeftUp(TMouseState& m) override;
  void DoDrag(TMouseState& m) override;
  void DoKeyRepeat(const std::vector<uint8_t>& codes) override;
  // One repeat step of a held button or of paging, `elapsedMs` after the last.
  void DragStep(int32_t x, int32_t y, int32_t elapsedMs);

  int32_t SmallChange = 1, LargeChange = 1;
  int32_t Alpha = 255;
  bool PausedFlag = false;
  uint8_t Orientation = 0;
  bool CaptureMask = false;
  int32_t BarLength = 0;
  int32_t ThumbState = 0;
  std::array<int32_t, 2> ButtonState{};
  bool PageLit = false;
  int32_t DragMode = kIdle;
  int32_t DragOffset = 0;
  int32_t RepeatCountdown = 0;
  std::string OnNotify, OnHold, OnRelease, OnIdle;

  void SaveToStream(TStream& s) const override;
  void LoadFromStream(TStream& s, int32_t version) override;

 protected:
  void DrawSelf(TCustomDIBX& canvas) override;
  TBrioCollection* Cache() const;
  void Post(const std::string& handler, uint8_t kind, std::vector<std::string> args);
  bool Vertical() const { return Orientation == 1; }

 private:
  void Reposition();
  // The value under the pointer while dragging.
  int64_t ValueAt(int32_t x, int32_t y) const;
  void Hover(int32_t x, int32_t y);
  void DrawBar(TCustomDIBX& canvas, const TSliderGeometry& g, const TRect& bar) const;

  int32_t Min_ = 0, Max_ = 0, Value_ = 0;
  int32_t ThumbPos_ = 0;
  TCellPicture Bar_{2}, ThumbPic_{3}, ButtonPic_{6};
  TSliderGeometry Geometry_;
};

class TOpalScrollbar : public TOpalSlider {
 public:
  using TOpalSlider::TOpalSlider;
  uint8_t Kind() const override { return LT_SCROLLBAR; }
  uint32_t ClassBit() const override { return pc::Scrollbar; }
  const TPropertyTable& Properties() const override;
  bool IsScrollbar() const override { return true; }
  void SaveToStream(TStream& s) const override;
  void LoadFromStream(TStream& s, int32_t version) override;
};

}  // namespace opal
