// An Ogg stream through the decoder over our streams: decoded in pieces,
// sought, and played by the streaming player with volume and pan.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/error.h"
#include "media/ogg_decoder.h"
#include "media/ogg_player.h"
#include "storage/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<opal::TOggDecoder> decoder;
  try {
    decoder = std::make_unique<opal::TOggDecoder>(
        std::make_unique<opal::TMemoryStream>(std::vector<uint8_t>(data, data + size)));
  } catch (const opal::EOpalError&) {
    return 0;
  }
  std::vector<char> buf(4096);
  for (int i = 0; i < 8 && decoder->Read(buf.data(), static_cast<int64_t>(buf.size())) > 0; ++i) {
  }
  decoder->Seek(decoder->Length() / 2);
  decoder->Read(buf.data(), static_cast<int64_t>(buf.size()));
  decoder->Seek(0);
  opal::TOggPlayer player;
  opal::TOggVoice* v = player.Add(std::move(decoder));
  v->SetVol(-600);
  v->SetPan(300);
  v->SetAutoRepeat(true);
  v->Play();
  std::vector<int16_t> out(2 * 2048);
  for (int i = 0; i < 8; ++i) player.Render(out.data(), 2048);
  v->IsEnd();
  return 0;
}
