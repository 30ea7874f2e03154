// Spot, Ripple, BlurWhite and BlurBlack.
#include "wipes/wipe_glows.h"

#include <algorithm>
#include <cmath>

#include "raster/pixel_format.h"

namespace opal {

namespace {

// NaN gives 0. Any other value is rounded by std::nearbyint under the current rounding mode, which
// is ties to even by default, and then saturated into the int32 range before the cast, so huge
// inputs cannot overflow.
int32_t RoundEven(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
}

// Half the screen's diagonal.
double HalfDiagonal(int32_t w, int32_t h) { return std::hypot(w / 2.0, h / 2.0); }

// Row access to the three pictures of a per-pixel kind, in their own
// formats; Ok is false when any has no format or no storage.
struct TRows {
  // Dest is written; Old and New are only read. The formats are looked up from each picture's own
  // bit count, so the three may differ.
  TCustomDIBX *Dest, *Old, *New;
  const TPixelFormat *DestFormat, *OldFormat, *NewFormat;
  uint8_t *D0 = nullptr, *O0 = nullptr, *N0 = nullptr;
  bool Ok = false;

  // Ok becomes true only if all three formats are known, old and new are at least the
  // destination's size, and all three base addresses are non-null. Every later accessor assumes
  // Ok.
  TRows(TCustomDIBX* dest, TCustomDIBX* old, TCustomDIBX* fresh)
      : Dest(dest), Old(old), New(fresh), DestFormat(FormatOf(dest->BitCount())),
        OldFormat(FormatOf(old->BitCount())), NewFormat(FormatOf(fresh->BitCount())) {
    if (DestFormat == nullptr || OldFormat == nullptr || NewFormat == nullptr) return;
    // Old and new must cover the destination's whole area, because Draw reads them at every
    // destination (x, y).
    if (Old->Width() < Dest->Width() || Old->Height() < Dest->Height() || New->Width() < Dest->Width() ||
        New->Height() < Dest->Height())
      return;
    D0 = Dest->PixelAddress(0, 0);
    O0 = Old->PixelAddress(0, 0);
    N0 = New->PixelAddress(0, 0);
    Ok = D0 != nullptr && O0 != nullptr && N0 != nullptr;
  }
  // Each non-null address taken in the constructor is paired with one Unlock here. A picture whose
  // address came back null is not unlocked.
  ~TRows() {
    if (D0 != nullptr) Dest->Unlock();
    if (O0 != nullptr) Old->Unlock();
    if (N0 != nullptr) New->Unlock();
  }
  // The row offset is computed in 64 bits, so y times the row step cannot overflow int32 on tall
  // or wide pictures.
  uint8_t* DestRow(int32_t y) const { return D0 + int64_t{y} * Dest->RowStep(); }
  const uint8_t* OldRow(int32_t y) const { return O0 + int64_t{y} * Old->RowStep(); }
  const uint8_t* NewRow(int32_t y) const { return N0 + int64_t{y} * New->RowStep(); }
  // Pixel (x, y) of old or new in the destination's format.
  uint32_t Take(bool fromNew, int32_t x, int32_t y) const {
    const TPixelFormat& f = fromNew ? *NewFormat : *OldFormat;
    const uint8_t* row = (fromNew ? N0 : O0) + int64_t{y} * (fromNew ? New : Old)->RowStep();
    const uint32_t p = LoadPixel(row + int64_t{x} * f.Bytes, f.Bytes);
    // Formats are compared by pointer. Conversion is skipped only when the source's format is the
    // very format object of the destination.
    return &f == DestFormat ? p : ConvertPixel(f, *DestFormat, p);
  }
};

}  // namespace

// --- the box blur ------------------------------------------------------------

void BoxBlur(TCustomDIBX& in, TDIBX& out, int32_t r) {
  const int32_t w = in.Width(), h = in.Height();
  // The output is sized before any early return, so even an empty or uncopyable input leaves `out`
  // with the input's size and depth.
  out.SetSize(w, h, in.BitCount());
  const TPixelFormat* f = FormatOf(in.BitCount());
  if (w == 0 || h == 0) return;
  // An unknown format or one-byte pixels take the copy path, the same as r ≤ 0.
  if (r <= 0 || f == nullptr || f->Bytes < 2) {
    out.Assign(&in);
    return;
  }
  // rowSums keeps one int32 per pixel per channel: the sum of that channel over the pixel's
  // clipped horizontal window.
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  // Each channel's values, then their sums along the clipped row windows.
  std::vector<int32_t> rowSums[3];
  // prefix[0] stays 0 for every row and channel, because only entries 1..w are rewritten.
  std::vector<int64_t> prefix(static_cast<size_t>(w) + 1);
  std::vector<uint32_t> values(static_cast<size_t>(w));
  for (auto& s : rowSums) s.resize(n);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = in.PixelAddress(0, y);
    // If a row cannot be addressed, the function stops with `out` sized but unfilled.
    if (row == nullptr) return;
    for (int32_t x = 0; x < w; ++x) values[static_cast<size_t>(x)] = LoadPixel(row + int64_t{x} * f->Bytes, f->Bytes);
    in.Unlock();
    for (int c = 0; c < 3; ++c) {
      // Prefix sums of channel c along the row. For example, values 10, 20, 30 give 0, 10, 30, 60.
      for (int32_t x = 0; x < w; ++x) prefix[static_cast<size_t>(x) + 1] = prefix[static_cast<size_t>(x)] + f->Get(values[static_cast<size_t>(x)], c);
      int32_t* sums = rowSums[c].data() + static_cast<size_t>(y) * static_cast<size_t>(w);
      for (int32_t x = 0; x < w; ++x) {
        // The window is the half-open span [lo, hi) clipped to the row. With r = 1 and w = 3, x =
        // 0 gives lo = 0 and hi = 2, so the sum is 10 + 20 = 30.
        const int64_t lo = std::max(x - int64_t{r}, int64_t{0}), hi = std::min(x + int64_t{r} + 1, int64_t{w});
        sums[x] = static_cast<int32_t>(prefix[static_cast<size_t>(hi)] - prefix[static_cast<size_t>(lo)]);
      }
    }
  }
  // Running column sums of the row sums as the window moves down.
  std::vector<int64_t> columns[3];
  for (auto& c : columns) c.assign(static_cast<size_t>(w), 0);
  // Adds (sign 1) or removes (sign −1) one row's horizontal sums from the running column totals.
  auto addRow = [&](int32_t y, int64_t sign) {
    for (int c = 0; c < 3; ++c) {
      const int32_t* sums = rowSums[c].data() + static_cast<size_t>(y) * static_cast<size_t>(w);
      int64_t* col = columns[c].data();
      for (int32_t x = 0; x < w; ++x) col[x] += sign * sums[x];
    }
  };
  // Primes the totals with rows 0..r, which is the vertical window of output row 0.
  for (int32_t y = 0; y < std::min(h, r + 1); ++y) addRow(y, 1);
  std::vector<int64_t> widths(static_cast<size_t>(w));
  // The clipped horizontal window width per column. With r = 1 and w = 3, x = 0 gives min(1, 2) −
  // 0 + 1 = 2.
  for (int32_t x = 0; x < w; ++x)
    widths[static_cast<size_t>(x)] = std::min(x + int64_t{r}, int64_t{w} - 1) - std::max(x - int64_t{r}, int64_t{0}) + 1;
  for (int32_t y = 0; y < h; ++y) {
    // widths times rows is exactly the number of pixels summed, so the division in the loop yields
    // the truncated mean.
    const int64_t rows = std::min(y + int64_t{r}, int64_t{h} - 1) - std::max(y - int64_t{r}, int64_t{0}) + 1;
    uint8_t* row = out.PixelAddress(0, y);
    if (row == nullptr) return;
    for (int32_t x = 0; x < w; ++x) {
      const int64_t count = widths[static_cast<size_t>(x)] * rows;
      uint32_t p = 0;
      // Only three channels are packed, so any other bits of the stored pixel, such as a 32-bit
      // pixel's fourth byte, are 0.
      for (int c = 0; c < 3; ++c) p |= static_cast<uint32_t>(columns[c][static_cast<size_t>(x)] / count) << f->Shift[c];
      StorePixel(row + int64_t{x} * f->Bytes, f->Bytes, p);
    }
    out.Unlock();
    // Slides the window down: row y + r + 1 enters the window of row y + 1, and row y − r leaves
    // it.
    if (y + r + 1 < h) addRow(y + r + 1, 1);
    if (y - r >= 0) addRow(y - r, -1);
  }
}

// --- Spot --------------------------------------------------------------------

void TWipeSpot::SetReverse(bool reverse) {
  // Reversing changes every distance, so the map is rebuilt at once rather than waiting for
  // DoPrepare.
  TCustomWipe::SetReverse(reverse);
  BuildDistances();
}

void TWipeSpot::BuildDistances() {
  const int32_t w = Width(), h = Height();
  // Records the size and direction the map was built for, so DoPrepare can tell when it is stale.
  MapW_ = w;
  MapH_ = h;
  MapReverse_ = Reverse;
  // The range exceeds the farthest distance by the full 512-step glow, so the ring can clear the
  // last pixel. For 640 × 480 the half diagonal is 400 and Range_ is 912.
  const int32_t far = RoundEven(HalfDiagonal(w, h));
  Range_ = far + 512;
  Distance_.resize(static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Distance to the exact centre (w/2, h/2). Reverse maps it to far − d, so corners start at
      // about 0 and the centre at far.
      const int32_t d = RoundEven(std::hypot(x - w / 2.0, y - h / 2.0));
      Distance_[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = Reverse ? far - d : d;
    }
}

void TWipeSpot::DoPrepare() {
  if (MapW_ != Width() || MapH_ != Height() || MapReverse_ != Reverse) BuildDistances();
}

void TWipeSpot::Draw() {
  DoPrepare();
  const TRows rows(Dest, OldImage, NewImage);
  if (!rows.Ok) return;
  const int32_t w = Width(), h = Height();
  const int64_t b = Progress(Range_);
  uint32_t gray[256];
  // Gray values are looked up once here rather than once per pixel.
  for (int32_t g = 0; g < 256; ++g) gray[g] = Gray(g);
  const TPixelFormat& f = *rows.DestFormat;
  // When all three formats are the same object, pixels are loaded raw; otherwise Take converts
  // them.
  const bool same = rows.OldFormat == rows.DestFormat && rows.NewFormat == rows.DestFormat;
  const int32_t bytes = f.Bytes;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = rows.DestRow(y);
    const int32_t* dist = Distance_.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    const uint8_t* oldRow = rows.OldRow(y);
    const uint8_t* newRow = rows.NewRow(y);
    for (int32_t x = 0; x < w; ++x) {
      const int64_t d = dist[x];
      // A pixel switches to new at b = d + 256, which is where its gray peaks.
      const bool fromNew = b >= d + 256;
      uint32_t p = same ? LoadPixel((fromNew ? newRow : oldRow) + int64_t{x} * bytes, bytes)
                        : rows.Take(fromNew, x, y);
      // The gray index rises from 0 to 255 over d ≤ b < d + 256, then falls. For b − d = 300 it is
      // 511 − 300 = 211.
      if (b >= d && b < d + 512) p = AddPixel(f, p, gray[b - d < 256 ? b - d : d - b + 511]);
      StorePixel(out + int64_t{x} * bytes, bytes, p);
    }
  }
}

// --- Ripple ------------------------------------------------------------------

void TWipeRipple::SetParam(int32_t index, int32_t value) {
  TCustomWipe::SetParam(index, value);
  // Only parameter 0, the amplitude, feeds the profile.
  if (index == 0) BuildProfile();
}

void TWipeRipple::BuildProfile() {
  const int32_t w = std::max(Width(), 0), h = std::max(Height(), 0);
  // The band width is two thirds of the smaller half side. For 640 × 480, min(320, 240) = 240
  // gives N_ = 160 and teeth of 40.
  N_ = std::min(w / 2, h / 2) * 2 / 3;
  Profile_.assign(static_cast<size_t>(N_), 0);
  // A screen under 12 pixels a side has no teeth: the profile stays flat.
  const int64_t tooth = N_ / 4;
  if (tooth < 1) return;
  for (int32_t i = 0; i < N_; ++i) {
    // A sawtooth with four teeth across N_. With tooth 40 and p0 = 20, i = 50 gives 10 · 20 / 40 =
    // 5. It is clamped to ±2³⁰.
    const int64_t v = (i % tooth) * int64_t{Params[0]} / tooth;
    Profile_[static_cast<size_t>(i)] = static_cast<int32_t>(std::clamp<int64_t>(v, -(1 << 30), 1 << 30));
  }
}

void TWipeRipple::DoPrepare() {
  const int32_t w = std::max(Width(), 0), h = std::max(Height(), 0);
  BuildProfile();
  // The front travels until the whole band of N_ has passed the corners.
  Range_ = RoundEven(HalfDiagonal(w, h)) + N_;
  // |dx| runs 0..w/2 and |dy| runs 0..h/2, so the +1 lets the quarter table hold both ends
  // inclusive.
  QuarterW_ = w / 2 + 1;
  QuarterH_ = h / 2 + 1;
  Polar_.resize(static_cast<size_t>(QuarterW_) * static_cast<size_t>(QuarterH_));
  for (int32_t dy = 0; dy < QuarterH_; ++dy)
    for (int32_t dx = 0; dx < QuarterW_; ++dx) {
      const double r = std::hypot(dx, dy);
      TPolar& p = Polar_[static_cast<size_t>(dy) * static_cast<size_t>(QuarterW_) + static_cast<size_t>(dx)];
      p.Distance = RoundEven(r);
      // Truncated 16.16 direction. The centre pixel has no direction and gets 0, 0.
      p.Cos = r > 0 ? static_cast<int32_t>(dx / r * 65536) : 0;
      p.Sin = r > 0 ? static_cast<int32_t>(dy / r * 65536) : 0;
    }
}

void TWipeRipple::Draw() {
  // Rebuilt when never built or when the size changed since the last build.
  if (Polar_.empty() || QuarterW_ != Width() / 2 + 1 || QuarterH_ != Height() / 2 + 1) DoPrepare();
  const TRows rows(Dest, OldImage, NewImage);
  if (!rows.Ok) return;
  const int32_t w = Width(), h = Height(), cx = w / 2, cy = h / 2;
  const int64_t front = Progress(Range_);
  const TPixelFormat& f = *rows.DestFormat;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = rows.DestRow(y);
    const int32_t dy = y - cy;
    const TPolar* quarter = Polar_.data() + static_cast<size_t>(std::abs(dy)) * static_cast<size_t>(QuarterW_);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t dx = x - cx;
      const TPolar& polar = quarter[std::abs(dx)];
      // The band covers front − N_ + 1 ≤ distance ≤ front. i above N_ − 1 means the front has not
      // arrived (old); i below 0 means it has passed (new).
      const int64_t i = polar.Distance + int64_t{N_} - 1 - front;
      uint32_t p = 0;
      if (i > N_ - 1) {
        p = rows.Take(false, x, y);
      } else if (i < 0) {
        p = rows.Take(true, x, y);
      } else {
        // The offset is worked out for the quarter and mirrored, so that
        // the four pixels symmetric about the centre move alike.
        const int64_t r = polar.Distance + int64_t{Profile_[static_cast<size_t>(i)]};
        // The shift is arithmetic, so negative offsets round toward minus infinity.
        const int64_t ox = (r * polar.Cos) >> 16, oy = (r * polar.Sin) >> 16;
        const int64_t tx = cx + (dx < 0 ? -ox : ox), ty = cy + (dy < 0 ? -oy : oy);
        const bool inside = tx >= 0 && tx < w && ty >= 0 && ty < h;
        // A displaced sample that falls off the screen is replaced by new at the pixel itself.
        p = inside ? rows.Take(true, static_cast<int32_t>(tx), static_cast<int32_t>(ty)) : rows.Take(true, x, y);
      }
      StorePixel(out + int64_t{x} * f.Bytes, f.Bytes, p);
    }
  }
}

// --- BlurWhite and BlurBlack -------------------------------------------------

void TWipeBlurWhite::MakeBlurred() {
  // The blur radius is a twentieth of the smaller side, e.g. 24 for 640 × 480. Screens under 20
  // pixels a side get r = 0, which BoxBlur treats as a plain copy.
  const int32_t r = std::min(Width(), Height()) / 20;
  for (auto [picture, out] : {std::pair{OldImage, &BlurredOld_}, std::pair{NewImage, &BlurredNew_}}) {
    // The blur works in the screen's format.
    TDIBX copy;
    copy.SetSize(Width(), Height(), Dest->BitCount());
    copy.Assign(picture);
    BoxBlur(copy, *out, r);
  }
}

void TWipeBlurWhite::DoPrepare() { MakeBlurred(); }

void TWipeBlurWhite::Draw() {
  // Also catches a first Draw with no prior DoPrepare, since the blurred pictures start empty.
  if (BlurredOld_.Width() != Width() || BlurredOld_.Height() != Height() || BlurredOld_.BitCount() != Dest->BitCount())
    MakeBlurred();
  // Four phases of b: 0–255 blend old into blurred old; 256–319 add gray 0..252 to blurred old;
  // 320–383 take blurred new with gray 252..0; 384–639 fade blurred new off new from 255 to 0.
  const int32_t b = static_cast<int32_t>(Progress(639));
  auto glow = [&](TDIBX& picture, int32_t g) {
    Dest->Assign(&picture);
    // Subtracts is overridden only by BlurBlack, which darkens instead of brightening.
    if (Subtracts()) {
      Dest->FillRectSub(Dest->BoundsRect(), Gray(g));
    } else {
      Dest->FillRectAdd(Dest->BoundsRect(), Gray(g));
    }
  };
  if (b < 256) {
    CopyFrom(OldImage);
    Dest->DrawAlpha(0, 0, b, false, false, false, BlurredOld_.BoundsRect(), &BlurredOld_);
  } else if (b < 320) {
    glow(BlurredOld_, (b - 256) * 4);
  } else if (b < 384) {
    glow(BlurredNew_, (383 - b) * 4);
  } else {
    CopyFrom(NewImage);
    Dest->DrawAlpha(0, 0, 639 - b, false, false, false, BlurredNew_.BoundsRect(), &BlurredNew_);
  }
}

}  // namespace opal
