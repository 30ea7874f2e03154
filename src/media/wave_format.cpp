/*
 * Converts PCM wave data into 44 100 Hz 16-bit stereo frames. Produce picks one of two paths. Mono
 * or stereo 8- or 16-bit data at 44 100 or 22 050 Hz is copied frame by frame, with each 22 050 Hz
 * frame written twice, and other usable PCM is linearly interpolated. The interpolation keeps
 * state between calls: the last passed frame in Hold_, decoded frames in Pending_ and the
 * fractional position in Frac_. Restart clears that state after a seek.
 */
#include "media/wave_format.h"

#include <algorithm>
#include <cstring>

namespace opal {

namespace {

// One source sample at `p` as 16 bits.
int16_t Sample16(const uint8_t* p, uint16_t bits) {
  // Input is little-endian. 8-bit samples are unsigned around 128, so 0 gives -32768 and 255 gives
  // 32512. 24- and 32-bit samples keep only their two highest bytes.
  switch (bits) {
    case 8: return static_cast<int16_t>((int32_t{p[0]} - 128) * 256);
    case 16: return static_cast<int16_t>(uint16_t(p[0] | (p[1] << 8)));
    case 24: return static_cast<int16_t>(uint16_t(p[1] | (p[2] << 8)));
    default: return static_cast<int16_t>(uint16_t(p[2] | (p[3] << 8)));
  }
}

}  // namespace

TWaveFormat MakePcmFormat(uint32_t rate, uint16_t bits, uint16_t channels) {
  TWaveFormat f;
  f.FormatTag = 1;
  f.Channels = channels;
  f.SampleRate = rate;
  f.BitsPerSample = bits;
  // For example, 44 100 Hz, 16 bits and 2 channels give BlockAlign 4 and 176 400 bytes a second.
  f.BlockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.AvgBytesPerSec = rate * f.BlockAlign;
  return f;
}

bool IsUsablePcm(const TWaveFormat& f) {
  const bool bits = f.BitsPerSample == 8 || f.BitsPerSample == 16 || f.BitsPerSample == 24 || f.BitsPerSample == 32;
  return f.FormatTag == 1 && bits && f.Channels >= 1 && f.Channels <= 8 && f.SampleRate >= 1 &&
         f.SampleRate <= 384000 && f.BlockAlign == f.Channels * f.BitsPerSample / 8;
}

bool TFrameConverter::InTable(const TWaveFormat& f) {
  return f.FormatTag == 1 && (f.SampleRate == 44100 || f.SampleRate == 22050) &&
         (f.BitsPerSample == 8 || f.BitsPerSample == 16) && (f.Channels == 1 || f.Channels == 2) &&
         f.BlockAlign == f.Channels * f.BitsPerSample / 8;
}

void TFrameConverter::Restart() {
  Pending_.clear();
  Primed_ = false;
  Frac_ = 0;
}

size_t TFrameConverter::Produce(const TSourceRead& read, int16_t* out, size_t frames) {
  if (InTable(Format_)) return ProduceTable(read, out, frames);
  // An unusable format yields 0 frames, which a caller sees as the end of the data.
  if (!IsUsablePcm(Format_)) return 0;
  return ProduceResampled(read, out, frames);
}

size_t TFrameConverter::ProduceTable(const TSourceRead& read, int16_t* out, size_t frames) {
  const size_t repeat = Format_.SampleRate == 44100 ? 1 : 2;
  const size_t align = Format_.BlockAlign;
  // Example: 22 050 Hz 16-bit mono asked for 1000 frames reads 500 source frames (1000 bytes) and
  // writes each twice. An odd request comes back one frame short, and trailing bytes short of a
  // whole frame are dropped.
  const size_t want = frames / repeat * align;
  Raw_.resize(want);
  size_t got = 0;
  while (got < want) {
    const size_t n = read(Raw_.data() + got, want - got);
    if (n == 0) break;
    got += n;
  }
  const size_t srcFrames = got / align;
  const bool mono = Format_.Channels == 1;
  const uint16_t bits = Format_.BitsPerSample;
  int16_t* o = out;
  for (size_t i = 0; i < srcFrames; ++i) {
    const uint8_t* p = Raw_.data() + i * align;
    const int16_t l = Sample16(p, bits);
    const int16_t r = mono ? l : Sample16(p + bits / 8, bits);
    for (size_t k = 0; k < repeat; ++k) {
      *o++ = l;
      *o++ = r;
    }
  }
  return srcFrames * repeat;
}

// Appends up to `wanted` frames to Pending_ as stereo pairs, with mono duplicated, and returns how
// many; a smaller count means the source ran out.
size_t TFrameConverter::Fetch(const TSourceRead& read, size_t wanted) {
  const size_t align = Format_.BlockAlign;
  Raw_.resize(wanted * align);
  size_t got = 0;
  while (got < Raw_.size()) {
    const size_t n = read(Raw_.data() + got, Raw_.size() - got);
    if (n == 0) break;
    got += n;
  }
  const size_t frames = got / align;
  const uint16_t bits = Format_.BitsPerSample;
  for (size_t i = 0; i < frames; ++i) {
    const uint8_t* p = Raw_.data() + i * align;
    const int16_t l = Sample16(p, bits);
    Pending_.push_back(l);
    Pending_.push_back(Format_.Channels == 1 ? l : Sample16(p + bits / 8, bits));
  }
  return frames;
}

size_t TFrameConverter::ProduceResampled(const TSourceRead& read, int16_t* out, size_t frames) {
  if (frames == 0) return 0;
  // Source frames per output frame, in 32.32 fixed point: 22 050 Hz gives 0.5 (2^31) and 48 000 Hz
  // about 1.088.
  const uint64_t step = (uint64_t{Format_.SampleRate} << 32) / 44100;
  // Hold_ is frame 0 of the window and Pending_ holds frames 1..have, so priming moves the first
  // source frame into Hold_.
  if (!Primed_) {
    if (Pending_.size() < 2 && Fetch(read, 1) == 0) return 0;
    Hold_[0] = Pending_[0];
    Hold_[1] = Pending_[1];
    Pending_.erase(Pending_.begin(), Pending_.begin() + 2);
    Primed_ = true;
  }
  // Frames past Hold_ that the last output frame interpolates towards.
  const uint64_t last = (Frac_ + (frames - 1) * step) >> 32;
  // Example: Frac_ 0 and 4 frames at step 0.5 give last 1, so 2 frames are fetched; outputs sit at
  // 0, 0.5, 1 and 1.5.
  const size_t need = static_cast<size_t>(last + 1);
  if (Pending_.size() / 2 < need) Fetch(read, need - Pending_.size() / 2);
  const size_t have = Pending_.size() / 2;
  auto at = [&](uint64_t i, int c) -> int32_t { return i == 0 ? Hold_[c] : Pending_[(i - 1) * 2 + c]; };
  size_t made = 0;
  uint64_t pos = Frac_;
  for (; made < frames; ++made, pos += step) {
    const uint64_t i = pos >> 32;
    // Output stops early when the source ran out before this frame.
    if (i > have) break;
    const int64_t f = static_cast<int64_t>(pos & 0xFFFFFFFFu);
    for (int c = 0; c < 2; ++c) {
      const int32_t a = at(i, c);
      // Past the last fetched frame the sample is held rather than interpolated.
      const int32_t b = i + 1 <= have ? at(i + 1, c) : a;
      out[made * 2 + c] = static_cast<int16_t>(a + ((int64_t{b - a} * f) >> 32));
    }
  }
  // Frames fully passed are dropped. In the example pos ends at 2.0, so frame 2 becomes Hold_, two
  // frames leave Pending_ and Frac_ becomes 0.
  const uint64_t whole = std::min<uint64_t>(pos >> 32, have);
  if (whole > 0) {
    Hold_[0] = static_cast<int16_t>(at(whole, 0));
    Hold_[1] = static_cast<int16_t>(at(whole, 1));
    Pending_.erase(Pending_.begin(), Pending_.begin() + static_cast<ptrdiff_t>(whole * 2));
  }
  Frac_ = pos & 0xFFFFFFFFu;
  return made;
}

}  // namespace opal
