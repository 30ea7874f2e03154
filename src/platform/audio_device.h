// AudioDevice: the sound output of 44 100 Hz, 16-bit stereo. The wave
// output hands it whole blocks (TWaveHeader) that it plays in order and
// marks done; a pulled source (the streaming player) is added on top of
// them as the device plays. TRecordingAudioDevice plays on the frame clock
// of a headless run and keeps what it played.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace opal {

inline constexpr uint32_t kOutputRate = 44100;
inline constexpr uint32_t kOutputBytesPerSec = 176400;

// One block handed to the device; the device sets Done once it has played
// it (or dropped it on Reset). The sender owns it and keeps it alive until
// Done.
struct TWaveHeader {
  const int16_t* Data = nullptr;  // interleaved left, right
  size_t Frames = 0;
  std::atomic<bool> Done{false};
};

// A sound the device pulls while it plays: adds `frames` stereo frames into
// `out` (saturating). Called on the device's thread.
class TAudioSource {
 public:
  virtual ~TAudioSource() = default;
  virtual void Render(int16_t* out, size_t frames) = 0;
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Queues a block after those queued.
  void Write(TWaveHeader* header);
  // Drops every queued block at once, marking it done.
  void Reset();
  // The pulled sources, added in this order; not owned.
  void AddSource(TAudioSource* source);
  void RemoveSource(TAudioSource* source);
  // Whether this device plays on the frame clock (Advance) rather than on
  // a clock of its own.
  virtual bool FrameDriven() const { return false; }

 protected:
  // Fills `out` with the next `frames` frames: the queued blocks (silence
  // where they run out), the source added.
  void Produce(int16_t* out, size_t frames);

 private:
  std::mutex Lock_;
  std::deque<TWaveHeader*> Queue_;
  size_t Offset_ = 0;  // frames of the front block already played
  std::vector<TAudioSource*> Sources_;
};

// Plays `ms` × 44.1 sample frames per Advance (fractions carried to the next
// call) and, when keeping, appends them to Samples.
class TRecordingAudioDevice : public AudioDevice {
 public:
  explicit TRecordingAudioDevice(bool keep) : Keep_(keep) {}
  bool FrameDriven() const override { return true; }
  void Advance(uint32_t ms);
  const std::vector<int16_t>& Samples() const { return Samples_; }
  uint64_t FramesPlayed() const { return Played_; }

 private:
  bool Keep_;
  uint32_t Carry_ = 0;  // tenths of a frame
  uint64_t Played_ = 0;
  std::vector<int16_t> Samples_;
  std::vector<int16_t> Scratch_;
};

// Adds with saturation at -32768 and 32767.
inline int16_t SaturatingAdd(int16_t a, int32_t b) {
  const int32_t s = int32_t{a} + b;
  return static_cast<int16_t>(s < -32768 ? -32768 : s > 32767 ? 32767 : s);
}

}  // namespace opal
