/*
 * Implements a stage control that plays a film. SetSource loads the film through the stage's file
 * service and binds it either to a private stage, which draws into its own buffer and is copied
 * onto the owner, or directly to the owner stage. Update advances Elapsed, turns it into a film
 * frame at FrameRate, handles the end by stopping, posting OnPlayEnd, scrapping or looping from
 * LoopStart, and calls SetFrame. ForwardStage then updates and draws the private stage and hands
 * its dirty rectangles to the owner's base. After every restart Startup counts down from 2, so the
 * frame is set before any time passes.
 */
#include "film/opal_cinema.h"

#include <algorithm>
#include <cmath>

#include "common/diagnostics.h"
#include "common/error.h"
#include "components/image_components.h"
#include "raster/custom_dibx.h"
#include "stage/opal_base.h"
#include "stage/property_table.h"
#include "storage/stream.h"

namespace opal {

namespace {

// The factory registered for LT_CINEMA.
TOpalObject* MakeCinema(TOpalBaseList& stage) { return stage.Create<TOpalCinema>(); }

// Without an owner the private stage gets default services.
TStageServices PrivateServices(const TOpalBaseList* owner) {
  TStageServices s = owner != nullptr ? owner->Services() : TStageServices{};
  s.Screen = nullptr;  // the private stage composes into its own buffer
  return s;
}

// A film's picture side as a stage side.
int32_t StageSide(int32_t v) { return std::clamp(v, 0, TOpalBaseList::kMaxSide); }

}  // namespace

void RegisterFilmComponents(TOpalBaseList& stage) { stage.SetKindFactory(LT_CINEMA, &MakeCinema); }

// Measurer_ and Stage_ are built from Services_, the owner's services without a screen.
TOpalCinema::TOpalCinema(TOpalBaseList* owner)
    : TOpalControl(owner),
      Services_(PrivateServices(owner)),
      Measurer_(Services_.Fonts),
      Stage_(std::make_unique<TOpalBaseList>(Services_)) {
  if (owner != nullptr) {
    Stage_->BitCount = owner->BitCount;
    // The film's objects are made by the classes the main stage knows.
    for (int kind = 0; kind < 128; ++kind) {
      // Kinds 0 to 127 are copied; a kind the owner lacks stays unset on the private stage.
      const uint8_t k = static_cast<uint8_t>(kind);
      if (auto f = owner->KindFactory(k)) Stage_->SetKindFactory(k, f);
    }
  }
}

// The film goes first: its tracks delete their objects on the stages,
// which must still be there.
TOpalCinema::~TOpalCinema() {
  Film_.reset();
  Stage_.reset();
}

void TOpalCinema::FreeFilm() { Film_.reset(); }

// Startup 2 makes the next Update set the frame even if it is unchanged, and holds Elapsed for the
// next two updates.
void TOpalCinema::Restart() {
  Elapsed = 0;
  Ended = false;
  Startup = 2;
}

void TOpalCinema::SetSource(const std::string& v) {
  Invalidate();
  // The same source keeps the loaded film; only the forward, invalidate and restart below run.
  if (v != Source) {
    Source = v;
    FreeFilm();
    const TStageServices& services = Services_;
    // An empty source or a stage without a file service leaves the control with no film.
    if (!v.empty() && services.Files != nullptr) {
      auto film = std::make_unique<TFilmManager>();
      film->ImageCache = services.ImageCache;
      film->Measurer = &Measurer_;
      film->Volume = Volume;
      // A load error is reported and leaves Film_ empty; the media errors of a film that did load
      // are reported one by one without dropping it.
      try {
        TMemoryStream data;
        services.Files->Load(v, data);
        // Rewinds the filled stream so the film reads from its start.
        data.SetPosition(0);
        film->Load(data, v);
        for (const std::string& m : film->MediaErrors) ReportError(m);
        Film_ = std::move(film);
      } catch (const EOpalError& e) {
        ReportError(e.what());
      }
    }
    if (Film_ != nullptr) {
      Film_->SoundStage = Owner();
      // A film that needs its own stage or has a background colour plays on the private stage, and
      // the control takes that stage's size. Otherwise its objects go onto the owner stage, with
      // this control as owner object, sized to the film's stage clamped to 0..kMaxSide.
      if (Film_->NeedsPrivateStage() || Film_->BackColor >= 0) {
        Film_->TargetStage = Stage_.get();
        Film_->Bind();
        Stage_->BaseAt(0)->MarkAllDirty();
        Stage_->BaseAt(1)->MarkAllDirty();
        SetBounds(Left_, Top_, Stage_->Width(), Stage_->Height());
      } else {
        Film_->TargetStage = Owner();
        Film_->OwnerObject = this;
        SetBounds(Left_, Top_, StageSide(Film_->StageSize.X), StageSide(Film_->StageSize.Y));
        Film_->Bind();
      }
      Film_->SetPaused(PausedFlag || AniPaused);
    }
  }
  ForwardStage(0);
  Invalidate();
  Restart();
}

void TOpalCinema::SetIndex(int32_t n) {
  n = std::max(n, 0);
  // Frame to milliseconds, truncated: frame 10 at FrameRate 60 gives 166 ms, which Update rounds
  // back to frame 10. Negative frames become 0.
  Elapsed = static_cast<int64_t>(std::trunc(static_cast<double>(n) * 1000.0 / FrameRate));
  Ended = false;
  Startup = 2;
}

bool TOpalCinema::Playing() const {
  return Film_ != nullptr && Film_->CurrentFrame < Film_->FilmLength() - 1 && !PausedFlag && !AniPaused;
}

void TOpalCinema::SetRepeat(bool v) {
  Repeat = v;
  // Turning repeat on clears Ended, so a finished film starts looping again.
  if (v) Ended = false;
}

void TOpalCinema::SetPausedFlag(bool v) {
  PausedFlag = v;
  if (Film_ != nullptr) Film_->SetPaused(PausedFlag || AniPaused);
}

void TOpalCinema::SetAniPaused(bool v) {
  AniPaused = v;
  if (Film_ != nullptr) Film_->SetPaused(PausedFlag || AniPaused);
}

void TOpalCinema::SetVolume(int32_t v) {
  // Negative volumes become 0 and are passed to the film.
  Volume = std::max(v, 0);
  if (Film_ != nullptr) Film_->Volume = Volume;
}

void TOpalCinema::SetStageWidth(int32_t v) {
  // Clamped to 0..kMaxSide; both bases are fully redrawn after the resize.
  const int32_t w = StageSide(v);
  Stage_->SetSize(w, Stage_->Height());
  Stage_->BaseAt(0)->MarkAllDirty();
  Stage_->BaseAt(1)->MarkAllDirty();
  SetWidth(w);
}

void TOpalCinema::SetStageHeight(int32_t v) {
  const int32_t h = StageSide(v);
  Stage_->SetSize(Stage_->Width(), h);
  Stage_->BaseAt(0)->MarkAllDirty();
  Stage_->BaseAt(1)->MarkAllDirty();
  SetHeight(h);
}

bool TOpalCinema::Update(int32_t elapsedMs) {
  // When the base update returns true, this one passes true on at once and skips the film and the
  // stage.
  if (TOpalControl::Update(elapsedMs)) return true;
  if (Film_ != nullptr) {
    // Sound runs only while neither pause flag is set.
    Film_->SetSoundActive(!PausedFlag && !AniPaused);
    if (!PausedFlag) {
      // Time accrues only while not ended, not animation-paused and past startup; PausedFlag skips
      // the whole step, SetFrame included.
      if (!Ended && !AniPaused && Startup < 1) Elapsed += elapsedMs;
      // Elapsed milliseconds to a frame, rounded: 1000 ms at 60 gives frame 60.
      int64_t f = static_cast<int64_t>(std::nearbyint(static_cast<double>(Elapsed) * FrameRate / 1000.0));
      const int64_t n = Film_->FilmLength();
      if (f >= n) {
        if (!Repeat) {
          // With AutoScrap set, the end returns true before OnPlayEnd is posted and before
          // ForwardStage runs.
          if (AutoScrap) return true;
          // OnPlayEnd is posted only on the update that first reaches the end; after that the last
          // frame is held.
          if (!OnPlayEnd.empty() && !Ended && Owner() != nullptr)
            Owner()->Events.Post(this, OnPlayEnd, {}, kPlayEndEvent);
          Ended = true;
          f = n - 1;
        } else {
          // Loops to f mod length plus LoopStart, capped at the last frame: length 100, LoopStart
          // 20 and f 105 give 5 + 20 = 25. Elapsed is reset to that frame's time so counting goes
          // on from there.
          f = std::min(f % std::max<int64_t>(n, 1) + Film_->LoopStart, n - 1);
          Elapsed = static_cast<int64_t>(std::nearbyint(static_cast<double>(f) * 1000.0 / FrameRate));
        }
      }
      // A film without frames shows nothing.
      if (f >= 0 && (Startup == 2 || f != Film_->CurrentFrame)) Film_->SetFrame(static_cast<int32_t>(f));
      if (Startup > 0) --Startup;
    }
  }
  ForwardStage(elapsedMs);
  return false;
}

void TOpalCinema::ForwardStage(int32_t elapsedMs) {
  if (!OnPrivateStage()) return;
  Stage_->Update(elapsedMs);
  Stage_->Draw();
  // The private stage's dirty rectangles are shifted by the control's screen position, clamped to
  // int32 and added to the owner's base, only while the control is shown.
  if (TOpalBase* base = GetBase(); base != nullptr && Shown()) {
    const int32_t x = ScreenLeft(), y = ScreenTop();
    for (const TRect& r : Stage_->PresentRects())
      base->AddDirty(TRect{ClampToInt32(int64_t{r.Left} + x), ClampToInt32(int64_t{r.Top} + y),
                           ClampToInt32(int64_t{r.Right} + x), ClampToInt32(int64_t{r.Bottom} + y)});
  }
  // Cleared on every call, so the same rectangles are not handed on twice.
  Stage_->ClearDirty();
}

void TOpalCinema::DrawSelf(TCustomDIBX& canvas) {
  if (!OnPrivateStage() || !Visible()) return;
  // Nothing is drawn until the private stage has a non-empty picture.
  TCustomDIBX* picture = Stage_->Target();
  if (picture == nullptr || picture->Empty()) return;
  canvas.Draw(ScreenLeft(), ScreenTop(), false, false, false, picture->BoundsRect(), picture);
}

TOpalControl* TOpalCinema::HitTest(int32_t x, int32_t y, uint32_t accepted) {
  if (!Visible()) return nullptr;
  const TRect r = ScreenRect();
  if (x < r.Left || x >= r.Right || y < r.Top || y >= r.Bottom) return nullptr;
  const auto& children = Children();
  // Children are tested in reverse order and the first hit is returned.
  for (size_t i = children.size(); i-- > 0;) {
    if (children[i]->HasSystemName()) continue;  // the film's own objects
    if (TOpalControl* hit = children[i]->HitTest(x, y, accepted)) return hit;
  }
  // The control itself is hit only when bit IgnoreMouse of accepted is set: IgnoreMouse 2 with
  // accepted 0b100 hits, and IgnoreMouse 8 or more never does.
  const bool acceptedMode = IgnoreMouse < 8 && (accepted >> IgnoreMouse & 1u) != 0;
  return acceptedMode ? this : nullptr;
}

void TOpalCinema::ReleasePixels() { Stage_->ReleasePixels(); }

void TOpalCinema::RecreatePixels() {
  if (Owner() != nullptr) Stage_->BitCount = Owner()->BitCount;  // the screen's depth may have changed
  Stage_->RecreatePixels();
  Stage_->BaseAt(0)->MarkAllDirty();
  Stage_->BaseAt(1)->MarkAllDirty();
  Invalidate();
}

const TPropertyTable& TOpalCinema::Properties() const {
  using R = TPropertyRows<TOpalCinema>;
  using C = TOpalCinema;
  // Built once on first use and shared by every instance; width and height write through the
  // stage-size setters.
  static const TPropertyRow rows[] = {
      R::Field<PR_SOURCE, &C::Source, &C::SetSource>(),
      R::Field<PR_WIDTH, &C::Width_, &C::SetStageWidth>(),
      R::Field<PR_HEIGHT, &C::Height_, &C::SetStageHeight>(),
      R::Field<PR_VOLUME, &C::Volume, &C::SetVolume>(),
      R::Field<PR_REPEAT, &C::Repeat, &C::SetRepeat>(),
      R::Field<PR_PAUSED, &C::PausedFlag, &C::SetPausedFlag>(),
      R::Field<PR_ANIPAUSED, &C::AniPaused, &C::SetAniPaused>(),
      R::Field<PR_ONPLAYEND, &C::OnPlayEnd>(),
      R::Field<PR_ONIDLE, &C::OnIdle>(),
      R::Computed<PR_INDEX, &C::Index, &C::SetIndex>(),
      R::Computed<PR_COUNT, &C::Count>(),
      R::Computed<PR_PLAYING, &C::Playing>(),
      R::Field<PR_AUTOSCRAP, &C::AutoScrap>(),
      R::Field<PR_REWINDONLOAD, &C::RewindOnLoad>(),
      R::Field<PR_MUTEONLOAD, &C::MuteOnLoad>(),
  };
  static const TPropertyTable table(TOpalControl::Properties(), rows);
  return table;
}

// The write order is the stream layout that LoadFromStream reads, with its version gates.
void TOpalCinema::SaveToStream(TStream& s) const {
  TOpalControl::SaveToStream(s);
  WriteString(s, Source);
  WriteByte(s, Repeat);
  WriteByte(s, PausedFlag);
  WriteByte(s, AutoScrap);
  WriteString(s, OnPlayEnd);
  WriteString(s, OnIdle);
  WriteInt32(s, Index());
  WriteByte(s, RewindOnLoad);
  WriteInt32(s, Volume);
  WriteByte(s, MuteOnLoad);
  WriteByte(s, Ended);
}

void TOpalCinema::LoadFromStream(TStream& s, int32_t version) {
  TOpalControl::LoadFromStream(s, version);
  const std::string source = ReadString(s);
  Repeat = ReadByte(s) != 0;
  PausedFlag = ReadByte(s) != 0;
  AutoScrap = ReadByte(s) != 0;
  OnPlayEnd = ReadString(s);
  // Fields newer than the stream keep their current values: OnIdle from version 104, frame and
  // RewindOnLoad from 117, volume and MuteOnLoad from 129, Ended from 133.
  if (version > 103) OnIdle = ReadString(s);
  int32_t frame = 0;
  if (version > 116) {
    frame = ReadInt32(s);
    RewindOnLoad = ReadByte(s) != 0;
  }
  int32_t volume = Volume;
  if (version > 128) {
    volume = ReadInt32(s);
    MuteOnLoad = ReadByte(s) != 0;
    // With MuteOnLoad the film loads at volume 0, whatever volume was saved.
    if (MuteOnLoad) volume = 0;
  }
  const bool ended = version > 132 && ReadByte(s) != 0;
  // Clearing Source makes SetSource reload even when the stream's source equals the current one.
  Source.clear();
  // The volume is set before SetSource so the new film picks it up.
  SetVolume(volume);
  SetSource(source);
  // SetSource restarts at frame 0, so a saved frame is restored only when RewindOnLoad is off.
  // Ended is restored last because SetSource and SetIndex both clear it.
  if (frame > 0 && !RewindOnLoad) SetIndex(frame);
  Ended = ended;
  if (Film_ != nullptr) Film_->SetPaused(PausedFlag || AniPaused);
}

}  // namespace opal
