/*
 * Fits a picture of fixed size into a window, one axis at a time. Set picks the picture's size in
 * output pixels: a whole multiple when integer steps are asked for and at least one fits, else the
 * largest size that keeps the aspect. It then centres the picture and stores a TAxis for each
 * direction. A window position goes to the output pixel at the middle of its unit, then to a
 * picture pixel through the offset and size. WindowOf goes back, picking a window unit whose
 * middle pixel falls on the picture pixel.
 */
#include "platform/scaled_view.h"

#include <algorithm>

namespace opal {

namespace {

// Rounds up for a ≥ 0, so CeilDiv(9, 4) is 3; WindowOf passes only values of 0 or more.
int64_t CeilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : a / b; }

}  // namespace

void TScaledView::Set(int32_t content_w, int32_t content_h, int32_t window_w, int32_t window_h, int32_t output_w,
                      int32_t output_h, bool integer_steps) {
  X_ = {};
  Y_ = {};
  Target_ = {};
  ContentW_ = content_w;
  ContentH_ = content_h;
  // Any size that is not positive leaves both axes zero and Target_ empty: ToContent then gives
  // none, the clamped and reverse mappings give 0, and Bars gives nothing.
  if (content_w <= 0 || content_h <= 0 || window_w <= 0 || window_h <= 0 || output_w <= 0 || output_h <= 0) return;
  int64_t w = 0, h = 0;
  // The whole multiples that fit both ways: content 320×240 in output 1000×700 gives min(3, 2) =
  // 2, so with integer steps the picture is 640×480.
  const int32_t steps = std::min(output_w / content_w, output_h / content_h);
  if (integer_steps && steps >= 1) {
    w = int64_t{steps} * content_w;
    h = int64_t{steps} * content_h;
  } else if (int64_t{content_w} * output_h <= int64_t{content_h} * output_w) {
    h = output_h;  // the output is wider than the picture: bars left and right
    w = std::max<int64_t>(1, int64_t{content_w} * output_h / content_h);
  } else {
    w = output_w;
    h = std::max<int64_t>(1, int64_t{content_h} * output_w / content_w);
  }
  // The offset centres the picture, with an odd spare pixel going to the right or the bottom:
  // (1920 − 1440) / 2 = 240.
  X_ = {content_w, window_w, output_w, static_cast<int32_t>((output_w - w) / 2), static_cast<int32_t>(w)};
  Y_ = {content_h, window_h, output_h, static_cast<int32_t>((output_h - h) / 2), static_cast<int32_t>(h)};
  Target_ = {X_.Offset, Y_.Offset, X_.Offset + X_.Size, Y_.Offset + Y_.Size};
}

std::vector<TRect> TScaledView::Bars() const {
  if (Target_.IsEmpty()) return {};
  const TRect t = Target_;
  std::vector<TRect> out;
  // The top and bottom bars span the whole output width; the side bars cover only the picture's
  // rows, so no area is counted twice. Empty rectangles are dropped.
  for (const TRect& r : {TRect{0, 0, X_.Output, t.Top}, TRect{0, t.Bottom, X_.Output, Y_.Output},
                         TRect{0, t.Top, t.Left, t.Bottom}, TRect{t.Right, t.Top, X_.Output, t.Bottom}}) {
    if (!r.IsEmpty()) out.push_back(r);
  }
  return out;
}

// The pixel at the middle of a window unit; -1 or Output outside the window.
int64_t TScaledView::TAxis::OutputOf(int32_t window) const {
  if (window < 0) return -1;
  if (window >= Window) return Output;
  // The middle of a unit in output pixels: with Window 800 and Output 1600, unit 10 gives (21 ·
  // 1600) / 1600 = 21. When Window equals Output, each unit maps to its own pixel.
  return (2 * int64_t{window} + 1) * Output / (2 * int64_t{Window});
}

std::optional<int32_t> TScaledView::TAxis::ContentOf(int32_t window) const {
  const int64_t p = OutputOf(window);
  if (Size <= 0 || p < Offset || p >= int64_t{Offset} + Size) return std::nullopt;
  // Truncates the output pixel into picture pixels: offset 240, size 1440, content 640 and pixel
  // 960 give (720 · 640) / 1440 = 320.
  return static_cast<int32_t>((p - Offset) * Content / Size);
}

int32_t TScaledView::TAxis::ContentClamped(int32_t window) const {
  if (Size <= 0) return 0;
  // The output pixel is clamped into the picture first, so positions on a bar or outside the
  // window give the edge pixel nearest to them.
  const int64_t p = std::clamp<int64_t>(OutputOf(window), Offset, int64_t{Offset} + Size - 1);
  return static_cast<int32_t>((p - Offset) * Content / Size);
}

int32_t TScaledView::TAxis::WindowOf(int32_t content) const {
  if (Size <= 0) return 0;
  const int64_t c = std::clamp<int64_t>(content, 0, Content - 1);
  // The output pixels that show this picture pixel (at least one).
  const int64_t first = Offset + std::min<int64_t>(Size - 1, CeilDiv(c * Size, Content));
  // For content 640 over size 1440, pixel c = 1 covers output pixels offset + ceil(2.25) = 3
  // through offset + ceil(4.5) − 1 = 4. When the picture is smaller than its content, a pixel may
  // cover none, and last is held at first.
  const int64_t last = std::max(first, Offset + CeilDiv((c + 1) * Size, Content) - 1);
  const int64_t middle = (first + last) / 2;
  // Of the window units whose middle pixel lies among them, the one nearest
  // their middle.
  int32_t best = static_cast<int32_t>(std::min<int64_t>(Window - 1, middle * Window / Output));
  int64_t best_distance = -1;
  // Only units whose middle pixel can fall in first..last are scanned. If none does, best stays
  // the unit that holds the middle pixel, which is the nearest position there is.
  for (int64_t w = first * Window / Output; w <= last * Window / Output && w < Window; ++w) {
    const int64_t p = OutputOf(static_cast<int32_t>(w));
    if (p < first || p > last) continue;
    const int64_t d = p > middle ? p - middle : middle - p;
    if (best_distance < 0 || d < best_distance) {
      best = static_cast<int32_t>(w);
      best_distance = d;
    }
  }
  return best;
}

std::optional<TViewPoint> TScaledView::ToContent(int32_t window_x, int32_t window_y) const {
  const std::optional<int32_t> x = X_.ContentOf(window_x), y = Y_.ContentOf(window_y);
  if (!x || !y) return std::nullopt;
  return TViewPoint{*x, *y};
}

TViewPoint TScaledView::ToContentClamped(int32_t window_x, int32_t window_y) const {
  return {X_.ContentClamped(window_x), Y_.ContentClamped(window_y)};
}

TViewPoint TScaledView::ToWindow(int32_t content_x, int32_t content_y) const {
  return {X_.WindowOf(content_x), Y_.WindowOf(content_y)};
}

}  // namespace opal
