// A wave file through the RIFF reader and mixed by the own wave output,
// looping, at half level.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/error.h"
#include "media/riff_reader.h"
#include "media/wav_out.h"
#include "storage/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<opal::TRiffDecoder> decoder;
  try {
    decoder = std::make_unique<opal::TRiffDecoder>(
        std::make_unique<opal::TMemoryStream>(std::vector<uint8_t>(data, data + size)));
  } catch (const opal::EOpalError&) {
    return 0;
  }
  opal::TDecoderStream stream(*decoder);
  uint32_t now = 0;
  opal::TWavOut out(100, [&] { return now; });
  out.Open(nullptr);
  opal::TWavBuffer* b = out.AddBuffer(decoder->Format(), &stream);
  b->SetLoop(true);
  b->SetLoopStart(static_cast<int64_t>(size) / 3);
  b->SetLevel(128);
  b->Play();
  for (int i = 0; i < 6; ++i, now += 25) out.Pump();
  b->PlayPosition();
  b->IsFinished();
  return 0;
}
