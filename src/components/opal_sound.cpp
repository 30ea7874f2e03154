/*
 * Plays one sound through the media managers. SetPlayState creates the media item, rewinds it with
 * Replay, or ends it by releasing it or by starting a fade-out. Update runs once per tick: it
 * detects the end of playback, loops the item, and steps the current TOpalMixer fade on the game
 * clock. Item_ and Fade_ are shared by most methods, and a fade holds a reference to the item, so
 * it must be reset before the item goes. Volume stays in script units until EffectiveVolume
 * converts it for the item.
 */
#include "components/opal_sound.h"

#include <algorithm>

#include "common/diagnostics.h"
#include "common/error.h"
#include "common/run_state.h"
#include "media/media_managers.h"
#include "stage/base_list.h"
#include "stage/property_table.h"
#include "storage/stream.h"

namespace opal {

namespace {

uint32_t Now() { return RunState().GameTimeMs; }

// Names that start with "CD_" are played even when the mixer does not report them as known.
bool IsCdName(const std::string& name) { return name.compare(0, 3, "CD_") == 0; }

}  // namespace

TOpalMixer::TOpalMixer(TDMediaItem& item, bool fadeIn, int32_t to, int32_t duration)
    : Item(item), To(to), Duration(duration), FadeIn_(fadeIn) {}

// MIDI fades cover the whole From…To span. Other fades cover half of it, because only the upper
// half is audible. Example for a fade-in from −10000 to 0: span is 5000, so the volume runs from
// −5000 up to 0. A fade-out from 0 runs from 0 down to −5000 and then the fade ends.
int32_t TOpalMixer::CurveAt(uint32_t t) const {
  const bool midi = Item.IsMidi();
  const int64_t span = midi ? int64_t{To} - From : (int64_t{To} - From) / 2;
  // The divisor is at least 1, so a zero or negative Duration cannot divide by zero.
  const int64_t d = std::max(1, Duration);
  const int64_t part = int64_t{t} * span / d;
  if (From > To || midi) return static_cast<int32_t>(From + part);
  return static_cast<int32_t>(From + span + part);
}

bool TOpalMixer::Step(uint32_t now) {
  // The first step only sets the fade up and reports it as unfinished. A fade-in starts the item
  // silent and playing. A fade-out starts from the item's current volume and always aims at
  // −10000, whatever `to` was passed in.
  if (!Started) {
    Started = true;
    if (FadeIn_) {
      Item.SetVolume(-10000);
      Item.Play();
      From = -10000;
    } else {
      From = Item.GetVolume();
      To = -10000;
    }
    Start = now;
    return false;
  }
  // The subtraction is unsigned, so t stays correct when the clock wraps. A Duration of zero or
  // less ends the fade on its second step.
  const uint32_t t = now - Start;
  if (t >= static_cast<uint32_t>(std::max(0, Duration))) {
    // Only a fade-in sets its target exactly. A fade-out ends at the last curve value, and the
    // sound is then dropped.
    if (FadeIn_) Item.SetVolume(To);
    return true;
  }
  Item.SetVolume(CurveAt(t));
  return false;
}

TOpalSound::TOpalSound(TOpalBaseList* owner) : TOpalComponent(owner) {}

TOpalSound::~TOpalSound() { ReleaseItem(); }

TSoundMixer* TOpalSound::Mixer() const { return Owner() != nullptr ? Owner()->Services().Mixer : nullptr; }

bool TOpalSound::KnowsSource() const {
  TSoundMixer* mixer = Mixer();
  return mixer != nullptr && mixer->Known && mixer->Known(Source_);
}

// Non-MIDI example: 500 → −2500, 1000 → 0, and any volume of 0 or less → −10000. MIDI example: 500
// → −5000.
int32_t EffectiveVolumeOf(int32_t volume, bool midi) {
  // In 64 bits: a volume far outside 0…1000 must not overflow.
  if (midi) return static_cast<int32_t>(std::clamp<int64_t>(int64_t{volume} * 10 - 10000, -10000, 0));
  const int64_t v = int64_t{volume} * 5 - 5000;
  return v <= -5000 ? -10000 : v > 0 ? 0 : static_cast<int32_t>(v);
}

int32_t TOpalSound::EffectiveVolume() const { return EffectiveVolumeOf(Volume_, Item_ != nullptr && Item_->IsMidi()); }

// The fade goes first because it refers to the item. Item_ is cleared before Remove, so it never
// points at a removed item.
void TOpalSound::ReleaseItem() {
  Fade_.reset();
  if (Item_ == nullptr) return;
  TDMediaItem* item = Item_;
  Item_ = nullptr;
  if (item->Manager() != nullptr) item->Manager()->Remove(item);
}

void TOpalSound::StartFadeIn() {
  if (Item_ == nullptr) return;
  Fade_ = std::make_unique<TOpalMixer>(*Item_, true, EffectiveVolume(), Delay_);
}

void TOpalSound::SetPlayState(uint8_t state) {
  Fade_.reset();
  Ended_ = 0;
  // State 1 fades in over Delay_. With no positive delay it becomes state 0, which plays at once.
  PlayState_ = state == 1 && Delay_ <= 0 ? 0 : state;
  switch (PlayState_) {
    case 0:
    case 1: {
      // An existing item is kept as it is; Replay handles rewinding it.
      if (Item_ != nullptr) return;
      // When the source cannot be played, an auto-scrapped sound deletes itself; any other sound
      // stays without an item.
      if (!KnowsSource() && !IsCdName(Source_)) {
        if (AutoScrap_ != 0 && Owner() != nullptr) Owner()->DeleteObject(this);
        return;
      }
      TSoundMixer* mixer = Mixer();
      TMediaManager* manager = mixer != nullptr ? mixer->ManagerFor(Source_) : nullptr;
      if (manager == nullptr) return;
      // A failed Add is reported and leaves the sound with no item.
      try {
        Item_ = manager->Add(Source_);
      } catch (const EOpalError& e) {
        ReportError(e.what());
        return;
      }
      Item_->SetPan(Balance_);
      if (ResumePos_ > 0) Item_->SetPosition(ResumePos_);
      Item_->SetLoop(Repeat_ != 0);
      Item_->SetRepeatPos(RepeatPos_);
      if (PlayState_ == 0) {
        Item_->SetVolume(EffectiveVolume());
        if (Paused_ != 0) {
          Item_->Pause();
        } else {
          Item_->Play();
        }
        // The resume position is applied again after Play or Pause, as well as before.
        if (ResumePos_ > 0) Item_->SetPosition(ResumePos_);
      } else if (Paused_ == 0) {
        StartFadeIn();
      }
      return;
    }
    case 2:
      if (Item_ == nullptr) return;
      ReleaseItem();
      ResumePos_ = 0;
      if (Owner() != nullptr) Owner()->DeleteObject(this);
      return;
    default:
      // States 3 and above fade out over Delay_. If there is no item, the sound is deleted at
      // once.
      if (Item_ == nullptr) {
        if (Owner() != nullptr) Owner()->DeleteObject(this);
        return;
      }
      Fade_ = std::make_unique<TOpalMixer>(*Item_, false, -10000, Delay_);
      ResumePos_ = 0;
      // Frees the name for a new sound at once.
      SetName(std::string(1, kSystemNamePrefix) + "SCRAP_" + Name());
      return;
  }
}

void TOpalSound::Replay() {
  ResumePos_ = 0;
  Paused_ = 0;
  AniPaused_ = 0;
  Ended_ = 0;
  // SetPlayState creates the item if it is missing, but leaves an existing one alone. That is why
  // the rewind below is needed, and why any fade it started is replaced.
  SetPlayState(1);
  if (Item_ == nullptr) return;
  Fade_.reset();
  if (Delay_ <= 0) {
    Item_->SetVolume(EffectiveVolume());
    Item_->SetPosition(0);
    if (!Item_->IsPlaying()) Item_->Play();
  } else {
    // With a delay, the item is paused, silenced and rewound; the new fade-in then plays it from
    // its first step.
    Item_->Pause();
    Item_->SetVolume(-10000);
    Item_->SetPosition(0);
    StartFadeIn();
  }
}

bool TOpalSound::Update(int32_t) {
  // Ended_ makes the end handling run only once per play-through. Looping sounds are rewound here
  // instead.
  if (Item_ != nullptr && Ended_ == 0 && Item_->IsEnd()) {
    if (Repeat_ != 0) {
      Item_->SetPosition(0);
    } else {
      Ended_ = 1;
      // A true result means the sound is done: an auto-scrapped sound at its end, or a finished
      // fade-out.
      if (AutoScrap_ != 0) return true;
      if (!OnPlayEnd.empty() && Owner() != nullptr) Owner()->Events.Post(this, OnPlayEnd, {}, PR_ONPLAYEND);
    }
  }
  if (Fade_ != nullptr && Fade_->Step(Now())) {
    const bool out = !Fade_->FadeIn();
    Fade_.reset();
    if (out) return true;
  }
  return false;
}

void TOpalSound::SetSource(const std::string& source) {
  // Setting a new source stops the sound (state 2) and clears its play position and flags. The
  // same name changes nothing.
  if (source == Source_) return;
  Source_ = source;
  ReleaseItem();
  PlayState_ = 2;
  Paused_ = 0;
  ResumePos_ = 0;
  Ended_ = 0;
}

void TOpalSound::SetVolume(int32_t volume) { SetVolumeProp(volume); }

void TOpalSound::SetVolumeProp(int32_t v) {
  Volume_ = v;
  if (Item_ != nullptr) Item_->SetVolume(EffectiveVolume());
}

void TOpalSound::SetBalance(int32_t balance) {
  Balance_ = std::clamp(balance, -10000, 10000);
  if (Item_ != nullptr) Item_->SetPan(Balance_);
}

void TOpalSound::SetRepeat(bool on) {
  const bool was = Repeat_ != 0;
  Repeat_ = on ? 1 : 0;
  if (Item_ == nullptr) return;
  Item_->SetLoop(on);
  // When looping is switched on while the item sits at its last millisecond and is not paused, the
  // item is rewound, so it plays again instead of staying ended.
  if (on && !was && Paused_ == 0 && Item_->GetPosition() >= Item_->GetLength() - 1) {
    Item_->SetPosition(0);
    Ended_ = 0;
  }
}

void TOpalSound::SetRepeatPos(int32_t ms) {
  RepeatPos_ = ms;
  if (Item_ != nullptr) Item_->SetRepeatPos(ms);
}

void TOpalSound::ApplyPauseRule() {
  if (Item_ == nullptr) return;
  // Either pause flag pauses and silences the item. Otherwise state 1 fades back in, and other
  // states restore the volume at once.
  if (Paused_ != 0 || AniPaused_ != 0) {
    Item_->Pause();
    Item_->SetVolume(-10000);
  } else if (PlayState_ == 1) {
    StartFadeIn();
  } else {
    Item_->SetVolume(EffectiveVolume());
    Item_->Play();
  }
}

void TOpalSound::SetPausedFlag(bool on) {
  if ((Paused_ != 0) == on) return;
  Paused_ = on ? 1 : 0;
  ApplyPauseRule();
}

void TOpalSound::SetAniPaused(bool on) {
  if ((AniPaused_ != 0) == on) return;
  AniPaused_ = on ? 1 : 0;
  ApplyPauseRule();
}

int32_t TOpalSound::Position() const { return Item_ != nullptr ? Item_->GetPosition() : 0; }

void TOpalSound::SetIndex(int32_t ms) {
  // The position is kept even without an item, so the next SetPlayState starts there.
  ResumePos_ = ms;
  if (Item_ == nullptr) return;
  Item_->SetPosition(ms);
  Ended_ = 0;
  if (Paused_ == 0 && !Item_->IsPlaying()) Item_->Play();
}

int32_t TOpalSound::Length() const {
  if (Item_ != nullptr) return Item_->GetLength();
  if (!KnowsSource()) return 0;
  // Mixer() is non-null here, because KnowsSource checked it. Without a playing item, the length
  // comes from a temporary item that is added and then removed.
  TMediaManager* manager = Mixer()->ManagerFor(Source_);
  if (manager == nullptr) return 0;
  try {
    TDMediaItem* probe = manager->Add(Source_);
    const int32_t length = probe->GetLength();
    manager->Remove(probe);
    return length;
  } catch (const EOpalError& e) {
    ReportError(e.what());
    return 0;
  }
}

bool TOpalSound::IsPlayingNow() const { return Item_ != nullptr && Item_->IsPlaying(); }

const TPropertyTable& TOpalSound::Properties() const {
  using R = TPropertyRows<TOpalSound>;
  using T = TOpalSound;
  // The rows are built once. They extend the component's table and are shared by every sound.
  static const TPropertyRow rows[] = {
      R::Field<PR_SOURCE, &T::Source_, &T::SetSource>(),
      R::Field<PR_REPEAT, &T::Repeat_, &T::SetRepeat>(),
      R::Field<PR_REPEATPOS, &T::RepeatPos_, &T::SetRepeatPos>(),
      R::Field<PR_PAUSED, &T::Paused_, &T::SetPausedFlag>(),
      R::Field<PR_ANIPAUSED, &T::AniPaused_, &T::SetAniPaused>(),
      R::Field<PR_AUTOSCRAP, &T::AutoScrap_>(),
      R::Field<PR_REWINDONLOAD, &T::RewindOnLoad_>(),
      R::Field<PR_MUTEONLOAD, &T::MuteOnLoad_>(),
      R::Field<PR_VOLUME, &T::Volume_, &T::SetVolumeProp>(),
      R::Field<PR_BALANCE, &T::Balance_, &T::SetBalance>(),
      R::Field<PR_DELAY, &T::Delay_>(),
      R::Field<PR_ONPLAYEND, &T::OnPlayEnd>(),
      R::Computed<PR_INDEX, &T::Position, &T::SetIndex>(),
      R::Computed<PR_COUNT, &T::Length>(),
      R::Computed<PR_PLAYING, &T::IsPlayingNow>(),
  };
  static const TPropertyTable table(TOpalComponent::Properties(), rows);
  return table;
}

void TOpalSound::SaveToStream(TStream& s) const {
  TOpalComponent::SaveToStream(s);
  WriteString(s, Source_);
  WriteByte(s, Repeat_);
  WriteByte(s, AutoScrap_);
  WriteByte(s, Paused_);
  WriteByte(s, AniPaused_);
  WriteByte(s, Ended_);
  WriteInt32(s, Volume_);
  WriteInt32(s, Balance_);
  WriteInt32(s, Delay_);
  WriteInt32(s, Position());
  // Short one-shot sounds are not resumed after loading.
  const bool resumes = Repeat_ != 0 || PlayState_ > 1 || (Item_ != nullptr && Item_->GetLength() >= 3000);
  WriteByte(s, resumes ? PlayState_ : 2);
  WriteString(s, OnPlayEnd);
  WriteByte(s, RewindOnLoad_);
  WriteByte(s, MuteOnLoad_);
  WriteInt32(s, RepeatPos_);
}

void TOpalSound::LoadFromStream(TStream& s, int32_t version) {
  TOpalComponent::LoadFromStream(s, version);
  const std::string source = ReadString(s);
  Repeat_ = ReadByte(s);
  AutoScrap_ = ReadByte(s);
  const uint8_t paused = ReadByte(s);
  const uint8_t aniPaused = ReadByte(s);
  const uint8_t ended = ReadByte(s);
  Volume_ = ReadInt32(s);
  Balance_ = std::clamp(ReadInt32(s), -10000, 10000);
  const int32_t delay = ReadInt32(s);
  const int32_t position = ReadInt32(s);
  // States above 3 are read as 3.
  const uint8_t state = std::min<uint8_t>(ReadByte(s), 3);
  OnPlayEnd = ReadString(s);
  // Fields missing from older versions take 0. This also turns off rewind-on-load for them.
  RewindOnLoad_ = version > 107 ? ReadByte(s) : 0;
  MuteOnLoad_ = version > 128 ? ReadByte(s) : 0;
  RepeatPos_ = version > 137 ? ReadInt32(s) : 0;
  if (MuteOnLoad_ != 0) Volume_ = 0;
  // SetSource clears the pause and end flags and the position, so these are restored after it.
  SetSource(source);
  ResumePos_ = RewindOnLoad_ != 0 ? 0 : position;
  Paused_ = paused;
  AniPaused_ = aniPaused;
  Ended_ = ended;
  // A saved fade-out first needs an item, so one is created playing. The loaded delay is set only
  // after this, so state 1 and state 3 use it.
  if (state == 3) SetPlayState(0);
  Delay_ = delay;
  // An ended sound only records its state and gets no new item.
  if (ended != 0) {
    PlayState_ = state;
  } else {
    SetPlayState(state);
  }
  // SetPlayState handles Paused_, but not AniPaused_, so the pause rule is applied again here.
  if (Paused_ != 0 || AniPaused_ != 0) ApplyPauseRule();
}

void RegisterSoundComponents(TOpalBaseList& stage) {
  stage.SetKindFactory(LT_SOUND, [](TOpalBaseList& s) -> TOpalObject* { return s.Create<TOpalSound>(); });
}

}  // namespace opal
