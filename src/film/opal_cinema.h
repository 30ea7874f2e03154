// TOpalCinema (kind 4): a control that plays a film. A film with wipe tracks,
// tracks on the other base or a background colour plays on the cinema's
// private stage, which is composed into the cinema's rectangle by its dirty
// rectangles; any other film's objects are made on the main stage as the
// cinema's children. The cinema counts the film's frames at its frame rate
// from its own elapsed time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "film/film_manager.h"
#include "film/label_measurer.h"
#include "stage/base_list.h"
#include "stage/opal_control.h"
#include "stage/stage_services.h"

namespace opal {

class TOpalCinema : public TOpalControl {
 public:
  static constexpr uint8_t kPlayEndEvent = PR_ONPLAYEND;
  static constexpr int32_t kFrameRate = 60;

  explicit TOpalCinema(TOpalBaseList* owner);
  ~TOpalCinema() override;

  uint8_t Kind() const override { return LT_CINEMA; }
  uint32_t ClassBit() const override { return pc::Cinema; }
  const TPropertyTable& Properties() const override;
  bool Paused() const override { return false; }  // paused, it still forwards its stage
  std::string IdleHandler() const override { return OnIdle; }

  bool Update(int32_t elapsedMs) override;
  TOpalControl* HitTest(int32_t x, int32_t y, uint32_t accepted) override;
  void ReleasePixels() override;
  void RecreatePixels() override;

  // PR_SOURCE: loads the film (a file the game lacks, or no film, leaves
  // none, reported once) and binds it to the private stage or the main one.
  void SetSource(const std::string& v);
  // PR_INDEX: the film's current frame; a write seeks there (negative: 0).
  int32_t Index() const { return Film_ != nullptr ? Film_->CurrentFrame : 0; }
  void SetIndex(int32_t n);
  // PR_COUNT: the film's length in frames.
  int32_t Count() const { return Film_ != nullptr ? Film_->FilmLength() : 0; }
  // PR_PLAYING: a film short of its last frame, neither paused nor anipaused.
  bool Playing() const;
  void SetRepeat(bool v);
  void SetPausedFlag(bool v);
  void SetAniPaused(bool v);
  void SetVolume(int32_t v);
  // PR_WIDTH / PR_HEIGHT: the cinema's size and its private stage's.
  void SetStageWidth(int32_t v);
  void SetStageHeight(int32_t v);

  void SaveToStream(TStream& s) const override;
  void LoadFromStream(TStream& s, int32_t version) override;

  // Whether the film plays on the private stage.
  bool OnPrivateStage() const { return Film_ != nullptr && Film_->TargetStage == Stage_.get(); }
  TOpalBaseList& PrivateStage() { return *Stage_; }
  TFilmManager* Film() { return Film_.get(); }

  std::string Source;
  int64_t Elapsed = 0;
  bool Repeat = false;
  bool PausedFlag = false;
  bool AutoScrap = false;
  bool Ended = false;
  int32_t Startup = 2;
  int32_t Volume = 1000;
  bool RewindOnLoad = false;
  bool MuteOnLoad = false;
  int32_t FrameRate = kFrameRate;
  std::string OnPlayEnd;
  std::string OnIdle;

 protected:
  void DrawSelf(TCustomDIBX& canvas) override;

 private:
  void FreeFilm();
  // Steps and draws the private stage, and adds what changed on it to the
  // cinema's base.
  void ForwardStage(int32_t elapsedMs);
  void Restart();

  // The private stage's services: the owner's, composing into the stage's
  // own buffer. Declared before the stage, which keeps a pointer to them.
  TStageServices Services_;
  // Label tracks measure their text with the stage's fonts.
  TLabelMeasurer Measurer_;
  std::unique_ptr<TOpalBaseList> Stage_;
  std::unique_ptr<TFilmManager> Film_;
};

// Joins the cinema to a stage: CreateByKind then makes cinemas (kind 4).
void RegisterFilmComponents(TOpalBaseList& stage);

}  // namespace opal
