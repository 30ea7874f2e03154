// The Ogg Vorbis decoder over a stream of the game data: 16-bit PCM at the
// file's own rate and channel count.
#pragma once

#include <memory>

#include "media/sound_decoder.h"

namespace opal {

class TOggDecoder : public TSoundDecoder {
 public:
  // Throws EOpalError when the stream is not an Ogg Vorbis sound.
  explicit TOggDecoder(std::unique_ptr<TStream> source);
  ~TOggDecoder() override;
  const TWaveFormat& Format() const override { return Format_; }
  int64_t Length() const override { return Length_; }
  int64_t Read(void* to, int64_t count) override;
  void Seek(int64_t bytes) override;
  int64_t Tell() const override { return Pos_; }

 private:
  struct TState;
  std::unique_ptr<TStream> Source_;
  std::unique_ptr<TState> State_;
  TWaveFormat Format_;
  int64_t Length_ = 0;
  int64_t Pos_ = 0;
};

}  // namespace opal
