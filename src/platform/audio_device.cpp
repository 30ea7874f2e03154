/*
 * Mixes the 44 100 Hz stereo output. Queued blocks are copied under Lock_, with Offset_ marking
 * the frames already taken from the front block, and the pulled sources are rendered on top. The
 * recording device drives this from the frame clock.
 */
#include "platform/audio_device.h"

#include <algorithm>
#include <cstring>

namespace opal {

void AudioDevice::Write(TWaveHeader* header) {
  // Cleared before queuing, so the sender sees the block as not done from here on.
  header->Done = false;
  std::lock_guard<std::mutex> hold(Lock_);
  Queue_.push_back(header);
}

void AudioDevice::Reset() {
  std::lock_guard<std::mutex> hold(Lock_);
  for (TWaveHeader* h : Queue_) h->Done = true;
  Queue_.clear();
  Offset_ = 0;
}

void AudioDevice::AddSource(TAudioSource* source) {
  std::lock_guard<std::mutex> hold(Lock_);
  Sources_.push_back(source);
}

void AudioDevice::RemoveSource(TAudioSource* source) {
  std::lock_guard<std::mutex> hold(Lock_);
  Sources_.erase(std::remove(Sources_.begin(), Sources_.end(), source), Sources_.end());
}

void AudioDevice::Produce(int16_t* out, size_t frames) {
  // Silence comes first, so frames past the end of the queue stay zero and the sources add onto
  // them.
  std::memset(out, 0, frames * 4);
  std::lock_guard<std::mutex> hold(Lock_);
  for (size_t at = 0; at < frames && !Queue_.empty();) {
    TWaveHeader* h = Queue_.front();
    const size_t n = std::min(frames - at, h->Frames - Offset_);
    std::memcpy(out + at * 2, h->Data + Offset_ * 2, n * 4);
    at += n;
    Offset_ += n;
    if (Offset_ >= h->Frames) {
      Queue_.pop_front();
      Offset_ = 0;
      h->Done = true;
    }
  }
  for (TAudioSource* s : Sources_) s->Render(out, frames);
}

void TRecordingAudioDevice::Advance(uint32_t ms) {
  // 44.1 frames per ms, kept in tenths. For example 16 ms plus no carry gives 7056 tenths: 705
  // frames are played and 6 are carried.
  const uint64_t tenths = uint64_t{ms} * 441 + Carry_;
  const size_t frames = static_cast<size_t>(tenths / 10);
  Carry_ = static_cast<uint32_t>(tenths % 10);
  Scratch_.resize(frames * 2);
  Produce(Scratch_.data(), frames);
  Played_ += frames;
  if (Keep_) Samples_.insert(Samples_.end(), Scratch_.begin(), Scratch_.end());
}

}  // namespace opal
