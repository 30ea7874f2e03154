// Encodes 16-bit PCM as Ogg Vorbis: the sounds the tests, the benchmarks,
// the fuzz seeds and the example game are made with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace opal {

// `samples` interleaved, `channels` of them a frame. Deterministic for the
// same input (the stream serial number is fixed).
std::string EncodeOggVorbis(const std::vector<int16_t>& samples, uint32_t rate, int channels, float quality = 0.4f);

}  // namespace opal
