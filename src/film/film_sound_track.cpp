// Sound tracks: one sound object per chain, made on the film's main stage,
// whose volume, pan and position follow the film. The sound class's own
// operations (play state, restart) are reached through the stage's media
// interface.
#include <cstdint>

#include "film/film_manager.h"
#include "film/interpolate.h"
#include "stage/base_list.h"
#include "stage/media_object.h"
#include "stage/properties.h"

namespace opal {

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
// A sound further than this from where the film stands is moved there.
constexpr int64_t kDriftMs = 3000;

void SetInt(TOpalObject& o, int id, int64_t v) { o.SetProperty(id, TPropValue::OfInt(FilmSaturate(v))); }
void SetFlag(TOpalObject& o, int id, bool v) { o.SetProperty(id, TPropValue::OfFlag(v)); }
int32_t IntOf(const TOpalObject& o, int id) {
  TPropValue v;
  o.GetProperty(id, v);
  return v.Int;
}
bool FlagOf(const TOpalObject& o, int id) {
  TPropValue v;
  o.GetProperty(id, v);
  return v.Flag;
}

}  // namespace

uint8_t TSoundFrameList::ObjectKind() const { return LT_SOUND; }

TOpalObject* TSoundFrameList::Sound() {
  TSoundFrameList& first = ChainFirst();
  if (&first != this) {
    DeleteObject();
    return first.Sound();
  }
  if (TOpalObject* s = Object.Get()) return s;
  TFilmManager& film = Film();
  TOpalBaseList* stage = film.SoundStage != nullptr ? film.SoundStage : film.TargetStage;
  if (stage == nullptr) return nullptr;
  TOpalObject* s = stage->CreateByKind(LT_SOUND);
  if (s == nullptr) return nullptr;  // no sound class on this stage
  s->SetName(stage->UniqueName(film.ObjectPrefix()));
  Object = s;
  s->SetProperty(PR_SOURCE, TPropValue::OfStr(ResolvedName()));
  SetInt(*s, PR_VOLUME, int64_t{VolumeStart} * film.Volume / 1000);
  // Repeat when the sound is shorter than the track, or when the track
  // runs to the film's end and holds the film's loop start.
  const int64_t end = int64_t{EffectiveStart()} + TrackLength;
  const bool shorter = IntOf(*s, PR_COUNT) < static_cast<int64_t>(TrackLength * kFrameMs);
  const bool loops = end >= film.FilmLength() && film.LoopStart > 0 && film.LoopStart < film.FilmLength() - 1 &&
                     Covers(film.LoopStart);
  SetFlag(*s, PR_REPEAT, shorter || loops);
  SetInt(*s, PR_BALANCE, PanStart);
  SetFlag(*s, PR_PAUSED, true);
  SetSoundPlayState(*s, 0);
  return s;
}

void TSoundFrameList::Play(int64_t f) {
  TFilmManager& film = Film();
  if (film.MotionMode) return;
  TOpalObject* s = Sound();
  const int64_t last = LastSeenFrame;
  LastSeenFrame = f;
  if (s == nullptr) return;
  if (f < last && film.SoundActive) SetFlag(*s, PR_PAUSED, true);
  const int64_t start = EffectiveStart();
  const int64_t chainStart = ChainFirst().EffectiveStart();
  if (f >= start && f < std::min<int64_t>(start + TrackLength, int64_t{film.FilmLength()} - 1)) {
    const TTrackStep at = StepOf(*this, f);
    SetInt(*s, PR_VOLUME, int64_t{Interpolate(VolumeMode, VolumeStart, VolumeEnd, at)} * film.Volume / 1000);
    SetInt(*s, PR_BALANCE, Interpolate(PanMode, PanStart, PanEnd, at));
    if (!film.SoundActive) {
      SetFlag(*s, PR_PAUSED, true);
    } else if (!FlagOf(*s, PR_PAUSED) && SoundPlayState(*s) != 2) {
      const int64_t expected = (f - chainStart) * 1000 / 60;
      const int64_t diff = int64_t{IntOf(*s, PR_INDEX)} - expected;
      if (diff >= kDriftMs || diff <= -kDriftMs) SetInt(*s, PR_INDEX, expected);
    } else {
      ReplaySound(*s);
    }
    return;
  }
  const bool inChain = f >= chainStart && f < start + TrackLength;
  if (Follower() == nullptr && !inChain) SetFlag(*s, PR_PAUSED, true);
}

// The track's sound, made by CreateByKind(LT_SOUND) on the film's main
// stage, plays through the stage's media interface; another object in its
// place (none registered for the kind) counts as ended.

uint8_t TSoundFrameList::SoundPlayState(TOpalObject& sound) {
  const auto* media = dynamic_cast<TMediaPlayback*>(&sound);
  return media != nullptr ? media->PlayState() : 2;
}

void TSoundFrameList::SetSoundPlayState(TOpalObject& sound, uint8_t state) {
  if (auto* media = dynamic_cast<TMediaPlayback*>(&sound)) media->SetPlayState(state);
}

void TSoundFrameList::ReplaySound(TOpalObject& sound) {
  if (auto* media = dynamic_cast<TMediaPlayback*>(&sound)) media->Replay();
}

}  // namespace opal
