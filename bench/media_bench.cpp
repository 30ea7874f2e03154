// Sound, each against a baseline on the same data (read the ratio):
// - Mix of 8 buffers into one block of 100 ms against SDL_MixAudioFormat of
//   the same 8 sources;
// - loading a MIDI file of 2 000 notes against a memcpy of its bytes;
// - decoding a second of Ogg through our decoder and streams against ov_read
//   on the same bytes read from memory.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "media/midi_v.h"
#include "media/ogg_decoder.h"
#include "media/ogg_encoder.h"
#include "media/wav_out.h"
#include "storage/stream.h"

namespace {

using namespace opal;

// At 44,100 Hz this is 100 ms. Each frame is 4 bytes, two 16-bit channels, so a source is 17,640
// bytes.
constexpr size_t kFrames = 4410;

std::vector<uint8_t> Source(int seed) {
  std::vector<uint8_t> b(kFrames * 4);
  // Each seed gives a different byte ramp truncated to 8 bits; seed 0 gives 0, 3, 6, …
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * (seed + 3) + seed);
  return b;
}

void BM_WavOutMix8(benchmark::State& state) {
  std::vector<std::unique_ptr<TMemoryStream>> sources;
  uint32_t now = 0;
  // The clock lambda returns now by reference, and nothing in this function changes it, so it
  // stays 0.
  TWavOut out(100, [&] { return now; });
  out.Open(nullptr);
  for (int i = 0; i < 8; ++i) {
    sources.push_back(std::make_unique<TMemoryStream>(Source(i)));
    TWavBuffer* b = out.AddBuffer(MakePcmFormat(44100, 16, 2), sources.back().get());
    b->SetLoop(true);
    b->SetLevel(200);
    b->Play();
  }
  for (auto _ : state) out.Pump();  // two blocks a pump without a device
  // Items are blocks, two per Pump, which matches the two rounds in BM_SdlMixAudio8.
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_WavOutMix8);

void BM_SdlMixAudio8(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> sources;
  for (int i = 0; i < 8; ++i) sources.push_back(Source(i));
  std::vector<uint8_t> block(kFrames * 4);
  for (auto _ : state) {
    for (int round = 0; round < 2; ++round) {
      // SDL_MixAudioFormat adds into the destination, so the block is cleared before each round of
      // eight sources.
      std::memset(block.data(), 0, block.size());
      for (const auto& s : sources)
        SDL_MixAudioFormat(block.data(), s.data(), AUDIO_S16LSB, static_cast<Uint32>(block.size()), 100);
      benchmark::DoNotOptimize(block.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SdlMixAudio8);

std::vector<uint8_t> MidiFile() {
  std::vector<uint8_t> track;
  for (int i = 0; i < 2000; ++i) {
    const uint8_t note = static_cast<uint8_t>(40 + i % 40);
    // 2,000 groups of 8 bytes with note values 40 to 79; adding the 4-byte tail makes the track
    // 16,004 bytes.
    track.insert(track.end(), {0x10, 0x90, note, 0x60, 0x10, 0x80, note, 0x00});
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  const uint32_t n = static_cast<uint32_t>(track.size());
  // The track length is written high byte first; 16,004 becomes 0, 0, 0x3E, 0x84.
  f.insert(f.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                     static_cast<uint8_t>(n)});
  f.insert(f.end(), track.begin(), track.end());
  return f;
}

void BM_MidiLoad(benchmark::State& state) {
  const std::vector<uint8_t> f = MidiFile();
  TMidiV m;
  for (auto _ : state) {
    // The same TMidiV is loaded again on every iteration from the same bytes.
    m.Load(f.data(), f.size());
    benchmark::DoNotOptimize(m.Events().data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.size()));
}
BENCHMARK(BM_MidiLoad);

void BM_MidiMemcpy(benchmark::State& state) {
  const std::vector<uint8_t> f = MidiFile();
  std::vector<uint8_t> copy(f.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), f.data(), f.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.size()));
}
BENCHMARK(BM_MidiMemcpy);

const std::string& OggSecond() {
  // The audio is encoded once, on first use, and both Ogg benchmarks share it. It holds 44,100
  // interleaved stereo frames of two sines, one second.
  static const std::string ogg = [] {
    std::vector<int16_t> s;
    for (int i = 0; i < 44100; ++i) s.insert(s.end(), {static_cast<int16_t>(8000 * std::sin(i * 0.05)), static_cast<int16_t>(6000 * std::sin(i * 0.07))});
    return EncodeOggVorbis(s, 44100, 2);
  }();
  return ogg;
}

void BM_OggOurStreams(benchmark::State& state) {
  std::vector<char> buf(1 << 16);
  for (auto _ : state) {
    // Every iteration copies the encoded bytes into a fresh stream, so that copy is part of the
    // timed work.
    auto s = std::make_unique<TMemoryStream>();
    s->Write(OggSecond().data(), static_cast<int64_t>(OggSecond().size()));
    TOggDecoder d(std::move(s));
    while (d.Read(buf.data(), static_cast<int64_t>(buf.size())) > 0) {
    }
  }
}
BENCHMARK(BM_OggOurStreams);

struct TMem {
  // A read cursor over the shared encoded string; At is a byte offset into it.
  const std::string* Data;
  size_t At = 0;
};

void BM_OggFromMemory(benchmark::State& state) {
  const ov_callbacks cb{
      [](void* to, size_t size, size_t count, void* m) -> size_t {
        auto* mem = static_cast<TMem*>(m);
        // The read is clamped to the bytes left and returns whole items; with size 1, count 4096
        // and 100 bytes left it returns 100.
        const size_t n = std::min(size * count, mem->Data->size() - mem->At);
        std::memcpy(to, mem->Data->data() + mem->At, n);
        mem->At += n;
        return n / size;
      },
      [](void* m, ogg_int64_t off, int whence) -> int {
        auto* mem = static_cast<TMem*>(m);
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(mem->At) : static_cast<int64_t>(mem->Data->size());
        // The seek target is clamped into [0, size], and the callback always returns 0.
        mem->At = static_cast<size_t>(std::clamp<int64_t>(base + off, 0, static_cast<int64_t>(mem->Data->size())));
        return 0;
      },
      nullptr, [](void* m) -> long { return static_cast<long>(static_cast<TMem*>(m)->At); }};
  std::vector<char> buf(1 << 16);
  for (auto _ : state) {
    TMem mem{&OggSecond()};
    OggVorbis_File vf;
    ov_open_callbacks(&mem, &vf, nullptr, 0, cb);
    int section = 0;
    // The arguments ask for little-endian, 16-bit, signed samples, the same sample format the
    // encoder was given.
    while (ov_read(&vf, buf.data(), static_cast<int>(buf.size()), 0, 2, 1, &section) > 0) {
    }
    // ov_clear releases the decoder state on each iteration.
    ov_clear(&vf);
  }
}
BENCHMARK(BM_OggFromMemory);

}  // namespace
