// TOpalSound (kind 17): one sound of a script, a media item of the sound
// managers with volume and pan in script units, fade-in and fade-out,
// looping, an end event and its saved state. TOpalMixer is a running fade.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "stage/media_object.h"
#include "stage/opal_object.h"

namespace opal {

class TDMediaItem;
class TSoundMixer;

// A fade of a media item's volume on the game clock.
class TOpalMixer {
 public:
  TOpalMixer(TDMediaItem& item, bool fadeIn, int32_t to, int32_t duration);
  // True when the fade has finished; the first step starts it.
  bool Step(uint32_t now);
  bool FadeIn() const { return FadeIn_; }
  // The item's volume t ms into the fade.
  int32_t CurveAt(uint32_t t) const;

  TDMediaItem& Item;
  uint32_t Start = 0;
  int32_t From = -10000, To = 0, Duration = 0;
  bool Started = false;

 private:
  bool FadeIn_;
};

// A script volume (0…1000) in item units: MIDI items over the full range,
// other items over the audible half, −10000 below it.
int32_t EffectiveVolumeOf(int32_t volume, bool midi);

class TOpalSound : public TOpalComponent, public TMediaPlayback {
 public:
  explicit TOpalSound(TOpalBaseList* owner);
  ~TOpalSound() override;
  uint8_t Kind() const override { return LT_SOUND; }
  uint32_t ClassBit() const override { return pc::Sound; }
  const TPropertyTable& Properties() const override;
  bool Update(int32_t elapsedMs) override;
  bool Paused() const override { return Paused_ != 0; }
  void SaveToStream(TStream& s) const override;
  void LoadFromStream(TStream& s, int32_t version) override;

  // TMediaPlayback
  uint8_t PlayState() const override { return PlayState_; }
  void SetPlayState(uint8_t state) override;
  void Replay() override;

  // For C++ callers (film sound tracks): the same as the properties.
  void SetSource(const std::string& source);
  const std::string& Source() const { return Source_; }
  void SetVolume(int32_t volume);
  void SetBalance(int32_t balance);
  void SetDelay(int32_t ms) { Delay_ = ms; }
  void SetRepeat(bool on);
  void SetPausedFlag(bool on);
  int32_t Volume() const { return Volume_; }
  bool Ended() const { return Ended_ != 0; }
  TDMediaItem* Item() const { return Item_; }
  const TOpalMixer* Fade() const { return Fade_.get(); }
  // The item units of the script's volume.
  int32_t EffectiveVolume() const;

 private:
  TSoundMixer* Mixer() const;
  bool KnowsSource() const;
  void ReleaseItem();
  void ApplyPauseRule();
  void StartFadeIn();
  void SetVolumeProp(int32_t v);
  void SetAniPaused(bool on);
  int32_t Position() const;
  void SetIndex(int32_t ms);
  int32_t Length() const;
  bool IsPlayingNow() const;
  void SetRepeatPos(int32_t ms);

  std::string Source_;
  uint8_t PlayState_ = 2;
  TDMediaItem* Item_ = nullptr;
  uint8_t Repeat_ = 0;
  int32_t RepeatPos_ = 0;
  uint8_t Paused_ = 0, AniPaused_ = 0, AutoScrap_ = 0, RewindOnLoad_ = 1, MuteOnLoad_ = 0;
  int32_t Volume_ = 1000, Balance_ = 0, Delay_ = 0;
  int32_t ResumePos_ = 0;
  uint8_t Ended_ = 0;
  std::unique_ptr<TOpalMixer> Fade_;
  std::string OnPlayEnd;
};

// Joins the sound to a stage: CreateByKind then makes sounds (17).
void RegisterSoundComponents(TOpalBaseList& stage);

}  // namespace opal
