// The slider and the scroll bar: value, geometry, mouse, keys and drawing.
#include "components/opal_slider.h"

#include <algorithm>
#include <string>

#include "stage/base_list.h"
#include "stage/property_table.h"
#include "storage/stream.h"

namespace opal {

namespace {

// Bit set in the mouse state's Pressed mask when a press on this control is captured; the same
// step clears LeftNow.
constexpr uint8_t kLeftCapture = 4;
// Record versions from which the capture-mask byte and the bar length are stored.
constexpr int32_t kCaptureMaskSince = 119;
constexpr int32_t kBarSizeSince = 128;
// Virtual key codes of the arrow keys.
constexpr uint8_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40;

// Builds left/top/right/bottom from a 64-bit position and size, clamping each edge to int32 so
// controls placed far off cannot wrap.
TRect Rect64(int64_t l, int64_t t, int64_t w, int64_t h) {
  return {ClampToInt32(l), ClampToInt32(t), ClampToInt32(l + w), ClampToInt32(t + h)};
}

// Half-open: a point on the right or bottom edge is outside.
bool Inside(const TRect& r, int32_t x, int32_t y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

int64_t Clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// Divides on magnitudes so negative values round symmetrically, with ties going to the even
// quotient; d of 0 yields 0. For example, 5/2 gives 2, 7/2 gives 4 and −7/2 gives −4.
int64_t RoundHalfEven(__int128 n, __int128 d) {
  if (d == 0) return 0;
  if (d < 0) n = -n, d = -d;
  const bool negative = n < 0;
  const __int128 a = negative ? -n : n;
  __int128 q = a / d;
  const __int128 r2 = (a % d) * 2;
  if (r2 > d || (r2 == d && (q & 1) != 0)) ++q;
  const __int128 v = negative ? -q : q;
  // The result is clamped to ±2^62, so callers can add or subtract small terms without overflowing
  // int64.
  constexpr __int128 kLimit = __int128{1} << 62;
  return static_cast<int64_t>(v > kLimit ? kLimit : v < -kLimit ? -kLimit : v);
}

// --- geometry ---

void TSliderGeometry::Size(int32_t& w, int32_t& h) const {
  w = h = 0;
  // Without a bar picture of positive size the control has no size, whatever the thumb and buttons
  // are.
  if (Bw <= 0 || Bh <= 0) return;
  // Across the bar, the control is as wide as the widest of the three pictures.
  const int64_t across = std::max({Bw, Tw, Uw});
  const int64_t acrossH = std::max({Bh, Th, Uh});
  if (Vertical) {
    w = ClampToInt32(across);
    // Along the bar come the bar and two button lengths, plus one thumb length for a slider, whose
    // thumb hangs half a thumb past each bar end. A vertical slider with Bh 100, Th 10 and Uh 12
    // is 134 high.
    h = ClampToInt32(int64_t{Bh} + (Scroll ? 0 : Th) + 2 * int64_t{Uh});
  } else {
    w = ClampToInt32(int64_t{Bw} + (Scroll ? 0 : Tw) + 2 * int64_t{Uw});
    h = ClampToInt32(acrossH);
  }
}

TRect TSliderGeometry::Bar(int64_t l, int64_t t, int32_t w, int32_t h) const {
  // The bar is centred across and starts after the first button; a slider's bar starts half a
  // thumb further in.
  if (Vertical) return Rect64(l + (int64_t{w} - Bw) / 2, t + Uh + (Scroll ? 0 : Th / 2), Bw, Bh);
  return Rect64(l + Uw + (Scroll ? 0 : Tw / 2), t + (int64_t{h} - Bh) / 2, Bw, Bh);
}

TRect TSliderGeometry::Thumb(int64_t l, int64_t t, int32_t w, int32_t h, int32_t thumbPos) const {
  if (Vertical) {
    // A scrollbar thumb moves down from the bar top as thumbPos grows. A slider thumb moves up,
    // and at thumbPos 0 its centre sits on the bar's bottom edge.
    const int64_t top = Scroll ? t + Uh + thumbPos : t + Uh + int64_t{Bh} - thumbPos;
    return Rect64(l + (int64_t{w} - Tw) / 2, top, Tw, Th);
  }
  return Rect64(l + Uw + thumbPos, t + (int64_t{h} - Th) / 2, Tw, Th);
}

TRect TSliderGeometry::Button(int i, int64_t l, int64_t t, int32_t w, int32_t h) const {
  // Button 0 sits at the top or left end, button 1 at the bottom or right end, each centred
  // across.
  if (Vertical) return Rect64(l + (int64_t{w} - Uw) / 2, i == 0 ? t : t + h - Uh, Uw, Uh);
  return Rect64(i == 0 ? l : l + w - Uw, t + (int64_t{h} - Uh) / 2, Uw, Uh);
}

// --- the control ---

TOpalSlider::TOpalSlider(TOpalBaseList* owner) : TOpalControl(owner) {}

// Pictures load through the stage's image cache; a slider without an owner passes a null cache.
TBrioCollection* TOpalSlider::Cache() const { return Owner() != nullptr ? Owner()->Services().ImageCache : nullptr; }

// Handlers with an empty name are never posted.
void TOpalSlider::Post(const std::string& handler, uint8_t kind, std::vector<std::string> args) {
  if (handler.empty() || Owner() == nullptr) return;
  Owner()->Events.Post(this, handler, args, kind);
}

void TOpalSlider::ReleasePixels() {
  Bar_.ReleasePixels();
  ThumbPic_.ReleasePixels();
  ButtonPic_.ReleasePixels();
}

// The reading is clamped while Value_ keeps what was written, so a later change of Min or Max can
// bring a stored value back into view. With Min above Max, values below Min read as Min and all
// others as Max.
int32_t TOpalSlider::Value() const { return Value_ < Min_ ? Min_ : Value_ > Max_ ? Max_ : Value_; }

void TOpalSlider::Reposition() {
  int32_t pos = 0;
  const int64_t range = Range();
  // The thumb offset is (Value−Min)·Travel/Range rounded half-even: with Min 0, range 10, travel
  // 95 and value 3, 285/10 = 28.5 becomes 28. With no positive range the thumb stays at 0.
  if (range > 0) pos = ClampToInt32(RoundHalfEven(__int128{int64_t{Value()} - Min_} * Geometry_.Travel(), range));
  ChangeLook(ThumbPos_, pos);
}

void TOpalSlider::SetMin(int32_t v) {
  Min_ = v;
  Reposition();
}

void TOpalSlider::SetMax(int32_t v) {
  Max_ = v;
  Reposition();
}

void TOpalSlider::SetValueProp(int32_t v) {
  Value_ = v;
  Reposition();
}

// Unlike SetValueProp, which stores silently, this posts OnNotify with the new reading, and
// nothing when v equals the current reading.
void TOpalSlider::SetValue(int64_t v) {
  if (v == Value()) return;
  Value_ = ClampToInt32(v);
  Reposition();
  Post(OnNotify, kNotifyEvent, {std::to_string(Value())});
}

void TOpalSlider::StepValue(int sign, int32_t by) {
  const int64_t v = int64_t{Value()} + sign * int64_t{by};
  // The step is summed in 64 bits and clamped to Min…max(Min, Max), so stepping past either end
  // stops there and an inverted range pins to Min.
  SetValue(Clamp64(v, Min_, std::max(Min_, Max_)));
}

void TOpalSlider::SetSource(const std::string& v) {
  Invalidate();
  Bar_.Load(Cache(), v);
  Resize();
}

void TOpalSlider::SetThumbSource(const std::string& v) {
  Invalidate();
  ThumbPic_.Load(Cache(), v);
  Resize();
}

void TOpalSlider::SetButtonSource(const std::string& v) {
  Invalidate();
  ButtonPic_.Load(Cache(), v);
  Resize();
}

void TOpalSlider::SetOrientation(int32_t v) {
  Orientation = static_cast<uint8_t>(v);
  Resize();
}

void TOpalSlider::SetBarLength(int32_t v) {
  BarLength = v;
  Resize();
}

void TOpalSlider::SetAlpha(int32_t v) { ChangeLook(Alpha, v); }

TSliderGeometry TOpalSlider::Geometry() const { return Geometry_; }

void TOpalSlider::Resize() {
  // Geometry is rebuilt from the cell sizes of the loaded pictures, then the control is resized
  // and the thumb repositioned, because travel depends on the new sizes.
  TSliderGeometry g;
  g.Vertical = Vertical();
  g.Scroll = IsScrollbar();
  g.Bw = Bar_.CellWidth(), g.Bh = Bar_.CellHeight();
  g.Tw = ThumbPic_.CellWidth(), g.Th = ThumbPic_.CellHeight();
  g.Uw = ButtonPic_.CellWidth(), g.Uh = ButtonPic_.CellHeight();
  // A positive BarLength replaces the picture's length along the bar: a vertical bar with
  // BarLength 200 gets Bh 200 whatever its picture height.
  if (BarLength > 0) (g.Vertical ? g.Bh : g.Bw) = BarLength;
  Geometry_ = g;
  int32_t w = 0, h = 0;
  g.Size(w, h);
  SetWidth(w);
  SetHeight(h);
  Reposition();
  Invalidate();
}

// --- hit tests ---

bool TOpalSlider::OnBar(int32_t x, int32_t y) const {
  const TRect r = Geometry_.Bar(ScreenLeft64(), ScreenTop64(), Width_, Height_);
  if (!Inside(r, x, y)) return false;
  if (!Bar_.HasMask()) return true;
  // The bar may be longer than its picture; the mask repeats like the tiles.
  const int32_t cw = std::max(1, Bar_.CellWidth()), ch = std::max(1, Bar_.CellHeight());
  return Bar_.Opaque(0, (x - r.Left) % cw, (y - r.Top) % ch);
}

bool TOpalSlider::OnThumb(int32_t x, int32_t y) const {
  const TRect r = Geometry_.Thumb(ScreenLeft64(), ScreenTop64(), Width_, Height_, ThumbPos_);
  if (!Inside(r, x, y)) return false;
  // Without CaptureMask the whole thumb rectangle counts; with it, only opaque pixels of thumb
  // cell 0.
  return !CaptureMask || ThumbPic_.Opaque(0, x - r.Left, y - r.Top);
}

bool TOpalSlider::OnButton(int i, int32_t x, int32_t y) const {
  const TRect r = Geometry_.Button(i, ScreenLeft64(), ScreenTop64(), Width_, Height_);
  // Buttons always test their mask, in the first of their three cells: 0 for button 0, 3 for
  // button 1.
  return Inside(r, x, y) && ButtonPic_.Opaque(3 * i, x - r.Left, y - r.Top);
}

int TOpalSlider::ButtonDirection(int i) const {
  // +1 raises the value. On a vertical slider the top button raises it; on horizontal sliders and
  // on every scrollbar the second button does.
  const bool firstRaises = Vertical() && !IsScrollbar();
  return (i == 0) == firstRaises ? 1 : -1;
}

// --- mouse ---

void TOpalSlider::Hover(int32_t x, int32_t y) {
  int32_t thumb = 0;
  std::array<int32_t, 2> buttons{};
  // With no range, while paused or with IgnoreMouse 1, nothing lights and both thumb and button
  // states fall back to 0.
  if (Range() > 0 && !PausedFlag && IgnoreMouse != 1) {
    thumb = OnThumb(x, y) ? 1 : 0;
    for (int i = 0; i < 2; ++i) buttons[static_cast<size_t>(i)] = OnButton(i, x, y) ? 1 : 0;
  }
  ChangeLook(ThumbState, thumb);
  ChangeLook(ButtonState, buttons);
}

int64_t TOpalSlider::ValueAt(int32_t x, int32_t y) const {
  const TSliderGeometry& g = Geometry_;
  const TRect bar = g.Bar(ScreenLeft64(), ScreenTop64(), Width_, Height_);
  int64_t p = 0;
  // The position counts along the bar minus the grab offset. A vertical slider counts from the
  // bottom up, so its top gives the largest value.
  if (g.Vertical && !g.Scroll) p = int64_t{bar.Top} + g.Bh - 1 + DragOffset - y;
  else if (g.Vertical) p = int64_t{y} - bar.Top - DragOffset;
  else p = int64_t{x} - bar.Left - DragOffset;
  const int64_t travel = g.Travel();
  // A bar no longer than the thumb has no travel: the value stays.
  if (travel <= 0) return Value();
  // Min plus Range·p/travel, rounded half-even and then clamped: with Min 0, range 100, travel 50
  // and p 25, the value is 50.
  const int64_t v = int64_t{Min_} + RoundHalfEven(__int128{Range()} * p, travel);
  return Clamp64(v, Min_, std::max(Min_, Max_));
}

void TOpalSlider::DoMouseMove(TMouseState& m) {
  if (DragMode == kIdle) Hover(m.PointerX, m.PointerY);
  else if (DragMode == kThumb) SetValue(ValueAt(m.PointerX, m.PointerY));
  TOpalControl::DoMouseMove(m);
}

void TOpalSlider::DoMouseLeave(TMouseState& m) {
  if (DragMode == kIdle) {
    ChangeLook(ThumbState, 0);
    ChangeLook(ButtonState, std::array<int32_t, 2>{});
  }
  TOpalControl::DoMouseLeave(m);
}

void TOpalSlider::DoLeftDown(TMouseState& m) {
  TOpalControl::DoLeftDown(m);
  // The base reaction has already run. A press starts nothing while paused, already dragging, with
  // IgnoreMouse other than 0 or 4, or with no range.
  if (PausedFlag || DragMode != kIdle || (IgnoreMouse != 0 && IgnoreMouse != 4) || Range() < 1) return;
  const int32_t x = m.PointerX, y = m.PointerY;
  const TSliderGeometry& g = Geometry_;
  const int64_t along = g.Vertical ? y : x;
  auto capture = [&m] {
    m.Pressed |= kLeftCapture;
    m.LeftNow = false;
  };
  if (ThumbState == 1) {
    Post(OnHold, kHoldEvent, {});
    capture();
    const TRect t = g.Thumb(ScreenLeft64(), ScreenTop64(), Width_, Height_, ThumbPos_);
    const int64_t start = g.Vertical ? t.Top : t.Left;
    // For a slider the offset is measured from the thumb centre, for a scrollbar from the thumb
    // start. The first move then computes p equal to the current thumb position, so the thumb does
    // not jump.
    DragOffset = ClampToInt32(along - start - (IsScrollbar() ? 0 : g.ThumbLength() / 2));
    ChangeLook(ThumbState, 2);
    DragMode = kThumb;
    return;
  }
  for (int i = 0; i < 2; ++i) {
    if (ButtonState[static_cast<size_t>(i)] != 1) continue;
    StepValue(ButtonDirection(i), SmallChange);
    capture();
    std::array<int32_t, 2> states = ButtonState;
    states[static_cast<size_t>(i)] = 2;
    ChangeLook(ButtonState, states);
    // One step happens at once; DragStep repeats it after kFirstRepeatMs, then every kRepeatMs.
    RepeatCountdown = kFirstRepeatMs;
    DragMode = i == 0 ? kFirst : kSecond;
    return;
  }
  if (!OnBar(x, y)) return;
  // A slider jumps straight to the clicked point and goes on as a thumb drag with no offset.
  if (!IsScrollbar()) {
    Post(OnHold, kHoldEvent, {});
    ChangeLook(ThumbState, 2);
    DragMode = kThumb;
    DragOffset = 0;
    SetValue(ValueAt(x, y));
  } else {
    ChangeLook(PageLit, true);
    RepeatCountdown = kFirstRepeatMs;
    const TRect t = g.Thumb(ScreenLeft64(), ScreenTop64(), Width_, Height_, ThumbPos_);
    // A scrollbar pages toward the pointer: past the thumb start it adds LargeChange, otherwise it
    // subtracts it.
    DragMode = along > (g.Vertical ? t.Top : t.Left) ? kPageUp : kPageDown;
    StepValue(DragMode == kPageUp ? 1 : -1, LargeChange);
  }
  // Only the two bar-click paths reach here; the thumb and button paths capture and return
  // earlier.
  capture();
}

void TOpalSlider::DragStep(int32_t x, int32_t y, int32_t elapsedMs) {
  if (DragMode < kFirst || DragMode > kPageUp) return;
  RepeatCountdown -= elapsedMs;
  if (RepeatCountdown > 0) return;
  // The overshoot carries over: a countdown of −5 becomes kRepeatMs−5, so uneven frame times do
  // not drift the repeat rate.
  RepeatCountdown += kRepeatMs;
  if (DragMode == kFirst || DragMode == kSecond) {
    const int i = DragMode == kFirst ? 0 : 1;
    std::array<int32_t, 2> states = ButtonState;
    // A held button repeats only while the pointer is over it. Moving off shows it unpressed and
    // pauses stepping without ending the hold.
    states[static_cast<size_t>(i)] = OnButton(i, x, y) ? 2 : 0;
    ChangeLook(ButtonState, states);
    if (states[static_cast<size_t>(i)] == 2) StepValue(ButtonDirection(i), SmallChange);
    return;
  }
  const TSliderGeometry& g = Geometry_;
  const TRect t = g.Thumb(ScreenLeft64(), ScreenTop64(), Width_, Height_, ThumbPos_);
  const int64_t along = g.Vertical ? y : x;
  const int64_t start = g.Vertical ? t.Top : t.Left, end = g.Vertical ? t.Bottom : t.Right;
  // Paging goes on only while the pointer is on the bar beyond the thumb in the paging direction.
  // It stops once the thumb reaches the pointer, and the page highlight follows.
  const bool ahead = DragMode == kPageDown ? along < start : along >= end;
  if (OnBar(x, y) && ahead) {
    StepValue(DragMode == kPageUp ? 1 : -1, LargeChange);
    ChangeLook(PageLit, true);
  } else {
    ChangeLook(PageLit, false);
  }
}

void TOpalSlider::DoDrag(TMouseState& m) {
  // Without an owner no time passes, so a held button or page never repeats.
  DragStep(m.PointerX, m.PointerY, Owner() != nullptr ? Owner()->InputElapsedMs : 0);
}

void TOpalSlider::DoLeftUp(TMouseState& m) {
  TOpalControl::DoLeftUp(m);
  // A release ends any drag. Only a thumb drag posts OnRelease, and hover is rechecked at the
  // release point.
  if (DragMode < kThumb || DragMode > kPageUp) return;
  if (DragMode == kThumb) Post(OnRelease, kReleaseEvent, {});
  DragMode = kIdle;
  Hover(m.PointerX, m.PointerY);
  ChangeLook(PageLit, false);
}

// --- keys ---

void TOpalSlider::DoKeyRepeat(const std::vector<uint8_t>& codes) {
  if (Owner() != nullptr) {
    const TKeyboardState& keys = Owner()->Keys;
    uint8_t raise = kRight, lower = kLeft;
    if (Vertical()) {
      // Down raises a vertical scrollbar and Up raises a vertical slider, matching the way each
      // moves its thumb. One small step is taken per key repeat, and none at the end of the range.
      raise = IsScrollbar() ? kDown : kUp;
      lower = IsScrollbar() ? kUp : kDown;
    }
    if (keys.RepeatedAtPreviousStep(raise) && Value() < Max_) StepValue(1, SmallChange);
    else if (keys.RepeatedAtPreviousStep(lower) && Value() > Min_) StepValue(-1, SmallChange);
  }
  TOpalControl::DoKeyRepeat(codes);
}

// --- drawing ---

void TOpalSlider::DrawBar(TCustomDIBX& canvas, const TSliderGeometry& g, const TRect& bar) const {
  const int64_t len = g.BarLength();
  if (!g.Scroll) {
    // The lit length is the thumb offset clamped to the bar. Cell 1 draws that part and cell 0 the
    // rest, both tiled from one origin so the pattern stays continuous across the split.
    const int64_t lit = Clamp64(ThumbPos_, 0, len);
    if (g.Vertical) {
      // Tiles end at the bar's bottom; the lit part grows upward.
      const int32_t split = ClampToInt32(bar.Bottom - lit);
      Bar_.Tile(canvas, 1, {bar.Left, split, bar.Right, bar.Bottom}, bar.Left, bar.Bottom, Alpha);
      Bar_.Tile(canvas, 0, {bar.Left, bar.Top, bar.Right, split}, bar.Left, bar.Bottom, Alpha);
    } else {
      const int32_t split = ClampToInt32(bar.Left + lit);
      Bar_.Tile(canvas, 1, {bar.Left, bar.Top, split, bar.Bottom}, bar.Left, bar.Top, Alpha);
      Bar_.Tile(canvas, 0, {split, bar.Top, bar.Right, bar.Bottom}, bar.Left, bar.Top, Alpha);
    }
    return;
  }
  // A scrollbar shows cell 0 everywhere unless it is paging with the highlight on.
  if (!PageLit || (DragMode != kPageDown && DragMode != kPageUp)) {
    Bar_.Tile(canvas, 0, bar, bar.Left, bar.Top, Alpha);
    return;
  }
  // The split sits at the thumb centre. Cell 1 goes on the side being paged toward: before the
  // thumb when paging down, after it when paging up.
  const int64_t cut = Clamp64(int64_t{g.ThumbLength() / 2} + ThumbPos_, 0, len);
  const int32_t firstCell = DragMode == kPageDown ? 1 : 0, secondCell = 1 - firstCell;
  TRect first = bar, second = bar;
  if (g.Vertical) first.Bottom = second.Top = ClampToInt32(bar.Top + cut);
  else first.Right = second.Left = ClampToInt32(bar.Left + cut);
  Bar_.Tile(canvas, firstCell, first, bar.Left, bar.Top, Alpha);
  Bar_.Tile(canvas, secondCell, second, bar.Left, bar.Top, Alpha);
}

void TOpalSlider::DrawSelf(TCustomDIBX& canvas) {
  // Nothing draws before the bar picture has loaded, or when the control lies outside the clip.
  if (Width_ == 0 || Height_ == 0 || !Bar_.Loaded()) return;
  if (Intersect(ScreenRect(), canvas.EffectiveClip()).IsEmpty()) return;
  const TSliderGeometry& g = Geometry_;
  const int64_t l = ScreenLeft64(), t = ScreenTop64();
  DrawBar(canvas, g, g.Bar(l, t, Width_, Height_));
  // The thumb is hidden when the range is empty.
  if (g.Tw > 0 && g.Th > 0 && Range() > 0) {
    const TRect r = g.Thumb(l, t, Width_, Height_, ThumbPos_);
    ThumbPic_.Tile(canvas, std::clamp(ThumbState, 0, 2), r, r.Left, r.Top, Alpha);
  }
  if (g.Uw >= 1 && g.Uh >= 1) {
    for (int i = 0; i < 2; ++i) {
      const TRect r = g.Button(i, l, t, Width_, Height_);
      // Button i draws cell 3·i plus its state clamped to 0…2.
      ButtonPic_.Tile(canvas, 3 * i + std::clamp(ButtonState[static_cast<size_t>(i)], 0, 2), r, r.Left, r.Top, Alpha);
    }
  }
}

// --- properties ---

const TPropertyTable& TOpalSlider::Properties() const {
  using R = TPropertyRows<TOpalSlider>;
  using S = TOpalSlider;
  // Min, Max and Value go through setters that reposition the thumb. PR_VALUE uses the silent
  // setter, so a property write posts no OnNotify.
  static const TPropertyRow rows[] = {
      R::Computed<PR_SOURCE, &S::Source, &S::SetSource>(),
      R::Computed<PR_THUMBSOURCE, &S::ThumbSource, &S::SetThumbSource>(),
      R::Computed<PR_BUTTONSOURCE, &S::ButtonSource, &S::SetButtonSource>(),
      R::Computed<PR_MIN, &S::Min, &S::SetMin>(),
      R::Computed<PR_MAX, &S::Max, &S::SetMax>(),
      R::Computed<PR_VALUE, &S::Value, &S::SetValueProp>(),
      R::Field<PR_SMALLCHANGE, &S::SmallChange>(),
      R::Field<PR_ALPHA, &S::Alpha, &S::SetAlpha>(),
      R::Field<PR_PAUSED, &S::PausedFlag>(),
      R::Field<PR_ORIENTATION, &S::Orientation, &S::SetOrientation>(),
      R::Field<PR_CAPTUREMASK, &S::CaptureMask>(),
      R::Field<PR_BARSIZE, &S::BarLength, &S::SetBarLength>(),
      R::Field<PR_ONNOTIFY, &S::OnNotify>(),
      R::Field<PR_ONHOLD, &S::OnHold>(),
      R::Field<PR_ONRELEASE, &S::OnRelease>(),
      R::Field<PR_ONIDLE, &S::OnIdle>(),
  };
  static const TPropertyTable table(TOpalControl::Properties(), rows);
  return table;
}

const TPropertyTable& TOpalScrollbar::Properties() const {
  using R = TPropertyRows<TOpalScrollbar>;
  static const TPropertyRow rows[] = {
      R::Field<PR_LARGECHANGE, &TOpalScrollbar::LargeChange>(),
  };
  static const TPropertyTable table(TOpalSlider::Properties(), rows);
  return table;
}

// --- record ---

void TOpalSlider::SaveToStream(TStream& s) const {
  TOpalControl::SaveToStream(s);
  WriteString(s, Source());
  WriteString(s, ThumbSource());
  WriteString(s, ButtonSource());
  // The raw Value_ is saved, not the clamped reading, so a reload restores exactly what was set.
  for (int32_t v : {Min_, Max_, Value_, SmallChange, Alpha}) WriteInt32(s, v);
  WriteByte(s, PausedFlag);
  WriteByte(s, Orientation);
  for (const std::string* h : {&OnNotify, &OnHold, &OnRelease, &OnIdle}) WriteString(s, *h);
  WriteByte(s, CaptureMask);
  WriteInt32(s, BarLength);
}

void TOpalSlider::LoadFromStream(TStream& s, int32_t version) {
  TOpalControl::LoadFromStream(s, version);
  const std::string source = ReadString(s), thumb = ReadString(s), button = ReadString(s);
  Min_ = ReadInt32(s);
  Max_ = ReadInt32(s);
  Value_ = ReadInt32(s);
  SmallChange = ReadInt32(s);
  Alpha = ReadInt32(s);
  PausedFlag = ReadByte(s) != 0;
  Orientation = ReadByte(s);
  for (std::string* h : {&OnNotify, &OnHold, &OnRelease, &OnIdle}) *h = ReadString(s);
  // Older records lack these fields, so the members keep whatever they already hold.
  if (version >= kCaptureMaskSince) CaptureMask = ReadByte(s) != 0;
  if (version >= kBarSizeSince) BarLength = ReadInt32(s);
  // Pictures load only after every field is read. Resize then rebuilds geometry and the thumb
  // position from them, and DragMode is reset before that, so no drag survives a load.
  Bar_.Load(Cache(), source);
  ThumbPic_.Load(Cache(), thumb);
  ButtonPic_.Load(Cache(), button);
  DragMode = kIdle;
  Resize();
}

void TOpalScrollbar::SaveToStream(TStream& s) const {
  TOpalSlider::SaveToStream(s);
  WriteInt32(s, LargeChange);
}

void TOpalScrollbar::LoadFromStream(TStream& s, int32_t version) {
  TOpalSlider::LoadFromStream(s, version);
  LargeChange = ReadInt32(s);
}

}  // namespace opal
