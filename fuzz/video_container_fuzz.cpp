// Arbitrary bytes as a video file: the decoder over our reads, its pictures
// at a few times forwards and back, and the sound track under a small cap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/video_decoder.h"

namespace {

opal::TVideoSource SourceOver(const uint8_t* data, size_t size) {
  auto bytes = std::make_shared<std::vector<uint8_t>>(data, data + size);
  auto at = std::make_shared<int64_t>(0);
  opal::TVideoSource source;
  source.Size = static_cast<int64_t>(size);
  source.Read = [bytes, at](void* to, int64_t n) {
    const int64_t left = static_cast<int64_t>(bytes->size()) - *at;
    const int64_t take = n < left ? n : left;
    if (take <= 0) return int64_t{0};
    std::copy(bytes->begin() + *at, bytes->begin() + *at + take, static_cast<uint8_t*>(to));
    *at += take;
    return take;
  };
  source.Seek = [bytes, at](int64_t offset) {
    if (offset < 0 || offset > static_cast<int64_t>(bytes->size())) return int64_t{-1};
    *at = offset;
    return offset;
  };
  return source;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  if (std::unique_ptr<opal::VideoDecoder> d = opal::OpenVideoDecoder(SourceOver(data, size), why)) {
    for (int32_t ms : {0, 120, 400, 50, 1000}) d->ShowAt(ms);
  }
  std::vector<int16_t> pcm;
  opal::DecodeSoundTrack(SourceOver(data, size), 44100 * 4, pcm, why);
  return 0;
}
