// TScaledView: where a picture of fixed size (the window's content: the
// toolbar strip and the stage) is shown in a window of any size. The
// picture keeps its aspect and is centred, with bars on the sides that it
// leaves; with integer steps it is shown at a whole multiple of its size
// when the window holds one. A window measures positions in its own units
// and has a number of pixels that may differ (a display of high density);
// the picture is placed in pixels. Pointer positions map back to picture
// pixels exactly, and picture pixels map forward to a window position that
// maps back to them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "raster/rect.h"

namespace opal {

struct TViewPoint {
  int32_t X = 0, Y = 0;
  bool operator==(const TViewPoint&) const = default;
};

class TScaledView {
 public:
  // `content`: the picture's size; `window`: the window's size in its own
  // units; `output`: the window's size in pixels. A size that is not
  // positive shows nothing and maps nothing.
  void Set(int32_t content_w, int32_t content_h, int32_t window_w, int32_t window_h, int32_t output_w,
           int32_t output_h, bool integer_steps);

  // Where the picture lies, in output pixels (empty when nothing shows).
  const TRect& Target() const { return Target_; }
  // The parts of the output that the picture leaves: none, or two bars.
  std::vector<TRect> Bars() const;
  // Whether the picture is shown at exactly its own size.
  bool Unscaled() const {
    return Target_.Right - Target_.Left == ContentW_ && Target_.Bottom - Target_.Top == ContentH_;
  }

  // The picture pixel under a window position; none on a bar or outside.
  std::optional<TViewPoint> ToContent(int32_t window_x, int32_t window_y) const;
  // The same, brought to the nearest picture pixel (for a button released
  // over a bar).
  TViewPoint ToContentClamped(int32_t window_x, int32_t window_y) const;
  // A window position whose ToContent is the given picture pixel (for a
  // picture that is shown smaller than its size, the nearest there is).
  TViewPoint ToWindow(int32_t content_x, int32_t content_y) const;

 private:
  // One axis: output pixel of a window position, and back.
  struct TAxis {
    int32_t Content = 0, Window = 0, Output = 0, Offset = 0, Size = 0;
    int64_t OutputOf(int32_t window) const;
    std::optional<int32_t> ContentOf(int32_t window) const;
    int32_t ContentClamped(int32_t window) const;
    int32_t WindowOf(int32_t content) const;
  };
  TAxis X_, Y_;
  int32_t ContentW_ = 0, ContentH_ = 0;
  TRect Target_{};
};

}  // namespace opal
