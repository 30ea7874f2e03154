// The panel's texture as the headless display keeps it: the screen
// buffer's rows in its own format, copied as they are, and read back in 32
// bits as ConvertPixel converts them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/display.h"
#include "platform/panel_texture.h"
#include "raster/dibx.h"
#include "raster/rect.h"

namespace opal {
namespace {

std::unique_ptr<TDIBX> Screen(int32_t w, int32_t h, int32_t bits, uint32_t seed) {
  auto out = std::make_unique<TDIBX>();
  TDIBX& b = *out;
  b.SetSize(w, h, bits);
  uint32_t v = seed;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      v = v * 1664525u + 1013904223u;
      b.SetPixel(x, y, v >> 8);
    }
  return out;
}

// The texture's bytes of row y, pixels [left, right).
std::vector<uint8_t> TextureRow(const TPanelTexture& t, int32_t y, int32_t left, int32_t right, int32_t bytes) {
  const uint8_t* row = const_cast<TPanelTexture&>(t).Bits() + int64_t{y} * t.Pitch();
  return {row + int64_t{left} * bytes, row + int64_t{right} * bytes};
}

std::vector<uint8_t> BufferRow(TDIBX& b, int32_t y, int32_t left, int32_t right, int32_t bytes) {
  const uint8_t* row = b.PixelAddress(left, y);
  std::vector<uint8_t> out(row, row + int64_t{right - left} * bytes);
  b.Unlock();
  return out;
}

TEST(PanelTexture, KeepsTheScreensOwnFormatAndReadsBackAsConverted) {
  struct TCase {
    int32_t Bits, TextureBits, Bytes;
  };
  for (const TCase& c : {TCase{15, 15, 2}, TCase{16, 16, 2}, TCase{24, 24, 3}, TCase{32, 32, 4},
                         TCase{8, 32, 4}}) {
    THeadlessDisplay display;
    auto owned = Screen(37, 9, c.Bits, 7);
    TDIBX& screen = *owned;
    const TRect part{3, 2, 30, 7};
    display.Present(screen, part);
    const TPanelTexture* t = display.Texture();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->BitCount(), c.TextureBits) << c.Bits;
    ASSERT_EQ(t->Width(), 37);
    // The presented rows are the buffer's bytes where the depths agree;
    // the rest is black.
    for (int32_t y = 0; y < 9; ++y) {
      const bool inside = y >= part.Top && y < part.Bottom;
      if (inside && c.Bits == c.TextureBits) {
        EXPECT_EQ(TextureRow(*t, y, 3, 30, c.Bytes), BufferRow(screen, y, 3, 30, c.Bytes)) << c.Bits << " row " << y;
      }
      EXPECT_EQ(TextureRow(*t, y, 0, 3, c.Bytes), std::vector<uint8_t>(3 * c.Bytes, 0)) << c.Bits;
      if (!inside) EXPECT_EQ(TextureRow(*t, y, 0, 37, c.Bytes), std::vector<uint8_t>(37 * c.Bytes, 0));
    }
    // Read back: the buffer converted to 32 bits within the rectangle.
    TDIBX shown, expected;
    ASSERT_TRUE(display.CopyPresented(shown));
    expected.SetSize(37, 9, 32);
    expected.Assign(&screen);
    for (int32_t y = 0; y < 9; ++y)
      for (int32_t x = 0; x < 37; ++x) {
        const bool inside = x >= part.Left && x < part.Right && y >= part.Top && y < part.Bottom;
        ASSERT_EQ(shown.GetPixel(x, y), inside ? expected.GetPixel(x, y) : 0u) << c.Bits << " at " << x << "," << y;
      }
  }
}

TEST(PanelTexture, AnotherSizeOrDepthMakesItAnew) {
  TPanelTexture t;
  auto a0 = Screen(8, 4, 16, 1), b0 = Screen(8, 4, 32, 2), c0 = Screen(9, 4, 32, 3);
  TDIBX &a = *a0, &b = *b0, &c = *c0;
  EXPECT_TRUE(t.Update(a, {-5, -5, 100, 100}) == (TRect{0, 0, 8, 4}));
  const uint32_t first = t.Generation();
  EXPECT_TRUE(t.Update(a, {1, 1, 2, 2}) == (TRect{1, 1, 2, 2}));
  EXPECT_EQ(t.Generation(), first);  // same size and depth: kept
  EXPECT_TRUE(t.Update(b, {0, 0, 1, 1}) == (TRect{0, 0, 1, 1}));
  EXPECT_EQ(t.Generation(), first + 1);
  EXPECT_EQ(t.BitCount(), 32);
  uint32_t second;
  std::memcpy(&second, t.Bits() + 4, 4);
  EXPECT_EQ(second, 0u);  // made anew black, only the rectangle copied
  EXPECT_TRUE(t.Update(c, {20, 0, 30, 4}).IsEmpty());
  EXPECT_EQ(t.Width(), 9);
  EXPECT_EQ(t.Generation(), first + 2);
  TDIBX empty;
  EXPECT_TRUE(t.Update(empty, {0, 0, 1, 1}).IsEmpty());
}

}  // namespace
}  // namespace opal
