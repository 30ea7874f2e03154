// The format of a PCM sound and its conversion to the output format of
// 44 100 Hz, 16-bit stereo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace opal {

struct TWaveFormat {
  uint16_t FormatTag = 1;  // PCM
  uint16_t Channels = 2;
  uint32_t SampleRate = 44100;
  uint32_t AvgBytesPerSec = 176400;
  uint16_t BlockAlign = 4;
  uint16_t BitsPerSample = 16;
};

// A PCM format of 1 to 8 channels of 8, 16, 24 or 32 bits at 1 Hz to
// 384 kHz, with the block align and byte rate these give.
TWaveFormat MakePcmFormat(uint32_t rate, uint16_t bits, uint16_t channels);
bool IsUsablePcm(const TWaveFormat& f);

// Reads up to `count` source bytes; 0 ends the sound for this call.
using TSourceRead = std::function<size_t(uint8_t* to, size_t count)>;

// Produces output frames from a source. The formats of the output table
// (44 100 or 22 050 Hz, 8 or 16 bits, mono or stereo) are expanded exactly:
// each 8-bit byte b to (b - 128) × 256, mono to both channels, 22 050 Hz
// frames twice. Any other usable format is resampled linearly, the phase
// carried from one call to the next.
class TFrameConverter {
 public:
  explicit TFrameConverter(const TWaveFormat& format) : Format_(format) {}
  const TWaveFormat& Format() const { return Format_; }
  // Whether the format is one of the table's eight.
  static bool InTable(const TWaveFormat& f);
  // Writes up to `frames` output frames into `out` (interleaved); returns
  // how many the source gave (the rest of `out` is left alone).
  size_t Produce(const TSourceRead& read, int16_t* out, size_t frames);
  // Forgets the carried phase (after a seek).
  void Restart();

 private:
  size_t ProduceTable(const TSourceRead& read, int16_t* out, size_t frames);
  size_t ProduceResampled(const TSourceRead& read, int16_t* out, size_t frames);
  // Reads whole source frames into Raw_ and converts them to 16-bit stereo
  // appended to Pending_; returns how many frames were added.
  size_t Fetch(const TSourceRead& read, size_t wanted);

  TWaveFormat Format_;
  std::vector<uint8_t> Raw_;
  std::vector<int16_t> Pending_;  // converted frames not yet passed
  bool Primed_ = false;
  int16_t Hold_[2] = {0, 0};  // the frame at the current whole position
  uint64_t Frac_ = 0;         // Q32 fraction past Hold_
};

}  // namespace opal
