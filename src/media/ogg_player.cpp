/*
 * Mixes any number of voices into the device's interleaved two-channel 16-bit buffer. TOggPlayer
 * owns the voices in a list guarded by one mutex. Render holds that mutex for the whole mix, and
 * every voice accessor takes it through OPAL_VOICE_LOCK, so control calls never interleave with a
 * render. Each voice pulls bytes from its decoder through a TFrameConverter into Scratch_, loops
 * to its repeat point when asked, scales by its Q16 left and right gains and adds into the output
 * with saturation.
 */
#include "media/ogg_player.h"

#include <algorithm>
#include <cmath>

namespace opal {

int32_t TOggPlayer::GainOf(int32_t hundredthsDb) {
  // In Q16, 65536 is unity gain. For example, −2000 hundredths (−20 dB) gives 65536 × 0.1, rounded
  // to 6554.
  if (hundredthsDb >= 0) return 65536;
  if (hundredthsDb <= -10000) return 0;
  return static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, hundredthsDb / 2000.0)));
}

TOggVoice* TOggPlayer::Add(std::unique_ptr<TSoundDecoder> decoder) {
  std::lock_guard<std::mutex> hold(Lock_);
  // The voice constructor is private, so the player builds it with new. The returned pointer stays
  // valid until Remove, because the list owns the voice.
  Voices_.push_back(std::unique_ptr<TOggVoice>(new TOggVoice(*this, std::move(decoder))));
  return Voices_.back().get();
}

void TOggPlayer::Remove(TOggVoice* voice) {
  std::lock_guard<std::mutex> hold(Lock_);
  // Destroys the voice under the lock; the pointer must not be used afterwards.
  Voices_.remove_if([voice](const auto& v) { return v.get() == voice; });
}

void TOggPlayer::Render(int16_t* out, size_t frames) {
  std::lock_guard<std::mutex> hold(Lock_);
  for (auto& v : Voices_) v->Render(out, frames);
}

TOggVoice::TOggVoice(TOggPlayer& owner, std::unique_ptr<TSoundDecoder> decoder)
    : Owner_(owner), Decoder_(std::move(decoder)), Converter_(Decoder_->Format()) {}

#define OPAL_VOICE_LOCK std::lock_guard<std::mutex> hold(Owner_.Lock_)

void TOggVoice::Play() {
  OPAL_VOICE_LOCK;
  // Playing again after the end restarts from byte 0, not from the repeat position.
  if (Ended_) {
    Decoder_->Seek(0);
    Converter_.Restart();
    Ended_ = false;
  }
  Playing_ = true;
  Paused_ = false;
}
void TOggVoice::Pause() {
  OPAL_VOICE_LOCK;
  if (Playing_) Paused_ = true;
}
bool TOggVoice::IsPlaying() {
  OPAL_VOICE_LOCK;
  return Playing_ && !Paused_ && !Ended_;
}
bool TOggVoice::IsPaused() {
  OPAL_VOICE_LOCK;
  return Paused_;
}
bool TOggVoice::IsEnd() {
  OPAL_VOICE_LOCK;
  if (!Ended_ || EndReported_) return false;
  EndReported_ = true;
  return true;
}
int32_t TOggVoice::GetLen() {
  OPAL_VOICE_LOCK;
  return static_cast<int32_t>(std::min<int64_t>(Decoder_->LengthMs(), INT32_MAX));
}
int32_t TOggVoice::GetPosition() {
  OPAL_VOICE_LOCK;
  const int64_t rate = Decoder_->Format().AvgBytesPerSec;
  // Converts decoded bytes to milliseconds. For example, Tell at 88200 with 176400 bytes a second
  // gives 500 ms.
  return rate > 0 ? static_cast<int32_t>(std::min<int64_t>(Decoder_->Tell() * 1000 / rate, INT32_MAX)) : 0;
}
int64_t TOggVoice::MsToBytes(int64_t ms) const {
  // A negative ms is treated as 0.
  return std::max<int64_t>(0, ms) * Decoder_->Format().AvgBytesPerSec / 1000;
}
void TOggVoice::SetPosition(int32_t ms) {
  OPAL_VOICE_LOCK;
  Decoder_->Seek(MsToBytes(ms));
  Converter_.Restart();
  Ended_ = false;
  EndReported_ = false;
}
int32_t TOggVoice::GetVol() {
  OPAL_VOICE_LOCK;
  return Volume_;
}
void TOggVoice::SetVol(int32_t v) {
  OPAL_VOICE_LOCK;
  // Positive volumes are capped at 0, so a voice is never louder than its source.
  Volume_ = std::min(v, 0);
  UpdateGains();
}
int32_t TOggVoice::GetPan() {
  OPAL_VOICE_LOCK;
  return Pan_;
}
void TOggVoice::SetPan(int32_t p) {
  OPAL_VOICE_LOCK;
  Pan_ = std::clamp(p, -10000, 10000);
  UpdateGains();
}
bool TOggVoice::GetAutoRepeat() {
  OPAL_VOICE_LOCK;
  return Repeat_;
}
void TOggVoice::SetAutoRepeat(bool on) {
  OPAL_VOICE_LOCK;
  Repeat_ = on;
}
int32_t TOggVoice::GetRepeatPos() {
  OPAL_VOICE_LOCK;
  return RepeatPos_;
}
void TOggVoice::SetRepeatPos(int32_t ms) {
  OPAL_VOICE_LOCK;
  RepeatPos_ = std::max(0, ms);
}

void TOggVoice::UpdateGains() {
  // Attenuations add in decibels; the gain of their sum.
  GainL_ = TOggPlayer::GainOf(Volume_ + std::min(0, -Pan_));
  GainR_ = TOggPlayer::GainOf(Volume_ + std::min(0, Pan_));
}

size_t TOggVoice::ReadSource(uint8_t* to, size_t count) {
  while (true) {
    const int64_t n = Decoder_->Read(to, static_cast<int64_t>(count));
    if (n > 0) {
      JustLooped_ = false;
      return static_cast<size_t>(n);
    }
    // JustLooped_ prevents an endless loop: if a read right after seeking to the repeat point
    // still yields nothing, the source counts as ended.
    if (!Repeat_ || JustLooped_) return 0;
    const int64_t at = MsToBytes(RepeatPos_);
    // A repeat point at or past the end loops to the start instead.
    Decoder_->Seek(at < Decoder_->Length() ? at : 0);
    JustLooped_ = true;
  }
}

void TOggVoice::Render(int16_t* out, size_t frames) {
  if (!Playing_ || Paused_ || Ended_) return;
  Scratch_.resize(frames * 2);
  // Reset on each render so that this render can loop once again.
  JustLooped_ = false;
  const size_t made =
      Converter_.Produce([this](uint8_t* to, size_t count) { return ReadSource(to, count); }, Scratch_.data(), frames);
  // A short fill means the source ran dry without looping, so the voice ends and IsEnd can report
  // it once.
  if (made < frames) {
    Ended_ = true;
    EndReported_ = false;
  }
  // When both gains are unity, the multiply is skipped.
  const bool plain = GainL_ == 65536 && GainR_ == 65536;
  for (size_t i = 0; i < made; ++i) {
    int32_t l = Scratch_[i * 2], r = Scratch_[i * 2 + 1];
    if (!plain) {
      // Q16 multiply: the product shifted right by 16. A gain of 32768 halves the sample.
      l = static_cast<int32_t>((int64_t{l} * GainL_) >> 16);
      r = static_cast<int32_t>((int64_t{r} * GainR_) >> 16);
    }
    out[i * 2] = SaturatingAdd(out[i * 2], l);
    out[i * 2 + 1] = SaturatingAdd(out[i * 2 + 1], r);
  }
}

}  // namespace opal
