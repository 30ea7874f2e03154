/*
 * Holds code the decoders share: the length in milliseconds, the choice of decoder for a file, and
 * seeking for the stream view over a decoder.
 */
#include "media/sound_decoder.h"

#include <algorithm>

#include "media/ogg_decoder.h"
#include "media/riff_reader.h"

namespace opal {

int64_t TSoundDecoder::LengthMs() const {
  const int64_t rate = Format().AvgBytesPerSec;
  // A zero rate gives 0 instead of dividing by zero. For example, 352800 bytes at 176400 bytes a
  // second is 2000 ms.
  return rate > 0 ? Length() * 1000 / rate : 0;
}

std::unique_ptr<TSoundDecoder> OpenSoundDecoder(std::unique_ptr<TStream> source, bool ogg) {
  if (ogg) return std::make_unique<TOggDecoder>(std::move(source));
  return std::make_unique<TRiffDecoder>(std::move(source));
}

int64_t TDecoderStream::Seek(int64_t offset, SeekOrigin origin) {
  const int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? Decoder_.Tell() : Decoder_.Length();
  // Seek(0, Current) only reports the position and leaves the decoder alone. Other seeks return
  // the position after the decoder's clamping and alignment, not the position asked for.
  if (offset != 0 || origin != SeekOrigin::Current) Decoder_.Seek(base + offset);
  return Decoder_.Tell();
}

}  // namespace opal
