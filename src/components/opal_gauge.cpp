/*
 * Drives a bar gauge whose image has two cells: cell 0 tiles the level from Min to the shown
 * value, and cell 1 tiles a falling part just beyond that level. SetValue starts an animation. A
 * rise makes Shown climb toward the new value, while a drop moves Shown straight down and keeps
 * the dropped amount as Falling, which waits Duration ms and then shrinks. Update advances the
 * animation at a whole range per Delay ms and calls Finish when it ends; Finish snaps Shown to the
 * value. The image's cell size, or BarLength along the bar's axis, sets the control's size.
 */
#include "components/opal_gauge.h"

#include <algorithm>
#include <cmath>

#include "components/opal_slider.h"
#include "stage/base_list.h"
#include "stage/property_table.h"
#include "storage/stream.h"

namespace opal {

namespace {

constexpr int32_t kIdleSince = 125;
constexpr int32_t kBarSizeSince = 128;

}  // namespace

TOpalGauge::TOpalGauge(TOpalBaseList* owner) : TOpalControl(owner) {}

void TOpalGauge::Finish() {
  Shown = Value();
  Falling = 0;
  Mode = kStill;
  Invalidate();
}

void TOpalGauge::SetMin(int32_t v) {
  // A new Min or Max snaps the gauge to its value without animation.
  Min_ = v;
  Finish();
}

void TOpalGauge::SetMax(int32_t v) {
  Max_ = v;
  Finish();
}

void TOpalGauge::SetValue(int32_t v) {
  const int64_t old = Value();
  Value_ = v;
  // Going from 80 to 50 sets Shown to 50 and Falling to 30, which is held for Duration ms. Going
  // from 50 to 80 keeps Shown where it is and starts Accumulator there, so fractional progress
  // carries across updates.
  if (Value() < old) {
    Shown = Value();
    Falling = old - Value();
    Accumulator = static_cast<double>(Falling);
    HoldLeft = Duration;
    Mode = kFalling;
  } else {
    Falling = 0;
    Accumulator = static_cast<double>(Shown);
    Mode = kRising;
  }
  Invalidate();
}

void TOpalGauge::SetSource(const std::string& v) {
  Invalidate();
  Bar_.Load(Owner() != nullptr ? Owner()->Services().ImageCache : nullptr, v);
  Resize();
}

void TOpalGauge::SetOrientation(int32_t v) {
  Orientation = static_cast<uint8_t>(v);
  Resize();
}

void TOpalGauge::SetBarLength(int32_t v) {
  BarLength = v;
  Resize();
}

void TOpalGauge::Resize() {
  int32_t w = Bar_.CellWidth(), h = Bar_.CellHeight();
  // A BarLength above 0 replaces the length along the axis (the height when Orientation is 1,
  // otherwise the width); the other side stays the image cell's.
  if (BarLength > 0) (Orientation == 1 ? h : w) = BarLength;
  SetWidth(w);
  SetHeight(h);
  Invalidate();
}

bool TOpalGauge::Update(int32_t elapsedMs) {
  const bool result = TOpalControl::Update(elapsedMs);
  if (Mode != kFalling && Mode != kRising) return result;
  const int64_t range = Range();
  // With no delay or an empty range, the animation jumps straight to its final state.
  if (Delay <= 0 || range <= 0) {
    Finish();
    return result;
  }
  // Delay is the time in ms to cross the whole range: a range of 100, a Delay of 500 and 50 ms
  // elapsed give a step of 10.
  const double step = static_cast<double>(range) / Delay * elapsedMs;
  if (Mode == kFalling) {
    // The hold is used up before any shrinking, and the update that ends the hold shrinks nothing.
    if (HoldLeft > 0) {
      HoldLeft -= elapsedMs;
      return result;
    }
    Accumulator -= step;
    // Falling is truncated from the accumulator, which is floored at -1 before the cast; a value
    // below 1 ends the fall.
    Falling = static_cast<int64_t>(std::trunc(std::max(Accumulator, -1.0)));
    if (Falling < 1) Finish();
  } else {
    Accumulator += step;
    // Shown never passes Max_, and the rise ends once Shown reaches the value.
    Shown = static_cast<int64_t>(std::trunc(std::min(Accumulator, static_cast<double>(Max_))));
    if (Shown >= Value()) Finish();
  }
  Invalidate();
  return result;
}

int32_t TOpalGauge::Along(int64_t part) const {
  const int64_t range = Range();
  const int32_t len = Orientation == 1 ? Height_ : Width_;
  if (range <= 0 || len <= 0) return 0;
  // Scales part from the range to the bar length in 128 bits, so the length times a 64-bit part
  // cannot overflow, then clamps the result to 0..len. A length of 200, a range of 100 and a part
  // of 33 give 66.
  return static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(__int128{len} * part, range), 0, len));
}

int32_t TOpalGauge::LevelLength() const { return Along(Shown - Min_); }

int32_t TOpalGauge::FallingLength() const {
  const int32_t len = Orientation == 1 ? Height_ : Width_;
  // The falling part is limited to the length left after the level, so the two parts together
  // never exceed the bar.
  return std::min(Along(Falling), std::max(0, len - LevelLength()));
}

void TOpalGauge::DrawSelf(TCustomDIBX& canvas) {
  if (Width_ == 0 || Height_ == 0 || !Bar_.Loaded()) return;
  const TRect r = ScreenRect();
  if (Intersect(r, canvas.EffectiveClip()).IsEmpty()) return;
  const int32_t level = LevelLength(), fall = FallingLength();
  TRect a = r, b = r;  // the level and the falling part
  int64_t ax = r.Left, ay = r.Top;
  bool flipH = false, flipV = false;
  // A horizontal bar grows from the left, and a reversed one grows from the right, anchored at the
  // right edge and mirrored. A vertical bar grows up from the bottom, anchored there, and a
  // reversed one grows down from the top, flipped vertically. In each case b starts where the
  // level ends.
  if (Orientation != 1 && !Reverse) {
    a.Right = b.Left = r.Left + level;
    b.Right = b.Left + fall;
  } else if (Orientation != 1) {
    a.Left = b.Right = r.Right - level;
    b.Left = b.Right - fall;
    ax = r.Right;
    flipH = true;
  } else if (!Reverse) {
    a.Top = b.Bottom = r.Bottom - level;
    b.Top = b.Bottom - fall;
    ay = r.Bottom;
  } else {
    a.Bottom = b.Top = r.Top + level;
    b.Bottom = b.Top + fall;
    flipV = true;
  }
  Bar_.Tile(canvas, 0, a, ax, ay, Alpha, flipH, flipV);
  Bar_.Tile(canvas, 1, b, ax, ay, Alpha, flipH, flipV);
}

const TPropertyTable& TOpalGauge::Properties() const {
  using R = TPropertyRows<TOpalGauge>;
  using G = TOpalGauge;
  static const TPropertyRow rows[] = {
      R::Computed<PR_SOURCE, &G::Source, &G::SetSource>(),
      R::Computed<PR_MIN, &G::Min, &G::SetMin>(),
      R::Computed<PR_MAX, &G::Max, &G::SetMax>(),
      R::Computed<PR_VALUE, &G::Value, &G::SetValue>(),
      R::Field<PR_ALPHA, &G::Alpha, TOnSet::Look>(),
      R::Field<PR_PAUSED, &G::PausedFlag>(),
      R::Field<PR_ORIENTATION, &G::Orientation, &G::SetOrientation>(),
      R::Field<PR_REVERSE, &G::Reverse, TOnSet::Look>(),
      R::Field<PR_DELAY, &G::Delay>(),
      R::Field<PR_DURATION, &G::Duration>(),
      R::Field<PR_BARSIZE, &G::BarLength, &G::SetBarLength>(),
      R::Computed<PR_PLAYING, &G::Playing>(),
      R::Field<PR_ONIDLE, &G::OnIdle>(),
  };
  static const TPropertyTable table(TOpalControl::Properties(), rows);
  return table;
}

void TOpalGauge::SaveToStream(TStream& s) const {
  TOpalControl::SaveToStream(s);
  WriteString(s, Source());
  // Every field is written on every save, in the order LoadFromStream reads them.
  for (int32_t v : {Min_, Max_, Value_, Alpha}) WriteInt32(s, v);
  WriteByte(s, PausedFlag);
  WriteByte(s, Orientation);
  WriteInt32(s, Delay);
  WriteInt32(s, Duration);
  WriteByte(s, Reverse);
  WriteString(s, OnIdle);
  WriteInt32(s, BarLength);
}

void TOpalGauge::LoadFromStream(TStream& s, int32_t version) {
  TOpalControl::LoadFromStream(s, version);
  // The source is read first but loaded last, after Orientation and BarLength, so Resize sizes the
  // control from the loaded values; Finish then shows the loaded value without animation.
  const std::string source = ReadString(s);
  Min_ = ReadInt32(s);
  Max_ = ReadInt32(s);
  Value_ = ReadInt32(s);
  Alpha = ReadInt32(s);
  PausedFlag = ReadByte(s) != 0;
  Orientation = ReadByte(s);
  Delay = ReadInt32(s);
  Duration = ReadInt32(s);
  Reverse = ReadByte(s) != 0;
  // OnIdle is read only from version 125 and BarLength only from version 128; older streams leave
  // both at their current values.
  if (version >= kIdleSince) OnIdle = ReadString(s);
  if (version >= kBarSizeSince) BarLength = ReadInt32(s);
  SetSource(source);
  Finish();
}

}  // namespace opal
