/*
 * Parses a RIFF WAVE file from a stream and serves its PCM data. ReadRiffInfo walks the chunks up
 * to the smaller of the file size and the RIFF length. It takes the format chunk and stops at the
 * first data chunk that follows it. TRiffDecoder reads that info once at construction, then reads
 * and seeks only within the data region, setting the stream position before every read.
 */
#include "media/riff_reader.h"

#include <algorithm>
#include <cstring>

#include "common/error.h"

namespace opal {

namespace {

[[noreturn]] void Bad(const char* why) { throw EOpalError(std::string("not a usable wave file: ") + why); }

// Loops because a stream read may return fewer bytes than asked; a zero or negative read means the
// bytes are not there.
bool ReadExact(TStream& s, uint8_t* to, int64_t n) {
  int64_t got = 0;
  while (got < n) {
    const int64_t r = s.Read(to + got, n - got);
    if (r <= 0) return false;
    got += r;
  }
  return true;
}

}  // namespace

TRiffInfo ReadRiffInfo(TStream& s) {
  const int64_t size = s.Size();
  uint8_t head[12];
  s.SetPosition(0);
  if (!ReadExact(s, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    Bad("no RIFF WAVE header");
  // The RIFF length counts from byte 8; a length beyond the file is cut to the file size.
  const int64_t end = std::min<int64_t>(size, int64_t{LoadLE32(head + 4)} + 8);
  TRiffInfo info;
  bool haveFormat = false;
  // A chunk is looked at only while its 8-byte header fits before the end.
  for (int64_t at = 12; at + 8 <= end;) {
    uint8_t chunk[8];
    s.SetPosition(at);
    if (!ReadExact(s, chunk, 8)) break;
    const int64_t length = LoadLE32(chunk + 4);
    const int64_t body = at + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < 16 || body + 16 > end) Bad("short format chunk");
      uint8_t f[16];
      if (!ReadExact(s, f, 16)) Bad("short format chunk");
      info.Format.FormatTag = static_cast<uint16_t>(f[0] | f[1] << 8);
      info.Format.Channels = static_cast<uint16_t>(f[2] | f[3] << 8);
      info.Format.SampleRate = LoadLE32(f + 4);
      info.Format.AvgBytesPerSec = LoadLE32(f + 8);
      info.Format.BlockAlign = static_cast<uint16_t>(f[12] | f[13] << 8);
      info.Format.BitsPerSample = static_cast<uint16_t>(f[14] | f[15] << 8);
      // The extensible form names its PCM sub-format in the extension.
      if (info.Format.FormatTag == 0xFFFE && length >= 40 && body + 40 <= end) {
        uint8_t ext[24];
        if (ReadExact(s, ext, 24) && ext[8] == 1 && ext[9] == 0) info.Format.FormatTag = 1;
      }
      if (!IsUsablePcm(info.Format)) Bad("not a PCM format of 1 to 8 channels and 8 to 32 bits");
      // Recomputed from the rate and block size rather than taken from the file. For example,
      // 44100 Hz with 4-byte blocks gives 176400.
      info.Format.AvgBytesPerSec = info.Format.SampleRate * info.Format.BlockAlign;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) Bad("data before the format");
      info.DataOffset = body;
      // The data length counts only as far as the file holds, then rounds down to whole blocks.
      // For example, 1003 bytes with 4-byte blocks gives 1000.
      const int64_t bytes = std::clamp<int64_t>(length, 0, std::max<int64_t>(0, size - body));
      info.DataSize = bytes / info.Format.BlockAlign * info.Format.BlockAlign;
      return info;
    }
    // Chunks are padded to an even length, so an odd length skips one more byte.
    at = body + length + (length & 1);
  }
  Bad(haveFormat ? "no data chunk" : "no format chunk");
}

TRiffDecoder::TRiffDecoder(std::unique_ptr<TStream> source) : Source_(std::move(source)), Info_(ReadRiffInfo(*Source_)) {}

int64_t TRiffDecoder::Read(void* to, int64_t count) {
  // Clamped to the data still left; a negative count reads nothing.
  const int64_t n = std::clamp<int64_t>(count, 0, Info_.DataSize - Pos_);
  if (n == 0) return 0;
  Source_->SetPosition(Info_.DataOffset + Pos_);
  // A failing stream read counts as nothing read, and Pos_ does not move.
  const int64_t got = std::max<int64_t>(0, Source_->Read(to, n));
  Pos_ += got;
  return got;
}

void TRiffDecoder::Seek(int64_t bytes) {
  const int64_t align = Info_.Format.BlockAlign;
  Pos_ = std::clamp<int64_t>(bytes, 0, Info_.DataSize) / align * align;
}

}  // namespace opal
