// TOggPlayer: the streaming player of Ogg and wave sounds. Each voice
// decodes as the device pulls it, so a sound is heard from the frame that
// started it. Volume v <= 0 attenuates by -v hundredths of a decibel
// (-10000 and below silent); pan p < 0 attenuates the right channel by -p
// hundredths of a decibel, p > 0 the left.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "media/sound_decoder.h"
#include "platform/audio_device.h"

namespace opal {

class TOggPlayer;

class TOggVoice {
 public:
  void Play();
  void Pause();
  bool IsPlaying();
  bool IsPaused();
  // True once after the sound has ended, until SetPosition.
  bool IsEnd();
  int32_t GetLen();
  int32_t GetPosition();
  void SetPosition(int32_t ms);
  int32_t GetVol();
  void SetVol(int32_t v);
  int32_t GetPan();
  void SetPan(int32_t p);
  bool GetAutoRepeat();
  void SetAutoRepeat(bool on);
  int32_t GetRepeatPos();
  void SetRepeatPos(int32_t ms);

 private:
  friend class TOggPlayer;
  TOggVoice(TOggPlayer& owner, std::unique_ptr<TSoundDecoder> decoder);
  void Render(int16_t* out, size_t frames);
  size_t ReadSource(uint8_t* to, size_t count);
  void UpdateGains();
  int64_t MsToBytes(int64_t ms) const;

  TOggPlayer& Owner_;
  std::unique_ptr<TSoundDecoder> Decoder_;
  TFrameConverter Converter_;
  bool Playing_ = false, Paused_ = false, Repeat_ = false;
  bool Ended_ = false, EndReported_ = false, JustLooped_ = false;
  int32_t Volume_ = 0, Pan_ = 0, RepeatPos_ = 0;
  int32_t GainL_ = 65536, GainR_ = 65536;  // Q16
  std::vector<int16_t> Scratch_;
};

class TOggPlayer : public TAudioSource {
 public:
  TOggVoice* Add(std::unique_ptr<TSoundDecoder> decoder);
  void Remove(TOggVoice* voice);
  void Render(int16_t* out, size_t frames) override;
  // The Q16 gain of an attenuation of `hundredthsDb` (<= 0).
  static int32_t GainOf(int32_t hundredthsDb);

 private:
  friend class TOggVoice;
  std::mutex Lock_;
  std::list<std::unique_ptr<TOggVoice>> Voices_;
};

}  // namespace opal
