// The wave buffer: with zero offsets every forwarded operation draws what
// the target draws itself (with and without a clip); strips follow the
// offsets; rows outside the wave are not drawn; the target's clip is
// restored after every operation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "raster/dibx_wave.h"
#include "raster_test_util.h"

namespace opal {
namespace {

using testing::MakeBuffer;
using testing::Pixels;
using testing::TNoise;

// Sources shared by every operation, built from a fixed noise seed so each run draws the same
// pixels: a 32-bit picture, an 8-bit mask, an 8-bit indexed buffer, a 1-bit and a 4-bit buffer,
// all 16 x 12.
struct TSources {
  TSources() {
    TNoise noise(7);
    Pic = MakeBuffer(16, 12, 32);
    Mask = MakeBuffer(16, 12, 8);
    Indexed = MakeBuffer(16, 12, 8);
    Mono = MakeBuffer(16, 12, 1);
    Levels = MakeBuffer(16, 12, 4);
    for (int32_t y = 0; y < 12; ++y) {
      for (int32_t x = 0; x < 16; ++x) {
        Pic->SetPixel(x, y, noise.Next() & 0xFFFFFF);
        Mask->SetPixel(x, y, noise.Next() & 0xFF);
        Indexed->SetPixel(x, y, noise.Next() & 0xFF);
        Mono->SetPixel(x, y, noise.Next() & 1);
        // Levels take only 0, 1 or 2, so each value has a colour in the three-entry list that
        // DrawLevelsReduced is given.
        Levels->SetPixel(x, y, noise.Next() % 3);
      }
    }
    // Pixel (3,3) is forced to the key colour, so keyed draws skip at least one pixel whatever the
    // noise produced.
    Pic->SetPixel(3, 3, 0x123456);
    Pic->TransparentColor = 0x123456;
    Indexed->TransparentColor = 16;
    // Entry i is i × 0x010203 kept to 24 bits. For example, entry 2 is 0x020406 and entry 255 is
    // 0xFD00FD after the mask. With 256 entries, every 8-bit index has a colour.
    for (uint32_t i = 0; i < 256; ++i) Table.push_back(i * 0x010203u & 0xFFFFFF);
  }
  std::unique_ptr<TDIBX> Pic, Mask, Indexed, Mono, Levels;
  std::vector<uint32_t> Table;
};

struct TOp {
  const char* Name;
  // Run takes the buffer by its base type, so one lambda can draw on a plain TDIBX target and on
  // the wave that forwards to it.
  std::function<void(TCustomDIBX& d, TSources& s)> Run;
};

// Every operation the wave forwards, on places that cross the clip.
std::vector<TOp> Operations() {
  // all is the sources' whole 16 x 12 and part lies inside it. dest spreads the source over 36 x
  // 26, and it runs past the inner clip and the edges of the smaller wave, so clipping is
  // exercised.
  const TRect all{0, 0, 16, 12}, part{2, 1, 13, 11}, dest{5, 4, 41, 30};
  return {
      {"Clear", [](TCustomDIBX& d, TSources&) { d.Clear(0x336699); }},
      {"FillRect", [](TCustomDIBX& d, TSources&) { d.FillRect({3, 2, 30, 25}, 0xFF0000); }},
      {"FillRectAlpha", [](TCustomDIBX& d, TSources&) { d.FillRectAlpha({3, 2, 30, 25}, 0x00FF00, 100); }},
      {"FillRectAdd", [](TCustomDIBX& d, TSources&) { d.FillRectAdd({3, 2, 30, 25}, 0x101010); }},
      {"FillRectSub", [](TCustomDIBX& d, TSources&) { d.FillRectSub({3, 2, 30, 25}, 0x101010); }},
      {"FrameRect", [](TCustomDIBX& d, TSources&) { d.FrameRect({3, 2, 30, 25}, 2, 0xFFFFFF); }},
      {"FrameRectAlpha", [](TCustomDIBX& d, TSources&) { d.FrameRectAlpha({3, 2, 30, 25}, 3, 0xFFFFFF, 90); }},
      {"FrameRectAdd", [](TCustomDIBX& d, TSources&) { d.FrameRectAdd({3, 2, 30, 25}, 3, 0x202020); }},
      {"Assign", [](TCustomDIBX& d, TSources& s) { d.Assign(s.Pic.get()); }},
      {"Draw", [=](TCustomDIBX& d, TSources& s) { d.Draw(6, 5, false, true, true, part, s.Pic.get()); }},
      {"DrawMask", [=](TCustomDIBX& d, TSources& s) { d.DrawMask(6, 5, s.Mask.get(), true, false, all, s.Pic.get()); }},
      {"DrawAlpha", [=](TCustomDIBX& d, TSources& s) { d.DrawAlpha(6, 5, 77, false, false, true, all, s.Pic.get()); }},
      {"DrawAlphaMask",
       [=](TCustomDIBX& d, TSources& s) { d.DrawAlphaMask(6, 5, 200, s.Mask.get(), false, false, all, s.Pic.get()); }},
      {"DrawAdd", [=](TCustomDIBX& d, TSources& s) { d.DrawAdd(6, 5, 128, true, true, true, all, s.Pic.get()); }},
      {"DrawAddMask",
       [=](TCustomDIBX& d, TSources& s) { d.DrawAddMask(6, 5, 255, s.Mask.get(), false, false, all, s.Pic.get()); }},
      {"DrawRotate",
       [=](TCustomDIBX& d, TSources& s) { d.DrawRotate(20, 15, 255, false, false, true, 30, 6, 8, all, s.Pic.get(), 400, 300); }},
      {"DrawRotateMask", [=](TCustomDIBX& d, TSources& s) {
         d.DrawRotateMask(20, 15, 180, false, false, s.Mask.get(), 200, 6, 8, all, s.Pic.get(), 256, 256);
       }},
      {"StretchDraw", [=](TCustomDIBX& d, TSources& s) { d.StretchDraw(dest, s.Pic.get(), 255, false, true, true, part); }},
      {"StretchDrawMask",
       [=](TCustomDIBX& d, TSources& s) { d.StretchDrawMask(dest, s.Pic.get(), 150, s.Mask.get(), true, false, all); }},
      {"StretchDrawAdd",
       [=](TCustomDIBX& d, TSources& s) { d.StretchDrawAdd(dest, s.Pic.get(), 100, false, false, true, all); }},
      {"StretchDrawAddMask",
       [=](TCustomDIBX& d, TSources& s) { d.StretchDrawAddMask(dest, s.Pic.get(), 100, s.Mask.get(), false, false, all); }},
      {"DrawMonoReduced",
       [=](TCustomDIBX& d, TSources& s) { d.DrawMonoReduced(4, 3, 2, 200, false, false, 0xFFEE00, all, s.Mono.get()); }},
      {"DrawLevelsReduced", [=](TCustomDIBX& d, TSources& s) {
         d.DrawLevelsReduced(4, 3, 1, 255, false, false, {0x0000FF, 0x00FF00, 0xFF0000}, all, s.Levels.get());
       }},
      {"TileDraw", [=](TCustomDIBX& d, TSources& s) { d.TileDraw(dest, 3, 2, 5, true, part, s.Pic.get(), 1); }},
      {"TileDrawAlpha",
       [=](TCustomDIBX& d, TSources& s) { d.TileDrawAlpha(dest, 3, 2, 5, 120, true, part, s.Pic.get(), 1); }},
      {"TileDrawAdd", [=](TCustomDIBX& d, TSources& s) { d.TileDrawAdd(dest, 0, 0, 0, 80, true, all, s.Pic.get(), 0); }},
      {"TileDrawMask",
       [=](TCustomDIBX& d, TSources& s) { d.TileDrawMask(dest, 2, 1, 1, s.Mask.get(), all, s.Pic.get(), 2); }},
      {"TileDrawAlphaMask",
       [=](TCustomDIBX& d, TSources& s) { d.TileDrawAlphaMask(dest, 2, 1, 1, 99, s.Mask.get(), all, s.Pic.get(), 2); }},
      {"TileDrawAddMask",
       [=](TCustomDIBX& d, TSources& s) { d.TileDrawAddMask(dest, 2, 1, 1, 99, s.Mask.get(), all, s.Pic.get(), 2); }},
      {"TileStretchDraw", [=](TCustomDIBX& d, TSources& s) {
         d.TileStretchDraw(dest, 20, 3, 4, 255, true, all, s.Pic.get(), 300, 384, 15);
       }},
      {"TileStretchDrawMask", [=](TCustomDIBX& d, TSources& s) {
         d.TileStretchDrawMask(dest, 20, 3, 4, 200, s.Mask.get(), all, s.Pic.get(), 300, 384, 15);
       }},
      {"FrameTile", [=](TCustomDIBX& d, TSources& s) { d.FrameTile(dest, 4, 2, 3, s.Pic.get()); }},
      {"DrawIndexed4", [=](TCustomDIBX& d, TSources& s) {
         d.DrawIndexed4(6, 5, s.Table.data(), 255, false, false, all, s.Levels.get());
       }},
      {"DrawIndexedAdd", [=](TCustomDIBX& d, TSources& s) {
         d.DrawIndexedAdd(6, 5, s.Table.data(), 255, true, false, all, s.Indexed.get());
       }},
      {"StretchDrawIndexed", [=](TCustomDIBX& d, TSources& s) {
         d.StretchDrawIndexed(dest, s.Indexed.get(), s.Table.data(), 255, false, true, all);
       }},
      {"ZoomTile", [=](TCustomDIBX& d, TSources& s) { d.ZoomTile(dest, 300, 255, false, false, 3, 2, s.Pic.get(), 200); }},
      {"ZoomTileMask", [=](TCustomDIBX& d, TSources& s) {
         d.ZoomTileMask(dest, 300, 180, true, false, 3, 2, s.Pic.get(), 200, s.Mask.get());
       }},
      {"TileFill", [=](TCustomDIBX& d, TSources& s) { d.TileFill(dest, s.Pic.get(), false, true, 5, 7); }},
      {"FillMask", [=](TCustomDIBX& d, TSources& s) { d.FillMask(6, 5, 200, 0x00FFFF, false, false, all, s.Mask.get()); }},
  };
}

// Each operation is drawn twice on fresh grey targets: once straight onto one, and once through a
// wave with no row offsets onto the other. The two results must match pixel for pixel.
TEST(WaveBuffer, ZeroOffsetsDrawWhatTheTargetDraws) {
  TSources s;
  struct TClip {
    const char* Name;
    // Right 0 means no clip. The direct target is then clipped by the wave's rectangle alone.
    TRect Rect;  // Right 0: none
    // Origin is where the wave's top-left corner sits on the target, and Width and Height give the
    // wave's size.
    int32_t OriginX, OriginY, Width, Height;
  };
  const TClip clips[] = {
      {"whole target", {}, 0, 0, 48, 36},
      {"clip inside", {4, 3, 33, 29}, 0, 0, 48, 36},
      {"wave smaller than the target", {}, 7, 6, 30, 20},
  };
  for (const TClip& c : clips) {
    for (const TOp& op : Operations()) {
      // Both targets start as 0x404040, so the later check can tell a drawn result from an
      // untouched one.
      auto direct = MakeBuffer(48, 36, 32, 0x404040);
      auto through = MakeBuffer(48, 36, 32, 0x404040);
      const TRect waveRect{c.OriginX, c.OriginY, c.OriginX + c.Width, c.OriginY + c.Height};
      // The expected clip is the wave's rectangle, cut by the clip when one is given. For example,
      // "clip inside" with the whole 48 x 36 wave gives {4, 3, 33, 29}.
      direct->SetClipRect(c.Rect.Right == 0 ? waveRect : Intersect(c.Rect, waveRect));
      // Clear fills a whole buffer whatever its clip; the wave's whole
      // buffer is its rectangle.
      if (std::string(op.Name) == "Clear") {
        direct->FillRect(direct->BoundsRect(), 0x336699);
      } else {
        op.Run(*direct, s);
      }
      TDIBXWave wave;
      wave.SetSize(c.Width, c.Height, 32);
      wave.OriginX = c.OriginX, wave.OriginY = c.OriginY;
      wave.Target = through.get();
      wave.ClipRect = c.Rect;
      op.Run(wave, s);
      EXPECT_EQ(Pixels(*through), Pixels(*direct)) << c.Name << ": " << op.Name;
      EXPECT_NE(Pixels(*direct), Pixels(*MakeBuffer(48, 36, 32, 0x404040))) << op.Name << " drew nothing";
      // No clip was ever set on the target, so it must be back to empty once the wave's operation
      // returns.
      EXPECT_EQ(through->ClipRect, TRect{}) << op.Name;
    }
  }
}

// A target that records its Draw calls.
class TDrawLog : public TDIBX {
 public:
  // Records x and the clip in force at each call before drawing normally, so a test can see how
  // the wave split its rows into strips.
  void Draw(int32_t x, int32_t y, bool flipV, bool flipH, bool useKey, const TRect& srcRect, TCustomDIBX* src) override {
    Calls.push_back({x, ClipRect});
    TDIBX::Draw(x, y, flipV, flipH, useKey, srcRect, src);
  }
  struct TCall {
    int32_t X;
    TRect Clip;
    bool operator==(const TCall&) const = default;
  };
  std::vector<TCall> Calls;
};

// The wave covers target rows 3 to 7 from x 2 to 12. Consecutive rows that share an offset are
// drawn as one call, clipped to those rows and shifted right by the offset.
TEST(WaveBuffer, RowsOfOneOffsetGoAsOneStrip) {
  auto src = MakeBuffer(4, 5, 32, 0xFFFFFF);
  TDrawLog target;
  target.SetSize(20, 10, 32);
  target.Clear(0);
  TDIBXWave wave;
  wave.SetSize(10, 5, 32);
  wave.OriginX = 2, wave.OriginY = 3;
  // One offset per wave row: rows 0–1 stay put, rows 2–3 move 3 to the right, and row 4 stays put.
  wave.RowOffsets = {0, 0, 3, 3, 0};
  wave.Target = &target;
  wave.Draw(4, 3, false, false, false, src->BoundsRect(), src.get());
  // Traced: rows 0–1 give x 4 with clip y 3..5. Rows 2–3 give x 4 + 3 = 7 with the clip moved to x
  // 5..15, y 5..7. Row 4 gives x 4 again with clip y 7..8.
  const std::vector<TDrawLog::TCall> calls = {
      {4, {2, 3, 12, 5}}, {7, {5, 5, 15, 7}}, {4, {2, 7, 12, 8}}};
  EXPECT_EQ(target.Calls, calls);
  EXPECT_EQ(target.GetPixel(4, 3), 0xFFFFFFu);
  EXPECT_EQ(target.GetPixel(4, 5), 0u);  // moved 3 to the right
  // Pixel 10 is covered by the shifted strip, which spans x 7 to 11.
  EXPECT_EQ(target.GetPixel(10, 5), 0xFFFFFFu);
  // Rows above the origin and below the wave are not drawn.
  target.Calls.clear();
  // Drawn at y 0, the source covers rows 0 to 4, but the wave starts at row 3. Only rows 3 and 4
  // are left, and both have offset 0.
  wave.Draw(4, 0, false, false, false, src->BoundsRect(), src.get());
  EXPECT_EQ(target.Calls.size(), 1u);  // rows 3 and 4 only
  EXPECT_EQ(target.GetPixel(4, 2), 0u);
  target.Calls.clear();
  // Drawn at y 8, the source covers rows 8 to 12, all below the wave's last row, 7.
  wave.Draw(4, 8, false, false, false, src->BoundsRect(), src.get());
  EXPECT_TRUE(target.Calls.empty());
  EXPECT_EQ(target.GetPixel(4, 9), 0u);
}

// Stretched and rotated draws go through the wave with uneven offsets. Each must leave the
// target's clip as it found it, whether that clip is empty or set.
TEST(WaveBuffer, TransformedOperationsRestoreTheTargetClip) {
  auto src = MakeBuffer(8, 8, 32, 0x00FF00);
  for (const TRect clip : {TRect{}, TRect{1, 2, 30, 25}}) {
    auto target = MakeBuffer(40, 30, 32);
    target->SetClipRect(clip);
    TDIBXWave wave;
    wave.SetSize(40, 30, 32);
    // i % 7 - 3 cycles the offsets through -3, -2, …, 3, so neighbouring rows rarely share a
    // strip.
    for (size_t i = 0; i < wave.RowOffsets.size(); ++i) wave.RowOffsets[i] = static_cast<int32_t>(i % 7) - 3;
    wave.Target = target.get();
    wave.StretchDraw({0, 0, 40, 30}, src.get(), 255, false, false, false, src->BoundsRect());
    EXPECT_EQ(target->ClipRect, clip);
    wave.DrawRotate(20, 15, 255, false, false, false, 40, 4, 4, src->BoundsRect(), src.get(), 512, 512);
    EXPECT_EQ(target->ClipRect, clip);
  }
}

TEST(WaveBuffer, HugeOffsetsAndNoTargetDrawNothingOutside) {
  auto src = MakeBuffer(8, 8, 32, 0xFFFFFF);
  TDIBXWave wave;
  wave.SetSize(16, 8, 32);
  // Target is still unset at this point, so the draw has nowhere to go. The target created below
  // must stay black.
  wave.Draw(0, 0, false, false, false, src->BoundsRect(), src.get());  // no target: nothing
  auto target = MakeBuffer(16, 8, 32);
  wave.Target = target.get();
  // Even rows move by INT32_MAX and odd rows by INT32_MIN. Every strip should then fall outside
  // the 16-pixel-wide target, and the final check expects no pixel changed by the draw, fill or
  // stretch.
  for (size_t i = 0; i < 8; ++i) wave.RowOffsets[i] = i % 2 == 0 ? INT32_MAX : INT32_MIN;
  wave.Draw(4, 0, false, false, false, src->BoundsRect(), src.get());
  wave.FillRect({-5, -5, 100, 100}, 0xFF);
  wave.StretchDraw({0, 0, 16, 8}, src.get(), 255, false, false, false, src->BoundsRect());
  EXPECT_EQ(Pixels(*target), std::vector<uint32_t>(16 * 8, 0u));
  // The wave keeps the bit count from SetSize, whatever happened to its drawing.
  EXPECT_EQ(wave.BitCount(), 32);
}

}  // namespace
}  // namespace opal
