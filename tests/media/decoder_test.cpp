// The RIFF reader and the Ogg decoder over streams: what they accept, what
// they refuse with a clear error, and what they decode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/error.h"
#include "media/ogg_decoder.h"
#include "media/ogg_encoder.h"
#include "media/riff_reader.h"
#include "media/wave_writer.h"
#include "storage/stream.h"

namespace opal {
namespace {

// The rewind after writing makes the decoder read from the first byte of the file rather than from
// the end the write left it at.
std::unique_ptr<TStream> StreamOf(const std::string& bytes) {
  auto s = std::make_unique<TMemoryStream>();
  s->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  s->SetPosition(0);
  return s;
}

// Fills the data with i * 7 wrapped to a byte, so the payload varies from byte to byte and is not
// all zeros.
std::string Wave(uint32_t rate, uint16_t bits, uint16_t channels, size_t bytes) {
  std::string data(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>(i * 7);
  return WaveFileBytes(MakePcmFormat(rate, bits, channels), data.data(), data.size());
}

TEST(RiffReader, ReadsTheFormatAndBoundsTheData) {
  const std::string file = Wave(22050, 8, 1, 1001);
  TRiffDecoder d(StreamOf(file));
  EXPECT_EQ(d.Format().SampleRate, 22050u);
  EXPECT_EQ(d.Format().BitsPerSample, 8);
  // 8-bit mono is one byte per frame, so 1001 bytes are 1001 frames, and the milliseconds are
  // 1001000 / 22050, which integer division makes 45.
  EXPECT_EQ(d.Length(), 1001);
  EXPECT_EQ(d.LengthMs(), 1001 * 1000 / 22050);
  // A data chunk that claims more than the file holds ends with the file,
  // in whole frames.
  std::string cut = Wave(44100, 16, 2, 4000);
  // Dropping 1001 bytes leaves 2999 of the 4000 data bytes; at 4 bytes per 16-bit stereo frame
  // that rounds down to 749 frames, or 2996 bytes.
  cut.resize(cut.size() - 1001);
  TRiffDecoder c(StreamOf(cut));
  EXPECT_EQ(c.Length(), (4000 - 1001) / 4 * 4);
  std::vector<uint8_t> buf(10000);
  // The first read returns every data byte and the second returns 0 at the end, even though the
  // buffer asked for more.
  EXPECT_EQ(c.Read(buf.data(), 10000), c.Length());
  EXPECT_EQ(c.Read(buf.data(), 10000), 0);
  // Seek rounds down to a frame boundary: byte 7 lands on byte 4, the start of the second frame.
  c.Seek(7);
  EXPECT_EQ(c.Tell(), 4);
}

TEST(RiffReader, SkipsUnknownChunksOfOddLength) {
  std::string file = Wave(44100, 16, 1, 8);
  // A 3-byte "LIST" chunk and its pad byte before "fmt ".
  file.insert(12, std::string("LIST\x03\0\0\0abc\0", 12));
  // The RIFF size at offset 4 must cover the inserted chunk, or the reader would see a file
  // shorter than its chunks.
  const uint32_t riff = static_cast<uint32_t>(file.size() - 8);
  std::memcpy(file.data() + 4, &riff, 4);
  TRiffDecoder d(StreamOf(file));
  EXPECT_EQ(d.Length(), 8);
}

TEST(RiffReader, RefusesWhatIsNoPcmWave) {
  // Each case spoils one field of the canonical header: 36 bytes end before the data chunk, offset
  // 34 is bits per sample, 20 is the format tag, 22 is the channel count and 16 is the fmt chunk
  // size.
  std::string noData = Wave(44100, 16, 2, 16).substr(0, 36);
  std::string badBits = Wave(44100, 16, 2, 16);
  badBits[34] = 12;
  std::string float32 = Wave(44100, 16, 2, 16);
  float32[20] = 3;
  std::string zeroChannels = Wave(44100, 16, 2, 16);
  zeroChannels[22] = 0;
  std::string hugeChunk = Wave(44100, 16, 2, 16);
  hugeChunk[16] = '\xFF', hugeChunk[17] = '\xFF', hugeChunk[18] = '\xFF', hugeChunk[19] = '\x7F';
  const std::string cases[] = {"", "RIFF", "RIFX\x10\0\0\0WAVE", noData, badBits, float32, zeroChannels, hugeChunk};
  for (const std::string& c : cases) {
    SCOPED_TRACE(c.size());
    EXPECT_THROW(TRiffDecoder(StreamOf(c)), EOpalError);
  }
}

// Samples are interleaved, and each channel's phase is shifted by its index in radians, so the
// channels differ; the rate in the formula is fixed at 44100.
std::vector<int16_t> Sine(size_t frames, int channels, double hz, double amplitude) {
  std::vector<int16_t> s(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / 44100.0 + c));
  return s;
}

double Rms(const int16_t* s, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += static_cast<double>(s[i]) * s[i];
  // An empty range gives 0 rather than dividing by zero.
  return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

TEST(OggDecoder, DecodesWhatTheEncoderMadeAndSeeks) {
  const std::vector<int16_t> pcm = Sine(22050, 2, 440, 12000);
  TOggDecoder d(StreamOf(EncodeOggVorbis(pcm, 44100, 2)));
  EXPECT_EQ(d.Format().SampleRate, 44100u);
  EXPECT_EQ(d.Format().Channels, 2);
  // 22050 frames × 2 channels × 2 bytes = 88200 bytes.
  EXPECT_EQ(d.Length(), 22050 * 4);
  std::vector<int16_t> out(pcm.size());
  int64_t got = 0;
  // Read may return fewer bytes than asked, so it is called until the whole length arrives or it
  // returns 0 or less.
  while (got < d.Length()) {
    const int64_t n = d.Read(reinterpret_cast<char*>(out.data()) + got, d.Length() - got);
    if (n <= 0) break;
    got += n;
  }
  EXPECT_EQ(got, d.Length());
  // Vorbis is lossy, so the loudness is compared within 400 instead of the samples themselves.
  EXPECT_NEAR(Rms(out.data(), out.size()), Rms(pcm.data(), pcm.size()), 400);
  // Byte 44103 is 3 bytes into frame 11025, so the position rounds down to 44100.
  d.Seek(11025 * 4 + 3);
  EXPECT_EQ(d.Tell(), 11025 * 4);
  EXPECT_EQ(d.Read(out.data(), 40000), 40000);
  EXPECT_EQ(d.Tell(), 11025 * 4 + 40000);
}

TEST(OggDecoder, RefusesWhatIsNoOggVorbis) {
  const std::string ogg = EncodeOggVorbis(Sine(4410, 1, 300, 8000), 44100, 1);
  const std::string cases[] = {"", "OggS", Wave(44100, 16, 2, 64), ogg.substr(0, 60)};
  for (const std::string& c : cases) {
    SCOPED_TRACE(c.size());
    EXPECT_THROW(TOggDecoder(StreamOf(c)), EOpalError);
  }
}

TEST(OggDecoder, ATruncatedStreamDecodesWhatItHolds) {
  std::string ogg = EncodeOggVorbis(Sine(44100, 2, 300, 8000), 44100, 2);
  // Keeping two thirds cuts the stream mid-page; the test accepts either a refusal or a shorter
  // decode.
  ogg.resize(ogg.size() * 2 / 3);
  try {
    TOggDecoder d(StreamOf(ogg));
    std::vector<char> buf(1 << 16);
    int64_t total = 0;
    for (int64_t n; (n = d.Read(buf.data(), static_cast<int64_t>(buf.size()))) > 0;) total += n;
    EXPECT_LE(total, d.Length());
  } catch (const EOpalError&) {
    // Without its last page the length is unknown: refused, which is fine.
  }
}

}  // namespace
}  // namespace opal
