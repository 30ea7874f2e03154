// Screens compared with pictures kept in the source tree, and small test
// pictures written as PNG (link PNG::PNG and the raster and image-file
// libraries).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "raster/png_writer.h"
#include "png_read.h"
#include "raster/dibx.h"

namespace opal::testing {

// Whether the PNG `got` equals the kept PNG `expected` pixel for pixel
// (pixels, not bytes: libpng versions compress differently). With
// OPAL_UPDATE_GOLDEN=1 in the environment `got` is first kept there.
inline ::testing::AssertionResult SameAsKept(const std::string& got, const std::string& expected) {
  if (const char* update = std::getenv("OPAL_UPDATE_GOLDEN"); update != nullptr && *update == '1') {
    std::ifstream from(got, std::ios::binary);
    std::ofstream(expected, std::ios::binary) << from.rdbuf();
  }
  uint32_t w = 0, h = 0, kw = 0, kh = 0;
  const std::vector<uint8_t> shot = ReadPngRgb(got, w, h);
  const std::vector<uint8_t> kept = ReadPngRgb(expected, kw, kh);
  if (kept.empty()) return ::testing::AssertionFailure() << "no kept picture " << expected;
  if (shot.empty()) return ::testing::AssertionFailure() << "no screenshot " << got;
  if (w != kw || h != kh) {
    return ::testing::AssertionFailure() << got << " is " << w << "x" << h << ", " << expected << " " << kw << "x" << kh;
  }
  if (shot != kept) return ::testing::AssertionFailure() << got << " differs from " << expected;
  return ::testing::AssertionSuccess();
}

// A 32-bit picture of w × h whose pixels `colour(x, y)` gives, as a PNG.
template <class F>
void WritePicture(const std::string& file, int32_t w, int32_t h, F colour) {
  TDIBX b;
  b.SetSize(w, h, 32);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b.SetPixel(x, y, colour(x, y));
  SavePng(b, file);
}

}  // namespace opal::testing
