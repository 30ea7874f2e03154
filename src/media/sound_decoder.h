// TSoundDecoder: a sound file decoded to PCM on demand (the RIFF reader and
// the Ogg decoder), and TDecoderStream, the read-only stream over one that
// the wave output reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "media/wave_format.h"
#include "storage/stream.h"

namespace opal {

class TSoundDecoder {
 public:
  virtual ~TSoundDecoder() = default;
  virtual const TWaveFormat& Format() const = 0;
  // Decoded length in bytes.
  virtual int64_t Length() const = 0;
  // Decodes up to `count` bytes from the current position; 0 at the end.
  virtual int64_t Read(void* to, int64_t count) = 0;
  // Moves to a decoded byte offset, clamped to 0…Length and aligned down to
  // the block.
  virtual void Seek(int64_t bytes) = 0;
  virtual int64_t Tell() const = 0;
  int64_t LengthMs() const;
};

// The decoder for a file: Ogg when `ogg`, else RIFF wave. Throws EOpalError
// when the data is not a sound of that kind. `source` is owned by the
// decoder.
std::unique_ptr<TSoundDecoder> OpenSoundDecoder(std::unique_ptr<TStream> source, bool ogg);

class TDecoderStream : public TStream {
 public:
  explicit TDecoderStream(TSoundDecoder& decoder) : Decoder_(decoder) {}
  int64_t Read(void* buffer, int64_t count) override { return Decoder_.Read(buffer, count); }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override { return Decoder_.Length(); }

 private:
  TSoundDecoder& Decoder_;
};

}  // namespace opal
