// TScaledView: the picture's place in windows larger, smaller and of
// another aspect than the picture, at integer steps and at a higher pixel
// density; the window positions of the edge pixels and of the bars; and
// every picture pixel mapped forward (a pointer warp) coming back to itself.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/scaled_view.h"

namespace opal {
namespace {

struct TProbe {
  int32_t X, Y;                      // window position
  std::optional<TViewPoint> Expect;  // none: a bar
};

struct TCase {
  const char* Name;
  int32_t ContentW, ContentH, WindowW, WindowH, OutputW, OutputH;
  bool Integer;
  TRect Target;
  size_t BarCount;
  std::vector<TProbe> Probes;
};

const std::vector<TCase>& Cases() {
  static const std::vector<TCase> cases = {
      {"same size", 640, 480, 640, 480, 640, 480, false, {0, 0, 640, 480}, 0,
       {{0, 0, TViewPoint{0, 0}}, {639, 479, TViewPoint{639, 479}}, {640, 10, std::nullopt}, {-1, 10, std::nullopt}}},
      {"twice, same aspect", 640, 480, 1280, 960, 1280, 960, false, {0, 0, 1280, 960}, 0,
       {{0, 0, TViewPoint{0, 0}}, {1, 1, TViewPoint{0, 0}}, {2, 3, TViewPoint{1, 1}},
        {1279, 959, TViewPoint{639, 479}}}},
      {"wider window: bars left and right", 640, 480, 1000, 480, 1000, 480, false, {180, 0, 820, 480}, 2,
       {{179, 10, std::nullopt}, {180, 10, TViewPoint{0, 10}}, {819, 479, TViewPoint{639, 479}},
        {820, 0, std::nullopt}}},
      {"taller window: bars above and below", 640, 480, 640, 800, 640, 800, false, {0, 160, 640, 640}, 2,
       {{10, 159, std::nullopt}, {10, 160, TViewPoint{10, 0}}, {639, 639, TViewPoint{639, 479}},
        {639, 640, std::nullopt}}},
      {"smaller window", 640, 480, 320, 240, 320, 240, false, {0, 0, 320, 240}, 0,
       {{0, 0, TViewPoint{0, 0}}, {319, 239, TViewPoint{638, 478}}}},
      {"fractional scale of another aspect", 320, 262, 801, 600, 801, 600, false, {34, 0, 766, 600}, 2,
       {{33, 0, std::nullopt}, {34, 0, TViewPoint{0, 0}}, {765, 599, TViewPoint{319, 261}},
        {766, 300, std::nullopt}}},
      {"fitted without integer steps", 640, 480, 1500, 1000, 1500, 1000, false, {83, 0, 1416, 1000}, 2,
       {{82, 500, std::nullopt}, {1415, 999, TViewPoint{639, 479}}}},
      {"integer steps: bars on four sides", 640, 480, 1500, 1000, 1500, 1000, true, {110, 20, 1390, 980}, 4,
       {{109, 500, std::nullopt}, {110, 19, std::nullopt}, {110, 20, TViewPoint{0, 0}},
        {1389, 979, TViewPoint{639, 479}}, {1390, 500, std::nullopt}, {700, 980, std::nullopt}}},
      {"integer steps in a window below one step fit", 640, 480, 600, 400, 600, 400, true, {33, 0, 566, 400}, 2,
       {{32, 0, std::nullopt}, {565, 399, TViewPoint{638, 478}}}},
      {"twice the pixels of the window's units", 640, 480, 640, 480, 1280, 960, false, {0, 0, 1280, 960}, 0,
       {{0, 0, TViewPoint{0, 0}}, {639, 479, TViewPoint{639, 479}}, {640, 0, std::nullopt}}},
      {"density and bars together", 320, 240, 500, 240, 1000, 480, true, {180, 0, 820, 480}, 2,
       {{89, 0, std::nullopt}, {90, 0, TViewPoint{0, 0}}, {409, 239, TViewPoint{319, 239}},
        {410, 0, std::nullopt}}},
      {"nothing to show", 0, 480, 640, 480, 640, 480, false, {0, 0, 0, 0}, 0, {{10, 10, std::nullopt}}},
  };
  return cases;
}

TEST(ScaledView, TargetBarsAndPointerPositions) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    TScaledView v;
    v.Set(c.ContentW, c.ContentH, c.WindowW, c.WindowH, c.OutputW, c.OutputH, c.Integer);
    EXPECT_EQ(v.Target(), c.Target);
    const std::vector<TRect> bars = v.Bars();
    EXPECT_EQ(bars.size(), c.BarCount);
    // The bars and the picture cover the output once.
    int64_t area = int64_t{c.Target.Right - c.Target.Left} * (c.Target.Bottom - c.Target.Top);
    for (const TRect& b : bars) {
      EXPECT_TRUE(Intersect(b, c.Target).IsEmpty());
      area += int64_t{b.Right - b.Left} * (b.Bottom - b.Top);
    }
    if (!c.Target.IsEmpty()) {
      EXPECT_EQ(area, int64_t{c.OutputW} * c.OutputH);
    }
    for (const TProbe& p : c.Probes) {
      SCOPED_TRACE(std::to_string(p.X) + "," + std::to_string(p.Y));
      const std::optional<TViewPoint> got = v.ToContent(p.X, p.Y);
      ASSERT_EQ(got.has_value(), p.Expect.has_value());
      if (got) {
        EXPECT_EQ(*got, *p.Expect);
      }
    }
  }
}

// A warp to a picture pixel comes back as that pixel wherever the picture
// is at least its own size; a smaller picture gives a position on it.
TEST(ScaledView, EveryPixelMappedForwardMapsBack) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    TScaledView v;
    v.Set(c.ContentW, c.ContentH, c.WindowW, c.WindowH, c.OutputW, c.OutputH, c.Integer);
    if (v.Target().IsEmpty()) continue;
    const bool up = (v.Target().Right - v.Target().Left) * c.WindowW >= c.ContentW * c.OutputW;
    for (int32_t i = 0; i < std::max(c.ContentW, c.ContentH); ++i) {
      const TViewPoint want{std::min(i, c.ContentW - 1), std::min(i, c.ContentH - 1)};
      const TViewPoint w = v.ToWindow(want.X, want.Y);
      const std::optional<TViewPoint> back = v.ToContent(w.X, w.Y);
      ASSERT_TRUE(back.has_value()) << i;
      if (up) {
        ASSERT_EQ(*back, want) << i;
      }
    }
  }
}

TEST(ScaledView, AReleaseOverABarComesToTheNearestEdge) {
  TScaledView v;
  v.Set(640, 480, 1000, 480, 1000, 480, false);
  EXPECT_EQ(v.ToContentClamped(5, 10), (TViewPoint{0, 10}));
  EXPECT_EQ(v.ToContentClamped(990, 900), (TViewPoint{639, 479}));
}

}  // namespace
}  // namespace opal
