// Probes of the geometric, glow and distortion wipes worked out by hand:
// the blur against a plain clipped-window mean, Spot's ring, a Twist row
// of each class, Zoomin at its middle, Crack's fall, Small and Big at
// their ends, and the small screens that have no ripple teeth.
#include <gtest/gtest.h>

#include <cmath>

#include "raster/pixel_format.h"
#include "wipe_test_util.h"
#include "wipes/create_wipe.h"
#include "wipes/wipe_glows.h"
#include "wipes/wipe_motion.h"

namespace opal {
namespace {

using namespace wipetest;

struct TScreens {
  std::unique_ptr<TDIBX> Old, New, Dest;
  std::unique_ptr<TCustomWipe> Wipe;
  TScreens(int32_t kind, int32_t bits, int32_t duration, bool reverse = false) {
    Old = OldPicture(bits);
    New = NewPicture(bits);
    Dest = std::make_unique<TDIBX>();
    Dest->SetSize(kW, kH, bits);
    Dest->Clear(0);
    Wipe = CreateWipe(kind, Dest.get(), Old.get(), New.get());
    Wipe->SetDuration(duration);
    Wipe->SetReverse(reverse);
  }
  void StepAt(int32_t t) {
    Wipe->SetTime(t);
    Wipe->Step();
  }
};

// --- the blur ----------------------------------------------------------------

TEST(WipeBlur, EachChannelIsTheMeanOfItsClippedWindow) {
  constexpr int32_t w = 37, h = 23;
  for (int32_t bits : {32, 16}) {
    const TPixelFormat& f = *FormatOf(bits);
    TDIBX in;
    in.SetSize(w, h, bits);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t v = (uint32_t(x * 2654435761u) ^ uint32_t(y * 40503u)) * 2246822519u;
        in.SetPixel(x, y, bits == 32 ? v : v & 0xFFFF);  // 32 bits: a fourth byte to drop
      }
    for (int32_t r : {0, 1, 3}) {
      TDIBX out;
      BoxBlur(in, out, r);
      ASSERT_EQ(out.Width(), w);
      ASSERT_EQ(out.BitCount(), bits);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          uint32_t want = 0;
          if (r == 0) {
            want = in.GetPixel(x, y);
          } else {
            for (int c = 0; c < 3; ++c) {
              uint64_t sum = 0, n = 0;
              for (int32_t v = y - r; v <= y + r; ++v)
                for (int32_t u = x - r; u <= x + r; ++u) {
                  if (u < 0 || v < 0 || u >= w || v >= h) continue;
                  sum += f.Get(in.GetPixel(u, v), c);
                  ++n;
                }
              want |= static_cast<uint32_t>(sum / n) << f.Shift[c];
            }
          }
          ASSERT_EQ(out.GetPixel(x, y), want) << bits << " bits, r " << r << " (" << x << ", " << y << ")";
        }
    }
  }
}

TEST(WipeBlur, TheBlurredPicturesFollowAChangeOfScreenMode) {
  TScreens s(25, 32, 640);
  s.Wipe->Prepare();
  auto& blur = static_cast<TWipeBlurWhite&>(*s.Wipe);
  EXPECT_EQ(blur.BlurredOld().BitCount(), 32);
  // The screen and both pictures go to 16 bits: the next step blurs again.
  for (TDIBX* p : {s.Old.get(), s.New.get(), s.Dest.get()}) {
    p->SetSize(kW, kH, 16);
  }
  s.Old->Assign(OldPicture(16).get());
  s.New->Assign(NewPicture(16).get());
  s.StepAt(0);
  EXPECT_EQ(blur.BlurredOld().BitCount(), 16);
  EXPECT_TRUE(SamePixels(*s.Dest, *s.Old));
}

// --- Spot ----------------------------------------------------------------------

// With the duration equal to the range round(40) + 512 (64 × 48: half
// diagonal 40), b is t.
TEST(WipeSpot, TheRingStartsAtTheCentreOrUnderReverseAtTheCorners) {
  constexpr int32_t kRange = 40 + 512;
  for (int32_t bits : {32, 16}) {
    const TPixelFormat& f = *FormatOf(bits);
    for (bool reverse : {false, true}) {
      TScreens s(18, bits, kRange, reverse);
      const auto& d = static_cast<TWipeSpot&>(*s.Wipe).Distances();
      EXPECT_EQ(d[size_t(kH / 2) * kW + kW / 2], reverse ? 40 : 0);
      EXPECT_EQ(d[0], reverse ? 0 : 40);
      const uint32_t gray30 = static_cast<uint32_t>(s.Dest->ColorToPixel(0x1E1E1E));
      // b = 30: the glow 30 over old where d = 0; d = 40 is not reached.
      s.StepAt(30);
      const int32_t lit[2] = {reverse ? 0 : kW / 2, reverse ? 0 : kH / 2};
      const int32_t dark[2] = {reverse ? kW / 2 : 0, reverse ? kH / 2 : 0};
      EXPECT_EQ(s.Dest->GetPixel(lit[0], lit[1]), AddPixel(f, s.Old->GetPixel(lit[0], lit[1]), gray30));
      EXPECT_EQ(s.Dest->GetPixel(dark[0], dark[1]), s.Old->GetPixel(dark[0], dark[1]));
      // b = 300: d = 0 has switched to new with glow 511 − 300 = 211 − 0.
      s.StepAt(300);
      const uint32_t gray211 = static_cast<uint32_t>(s.Dest->ColorToPixel(0xD3D3D3));
      EXPECT_EQ(s.Dest->GetPixel(lit[0], lit[1]), AddPixel(f, s.New->GetPixel(lit[0], lit[1]), gray211));
      // b = 520: d = 0 is past its ring and shows new alone.
      s.StepAt(520);
      EXPECT_EQ(s.Dest->GetPixel(lit[0], lit[1]), s.New->GetPixel(lit[0], lit[1]));
    }
  }
}

// --- Twist ---------------------------------------------------------------------

TEST(WipeTwist, ARowOfEachClass) {
  TScreens s(27, 32, 1000);
  auto& twist = static_cast<TWipeTwistH&>(*s.Wipe);
  using C = TWipeTwistH::TRowClass;
  int32_t squeezed = 0;
  // t = 100: θ = 0.15π; row 0 turns (cos 0.15π · 64 = 57.02), row 15 on wait.
  s.StepAt(100);
  EXPECT_EQ(twist.Classify(0, kH, kW, squeezed), C::SqueezedOld);
  EXPECT_EQ(squeezed, 57);
  EXPECT_EQ(twist.Classify(15, kH, kW, squeezed), C::Waiting);
  for (int32_t x = 0; x < kW; ++x) {
    if (x < 3 || x >= 60) {
      EXPECT_EQ(s.Dest->GetPixel(x, 0), 0u) << x;
    }
    EXPECT_EQ(s.Dest->GetPixel(x, 15), s.Old->GetPixel(x, 15)) << x;
  }
  EXPECT_EQ(s.Dest->GetPixel(3, 0), s.Old->GetPixel(0, 0));
  // t = 800: θ = 1.2π; row 0 has turned, row 47 shows new squeezed.
  s.StepAt(800);
  EXPECT_EQ(twist.Classify(0, kH, kW, squeezed), C::Done);
  EXPECT_EQ(twist.Classify(47, kH, kW, squeezed), C::SqueezedNew);
  const int32_t w = static_cast<int32_t>(std::lround(-std::cos(1.2 * M_PI - 47.0 / kH * M_PI / 2) * kW));
  EXPECT_EQ(squeezed, w);
  for (int32_t x = 0; x < kW; ++x) {
    EXPECT_EQ(s.Dest->GetPixel(x, 0), s.New->GetPixel(x, 0)) << x;
    if (x < (kW - w) / 2 || x >= (kW - w) / 2 + w) {
      EXPECT_EQ(s.Dest->GetPixel(x, 47), 0u) << x;
    }
  }
  // Reverse counts the rows from the bottom.
  TScreens r(27, 32, 1000, true);
  auto& back = static_cast<TWipeTwistH&>(*r.Wipe);
  r.StepAt(100);
  EXPECT_EQ(back.Classify(kH - 1, kH, kW, squeezed), C::SqueezedOld);
  EXPECT_EQ(back.Classify(0, kH, kW, squeezed), C::Waiting);
}

// --- Zoomin --------------------------------------------------------------------

TEST(WipeZoomin, AtTheMiddleOnePixelOfOldAtTheGivenPointFillsTheScreen) {
  for (int32_t bits : {32, 16}) {
    TScreens s(30, bits, 1000);
    s.Wipe->SetParam(0, 10);
    s.Wipe->SetParam(1, 20);
    bool fromNew = true;
    s.Wipe->SetTime(500);
    EXPECT_EQ(static_cast<TWipeZoomin&>(*s.Wipe).SourceRect(fromNew), (TRect{10, 20, 11, 21}));
    EXPECT_FALSE(fromNew);
    s.StepAt(500);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) ASSERT_EQ(s.Dest->GetPixel(x, y), s.Old->GetPixel(10, 20));
    // A point outside the screen keeps the rectangle inside it.
    s.Wipe->SetParam(0, 1 << 30);
    s.Wipe->SetParam(1, -(1 << 30));
    s.Wipe->SetTime(250);
    const TRect r = static_cast<TWipeZoomin&>(*s.Wipe).SourceRect(fromNew);
    EXPECT_EQ(r, (TRect{kW - 32, 0, kW, 24}));
  }
}

// --- Crack ---------------------------------------------------------------------

TEST(WipeCrack, TheFall) {
  // (5n² − 1500n) div 1000 ≥ 48 first at n = 330 (329 gives 47).
  EXPECT_EQ(TWipeCrack::FallLength(48), 330);
  int64_t dx = 0, dy = 0;
  TWipeCrack::Fall(150, 50, dx, dy);
  EXPECT_EQ(dx, 75);
  EXPECT_EQ(dy, -112);
}

TEST(WipeCrack, TileSizeAndDelayAreTakenAsTheyStandAtPrepare) {
  TScreens s(29, 32, 1000);
  s.Wipe->SetParam(0, 8);
  s.Wipe->SetParam(1, 10);
  s.Wipe->Prepare();
  auto& crack = static_cast<TWipeCrack&>(*s.Wipe);
  EXPECT_EQ(s.Wipe->GetParam(0), 16);
  ASSERT_EQ(crack.Tiles().size(), 12u);  // 4 × 3 tiles of 16
  for (size_t j = 0; j < crack.Tiles().size(); ++j) EXPECT_EQ(crack.Tiles()[j].Start, int64_t(j) * 10);
  s.Wipe->SetParam(1, -5);
  EXPECT_EQ(s.Wipe->GetParam(1), 0);
  EXPECT_EQ(crack.Tiles().back().Start, 0);
}

TEST(WipeCrack, TilesWhoseTopEdgeReachedTheBottomAreGone) {
  // No delay and a duration of the fall length: b = t, every tile falls
  // alike. At b = 329 a tile has moved down by 47: all but the top row of
  // tiles are below the screen, and the top row covers rows 47 on.
  TScreens s(29, 32, 330);
  s.Wipe->SetParam(0, 16);
  s.Wipe->SetParam(1, 0);
  s.StepAt(329);
  for (int32_t y = 0; y < 47; ++y)
    for (int32_t x = 0; x < kW; ++x) ASSERT_EQ(s.Dest->GetPixel(x, y), s.New->GetPixel(x, y)) << x << ", " << y;
}

// --- Small and Big -------------------------------------------------------------

TEST(WipeSmallBig, AtOpacityZeroTheOtherPictureAloneShows) {
  for (int32_t bits : {32, 16}) {
    TScreens small(22, bits, 1000);
    small.Wipe->SetParam(0, 64);
    small.StepAt(999);  // d = round(0/1000 · 255) = 0
    EXPECT_TRUE(SamePixels(*small.Dest, *small.New));
    small.StepAt(0);  // d = 255, no turn: old a step smaller, the centre its own
    EXPECT_EQ(small.Dest->GetPixel(kW / 2, kH / 2), small.Old->GetPixel(kW / 2, kH / 2));
    EXPECT_EQ(small.Dest->GetPixel(0, 0), small.New->GetPixel(0, 0));
    TScreens big(23, bits, 1000);
    big.Wipe->SetParam(0, 64);
    big.StepAt(0);
    EXPECT_TRUE(SamePixels(*big.Dest, *big.Old));
    big.StepAt(999);  // d = 255, angle round(64 · 0) = 0
    EXPECT_EQ(big.Dest->GetPixel(kW / 2, kH / 2), big.New->GetPixel(kW / 2, kH / 2));
    EXPECT_EQ(big.Dest->GetPixel(0, 0), big.Old->GetPixel(0, 0));
  }
}

// --- small screens and short wipes ---------------------------------------------

TEST(WipeSmallScreens, EveryNewKindDrawsOnScreensOfAFewPixels) {
  for (int32_t side : {1, 2, 3, 11}) {
    TDIBX a, b, d;
    for (TDIBX* p : {&a, &b, &d}) {
      p->SetSize(side, side + 1, 16);
      p->Clear(0x1234);
    }
    for (int32_t kind : {15, 16, 17, 18, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32, 33}) {
      for (int32_t duration : {1, 2, 7}) {
        auto wipe = CreateWipe(kind, &d, &a, &b);
        ASSERT_NE(wipe, nullptr);
        wipe->SetDuration(duration);
        wipe->Prepare();
        for (int32_t t = 0; t < duration; ++t) {
          wipe->SetTime(t);
          EXPECT_FALSE(wipe->Step());
        }
      }
    }
  }
  // Under 12 pixels a side the ripple has no teeth: its profile is flat.
  TDIBX a, b, d;
  for (TDIBX* p : {&a, &b, &d}) p->SetSize(11, 11, 32);
  auto ripple = CreateWipe(24, &d, &a, &b);
  for (int32_t v : static_cast<TWipeRipple&>(*ripple).Profile()) EXPECT_EQ(v, 0);
}

TEST(WipeMosaic, TheBlocksShrinkOverTheFirstHalfAndGrowOverTheSecond) {
  EXPECT_EQ(TWipeMosaic::Reduction(0), 263);
  EXPECT_EQ(TWipeMosaic::Reduction(255), 263 - 127 * 15 / 16);
  EXPECT_EQ(TWipeMosaic::Reduction(511), 24);
  EXPECT_EQ(TWipeMosaic::Reduction(512), 24);
  EXPECT_EQ(TWipeMosaic::Reduction(1023), 263);
}

}  // namespace
}  // namespace opal
