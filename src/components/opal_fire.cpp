/*
 * Runs the fire control: a grid of 8-bit heat values whose bottom rows are refilled with fuel on
 * each step, while every inner cell is recomputed from its neighbours and written one row higher,
 * so heat climbs and cools as it rises. Build sizes the grid and gets fresh noise and wrap tables
 * from Reset. Update calls Build whenever Ready_ has been cleared, then calls Step once per 40 ms
 * of accumulated time. Power selects the decay table, and the grid and zoom set the control's
 * bounds. DrawSelf maps each heat to a pixel through a colour table chosen by the canvas depth.
 */
#include "components/opal_fire.h"

#include <algorithm>
#include <cmath>

#include "stage/base_list.h"
#include "stage/property_table.h"
#include "storage/stream.h"

namespace opal {

namespace {

struct TFireKey {
  int Index;
  int R, G, B;
};

// The colour table's key entries; the entries between are interpolated
// linearly and rounded down.
constexpr TFireKey kFireKeys[] = {
    {0, 0, 0, 0}, {32, 102, 39, 3}, {112, 213, 97, 7}, {160, 243, 157, 13}, {192, 255, 192, 55}, {255, 255, 230, 175},
};

// Each adjacent pair of keys fills the indices from one key to the next inclusive, so a shared key
// index is written twice with the same value. Midway between keys 32 apart, t / span is 16 / 32,
// so each channel gets half its difference by integer division.
struct TFireTables {
  std::array<uint32_t, 256> Rgb32{}, Rgb565{}, Rgb555{};

  TFireTables() {
    for (size_t k = 0; k + 1 < std::size(kFireKeys); ++k) {
      const TFireKey& a = kFireKeys[k];
      const TFireKey& b = kFireKeys[k + 1];
      const int span = b.Index - a.Index;
      for (int i = a.Index; i <= b.Index; ++i) {
        const int t = i - a.Index;
        const uint32_t r = static_cast<uint32_t>(a.R + (b.R - a.R) * t / span);
        const uint32_t g = static_cast<uint32_t>(a.G + (b.G - a.G) * t / span);
        const uint32_t bl = static_cast<uint32_t>(a.B + (b.B - a.B) * t / span);
        const auto at = static_cast<size_t>(i);
        Rgb32[at] = r << 16 | g << 8 | bl;
        // Packs the 8-bit channels as 5-6-5 by dropping the low three bits of red and blue and the
        // low two bits of green.
        Rgb565[at] = (r >> 3) << 11 | (g >> 2) << 5 | bl >> 3;
        // Red and the top five green bits move down by one; blue stays.
        Rgb555[at] = (Rgb565[at] >> 1 & 0x7FE0u) | (Rgb565[at] & 0x1Fu);
      }
    }
  }
};

// A function-local static, so the tables are computed once, on the first call, and every fire
// control shares them.
const TFireTables& FireTables() {
  static const TFireTables tables;
  return tables;
}

}  // namespace

TOpalFire::TOpalFire(TOpalBaseList* owner) : TOpalControl(owner) {
  Heat_.SetBitCount(8);
  Heat_.TransparentColor = kCold;
  // Floor_ raises any heat below kCold to kCold, the grid's transparent colour, so a cell that
  // cools out stops being drawn instead of showing a dark colour; entries from kCold up map to
  // themselves.
  for (size_t i = 0; i < Floor_.size(); ++i) Floor_[i] = static_cast<uint8_t>(std::max<size_t>(i, kCold));
  // The starting table uses factor 4.5, matching Factor_'s initial value; SetPower replaces both.
  Decay_ = DecayTable(4.5);
}

// The factor is linear in power: 0 gives 5.5, 128 gives 4.2175 and 255 gives about 2.945. A
// smaller factor divides the neighbour sum by less, so more power keeps the fire hotter.
double TOpalFire::PowerFactor(int32_t power) { return (128.0 - power) / 128.0 * 1.2825 + 4.2175; }

std::array<uint8_t, 1024> TOpalFire::DecayTable(double factor) {
  std::array<uint8_t, 1024> table{};
  for (int i = 0; i < 1024; ++i) {
    // d falls from 1 at i = 0 to 0 at i = 1023, so small sums have their divisor lowered by up to
    // 0.05 and sums near the top by almost nothing. With factor 4.5 and i = 1016 (four neighbours
    // at kFuel), d is about 0.007 and the entry is nearbyint(225.78) = 226.
    const double d = (1023.0 - i) / 1023.0;
    // nearbyint rounds halves to even.
    const double v = std::nearbyint(i / (factor - 0.05 * d * d * d));
    // The cap at 254 keeps every entry a valid Floor_ index and no hotter than kFuel. The table
    // has 1024 entries because four 8-bit neighbours sum to at most 1020.
    table[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(v, 0.0, 254.0));
  }
  return table;
}

const uint32_t* TOpalFire::ColourTable(int32_t bitCount) {
  switch (bitCount) {
    case 32: return FireTables().Rgb32.data();
    case 16: return FireTables().Rgb565.data();
    case 15: return FireTables().Rgb555.data();
    default: return nullptr;
  }
}

void TOpalFire::SetPower(int32_t p) {
  // With power kept in 0..255, the factor stays at or above about 2.945, so the divisor in
  // DecayTable stays positive.
  Power_ = std::clamp(p, 0, 255);
  Factor_ = PowerFactor(Power_);
  Decay_ = DecayTable(Factor_);
}

void TOpalFire::SetGridSize(int axis, int32_t v) {
  v = std::clamp(v, 0, kMaxGridSide);
  // An unchanged side returns before clearing Ready_. A new side clears it, so the next Update
  // rebuilds the grid, and Resize updates the bounds right away.
  if (v == Grid_[axis]) return;
  Grid_[axis] = v;
  Ready_ = false;
  Resize();
}

void TOpalFire::SetZoom(int axis, int32_t v) {
  (axis == 0 ? ZoomX_ : ZoomY_) = v <= 0 ? 1 : v;
  Resize();
}

void TOpalFire::Resize() {
  // Zoom is in 1/256: a grid 100 cells wide at zoom 512 gives 200 pixels. The product is 64-bit
  // because a side of 8192 times a large zoom would overflow int32.
  const int64_t w = int64_t{Grid_[0]} * ZoomX_ / 256, h = int64_t{Grid_[1]} * ZoomY_ / 256;
  SetBounds(Left_, Top_, ClampToInt32(w), ClampToInt32(h));
}

void TOpalFire::Reset() {
  const int32_t w = Grid_[0], h = Grid_[1];
  RowShift_ = ColShift_ = 0;
  // The noise follows the owner's random generator; without an owner the noise field is all zero.
  TRandomGenerator* random = Owner() != nullptr ? &Owner()->Random() : nullptr;
  Noise_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (uint8_t& n : Noise_) n = static_cast<uint8_t>(random != nullptr ? random->Next(9) : 0);
  // The wrap tables have 2h and 2w entries, with entry i equal to i modulo the side. A shift below
  // the side plus an index below the side therefore finds its wrapped value without a division per
  // cell.
  RowWrap_.resize(static_cast<size_t>(2 * h));
  for (int32_t i = 0; i < 2 * h; ++i) RowWrap_[static_cast<size_t>(i)] = i % h;
  ColWrap_.resize(static_cast<size_t>(2 * w));
  for (int32_t i = 0; i < 2 * w; ++i) ColWrap_[static_cast<size_t>(i)] = i % w;
}

void TOpalFire::Build() {
  if (Heat_.Width() != Grid_[0] || Heat_.Height() != Grid_[1]) Heat_.SetSize(Grid_[0], Grid_[1], 8);
  Reset();
  Heat_.Clear(kCold);
  Ready_ = true;
}

void TOpalFire::Step() {
  const int32_t w = Heat_.Width(), h = Heat_.Height();
  // Returns without touching the grid when it is empty or when Noise_ no longer matches its size,
  // as after a grid change before the next Build.
  if (w < 1 || h < 1 || Noise_.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) return;
  // The row shift advances by one on every step, cycling through 0..h-1. The column shift advances
  // only when the new row shift is a multiple of 8, so the noise drifts sideways once every eight
  // steps.
  RowShift_ = RowWrap_[static_cast<size_t>(RowShift_ + 1)];
  ColShift_ = ColWrap_[static_cast<size_t>(ColShift_ + (RowShift_ % 8 == 0 ? 1 : 0))];
  uint8_t* top = Heat_.PixelAddress(0, 0);
  if (top == nullptr) return;
  const int64_t step = Heat_.RowStep();
  auto row = [&](int32_t y) { return top + step * y; };
  // The bottom four rows are the fuel (all of a grid lower than that).
  for (int32_t y = std::max(0, h - 4); y < h; ++y) std::fill_n(row(y), w, kFuel);
  // Rows run from top to bottom and each writes into the row above. That row was already read as
  // "here" and as "below" by earlier iterations, so each new value comes from the previous step's
  // heat. The outer columns and the rows from h-2 down are never written by this loop.
  for (int32_t y = 1; y <= h - 2; ++y) {
    uint8_t* above = row(y - 1);
    const uint8_t* here = row(y);
    const uint8_t* below = row(y + 1);
    const uint8_t* noise = Noise_.data() + static_cast<size_t>(RowWrap_[static_cast<size_t>(RowShift_ + y)]) * w;
    const int32_t* cols = ColWrap_.data() + ColShift_;
    for (int32_t x = 1; x <= w - 2; ++x) {
      const int sum = here[x - 1] + here[x + 1] + above[x] + below[x];
      // A sum is at most 1020, which is inside Decay_. Subtracting noise can go below zero, and
      // the max with 0 keeps the Floor_ index at 0 or above.
      const int cooled = Decay_[static_cast<size_t>(sum)] - noise[cols[x]];
      above[x] = Floor_[static_cast<size_t>(std::max(cooled, 0))];
    }
  }
  Heat_.Unlock();
}

bool TOpalFire::Update(int32_t elapsedMs) {
  if (TOpalControl::Update(elapsedMs)) return true;
  // Build runs even while the fire is paused, so a paused fire still has a cold grid to draw.
  if (!Ready_) Build();
  if (AniPaused) return false;
  // Negative times add nothing. A call runs at most one step: 100 ms gives one step and leaves 20
  // ms, and the modulo drops the second whole interval.
  Accumulated_ += std::max(elapsedMs, 0);
  if (Accumulated_ >= kStepMs) {
    Accumulated_ %= kStepMs;
    Step();
    Invalidate();
  }
  return false;
}

void TOpalFire::DrawSelf(TCustomDIBX& canvas) {
  const uint32_t* table = ColourTable(canvas.BitCount());
  // Depths other than 32, 16 and 15 get no table, so nothing is drawn.
  if (table == nullptr || !Ready_ || Heat_.Empty()) return;
  // Zoom 256 on both axes is 1:1 and is drawn at the screen position. Any other zoom stretches the
  // grid over ScreenRect, which Resize sized from the zoom.
  if (ZoomX_ == 256 && ZoomY_ == 256) {
    canvas.DrawIndexedAdd(ScreenLeft(), ScreenTop(), table, 255, false, false, Heat_.BoundsRect(), &Heat_);
  } else {
    canvas.StretchDrawIndexed(ScreenRect(), &Heat_, table, 255, false, false, Heat_.BoundsRect());
  }
}

const TPropertyTable& TOpalFire::Properties() const {
  using R = TPropertyRows<TOpalFire>;
  using T = TOpalFire;
  static const TPropertyRow rows[] = {
      R::Field<PR_POWER, &T::Power_, &T::SetPower>(),
      R::Item<PR_ORIGWIDTH, &T::Grid_, 0, &T::SetGridSize>(),
      R::Item<PR_ORIGHEIGHT, &T::Grid_, 1, &T::SetGridSize>(),
      R::Field<PR_ZOOMX, &T::ZoomX_, Axis<&T::SetZoom, 0>>(),
      R::Field<PR_ZOOMY, &T::ZoomY_, Axis<&T::SetZoom, 1>>(),
      // The size follows the grid and the zoom.
      R::Field<PR_WIDTH, &T::Width_, TOnSet::Ignore>(),
      R::Field<PR_HEIGHT, &T::Height_, TOnSet::Ignore>(),
      R::Field<PR_PAUSED, &T::PausedFlag>(),
      R::Field<PR_ONIDLE, &T::OnIdle>(),
      R::Computed<PR_PLAYING, &T::Playing>(),
  };
  static const TPropertyTable table(TOpalControl::Properties(), rows);
  return table;
}

// The write order is the stream format. OnIdle, PausedFlag and ZoomY come last because
// LoadFromStream reads them only from version 104; older versions are read only up to ZoomX.
void TOpalFire::SaveToStream(TStream& s) const {
  TOpalControl::SaveToStream(s);
  WriteInt32(s, Power_);
  WriteInt32(s, Grid_[0]);
  WriteInt32(s, Grid_[1]);
  WriteInt32(s, ZoomX_);
  WriteString(s, OnIdle);
  WriteByte(s, PausedFlag);
  WriteInt32(s, ZoomY_);
}

void TOpalFire::LoadFromStream(TStream& s, int32_t version) {
  TOpalControl::LoadFromStream(s, version);
  SetPower(ReadInt32(s));
  // Declarators in one declaration are sequenced, so the width is read before the height.
  const int32_t w = ReadInt32(s), h = ReadInt32(s);
  SetGridSize(0, w);
  SetGridSize(1, h);
  SetZoom(0, ReadInt32(s));
  if (version >= 104) {
    OnIdle = ReadString(s);
    PausedFlag = ReadByte(s) != 0;
    SetZoom(1, ReadInt32(s));
  }
  // Ready_ is cleared even when SetGridSize saw an unchanged size and kept it, so a loaded fire
  // always restarts from a fresh cold grid.
  Ready_ = false;
}

}  // namespace opal
