// Test videos made by our writer on the linked FFmpeg: solid-coloured
// pictures at 10 a second with a tone, raw (AVI) or compressed (ASF), and
// a comparison of colours that allows for the YUV round trip.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/video_writer.h"

namespace opal::testing {

inline constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF,
                          kGrey = 0x808080;
// Five pictures of 100 ms each: 500 ms.
inline const std::vector<uint32_t> kFiveColours = {kRed, kGreen, kBlue, kWhite, kGrey};

inline std::string MakeVideo(TVideoSpec::TKind kind, std::vector<uint32_t> colours = kFiveColours, int32_t toneHz = 440,
                             int32_t width = 64, int32_t height = 48) {
  TVideoSpec spec;
  spec.Kind = kind;
  spec.Width = width;
  spec.Height = height;
  spec.Colours = std::move(colours);
  spec.ToneHz = toneHz;
  std::string why;
  const std::vector<uint8_t> bytes = WriteVideo(spec, why);
  EXPECT_FALSE(bytes.empty()) << why;
  return std::string(bytes.begin(), bytes.end());
}

// Whether two 0x00RRGGBB colours differ by at most `tolerance` in every channel.
inline bool Near(uint32_t a, uint32_t b, int tolerance = 12) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
  }
  return true;
}

inline std::string Hex(uint32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", c & 0xFFFFFF);
  return text;
}

}  // namespace opal::testing
