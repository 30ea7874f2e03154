// The RIFF wave reader: PCM sounds of the "WAVE" form, their "fmt " and
// "data" chunks found within the file's bounds.
#pragma once

#include <memory>

#include "media/sound_decoder.h"

namespace opal {

struct TRiffInfo {
  TWaveFormat Format;
  int64_t DataOffset = 0;
  int64_t DataSize = 0;  // whole blocks within the file
};

// Throws EOpalError for anything but a PCM wave with a data chunk.
TRiffInfo ReadRiffInfo(TStream& s);

class TRiffDecoder : public TSoundDecoder {
 public:
  explicit TRiffDecoder(std::unique_ptr<TStream> source);
  const TWaveFormat& Format() const override { return Info_.Format; }
  int64_t Length() const override { return Info_.DataSize; }
  int64_t Read(void* to, int64_t count) override;
  void Seek(int64_t bytes) override;
  int64_t Tell() const override { return Pos_; }

 private:
  std::unique_ptr<TStream> Source_;
  TRiffInfo Info_;
  int64_t Pos_ = 0;
};

}  // namespace opal
