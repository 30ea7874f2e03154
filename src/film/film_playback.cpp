// A film shown on a stage: the tracks make their objects when their range
// begins and set them to every frame; on a private stage the wipe tracks
// switch the stage's bases, through a wipe where the kind has one.
#include <algorithm>

#include "film/film_manager.h"
#include "film/track_apply.h"
#include "stage/base_list.h"
#include "stage/opal_control.h"
#include "stage/properties.h"

namespace opal {

namespace {

// The object kind of each track type, by type code.
constexpr uint8_t kObjectKinds[kFilmTrackTypes] = {LT_IMAGES, LT_LABEL, LT_BOX,      LT_NONE,
                                                   LT_NONE,   LT_TILE,  LT_PARTICLE, LT_FIRE};

}  // namespace

// --- tracks ---

TCustomFrameList::~TCustomFrameList() { DeleteObject(); }

uint8_t TCustomFrameList::ObjectKind() const { return kObjectKinds[static_cast<size_t>(Type())]; }

void TCustomFrameList::DeleteObject() {
  if (TOpalObject* o = Object.Get()) o->Owner()->DeleteObject(o);
  Object = nullptr;
}

TCustomFrameList& TCustomFrameList::ChainFirst() {
  TCustomFrameList* t = this;
  // Links never close a cycle (ResolveChains), so the walk ends.
  while (t->Link != nullptr && t->Link->Type() == Type()) t = t->Link;
  return *t;
}

bool TCustomFrameList::ContinuesChain() const { return Follower_ != nullptr && Follower_->Type() == Type(); }

void TCustomFrameList::Play(int64_t f) {
  TFilmManager& film = Film_;
  if (film.MotionMode || film.TargetStage == nullptr) return;
  // Tracks sharing their chain's object keep it from the chain's first
  // frame to its last track's end; the last track deletes it outside.
  TCustomFrameList& holder = SharesChainObject() ? ChainFirst() : *this;
  if (!Covers(f)) {
    if (!SharesChainObject()) {
      DeleteObject();
    } else if (!ContinuesChain() && !(f >= holder.EffectiveStart_ && f < int64_t{EffectiveStart_} + TrackLength)) {
      holder.DeleteObject();
    }
    return;
  }
  if (&holder != this) DeleteObject();
  TOpalObject* obj = holder.Object.Get();
  if (obj == nullptr) {
    obj = film.TargetStage->CreateByKind(ObjectKind());
    if (obj == nullptr) return;  // the stage has no class of this kind
    obj->SetName(film.TargetStage->UniqueName(film.ObjectPrefix()));
    holder.Object = obj;
  }
  TOpalControl* c = obj->AsControl();
  if (c == nullptr) return;
  TOpalControl* parent = film.OwnerObject.Get();
  if (parent == nullptr) parent = film.TargetStage->BaseAt(film.WipeParity(EffectiveStart()) ^ (OtherBase != 0));
  if (c->GetParent() != parent) c->SetParent(parent);
  ApplyTrack(*c, *this, film.StartsOf(*this), f, TTrackBinding{});
}

uint8_t TWipeFrameList::ObjectKind() const { return LT_NONE; }

// --- the film ---

std::string TFilmManager::ObjectPrefix() const {
  std::string prefix(1, kSystemNamePrefix);
  if (const TOpalControl* owner = OwnerObject.Get()) prefix += owner->Name() + kSystemNamePrefix;
  return prefix;
}

void TFilmManager::PreparePlayback() const {
  if (Starts_.size() == Tracks_.size()) return;
  Starts_.clear();
  Wipes_.clear();
  for (auto& t : Tracks_) {
    Starts_.push_back(t->StartValues());
    if (t->Type() == TFilmTrackType::Wipe) Wipes_.push_back(t.get());
  }
}

const TFilmValues& TFilmManager::StartsOf(const TCustomFrameList& track) {
  PreparePlayback();
  return Starts_[track.Index_];
}

bool TFilmManager::NeedsPrivateStage() const {
  return std::any_of(Tracks_.begin(), Tracks_.end(),
                     [](const auto& t) { return t->Type() == TFilmTrackType::Wipe || t->OtherBase != 0; });
}

int32_t TFilmManager::WipeParity(int64_t f) const {
  PreparePlayback();
  int32_t n = 0;
  for (TCustomFrameList* t : Wipes_)
    if (int64_t{t->EffectiveStart()} + t->TrackLength - 1 <= f) ++n;
  return n & 1;
}

TFilmManager::TActiveWipe TFilmManager::ActiveWipe(int64_t f) const {
  PreparePlayback();
  TActiveWipe out;
  for (TCustomFrameList* t : Wipes_)
    if (t->Covers(f)) out.Track = static_cast<TWipeFrameList*>(t);
  for (TCustomFrameList* t : Wipes_)
    if (t != out.Track && f >= int64_t{t->EffectiveStart()} + t->TrackLength) out.Parity ^= 1;
  return out;
}

void TFilmManager::Bind() {
  if (!MotionMode && !OwnerObject.Get() && TargetStage != nullptr) {
    // A picture size from the file is held to what a stage may allocate.
    TargetStage->SetSize(std::clamp(StageSize.X, 0, TOpalBaseList::kMaxSide),
                         std::clamp(StageSize.Y, 0, TOpalBaseList::kMaxSide));
    TargetStage->SetColor(BackColor);
  }
  for (auto& t : Tracks_)
    if (t->Type() == TFilmTrackType::Sound) static_cast<TSoundFrameList&>(*t).Sound();
}

void TFilmManager::SetFrame(int32_t f) {
  for (auto& t : Tracks_) t->Play(f);
  if (!MotionMode && !OwnerObject.Get() && TargetStage != nullptr) {
    const TActiveWipe active = ActiveWipe(f);
    const TWipeFrameList* w = active.Track;
    if (w != nullptr) {
      TStageWipe* wipe =
          TargetStage->BeginTransition(active.Parity, w->WipeKind, w->WipeValue, w != LastWipe,
                                       FilmSaturate(int64_t{f} - w->EffectiveStart()), w->TrackLength);
      // A wipe just made takes the track's options before its first step.
      if (wipe != nullptr && wipe != LastStageWipe_) {
        wipe->SetParam(0, w->WipeParam0);
        wipe->SetParam(1, w->WipeParam1);
        wipe->SetMaskFile(w->ResolvedMaskFile());
        wipe->Prepare();
      }
      LastStageWipe_ = wipe;
    } else {
      TargetStage->BeginTransition(active.Parity, 0, 0, LastWipe != nullptr, 0, 0);
      LastStageWipe_ = nullptr;
    }
    TargetStage->ActiveBase()->SortChildren();
    LastWipe = w;
  }
  CurrentFrame = f;
}

void TFilmManager::SetSoundActive(bool b) {
  SoundActive = b;
  if (b) return;
  for (auto& t : Tracks_)
    if (t->Type() == TFilmTrackType::Sound)
      if (TOpalObject* s = t->Object.Get()) s->SetProperty(PR_PAUSED, TPropValue::OfFlag(true));
}

void TFilmManager::SetPaused(bool b) {
  if (b == Paused) return;
  Paused = b;
  for (auto& t : Tracks_)
    if (t->Type() == TFilmTrackType::Sound)
      if (TOpalObject* s = t->Object.Get()) s->SetProperty(PR_PAUSED, TPropValue::OfFlag(b));
}

}  // namespace opal
