// Writes short videos of solid-coloured pictures with a tone, on FFmpeg's
// encoders, into memory: the fixtures of the video tests, the example's
// video and the seeds of the video fuzz targets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace opal {

struct TVideoSpec {
  enum class TKind : uint8_t {
    Raw,         // AVI: uncompressed YUV 4:2:0 pictures, 16-bit PCM sound
    Compressed,  // ASF: WMV 8 pictures, WMA 2 sound
  };
  TKind Kind = TKind::Raw;
  int32_t Width = 64, Height = 48;
  int32_t FramesPerSecond = 10;
  // One 0x00RRGGBB colour per picture.
  std::vector<uint32_t> Colours;
  // A sine tone of this pitch at 44 100 Hz stereo; 0: no sound track.
  int32_t ToneHz = 0;
  int16_t ToneLevel = 8000;
};

// The file's bytes; empty with the reason in `why` on failure.
std::vector<uint8_t> WriteVideo(const TVideoSpec& spec, std::string& why);

}  // namespace opal
