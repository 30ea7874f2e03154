// Mosaic, Sudare, Rubber, Small, Big, Twist, Crack and Zoomin.
#include "wipes/wipe_motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace opal {

namespace {

// round() to the nearest integer, ties to even, within 32 bits.
int32_t RoundEven(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::nearbyint(v);
  return static_cast<int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

// Columns from..to−1 of `across` rows, or for the row-wise kinds rows
// from..to−1 of `across` columns.
TRect Strip(bool vertical, int32_t from, int32_t to, int32_t across) {
  return vertical ? TRect{0, from, across, to} : TRect{from, 0, to, across};
}

}  // namespace

// --- Mosaic ------------------------------------------------------------------

int32_t TWipeMosaic::Reduction(int32_t b) {
  // A symmetric ramp: 263 at b = 0 falls to 24 at b = 510, then climbs back from 24 at b = 512 to
  // 263 at b = 1023.
  if (b < 512) return 263 - (b / 2) * 15 / 16;
  return ((b - 512) / 2) * 15 / 16 + 24;
}

// The scratch picture matches the screen's size and depth, so the shrunken blend is made in the
// screen's format.
void TWipeMosaic::DoPrepare() { Scratch_.SetSize(Width(), Height(), Dest->BitCount()); }

void TWipeMosaic::Draw() {
  const int32_t w = Width(), h = Height();
  if (Scratch_.Width() != w || Scratch_.Height() != h || Scratch_.BitCount() != Dest->BitCount()) DoPrepare();
  const int32_t b = static_cast<int32_t>(Progress(1023));
  const int64_t k = Reduction(b);
  // Never an empty rectangle, never more than the screen.
  const int32_t rw = static_cast<int32_t>(std::clamp<int64_t>((w / 4) * k / 256, 1, w));
  const int32_t rh = static_cast<int32_t>(std::clamp<int64_t>(k * (h / 4) / 256, 1, h));
  const TRect reduced{0, 0, rw, rh};
  // From b = 768 new is drawn at full opacity over the whole reduced area, so old is no longer
  // needed.
  if (b < 768) Scratch_.StretchDraw(reduced, OldImage, 255, false, false, false, OldImage->BoundsRect());
  // Opacity is 0 below 256, then (b − 256)/4 gives 0..63 up to 511, then (b − 256)/2 jumps to 128
  // and reaches 255 at 767.
  const int32_t opacity = b < 256 ? 0 : b < 512 ? (b - 256) / 4 : b < 768 ? (b - 256) / 2 : 255;
  if (opacity > 0) Scratch_.StretchDraw(reduced, NewImage, opacity, false, false, false, NewImage->BoundsRect());
  // Stretching the small picture back over the whole screen enlarges each of its pixels into a
  // block.
  Dest->StretchDraw(Dest->BoundsRect(), &Scratch_, 255, false, false, false, reduced);
}

// --- Sudare and Rubber -------------------------------------------------------

void TWipeSudareH::Draw() {
  const bool vertical = Vertical();
  const int32_t length = vertical ? Height() : Width();
  const int32_t across = vertical ? Width() : Height();
  // a runs over 0..2L − 1. In the first half old is shown with p rising 0..L − 1; in the second
  // half new is shown with p falling, so a = L gives p = L − 1.
  const int64_t a = Progress(2 * int64_t{length} - 1);
  TCustomDIBX* source = a < length ? OldImage : NewImage;
  const int32_t p = static_cast<int32_t>(a < length ? a : 2 * int64_t{length} - a - 1);
  // The band is kept within 1..p + 1 so its source columns never go below column 0.
  const int32_t band = std::clamp(Band(p), 1, p + 1);
  if (!Reverse) {
    // Columns p − band + 1..p stretched over 0..p; the rest as it is.
    Dest->StretchDraw(Strip(vertical, 0, p + 1, across), source, 255, false, false, false,
                      Strip(vertical, p - band + 1, p + 1, across));
    if (p + 1 < length) {
      const TRect rest = Strip(vertical, p + 1, length, across);
      Dest->Draw(rest.Left, rest.Top, false, false, false, rest, source);
    }
  } else {
    // The mirror image: columns q..q + band − 1 are stretched over q..L − 1, and the part before q
    // is drawn unchanged.
    const int32_t q = length - p - 1;
    Dest->StretchDraw(Strip(vertical, q, length, across), source, 255, false, false, false,
                      Strip(vertical, q, q + band, across));
    if (q > 0) Dest->Draw(0, 0, false, false, false, Strip(vertical, 0, q, across), source);
  }
}

int32_t TWipeRubberH::Band(int32_t p) const {
  const double half = Duration() / 2.0;
  // The band is p/2 at the start and at the end and shrinks to 1 at mid-duration. For example, t =
  // 0 and p = 40 give 20.
  const double g = std::fabs(Time - half) * (p / 2.0) / half;
  return std::max(RoundEven(g), 1);
}

// --- Small and Big -----------------------------------------------------------

namespace {

void DrawTurned(TCustomWipe& wipe, TCustomDIBX* picture, int32_t d, int32_t angle) {
  // Reverse turns the other way by negating the angle.
  if (wipe.Reverse) angle = -angle;
  wipe.Dest->DrawRotate(wipe.Width() / 2, wipe.Height() / 2, d, false, false, false, angle,
                        picture->Height() / 2, picture->Width() / 2, picture->BoundsRect(), picture, d, d);
}

}  // namespace

void TWipeSmall::Draw() {
  const double T = Duration();
  // d falls from round((T − 1)/T · 255) at t = 0 to 0 at t = T − 1, while old turns by up to p0
  // over new.
  const int32_t d = RoundEven((T - Time - 1) / T * 255);
  CopyFrom(NewImage);
  DrawTurned(*this, OldImage, d, RoundEven(Params[0] * (Time / T)));
}

void TWipeBig::Draw() {
  const double T = Duration();
  // The converse: new is drawn over old with d rising from 0 and its angle unwinding from p0 · (T
  // − 1)/T to 0.
  const int32_t d = RoundEven(Time / T * 255);
  CopyFrom(OldImage);
  DrawTurned(*this, NewImage, d, RoundEven(Params[0] * ((T - Time - 1) / T)));
}

// --- Twist -------------------------------------------------------------------

TWipeTwistH::TRowClass TWipeTwistH::Classify(int32_t line, int32_t lines, int32_t length,
                                            int32_t& squeezed) const {
  squeezed = 0;
  const double pi = std::numbers::pi;
  const double theta = 1.5 * pi * Time / Duration();
  const int32_t counted = Reverse ? lines - 1 - line : line;
  const double e = theta - (static_cast<double>(counted) / lines) * (pi / 2);
  if (e < 0) return TRowClass::Waiting;
  if (e >= pi) return TRowClass::Done;
  // The cosine sets the visible width: positive while e < π/2 (old face), negative after (new
  // face).
  const int32_t w = RoundEven(std::cos(e) * length);
  squeezed = std::min(std::abs(w), length);
  return w >= 0 ? TRowClass::SqueezedOld : TRowClass::SqueezedNew;
}

void TWipeTwistH::Draw() {
  const bool vertical = Vertical();
  const int32_t lines = vertical ? Width() : Height();
  const int32_t length = vertical ? Height() : Width();
  // A line as a rectangle: `from`..`to` along it.
  auto line = [&](int32_t i, int32_t from, int32_t to) {
    return vertical ? TRect{i, from, i + 1, to} : TRect{from, i, to, i + 1};
  };
  for (int32_t i = 0; i < lines; ++i) {
    int32_t squeezed = 0;
    const TRowClass kind = Classify(i, lines, length, squeezed);
    const TRect whole = line(i, 0, length);
    switch (kind) {
      case TRowClass::Waiting:
      case TRowClass::Done: {
        // Lines not yet turning keep the old picture the screen shows.
        TCustomDIBX* source = kind == TRowClass::Waiting ? OldImage : NewImage;
        Dest->Draw(whole.Left, whole.Top, false, false, false, whole, source);
        break;
      }
      case TRowClass::SqueezedOld:
      case TRowClass::SqueezedNew: {
        // The line is cleared to 0 first, so it stays that colour when nothing is left to stretch.
        Dest->FillRect(whole, 0);
        if (squeezed < 1) break;
        // The squeezed line is centred. For length 100 and squeezed 40 it covers 30..70.
        const int32_t from = (length - squeezed) / 2;
        TCustomDIBX* source = kind == TRowClass::SqueezedOld ? OldImage : NewImage;
        Dest->StretchDraw(line(i, from, from + squeezed), source, 255, false, false, false, whole);
        break;
      }
    }
  }
}

// --- Crack -------------------------------------------------------------------

void TWipeCrack::SetParam(int32_t index, int32_t value) {
  // The tile size is at least 16 and the delay at least 0. The value compared with `before` is the
  // clamped one.
  if (index == 0) value = std::max(value, 16);
  if (index == 1) value = std::max(value, 0);
  const int32_t before = GetParam(index);
  TCustomWipe::SetParam(index, value);
  if (!TilesMade_ || value == before) return;
  // A new size re-cuts and reshuffles the tiles; a new delay only restarts them in the same order.
  if (index == 0) DoPrepare();
  if (index == 1) SetStarts();
}

int64_t TWipeCrack::FallLength(int32_t height) {
  // (5n² − 1500n) div 1000 grows without bound past n = 150; heights are at
  // most a screen's, so the loop ends within a few thousand rounds.
  constexpr int64_t kLimit = int64_t{1} << 24;
  for (int64_t n = 0; n < kLimit; ++n) {
    // The first n whose drop reaches the height. Height 480 gives 495, since n = 494 reaches only
    // 479; height 0 gives 0.
    if ((5 * n * n - 1500 * n) / 1000 >= height) return n;
  }
  return kLimit;
}

void TWipeCrack::Fall(int64_t a, int32_t speed, int64_t& dx, int64_t& dy) {
  dx = a * speed / 100;
  // dx is linear in speed (−100..99). dy first goes up, reaching −112 at a = 150, is back to 0 at
  // a = 300, then falls faster and faster.
  dy = (5 * a * a - 1500 * a) / 1000;
}

void TWipeCrack::DoPrepare() {
  TilesMade_ = true;
  const int32_t s = Params[0];
  // Counts round up, so the last column and row of tiles may extend past the screen.
  const int64_t nx = (int64_t{Width()} + s - 1) / s, ny = (int64_t{Height()} + s - 1) / s;
  Tiles_.assign(static_cast<size_t>(std::max<int64_t>(nx * ny, 0)), {});
  for (size_t i = 0; i < Tiles_.size(); ++i) {
    Tiles_[i].Left = static_cast<int32_t>(static_cast<int64_t>(i) % nx * s);
    Tiles_[i].Top = static_cast<int32_t>(static_cast<int64_t>(i) / nx * s);
  }
  // A generator seeded with 0 stands in when the context has none.
  TWipeRandom fallback(0);
  TWipeRandom& random = Context.Random != nullptr ? *Context.Random : fallback;
  // From the back down, each position i − 1 is swapped with the index Next(i) returns.
  for (size_t i = Tiles_.size(); i > 1; --i) {
    std::swap(Tiles_[i - 1], Tiles_[static_cast<size_t>(random.Next(static_cast<int32_t>(i)))]);
  }
  for (TTile& tile : Tiles_) tile.Speed = random.Next(200) - 100;
  SetStarts();
}

void TWipeCrack::SetStarts() {
  const int64_t delay = Params[1];
  // Tile j of the shuffled order starts j · delay steps in. The span ends when the last tile has
  // had a full fall, and is at least 1.
  for (size_t j = 0; j < Tiles_.size(); ++j) Tiles_[j].Start = static_cast<int64_t>(j) * delay;
  const int64_t count = static_cast<int64_t>(Tiles_.size());
  Span_ = FallLength(Height()) + std::max<int64_t>(count - 1, 0) * delay;
  Span_ = std::max<int64_t>(Span_, 1);
}

void TWipeCrack::Draw() {
  const int32_t s = Params[0], h = Height();
  const int64_t b = Progress(Span_);
  const int64_t fall = FallLength(h);
  // New is the background; tiles that have finished falling simply let it show.
  CopyFrom(NewImage);
  // Tiles in place first, the falling ones over them.
  for (const TTile& tile : Tiles_) {
    if (b >= tile.Start) continue;
    Dest->Draw(tile.Left, tile.Top, false, false, false, {tile.Left, tile.Top, tile.Left + s, tile.Top + s},
               OldImage);
  }
  for (const TTile& tile : Tiles_) {
    if (b < tile.Start) continue;
    const int64_t a = b - tile.Start;
    if (a >= fall) continue;  // fallen off: the top edge went past the bottom
    int64_t dx = 0, dy = 0;
    Fall(a, tile.Speed, dx, dy);
    if (tile.Top + dy >= h) continue;
    // The horizontal position is held within one tile of the screen's edges.
    const int64_t x = std::clamp<int64_t>(tile.Left + dx, -int64_t{s}, Width());
    Dest->Draw(static_cast<int32_t>(x), static_cast<int32_t>(tile.Top + dy), false, false, false,
               {tile.Left, tile.Top, tile.Left + s, tile.Top + s}, OldImage);
  }
}

// --- Zoomin ------------------------------------------------------------------

TRect TWipeZoomin::SourceRect(bool& fromNew) const {
  const int32_t w = Width(), h = Height();
  // c runs over 0..2. In the first half the source rectangle shrinks on old (k = 1 − c); in the
  // second it grows back on new (k = c − 1).
  const double c = 2.0 * Time / Duration();
  fromNew = c > 1;
  const double k = fromNew ? c - 1 : 1 - c, m = fromNew ? 2 - c : c;
  const int32_t sw = std::clamp(RoundEven(w * k), 1, std::max(w, 1));
  const int32_t sh = std::clamp(RoundEven(h * k), 1, std::max(h, 1));
  // m pulls the zoom centre from the screen centre toward (p0, p1) as c nears 1. For 640 × 480, c
  // = 0.5 and p0 = 100 give cx = 320 − 110 = 210.
  const int64_t cx = w / 2 + int64_t{RoundEven((static_cast<double>(Params[0]) - w / 2) * m)};
  const int64_t cy = h / 2 + int64_t{RoundEven((static_cast<double>(Params[1]) - h / 2) * m)};
  // The rectangle is slid to stay inside the screen. In the example, left = 210 − 160 = 50.
  const int32_t left = static_cast<int32_t>(std::clamp<int64_t>(cx - sw / 2, 0, std::max(w - sw, 0)));
  const int32_t top = static_cast<int32_t>(std::clamp<int64_t>(cy - sh / 2, 0, std::max(h - sh, 0)));
  return {left, top, left + sw, top + sh};
}

void TWipeZoomin::Draw() {
  bool fromNew = false;
  const TRect source = SourceRect(fromNew);
  Dest->StretchDraw(Dest->BoundsRect(), fromNew ? NewImage : OldImage, 255, false, false, false, source);
}

}  // namespace opal
