// TOpalVideo (kind 16): a video of the video manager shown as an image
// (alpha, zoom, flips, angle) through FrameBuffer, or as an overlay drawn
// over the composed screen at its clipped rectangle; with play states,
// fades, looping, the end event and its saved state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "components/custom_image.h"
#include "stage/media_object.h"

namespace opal {

class TOpalMixer;
class TSoundMixer;
class TVideoItem;

class TOpalVideo : public TOpalCustomImage, public TMediaPlayback {
 public:
  // How often the picture is polled, in ms of the game clock.
  static constexpr uint32_t kPollMs = 32;

  explicit TOpalVideo(TOpalBaseList* owner);
  ~TOpalVideo() override;
  uint8_t Kind() const override { return LT_VIDEO; }
  uint32_t ClassBit() const override { return pc::Video; }
  const TPropertyTable& Properties() const override;
  TCustomDIBX* ShownPixels() const override;
  bool ImageSize(int32_t& width, int32_t& height) const override;
  bool Update(int32_t elapsedMs) override;
  std::string IdleHandler() const override { return OnIdle; }
  void EnterCabinet() override;
  void LeaveCabinet() override;
  void PositionMoved() override;
  void SetVisible(bool v) override;
  void SaveToStream(TStream& s) const override;
  void LoadFromStream(TStream& s, int32_t version) override;

  // TMediaPlayback
  uint8_t PlayState() const override { return PlayState_; }
  void SetPlayState(uint8_t state) override;
  void Replay() override;

  // The overlay step: draws an overlaid video's picture onto the composed
  // `screen`; answers the rectangle drawn (empty when nothing was).
  TRect DrawVideoOverlay(TCustomDIBX& screen);

  TVideoItem* Item() const { return Item_; }
  const TOpalMixer* Fade() const { return Fade_.get(); }
  bool Overlaid() const { return Overlay_ != 0; }
  // Visible, on the active base, every ancestor visible.
  bool OnScreen() const;

  TDIBX FrameBuffer;
  std::string OnIdle;

 protected:
  void DrawSelf(TCustomDIBX& canvas) override;

 private:
  TSoundMixer* Mixer() const;
  bool KnowsSource() const;
  bool CreateItem();
  void ReleaseItem();
  void Place();
  void CopyPicture();
  void StartFadeIn();
  int32_t EffectiveVolume() const;
  bool Running() const { return Paused_ == 0 && !AniPaused; }
  void RunningChanged(bool was);

  void SetSource(const std::string& source);
  void SetZoomProp(int axis, int32_t v);
  void SetVolumeProp(int32_t v);
  void SetBalance(int32_t v);
  void SetRepeat(bool on);
  void SetPausedFlag(bool on);
  void SetAniPausedFlag(bool on);
  void SetOverlay(bool on);
  int32_t Position() const;
  void SetIndex(int32_t ms);
  int32_t Length() const;
  bool IsPlayingNow() const;
  bool AniPausedFlag() const { return AniPaused; }

  std::string Source_;
  uint8_t PlayState_ = 2;
  TVideoItem* Item_ = nullptr;
  uint8_t Repeat_ = 0, Paused_ = 0, AutoScrap_ = 0, RewindOnLoad_ = 1, MuteOnLoad_ = 0, Overlay_ = 1;
  int32_t Volume_ = 1000, Balance_ = 0, Delay_ = 0, ResumePos_ = 0;
  uint32_t LastPoll_ = 0;
  bool PictureDirty_ = false;
  std::unique_ptr<TOpalMixer> Fade_;
  std::string OnPlayEnd;
};

// Joins the video to a stage: CreateByKind then makes videos (16).
void RegisterVideoComponents(TOpalBaseList& stage);

}  // namespace opal
