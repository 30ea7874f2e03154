/*
 * Mixes sound buffers into blocks and feeds them to an audio device. Every public buffer call and
 * the whole of Pump run under the owner's one mutex, so the mixing thread never sees a buffer
 * half-changed. Mix and ReadSource run inside Pump and take no lock of their own. Each buffer
 * keeps its own byte position and seeks its stream there before each mix, and pool blocks are
 * reused once they leave the queue.
 */
#include "media/wav_out.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "storage/stream.h"

namespace opal {

TWavBuffer::TWavBuffer(TWavOut& owner, const TWaveFormat& format, TStream* source)
    : Owner_(owner), Source_(source), Converter_(format) {}

void TWavBuffer::Play() {
  std::lock_guard<std::mutex> hold(Owner_.Lock_);
  Playing_ = true;
  Paused_ = false;
  Finished_ = false;
}

void TWavBuffer::Pause() {
  std::lock_guard<std::mutex> hold(Owner_.Lock_);
  Paused_ = true;
}

void TWavBuffer::SetPosition(int64_t bytes) {
  std::lock_guard<std::mutex> hold(Owner_.Lock_);
  // Aligned down to a whole source frame and clamped to the stream, so with BlockAlign 4, 1003
  // becomes 1000. Restarting the converter drops frames carried over from the old place.
  const int64_t align = std::max<int64_t>(1, Format().BlockAlign);
  const int64_t size = Source_ != nullptr ? Source_->Size() : 0;
  Position_ = std::clamp<int64_t>(bytes / align * align, 0, size);
  Finished_ = false;
  Converter_.Restart();
}

void TWavBuffer::SetLevel(int32_t level) {
  std::lock_guard<std::mutex> hold(Owner_.Lock_);
  // Both 256 and 255 pass samples unchanged, since Mix scales only below 255, and 128 halves them.
  Level_ = std::clamp(level, 0, 256);
}

void TWavBuffer::SetLoop(bool loop) {
  std::lock_guard<std::mutex> hold(Owner_.Lock_);
  Loop_ = loop;
}

void TWavBuffer::SetLoopStart(int64_t bytes) {
  std::lock_guard<std::mutex> hold(Owner_.Lock_);
  const int64_t align = std::max<int64_t>(1, Format().BlockAlign);
  LoopStart_ = std::max<int64_t>(0, bytes) / align * align;
}

bool TWavBuffer::Loop() {
  std::lock_guard<std::mutex> hold(Owner_.Lock_);
  return Loop_;
}
bool TWavBuffer::Playing() {
  std::lock_guard<std::mutex> hold(Owner_.Lock_);
  return Playing_;
}
bool TWavBuffer::PausedNow() {
  std::lock_guard<std::mutex> hold(Owner_.Lock_);
  return Paused_;
}
int32_t TWavBuffer::Level() {
  std::lock_guard<std::mutex> hold(Owner_.Lock_);
  return Level_;
}

bool TWavBuffer::IsFinished() {
  std::lock_guard<std::mutex> hold(Owner_.Lock_);
  // Unsigned subtraction stays correct across a wrap of the millisecond clock. Finish waits for 2
  // × Delay + 10 ms without a mix, so a 100 ms delay waits 210 ms.
  const uint32_t e = Owner_.Now() - LastMix_;
  return Finished_ && e > static_cast<uint32_t>(2 * Owner_.Delay_ + 10);
}

int64_t TWavBuffer::PlayPosition() {
  std::lock_guard<std::mutex> hold(Owner_.Lock_);
  const uint32_t e = Owner_.Now() - LastMix_;
  // After two delays with no mix, the mixed position is taken as the played one.
  if (e > static_cast<uint32_t>(2 * Owner_.Delay_)) return Position_;
  const TWaveFormat& f = Format();
  // Converts milliseconds to bytes, rounded: 16 bits, 2 channels and 44 100 Hz give 17 640 bytes
  // for 100 ms.
  const auto bytes = [&](int64_t t) {
    return (int64_t{f.BitsPerSample} * t * f.Channels * f.SampleRate + 4000) / 8000;
  };
  const int64_t size = Source_ != nullptr ? Source_->Size() : 0;
  // The estimate steps back one delay from where mixing stopped and forward by the time since that
  // mix, clamped to the stream.
  return std::clamp<int64_t>(Position_ - bytes(Owner_.Delay_) + bytes(e), 0, size);
}

size_t TWavBuffer::ReadSource(uint8_t* to, size_t count) {
  while (true) {
    const int64_t n = Source_->Read(to, static_cast<int64_t>(count));
    if (n > 0) {
      JustLooped_ = false;
      return static_cast<size_t>(n);
    }
    // A read that yields nothing right after the loop jump ends the block,
    // so an empty loop never spins.
    if (!Loop_ || JustLooped_) return 0;
    // Forgetting the converter state keeps the loop's first frames from being interpolated from
    // the old end.
    Source_->SetPosition(LoopStart_);
    Converter_.Restart();
    JustLooped_ = true;
  }
}

void TWavBuffer::Mix(int16_t* block, size_t frames, uint32_t now) {
  Scratch_.resize(frames * 2);
  // The stream is seeked to Position_ before each mix and read back after, so SetPosition only has
  // to change Position_.
  Source_->SetPosition(Position_);
  JustLooped_ = false;
  const size_t made =
      Converter_.Produce([this](uint8_t* to, size_t count) { return ReadSource(to, count); }, Scratch_.data(), frames);
  Position_ = Source_->Position();
  const int32_t level = Level_;
  // Only the `made` frames are added; the rest of the block keeps what other buffers put there.
  for (size_t i = 0; i < made * 2; ++i) {
    int32_t s = Scratch_[i];
    if (level < 255) s = (s * level) >> 8;
    block[i] = SaturatingAdd(block[i], s);
  }
  // A looping buffer whose block ended exactly at the stream's end goes on
  // at LoopStart next block; it is finished only when its loop yields
  // nothing.
  Finished_ = Position_ >= Source_->Size() && (!Loop_ || made < frames);
  LastMix_ = now;
}

TWavOut::TWavOut(int32_t delayMs, TMsClock now)
    : Delay_(std::max(1, delayMs)),
      BlockBytes_(static_cast<size_t>(Delay_) * kOutputBytesPerSec / 1000 / 4 * 4),
      Now_(std::move(now)) {}

TWavOut::~TWavOut() { Close(); }

bool TWavOut::Open(AudioDevice* device) {
  if (Open_) return false;
  Open_ = true;
  Device_ = device;
  // TakeBlock adds more blocks only when all of these are queued.
  while (Pool_.size() < 4) {
    Pool_.push_back(std::make_unique<TMemData>());
    Pool_.back()->Data.resize(BlockBytes_ / 2);
  }
  // With no device or a frame-driven one, no thread runs and Advance must call Pump.
  if (Device_ != nullptr && !Device_->FrameDriven()) {
    Stop_ = false;
    Thread_ = std::thread([this] { ThreadMain(); });
  }
  return true;
}

void TWavOut::ThreadMain() {
  std::unique_lock<std::mutex> hold(Lock_);
  while (!Stop_) {
    // The predicate ends the wait early once Close sets Stop_. The lock is dropped around Pump
    // because Pump takes Lock_ itself, and one thread cannot lock a std::mutex twice.
    StopSignal_.wait_for(hold, std::chrono::milliseconds(std::max(1, Delay_ / 4)), [this] { return Stop_; });
    if (Stop_) break;
    hold.unlock();
    Pump();
    hold.lock();
  }
}

TWavBuffer* TWavOut::AddBuffer(const TWaveFormat& format, TStream* source) {
  std::lock_guard<std::mutex> hold(Lock_);
  // The out owns the buffer, whose pointer stays valid until RemoveBuffer or Close.
  Buffers_.push_back(std::make_unique<TWavBuffer>(*this, format, source));
  return Buffers_.back().get();
}

void TWavOut::RemoveBuffer(TWavBuffer* buffer) {
  std::lock_guard<std::mutex> hold(Lock_);
  Buffers_.remove_if([buffer](const std::unique_ptr<TWavBuffer>& b) { return b.get() == buffer; });
}

size_t TWavOut::QueuedBlocks() {
  std::lock_guard<std::mutex> hold(Lock_);
  return Queue_.size();
}

TWavOut::TMemData* TWavOut::TakeBlock() {
  // Called from Pump with Lock_ held.
  for (auto& m : Pool_)
    if (!m->Queued) return m.get();
  Pool_.push_back(std::make_unique<TMemData>());
  Pool_.back()->Data.resize(BlockBytes_ / 2);
  return Pool_.back().get();
}

void TWavOut::MixBlock(TMemData& block) {
  // The block is zeroed first, then each playing, unpaused, unfinished buffer with a non-empty
  // source adds its samples.
  std::fill(block.Data.begin(), block.Data.end(), int16_t{0});
  const size_t frames = block.Data.size() / 2;
  const uint32_t now = Now();
  for (auto& b : Buffers_) {
    if (b->Source_ == nullptr || b->Source_->Size() <= 0 || b->Finished_ || b->Paused_ || !b->Playing_) continue;
    b->Mix(block.Data.data(), frames, now);
  }
}

void TWavOut::Pump() {
  std::lock_guard<std::mutex> hold(Lock_);
  if (!Open_) return;
  // Without a device every block counts as done at once; otherwise a block stays queued until the
  // device sets Header.Done, then it returns to the pool.
  Queue_.remove_if([this](TMemData* m) {
    const bool done = Device_ == nullptr || m->Header.Done;
    if (done) m->Queued = false;
    return done;
  });
  // Mixing stops once two blocks are queued or nothing is playing. Without a device the block only
  // moves the buffers on and is never queued, so both rounds run.
  for (int round = 0; round < 2; ++round) {
    const bool active = std::any_of(Buffers_.begin(), Buffers_.end(),
                                    [](const auto& b) { return b->Playing_ && !b->Paused_ && !b->Finished_; });
    if (Queue_.size() > 1 || !active) break;
    TMemData* block = TakeBlock();
    MixBlock(*block);
    if (Device_ == nullptr) continue;
    block->Queued = true;
    block->Header.Data = block->Data.data();
    block->Header.Frames = block->Data.size() / 2;
    Queue_.push_back(block);
    Device_->Write(&block->Header);
  }
}

void TWavOut::Advance(uint32_t elapsedMs) {
  const uint32_t every = static_cast<uint32_t>(std::max(1, Delay_ / 4));
  PumpCarry_ += elapsedMs;
  // The remainder carries over: with a 100 ms delay, pumps come every 25 ms, so 60 ms pumps twice
  // and keeps 10.
  while (PumpCarry_ >= every) {
    PumpCarry_ -= every;
    Pump();
  }
}

void TWavOut::Close() {
  {
    std::lock_guard<std::mutex> hold(Lock_);
    if (!Open_) return;
    Stop_ = true;
  }
  StopSignal_.notify_all();
  // Joined outside the lock: the thread's Pump takes it.
  if (Thread_.joinable()) Thread_.join();
  if (Device_ != nullptr) Device_->Reset();
  std::lock_guard<std::mutex> hold(Lock_);
  // After Close every pointer from AddBuffer is gone, and Open may be called again.
  Buffers_.clear();
  for (TMemData* m : Queue_) m->Queued = false;
  Queue_.clear();
  Pool_.clear();
  Open_ = false;
  Device_ = nullptr;
}

}  // namespace opal
