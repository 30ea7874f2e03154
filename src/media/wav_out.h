// TWavOut: the player's own software mixer. It mixes every started
// TWavBuffer into blocks of DelayTime ms of 44 100 Hz 16-bit stereo and
// hands them to the sound device, either from a thread of its own that
// pumps every DelayTime / 4 ms, or, on a frame-driven device, from the frame
// clock (Advance) with no thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/wave_format.h"
#include "platform/audio_device.h"

namespace opal {

class TStream;
class TWavOut;

// The milliseconds the mixer stamps its mixes with.
using TMsClock = std::function<uint32_t()>;

class TWavBuffer {
 public:
  TWavBuffer(TWavOut& owner, const TWaveFormat& format, TStream* source);
  void Play();
  void Pause();
  void SetPosition(int64_t bytes);
  // Clamped to 0…256.
  void SetLevel(int32_t level);
  void SetLoop(bool loop);
  // Aligned down to the source's block.
  void SetLoopStart(int64_t bytes);
  bool IsFinished();
  // The byte offset the device is playing now (estimated from the last mix).
  int64_t PlayPosition();
  bool Loop();
  bool Playing();
  bool PausedNow();
  int32_t Level();
  const TWaveFormat& Format() const { return Converter_.Format(); }

 private:
  friend class TWavOut;
  // Mixes this buffer's next block into `block` (`frames` output frames).
  void Mix(int16_t* block, size_t frames, uint32_t now);
  size_t ReadSource(uint8_t* to, size_t count);

  TWavOut& Owner_;
  TStream* Source_;
  TFrameConverter Converter_;
  int64_t Position_ = 0;
  int32_t Level_ = 256;
  bool Loop_ = false;
  int64_t LoopStart_ = 0;
  bool Playing_ = false;
  bool Paused_ = false;
  bool Finished_ = false;
  bool JustLooped_ = false;
  uint32_t LastMix_ = 0;
  std::vector<int16_t> Scratch_;
};

class TWavOut {
 public:
  // `delayMs` is the DelayTime setting; `now` the millisecond clock.
  TWavOut(int32_t delayMs, TMsClock now);
  ~TWavOut();
  TWavOut(const TWavOut&) = delete;
  TWavOut& operator=(const TWavOut&) = delete;

  // False when already open. A device that is not frame-driven gets the
  // mixing thread. Without a device blocks are mixed and dropped.
  bool Open(AudioDevice* device);
  bool IsOpen() const { return Open_; }
  TWavBuffer* AddBuffer(const TWaveFormat& format, TStream* source);
  void RemoveBuffer(TWavBuffer* buffer);
  void Close();

  // One round of the mixing thread's work: drops the blocks the device has
  // played, then mixes up to two blocks while at most one is queued.
  void Pump();
  // The frame clock: pumps once per DelayTime / 4 ms of `elapsedMs`.
  void Advance(uint32_t elapsedMs);

  int32_t DelayTime() const { return Delay_; }
  size_t BlockSize() const { return BlockBytes_; }
  uint32_t Now() const { return Now_(); }
  size_t QueuedBlocks();

 private:
  friend class TWavBuffer;
  struct TMemData {
    std::vector<int16_t> Data;
    TWaveHeader Header;
    bool Queued = false;
  };
  TMemData* TakeBlock();
  void MixBlock(TMemData& block);
  void ThreadMain();

  int32_t Delay_;
  size_t BlockBytes_;
  TMsClock Now_;
  bool Open_ = false;
  AudioDevice* Device_ = nullptr;
  std::mutex Lock_;
  std::list<std::unique_ptr<TWavBuffer>> Buffers_;
  std::list<TMemData*> Queue_;
  std::vector<std::unique_ptr<TMemData>> Pool_;
  std::thread Thread_;
  std::condition_variable StopSignal_;
  bool Stop_ = false;
  uint32_t PumpCarry_ = 0;
};

}  // namespace opal
