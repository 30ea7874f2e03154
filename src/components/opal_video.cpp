/*
 * Plays a source of the video manager either as an image, whose frames are copied into FrameBuffer
 * and drawn with the rest of the stage, or as an overlay, which the manager places on screen and
 * DrawVideoOverlay paints over the composed screen. CreateItem and ReleaseItem tie the object to
 * one TVideoItem; SetPlayState drives the item through play (0), fade-in (1), stop (2) and
 * fade-out (3). Update polls the item for new pictures, keeps the overlay's placement in step with
 * visibility, and finishes fades. Property setters and the saved record go through the same state
 * calls, so LoadFromStream sets the fields before it calls SetPlayState.
 */
#include "components/opal_video.h"

#include <algorithm>

#include "common/run_state.h"
#include "components/opal_sound.h"
#include "media/media_managers.h"
#include "media/video_manager.h"
#include "raster/pixel_format.h"
#include "stage/base_list.h"
#include "stage/property_table.h"
#include "storage/stream.h"

namespace opal {

namespace {

uint32_t Now() { return RunState().GameTimeMs; }

// Each coordinate is clamped to the int32 range, so a rectangle far off screen still converts.
TRect ToRect(const TRect64& r) {
  return {ClampToInt32(r.Left), ClampToInt32(r.Top), ClampToInt32(r.Right), ClampToInt32(r.Bottom)};
}

}  // namespace

TOpalVideo::TOpalVideo(TOpalBaseList* owner) : TOpalCustomImage(owner) {}

TOpalVideo::~TOpalVideo() { ReleaseItem(); }

// Null when the object has no owner; every item call below depends on it.
TSoundMixer* TOpalVideo::Mixer() const { return Owner() != nullptr ? Owner()->Services().Mixer : nullptr; }

// True only when the mixer exists, has a Known callback, and that callback accepts Source_.
bool TOpalVideo::KnowsSource() const {
  TSoundMixer* mixer = Mixer();
  return mixer != nullptr && mixer->Known && mixer->Known(Source_);
}

int32_t TOpalVideo::EffectiveVolume() const { return EffectiveVolumeOf(Volume_, false); }

// Only image mode with an item and a non-empty FrameBuffer exposes pixels; overlay videos give
// null here.
TCustomDIBX* TOpalVideo::ShownPixels() const {
  return Item_ != nullptr && Overlay_ == 0 && !FrameBuffer.Empty() ? const_cast<TDIBX*>(&FrameBuffer) : nullptr;
}

// Reports the video's own source size, not the zoomed bounds; false with no item.
bool TOpalVideo::ImageSize(int32_t& width, int32_t& height) const {
  if (Item_ == nullptr) return false;
  width = Item_->GetSourceWidth();
  height = Item_->GetSourceHeight();
  return true;
}

bool TOpalVideo::OnScreen() const {
  const TOpalBaseList* stage = Owner();
  // The const_cast is there only because GetBase is not const.
  return stage != nullptr && Shown() && !InCabinet() && const_cast<TOpalVideo*>(this)->GetBase() == stage->ActiveBase();
}

// --- the item ---

bool TOpalVideo::CreateItem() {
  TSoundMixer* mixer = Mixer();
  if (mixer == nullptr) return false;
  // The second argument is true in image mode (Overlay_ == 0).
  TVideoItem* item = mixer->Video().AddVideo(Source_, Overlay_ == 0);
  const int32_t w = item->GetSourceWidth(), h = item->GetSourceHeight();
  // An empty or oversized picture (an unreadable file) gives no item.
  if (w < 1 || h < 1 || w > TOpalBaseList::kMaxSide || h > TOpalBaseList::kMaxSide) {
    mixer->Video().Remove(item);
    return false;
  }
  Item_ = item;
  Item_->SetLoop(Repeat_ != 0);
  // The buffer matches the source size, at the stage's bit depth (32 with no owner).
  FrameBuffer.SetSize(w, h, Owner() != nullptr ? Owner()->BitCount : 32);
  FrameBuffer.Clear(0);
  // Zoom is in 1/256 units: a 320-wide source with ZoomX_ = 512 gives 640; a zoom of 0 or less
  // keeps the stored Width_.
  const int32_t width = ZoomX_ > 0 ? ClampToInt32(int64_t{w} * ZoomX_ / 256) : Width_;
  const int32_t height = ZoomY_ > 0 ? ClampToInt32(int64_t{h} * ZoomY_ / 256) : Height_;
  SetBounds(Left_, Top_, width, height);
  Item_->SetPan(Balance_);
  // Starting the poll clock now puts the first NeedPaint poll in Update kPollMs later.
  LastPoll_ = Now();
  PictureDirty_ = Item_->NeedPaint();
  Place();
  Invalidate();
  return true;
}

void TOpalVideo::ReleaseItem() {
  // The fade refers to the item, so it is dropped before the item goes; this runs even when there
  // is no item.
  Fade_.reset();
  if (Item_ == nullptr) return;
  TVideoItem* item = Item_;
  // Item_ is cleared before removal, and removal happens only while the item still has a manager.
  Item_ = nullptr;
  if (item->Manager() != nullptr) item->Manager()->Remove(item);
}

void TOpalVideo::StartFadeIn() {
  // A fade-in toward the effective volume over Delay_; Update steps it and drops it when it ends.
  if (Item_ != nullptr) Fade_ = std::make_unique<TOpalMixer>(*Item_, true, EffectiveVolume(), Delay_);
}

void TOpalVideo::SetPlayState(uint8_t state) {
  // Every state change drops a running fade, so a fade only lasts until the next SetPlayState.
  Fade_.reset();
  PlayState_ = std::min<uint8_t>(state, 3);
  // States 0 and 1 create the item on demand; an unknown source or a failed CreateItem leaves
  // Item_ null.
  if (PlayState_ <= 1 && Item_ == nullptr && KnowsSource()) CreateItem();
  // Stopping discards the item and its picture and forgets the resume position; stopping without
  // an item does nothing.
  if (PlayState_ == 2 && Item_ != nullptr) {
    Invalidate();
    ReleaseItem();
    FrameBuffer.ReleaseImage();
    ResumePos_ = 0;
  }
  switch (PlayState_) {
    case 0:
      if (Item_ == nullptr) return;
      Item_->SetVolume(EffectiveVolume());
      Item_->Play();
      // Play before Pause loads the item and holds it on its first frame while the object is
      // paused.
      if (!Running()) Item_->Pause();
      // Seeking can produce a new frame, so the picture is marked dirty when the item asks for a
      // paint.
      if (ResumePos_ >= 1) {
        Item_->SetPosition(ResumePos_);
        PictureDirty_ = Item_->NeedPaint() || PictureDirty_;
      }
      return;
    case 1:
      // When not running, no fade starts here; RunningChanged starts it once the object runs
      // again.
      if (Running()) StartFadeIn();
      return;
    case 3:
      if (Item_ == nullptr) {
        // With nothing to fade out, the object is deleted at once.
        if (Owner() != nullptr) Owner()->DeleteObject(this);
        return;
      }
      // Fades to -10000 over Delay_; Update answers true once this fade-out completes.
      Fade_ = std::make_unique<TOpalMixer>(*Item_, false, -10000, Delay_);
      ResumePos_ = 0;
      return;
    default:
      return;
  }
}

void TOpalVideo::Replay() {
  ResumePos_ = 0;
  Paused_ = 0;
  AniPaused = false;
  // SetPlayState(1) creates the item if needed; the fade it may start is dropped just below and
  // replaced.
  SetPlayState(1);
  if (Item_ == nullptr) return;
  Fade_.reset();
  // With no delay the video restarts at full volume; otherwise it is paused, muted and rewound so
  // the fade-in starts from silence at position 0.
  if (Delay_ <= 0) {
    Item_->SetVolume(EffectiveVolume());
    Item_->SetPosition(0);
    if (Item_->IsPaused() || !Item_->IsPlaying()) Item_->Play();
  } else {
    Item_->Pause();
    Item_->SetVolume(-10000);
    Item_->SetPosition(0);
    StartFadeIn();
  }
}

// --- placing the overlay ---

void TOpalVideo::Place() {
  if (Item_ == nullptr || Overlay_ == 0) return;
  if (!OnScreen()) {
    Item_->SetVisible(false);
    return;
  }
  // Scales are at least 1, which keeps the divisions below from dividing by zero.
  const int64_t sw = Item_->GetSourceWidth(), sh = Item_->GetSourceHeight();
  const int64_t zx = std::max<int64_t>(1, EffectiveScale(0)), zy = std::max<int64_t>(1, EffectiveScale(1));
  const int64_t left = ScreenLeft64(), top = ScreenTop64();
  // Destination is the source size scaled by 1/256 units: 320 wide at scale 512 is 640 screen
  // pixels from the object's left.
  const TRect64 dest(left, top, left + sw * zx / 256, top + sh * zy / 256);
  // The parent's clip (every ancestor's area and clip) and the own clip.
  TRect clip{0, 0, Owner()->Width(), Owner()->Height()};
  if (const TRect own = ClipRect(); !own.IsEmpty()) clip = Intersect(clip, own);
  for (const TOpalControl* p = Parent_; p != nullptr; p = p->GetParent()) {
    clip = Intersect(clip, p->ScreenRect());
    if (const TRect c = p->ClipRect(); !c.IsEmpty()) clip = Intersect(clip, c);
  }
  const TRect64 cut = Intersect(dest, TRect64(clip));
  // The clipped edges are mapped back to source pixels: with dest.Left = -100, cut.Left = 0 and zx
  // = 512, the source starts at 100 * 256 / 512 = 50.
  const TRect64 source((cut.Left - dest.Left) * 256 / zx, (cut.Top - dest.Top) * 256 / zy,
                       sw - (dest.Right - cut.Right) * 256 / zx, sh - (dest.Bottom - cut.Bottom) * 256 / zy);
  // A placement clipped to nothing hides the overlay rather than passing an empty rectangle to the
  // item.
  if (cut.IsEmpty() || source.IsEmpty()) {
    Item_->SetVisible(false);
    return;
  }
  Item_->SetRect(ToRect(cut), ToRect(source));
  Item_->SetVisible(true);
}

void TOpalVideo::PositionMoved() { Place(); }

void TOpalVideo::SetVisible(bool v) {
  TOpalCustomImage::SetVisible(v);
  Place();
}

void TOpalVideo::EnterCabinet() {
  if (Item_ == nullptr) return;
  // Only a playing video (state 0 or 1) that is running is paused, so LeaveCabinet resumes the
  // same cases.
  if (Running() && PlayState_ < 2) Item_->Pause();
  Item_->SetVisible(false);
}

void TOpalVideo::LeaveCabinet() {
  if (Item_ == nullptr) return;
  if (Running() && PlayState_ < 2) Item_->Play();
  Place();
}

// --- update and drawing ---

bool TOpalVideo::Update(int32_t elapsedMs) {
  if (TOpalCustomImage::Update(elapsedMs)) return true;
  const uint32_t now = Now();
  if (Item_ != nullptr) {
    // Resyncs the overlay when its item's visibility no longer matches OnScreen, for example after
    // the active base or an ancestor changes.
    if (Overlay_ != 0 && OnScreen() != Item_->GetVisible()) Place();
    // Unsigned subtraction keeps the interval right when the game clock wraps.
    if (now - LastPoll_ >= kPollMs) {
      LastPoll_ = now;
      if (Item_->NeedPaint()) {
        PictureDirty_ = true;
        Invalidate();
      }
    }
    // This check repeats on every Update for as long as the item reports its end.
    if (Item_->IsEnd() && Repeat_ == 0) {
      // With AutoScrap_ set, Update answers true instead of posting the end event.
      if (AutoScrap_ != 0) return true;
      if (!OnPlayEnd.empty() && Owner() != nullptr) Owner()->Events.Post(this, OnPlayEnd, {}, PR_ONPLAYEND);
    }
  }
  if (Fade_ != nullptr && Fade_->Step(now)) {
    const bool out = !Fade_->FadeIn();
    Fade_.reset();
    // A finished fade-out answers true after invalidating; a finished fade-in just ends.
    if (out) {
      Invalidate();
      return true;
    }
  }
  return false;
}

void TOpalVideo::CopyPicture() {
  // Cleared first, so a frame that cannot be copied is not retried until the next NeedPaint.
  PictureDirty_ = false;
  const std::vector<uint32_t>* picture = Item_ != nullptr ? Item_->GetFrame() : nullptr;
  const int32_t w = FrameBuffer.Width(), h = FrameBuffer.Height();
  // A frame whose pixel count differs from the buffer's w × h is skipped.
  if (picture == nullptr || picture->size() != static_cast<size_t>(w) * static_cast<size_t>(h)) return;
  const TPixelFormat* from = FormatOf(32);
  const TPixelFormat* to = FormatOf(FrameBuffer.BitCount());
  std::vector<uint32_t> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* line = picture->data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    // Frames are 32-bit; when the buffer has the same format, or FormatOf finds none, rows are
    // copied unconverted.
    if (to == from || to == nullptr) {
      FrameBuffer.SetRow(y, line, w);
      continue;
    }
    for (int32_t x = 0; x < w; ++x) row[static_cast<size_t>(x)] = ConvertPixel(*from, *to, line[x]);
    FrameBuffer.SetRow(y, row.data(), w);
  }
}

void TOpalVideo::DrawSelf(TCustomDIBX& canvas) {
  // Overlay videos draw nothing here; DrawVideoOverlay paints them later.
  if (Item_ == nullptr || Overlay_ != 0) return;
  if (PictureDirty_) CopyPicture();
  TOpalCustomImage::DrawSelf(canvas);
}

TRect TOpalVideo::DrawVideoOverlay(TCustomDIBX& screen) {
  if (Item_ == nullptr || Overlay_ == 0) return {};
  TRect dest, source, clip;
  // The item's placement gives the destination, the source part and the clip; false means nothing
  // is shown.
  if (!Item_->Placement(dest, source, clip)) return {};
  if (PictureDirty_) CopyPicture();
  const TRect saved = screen.ClipRect;
  screen.SetClipRect(clip);
  // The effective clip is taken after setting it, so the returned rectangle is what StretchDraw
  // could touch.
  const TRect drawn = screen.EffectiveClip();
  screen.StretchDraw(dest, &FrameBuffer, 255, false, false, false, source);
  // The screen's own clip is restored for whatever draws after the overlay.
  screen.SetClipRect(saved);
  return drawn;
}

// --- properties ---

void TOpalVideo::SetSource(const std::string& source) {
  // The same source keeps the current item and play state.
  if (source == Source_) return;
  Source_ = source;
  Invalidate();
  ReleaseItem();
  FrameBuffer.ReleaseImage();
  // Set directly rather than through SetPlayState; a new source stays stopped until a play state
  // is set.
  PlayState_ = 2;
}

void TOpalVideo::SetZoomProp(int axis, int32_t v) {
  SetZoom(axis, v);
  if (Item_ != nullptr) UpdateSize();
  Place();
}

void TOpalVideo::SetVolumeProp(int32_t v) {
  Volume_ = v;
  if (Item_ == nullptr) return;
  // During a fade-in the new volume becomes the fade's target; otherwise it goes to the item at
  // once.
  if (Fade_ != nullptr && Fade_->FadeIn()) {
    Fade_->To = EffectiveVolume();
  } else {
    Item_->SetVolume(EffectiveVolume());
  }
}

void TOpalVideo::SetBalance(int32_t v) {
  Balance_ = std::clamp(v, -10000, 10000);
  if (Item_ != nullptr) Item_->SetPan(Balance_);
}

void TOpalVideo::SetRepeat(bool on) {
  const bool was = Repeat_ != 0;
  Repeat_ = on ? 1 : 0;
  if (Item_ == nullptr) return;
  Item_->SetLoop(on);
  // Turning repeat on at the last millisecond or beyond rewinds to 0 unless paused, so a finished
  // video starts again.
  if (on && !was && Paused_ == 0 && Item_->GetPosition() >= Item_->GetLength() - 1) Item_->SetPosition(0);
}

void TOpalVideo::RunningChanged(bool was) {
  // Acts only when the running state actually changed, and only with an item.
  if (Item_ == nullptr || was == Running()) return;
  if (!Running()) {
    Item_->Pause();
  } else if (PlayState_ == 1) {
    StartFadeIn();
  } else {
    Item_->Play();
  }
}

void TOpalVideo::SetPausedFlag(bool on) {
  const bool was = Running();
  Paused_ = on ? 1 : 0;
  RunningChanged(was);
}

void TOpalVideo::SetAniPausedFlag(bool on) {
  const bool was = Running();
  AniPaused = on;
  RunningChanged(was);
}

void TOpalVideo::SetOverlay(bool on) {
  if ((Overlay_ != 0) == on) return;
  Overlay_ = on ? 1 : 0;
  if (Item_ == nullptr) return;
  // Made again in the other mode, going on from where it was.
  const int32_t at = Item_->GetPosition();
  Invalidate();
  // SetPlayState(2) zeroes ResumePos_, so the position is restored after it; the video ends in
  // state 0 whatever its state was before.
  SetPlayState(2);
  ResumePos_ = at;
  SetPlayState(0);
}

// In ms, matching SetIndex; 0 with no item.
int32_t TOpalVideo::Position() const { return Item_ != nullptr ? Item_->GetPosition() : 0; }

void TOpalVideo::SetIndex(int32_t ms) {
  if (Item_ != nullptr) Item_->SetPosition(ms);
}

int32_t TOpalVideo::Length() const {
  if (Item_ != nullptr) return Item_->GetLength();
  TSoundMixer* mixer = Mixer();
  if (!KnowsSource() || mixer == nullptr) return 0;
  // With no item, a temporary item is made to read the length and removed again.
  TVideoItem* probe = mixer->Video().AddVideo(Source_, true);
  const int32_t length = probe->GetLength();
  mixer->Video().Remove(probe);
  return length;
}

bool TOpalVideo::IsPlayingNow() const {
  // Computed in 64 bits so Length() - 1 cannot overflow; with length 0 the bound is -1 and only
  // repeat counts as playing.
  return Running() && (Repeat_ != 0 || int64_t{Position()} < int64_t{Length()} - 1);
}

const TPropertyTable& TOpalVideo::Properties() const {
  using R = TPropertyRows<TOpalVideo>;
  using T = TOpalVideo;
  static const TPropertyRow rows[] = {
      R::Field<PR_SOURCE, &T::Source_, &T::SetSource>(),
      R::Field<PR_REPEAT, &T::Repeat_, &T::SetRepeat>(),
      R::Field<PR_PAUSED, &T::Paused_, &T::SetPausedFlag>(),
      R::Computed<PR_ANIPAUSED, &T::AniPausedFlag, &T::SetAniPausedFlag>(),
      R::Field<PR_AUTOSCRAP, &T::AutoScrap_>(),
      R::Field<PR_REWINDONLOAD, &T::RewindOnLoad_>(),
      R::Field<PR_MUTEONLOAD, &T::MuteOnLoad_>(),
      R::Field<PR_VOLUME, &T::Volume_, &T::SetVolumeProp>(),
      R::Field<PR_BALANCE, &T::Balance_, &T::SetBalance>(),
      R::Field<PR_DELAY, &T::Delay_>(),
      R::Field<PR_ONPLAYEND, &T::OnPlayEnd>(),
      R::Field<PR_ONIDLE, &T::OnIdle>(),
      R::Field<PR_OVERLAY, &T::Overlay_, &T::SetOverlay>(),
      R::Field<PR_ZOOMX, &T::ZoomX_, Axis<&T::SetZoomProp, 0>>(),
      R::Field<PR_ZOOMY, &T::ZoomY_, Axis<&T::SetZoomProp, 1>>(),
      R::Computed<PR_INDEX, &T::Position, &T::SetIndex>(),
      R::Computed<PR_COUNT, &T::Length>(),
      R::Computed<PR_PLAYING, &T::IsPlayingNow>(),
  };
  // Built once, the rows are added to the base image's table.
  static const TPropertyTable table(TOpalCustomImage::Properties(), rows);
  return table;
}

// --- saved record ---

void TOpalVideo::SaveToStream(TStream& s) const {
  TOpalCustomImage::SaveToStream(s);
  WriteString(s, Source_);
  WriteByte(s, Repeat_);
  WriteByte(s, AutoScrap_);
  WriteByte(s, Paused_);
  WriteInt32(s, Volume_);
  WriteInt32(s, Balance_);
  WriteInt32(s, Delay_);
  // The live item position is saved, not ResumePos_.
  WriteInt32(s, Position());
  WriteByte(s, PlayState_);
  WriteString(s, OnPlayEnd);
  WriteString(s, OnIdle);
  WriteByte(s, RewindOnLoad_);
  WriteByte(s, Overlay_);
  WriteByte(s, MuteOnLoad_);
}

void TOpalVideo::LoadFromStream(TStream& s, int32_t version) {
  TOpalCustomImage::LoadFromStream(s, version);
  const std::string source = ReadString(s);
  Repeat_ = ReadByte(s) != 0 ? 1 : 0;
  AutoScrap_ = ReadByte(s) != 0 ? 1 : 0;
  const uint8_t paused = ReadByte(s) != 0 ? 1 : 0;
  Volume_ = ReadInt32(s);
  Balance_ = std::clamp(ReadInt32(s), -10000, 10000);
  const int32_t delay = ReadInt32(s);
  const int32_t position = ReadInt32(s);
  // States above 3 are read as 3, the fade-out state.
  const uint8_t state = std::min<uint8_t>(ReadByte(s), 3);
  OnPlayEnd = ReadString(s);
  OnIdle = ReadString(s);
  RewindOnLoad_ = version > 107 ? (ReadByte(s) != 0 ? 1 : 0) : 0;
  // Records older than version 112 load as overlays.
  Overlay_ = version >= 112 ? (ReadByte(s) != 0 ? 1 : 0) : 1;
  MuteOnLoad_ = version > 128 ? (ReadByte(s) != 0 ? 1 : 0) : 0;
  if (MuteOnLoad_ != 0) Volume_ = 0;
  // SetSource leaves the object stopped without an item, ready for the state calls below.
  SetSource(source);
  // Negative saved positions become 0; RewindOnLoad_ ignores the saved position.
  ResumePos_ = RewindOnLoad_ != 0 ? 0 : std::max(0, position);
  Paused_ = paused;
  // A saved fade-out first starts the video so SetPlayState(3) has an item to fade; without one
  // the object is deleted.
  if (state == 3) SetPlayState(0);
  // Delay_ is set before the final call so any fade uses the loaded delay.
  Delay_ = delay;
  SetPlayState(state);
}

void RegisterVideoComponents(TOpalBaseList& stage) {
  stage.SetKindFactory(LT_VIDEO, [](TOpalBaseList& s) -> TOpalObject* { return s.Create<TOpalVideo>(); });
}

}  // namespace opal
