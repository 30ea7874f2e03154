/*
 * Builds RIFF wave files in memory. The first function writes the 44-byte header ("RIFF", a
 * 16-byte "fmt " chunk and the "data" header) and then the given bytes. The second turns
 * interleaved 16-bit stereo samples into little-endian bytes and passes them to the first with the
 * 44 100 Hz stereo format.
 */
#include "media/wave_writer.h"

#include <cstring>

namespace opal {

namespace {

// Low byte first, the order RIFF fields are stored in.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}

}  // namespace

std::string WaveFileBytes(const TWaveFormat& f, const void* data, size_t bytes) {
  std::string s = "RIFF";
  // 36 counts the bytes after this field before the data: "WAVE" 4, the fmt chunk 8 + 16, and the
  // data chunk's header 8.
  Put32(s, static_cast<uint32_t>(36 + bytes));
  s += "WAVEfmt ";
  Put32(s, 16);
  Put16(s, f.FormatTag);
  Put16(s, f.Channels);
  Put32(s, f.SampleRate);
  Put32(s, f.AvgBytesPerSec);
  Put16(s, f.BlockAlign);
  Put16(s, f.BitsPerSample);
  s += "data";
  Put32(s, static_cast<uint32_t>(bytes));
  s.append(static_cast<const char*>(data), bytes);
  return s;
}

std::string WaveFileBytes(const std::vector<int16_t>& stereo) {
  std::string raw(stereo.size() * 2, '\0');
  for (size_t i = 0; i < stereo.size(); ++i) {
    const auto v = static_cast<uint16_t>(stereo[i]);
    raw[i * 2] = static_cast<char>(v & 0xFF);
    raw[i * 2 + 1] = static_cast<char>(v >> 8);
  }
  return WaveFileBytes(MakePcmFormat(44100, 16, 2), raw.data(), raw.size());
}

}  // namespace opal
