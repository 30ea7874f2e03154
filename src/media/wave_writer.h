// Writes PCM sounds as RIFF wave files: what the player recorded
// (--audio-out) and the sounds the tests and the example game are built
// with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/wave_format.h"

namespace opal {

// The whole file: RIFF header, "fmt " chunk of 16 bytes, "data" chunk.
std::string WaveFileBytes(const TWaveFormat& format, const void* data, size_t bytes);
// 44 100 Hz 16-bit stereo frames, interleaved.
std::string WaveFileBytes(const std::vector<int16_t>& stereo);

}  // namespace opal
