/*
 * Writes one visual track's values at one frame onto a control. ApplyTrack returns early for a
 * frame the track does not cover, then builds a TTrackWriter and switches on the track type. The
 * writer holds the target, the frame's step in the track, the start values that override the
 * track's own, and the position shift. Every Int and Real call interpolates at that one step. In a
 * motion binding, positions go to MotionX/MotionY rather than left/top, an image track stores its
 * priority as an offset, and particle emission is not written.
 */
#include "film/track_apply.h"

#include "common/error.h"
#include "components/brio_collection.h"
#include "components/custom_image.h"
#include "components/opal_particle.h"
#include "film/film_manager.h"
#include "film/interpolate.h"
#include "stage/opal_control.h"
#include "stage/properties.h"

namespace opal {

namespace {

// One track's values for a frame, written onto a control.
class TTrackWriter {
 public:
  // At_ is computed once from the track and frame, so every interpolation this writer makes uses
  // the same step.
  TTrackWriter(TOpalControl& target, const TCustomFrameList& track, const TFilmValues& starts, TFilmPos shift,
               int64_t frame, bool motion)
      : C_(target), Motion_(motion), Starts_(starts), Shift_(shift), At_(StepOf(track, frame)) {}

  // Returns the entry named `name` from the start values only when it holds exactly T. A missing
  // entry, or one of another type, falls back to the track's own start value.
  template <typename T>
  T Start(const char* name, T own) const {
    const auto it = Starts_.find(name);
    return it != Starts_.end() && std::holds_alternative<T>(it->second) ? std::get<T>(it->second) : own;
  }
  int32_t Int(uint8_t mode, int32_t from, int32_t to) const { return Interpolate(mode, from, to, At_); }
  double Real(uint8_t mode, double from, double to) const { return InterpolateF(mode, from, to, At_); }
  // Only the Real member is filled; the rest of the TPropValue keeps its defaults.
  void SetReal(int id, double v) {
    TPropValue p;
    p.Real = v;
    C_.SetProperty(id, p);
  }
  bool InMotion() const { return Motion_; }
  void Set(int id, int32_t v) { C_.SetProperty(id, TPropValue::OfInt(v)); }
  void Flag(int id, bool v) { C_.SetProperty(id, TPropValue::OfFlag(v)); }
  void Str(int id, const std::string& v) {
    TPropValue p;
    p.Str = v;
    C_.SetProperty(id, p);
  }

  // Step 3 and 4: the position, moved by the origin of a relative film.
  TFilmPos Position(const char* name, TFilmPos own, TFilmPos end, uint8_t modeX, uint8_t modeY) const {
    const TFilmPos start = Start(name, own);
    return {Int(modeX, Shifted(start.X, Shift_.X), Shifted(end.X, Shift_.X)),
            Int(modeY, Shifted(start.Y, Shift_.Y), Shifted(end.Y, Shift_.Y))};
  }
  // The position: the motion's place, or the object's own.
  void MoveTo(TFilmPos p) {
    if (Motion_) {
      C_.MotionX = p.X;
      C_.MotionY = p.Y;
    } else {
      C_.SetLeft(p.X);
      C_.SetTop(p.Y);
    }
  }
  // Width and height from the corners of the start and end rectangles.
  TFilmPos Extent(TFilmPos pos, TFilmPos posStart, TFilmPos posEnd, TFilmPos sizeStart, TFilmPos sizeEnd,
                  uint8_t modeX, uint8_t modeY) const {
    const int32_t right = Int(modeX, Corner(posStart.X, sizeStart.X), Corner(posEnd.X, sizeEnd.X));
    const int32_t bottom = Int(modeY, Corner(posStart.Y, sizeStart.Y), Corner(posEnd.Y, sizeEnd.Y));
    return {FilmSaturate(int64_t{right} - pos.X + 1), FilmSaturate(int64_t{bottom} - pos.Y + 1)};
  }
  void Alpha(int32_t start, int32_t end) {
    // Both ends 0 are written as 255 directly, without going through FilmAlpha.
    Set(PR_ALPHA, start == 0 && end == 0 ? 255 : Int(0, FilmAlpha(start), FilmAlpha(end)));
  }
  void Zoom(uint8_t modeX, double startX, double endX, uint8_t modeY, double startY, double endY) {
    Set(PR_ZOOMX, Int(modeX, ZoomFixed(startX), ZoomFixed(endX)));
    Set(PR_ZOOMY, Int(modeY, ZoomFixed(startY), ZoomFixed(endY)));
  }
  void Angle(uint8_t mode, int32_t start, int32_t end) {
    // Both ends 0 write angle 0 without interpolating. Otherwise the integer ends are interpolated
    // as reals before AngleProperty converts them.
    Set(PR_ANGLE, start == 0 && end == 0 ? 0 : AngleProperty(InterpolateF(mode, start, end, At_)));
  }
  void Clip(uint8_t modeX, uint8_t modeY, TFilmPos posStart, TFilmPos sizeStart, TFilmPos posEnd, TFilmPos sizeEnd) {
    const int32_t w = Int(modeX, sizeStart.X, sizeEnd.X);
    const int32_t h = Int(modeY, sizeStart.Y, sizeEnd.Y);
    // If either interpolated clip size falls below 1, all four clip properties are written as 0
    // together, so no partial clip is left on the control.
    const bool whole = w < 1 || h < 1;
    Set(PR_CLIPLEFT, whole ? 0 : Int(modeX, posStart.X, posEnd.X));
    Set(PR_CLIPTOP, whole ? 0 : Int(modeY, posStart.Y, posEnd.Y));
    Set(PR_CLIPWIDTH, whole ? 0 : w);
    Set(PR_CLIPHEIGHT, whole ? 0 : h);
  }
  void Flips(const TCustomFrameList& t) {
    Flag(PR_FLIPH, t.FlipH != 0);
    Flag(PR_FLIPV, t.FlipV != 0);
  }
  // A colour 0x00BBGGRR channel by channel, linear.
  int32_t Colour(int32_t from, int32_t to) const {
    // Equal ends return `from` unchanged, including its top byte. Otherwise only the three low
    // bytes are rebuilt. Each channel is interpolated on its own and masked to 8 bits, so one
    // channel cannot carry into the next.
    if (from == to) return from;
    int32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
      out |= (Int(0, (from >> shift) & 0xFF, (to >> shift) & 0xFF) & 0xFF) << shift;
    return out;
  }

  // The control is referenced, not owned; it must outlive the writer.
  TOpalControl& C_;
  const bool Motion_;

 private:
  // The sum is taken in 64 bits before FilmSaturate, so large shifts cannot overflow int32.
  static int32_t Shifted(int32_t v, int32_t by) { return FilmSaturate(int64_t{v} + by); }
  // The last pixel covered, inclusive: pos 10 and size 20 give 29.
  int32_t Corner(int32_t pos, int32_t size) const { return FilmSaturate(int64_t{pos} + size - 1); }
  // A reference: the start values must outlive the writer.
  const TFilmValues& Starts_;
  TFilmPos Shift_;
  TTrackStep At_;
};

// Shared by image, tile and label tracks. It moves the control, then sets zoom, alpha, source clip
// and flips, each start value overridable by name.
void ImageValues(TTrackWriter& w, const TCustomImageFrameList& t) {
  w.MoveTo(w.Position("PosStart", t.PosStart, t.PosEnd, t.PosModeX, t.PosModeY));
  w.Zoom(t.ZoomXMode, w.Start("ZoomXStart", t.ZoomXStart), t.ZoomXEnd, t.ZoomYMode, w.Start("ZoomYStart", t.ZoomYStart),
         t.ZoomYEnd);
  w.Alpha(w.Start("AlphaStart", t.AlphaStart), t.AlphaEnd);
  w.Clip(t.SrcModeX, t.SrcModeY, w.Start("SrcPosStart", t.SrcPosStart), w.Start("SrcSizeStart", t.SrcSizeStart),
         t.SrcPosEnd, t.SrcSizeEnd);
  w.Flips(t);
}

// The picture of frame `index` of an image or tile track on the control.
void ShowPicture(TOpalControl& target, const TImageFrameList& t, int32_t index) {
  // A null picture shows nothing new, so the control keeps whatever it showed before.
  const TBrioItemFrame* picture = t.Picture(index);
  if (picture != nullptr) target.ShowMotionPicture(picture->Pixels.get(), picture->Mask.get());
}

// The emitter of a particle track: its source, motion and parameters, and
// the emission the track gives instead of the emitter's expressions.
void ParticleValues(TTrackWriter& w, TOpalControl& target, const TParticleFrameList& t) {
  // Source, motion kind, index and the three parameters are written to any target. The emission
  // itself is written only when the target is a TOpalParticle.
  w.Str(PR_SOURCE, t.ResolvedName());
  w.Set(PR_PARTMOTION, t.MotionKind);
  w.Set(PR_INDEX, t.ParticleIndex);
  w.SetReal(PR_PARAM1, w.Real(0, w.Start("Param1Start", t.Param1Start), t.Param1End));
  w.SetReal(PR_PARAM2, w.Real(0, w.Start("Param2Start", t.Param2Start), t.Param2End));
  w.SetReal(PR_PARAM3, w.Real(0, w.Start("Param3Start", t.Param3Start), t.Param3End));
  auto* emitter = dynamic_cast<TOpalParticle*>(&target);
  if (emitter == nullptr) return;
  const int32_t interval = w.Int(0, w.Start("IntervalStart", t.IntervalStart), t.IntervalEnd);
  const int32_t range = w.Int(0, w.Start("IntervalRangeStart", t.IntervalRangeStart), t.IntervalRangeEnd);
  TOpalParticleParam e;
  // The base is the interval minus half the range, so the range is centred on the interval.
  // Interval 100 with range 30 gives base 85; range 31 also gives 85, because the half is
  // truncated.
  e.IntervalBase = FilmSaturate(int64_t{interval} - range / 2);
  e.IntervalRange = range;
  e.EmitX = w.Int(t.EmitModeX, w.Start("EmitXStart", t.EmitXStart), t.EmitXEnd);
  e.EmitY = w.Int(t.EmitModeY, w.Start("EmitYStart", t.EmitYStart), t.EmitYEnd);
  e.RangeX = w.Int(0, w.Start("EmitRangeXStart", t.EmitRangeXStart), t.EmitRangeXEnd);
  e.RangeY = w.Int(0, w.Start("EmitRangeYStart", t.EmitRangeYStart), t.EmitRangeYEnd);
  emitter->Emission = e;
}

}  // namespace

void ApplyTrack(TOpalControl& target, const TCustomFrameList& track, const TFilmValues& starts, int64_t frame,
                const TTrackBinding& binding) {
  // A frame outside the track leaves the control exactly as it was.
  if (!track.Covers(frame)) return;
  TTrackWriter w(target, track, starts, binding.Shift, frame, binding.Motion);
  // In a motion, the track's priority is added to the motion's base priority with saturation: base
  // 10 and track 3 give 13. On a stage, the track's own priority is used.
  const int32_t priority =
    binding.Motion ? FilmSaturate(int64_t{binding.BasePriority} + track.TrackPriority) : track.TrackPriority;
  switch (track.Type()) {
    case TFilmTrackType::Image: {
      const auto& t = static_cast<const TImageFrameList&>(track);
      ImageValues(w, t);
      w.Angle(t.AngleMode, w.Start("AngleStart", t.AngleStart), t.AngleEnd);
      if (binding.Motion) {
        // In a motion, an image track stores only its own priority as an offset. The combined
        // priority is not applied here.
        target.PriorityOffset = t.TrackPriority;
      } else {
        target.SetPriority(priority);
      }
      // The picture index is looked up relative to the track's effective start. A negative index
      // skips the per-frame offset and size writes below.
      const int32_t index = t.FrameAt(int64_t{frame} - t.EffectiveStart());
      ShowPicture(target, t, index);
      if (index >= 0) {
        const TCustomFrame& f = t.Frames[static_cast<size_t>(index)];
        // The offset is the anchor minus the frame's own offset: anchor 16 and frame offset 4 give
        // 12.
        w.Set(PR_OFFSETX, FilmSaturate(int64_t{t.Anchor.X} - f.OffsetX));
        w.Set(PR_OFFSETY, FilmSaturate(int64_t{t.Anchor.Y} - f.OffsetY));
      }
      if (index >= 0 && !binding.Motion) {
        // The object's own size follows the picture and its zoom.
        if (auto* image = dynamic_cast<TOpalCustomImage*>(&target)) image->UpdateSize();
      } else if (index >= 0) {
        // In a motion, the size is the frame's size scaled by the interpolated fixed-point zoom
        // over 256. Zoom 512 and width 40 give 80.
        const TCustomFrame& f = t.Frames[static_cast<size_t>(index)];
        const int32_t zoomX = w.Int(t.ZoomXMode, ZoomFixed(w.Start("ZoomXStart", t.ZoomXStart)), ZoomFixed(t.ZoomXEnd));
        const int32_t zoomY = w.Int(t.ZoomYMode, ZoomFixed(w.Start("ZoomYStart", t.ZoomYStart)), ZoomFixed(t.ZoomYEnd));
        w.Set(PR_WIDTH, FilmSaturate(int64_t{zoomX} * f.Width / 256));
        w.Set(PR_HEIGHT, FilmSaturate(int64_t{zoomY} * f.Height / 256));
      }
      w.Flag(PR_CAPTUREMASK, true);
      break;
    }
    case TFilmTrackType::Tile: {
      const auto& t = static_cast<const TTileFrameList&>(track);
      // The tile's size is derived from the interpolated position, so it is computed before
      // ImageValues moves the control.
      const TFilmPos pos = w.Position("PosStart", t.PosStart, t.PosEnd, t.PosModeX, t.PosModeY);
      const TFilmPos size = w.Extent(pos, w.Start("PosStart", t.PosStart), t.PosEnd, w.Start("SizeStart", t.SizeStart),
                                     t.SizeEnd, t.PosModeX, t.PosModeY);
      w.Set(PR_WIDTH, size.X);
      w.Set(PR_HEIGHT, size.Y);
      ShowPicture(target, t, t.FrameAt(int64_t{frame} - t.EffectiveStart()));
      ImageValues(w, t);
      target.SetPriority(priority);
      w.Set(PR_DISTANCEX, t.DistanceX);
      w.Set(PR_DISTANCEY, t.DistanceY);
      w.Set(PR_OFFSETX, t.Anchor.X);
      w.Set(PR_OFFSETY, t.Anchor.Y);
      const TFilmPos scroll = w.Start("ScrollStart", t.ScrollStart);
      w.Set(PR_SCROLLX, w.Int(t.ScrollModeX, scroll.X, t.ScrollEnd.X));
      w.Set(PR_SCROLLY, w.Int(t.ScrollModeY, scroll.Y, t.ScrollEnd.Y));
      break;
    }
    case TFilmTrackType::Label: {
      const auto& t = static_cast<const TLabelFrameList&>(track);
      // The font and text go in before ImageValues and the angle.
      w.Str(PR_FONTNAME, t.FontName);
      w.Set(PR_FONTHEIGHT, t.FontHeight);
      w.Set(PR_LINESPACE, t.LineSpace);
      w.Set(PR_FONTCOLOR, t.FontColor);
      w.Set(PR_FONTSTYLE, t.FontStyle);
      w.Flag(PR_ANTIALIAS, t.AntiAlias != 0);
      w.Set(PR_HALIGN, t.HAlign);
      w.Str(PR_TEXT, t.Text);
      target.SetPriority(priority);
      ImageValues(w, t);
      w.Set(PR_OFFSETX, t.Anchor.X);
      w.Set(PR_OFFSETY, t.Anchor.Y);
      w.Angle(t.AngleMode, w.Start("AngleStart", t.AngleStart), t.AngleEnd);
      break;
    }
    case TFilmTrackType::Box:
    case TFilmTrackType::Particle:
    case TFilmTrackType::Fire: {
      const auto& t = static_cast<const TRectFrameList&>(track);
      // The start position is kept apart because Extent needs the unshifted start corner.
      const TFilmPos posStart = w.Start("PosStart", t.PosStart);
      const TFilmPos pos = w.Position("PosStart", t.PosStart, t.PosEnd, t.PosModeX, t.PosModeY);
      w.MoveTo(pos);
      target.SetPriority(priority);
      w.Clip(t.SrcModeX, t.SrcModeY, w.Start("SrcPosStart", t.SrcPosStart), w.Start("SrcSizeStart", t.SrcSizeStart),
             t.SrcPosEnd, t.SrcSizeEnd);
      // Fire writes its original size, zoom and power, then leaves the switch. It skips the width,
      // height, alpha and particle writes below. Its original size is interpolated with the
      // position modes.
      if (track.Type() == TFilmTrackType::Fire) {
        const auto& fire = static_cast<const TFireFrameList&>(track);
        const TFilmPos size = w.Start("SizeStart", t.SizeStart);
        w.Set(PR_ORIGWIDTH, w.Int(t.PosModeX, size.X, t.SizeEnd.X));
        w.Set(PR_ORIGHEIGHT, w.Int(t.PosModeY, size.Y, t.SizeEnd.Y));
        w.Zoom(fire.ZoomXMode, w.Start("ZoomXStart", fire.ZoomXStart), fire.ZoomXEnd, fire.ZoomYMode,
               w.Start("ZoomYStart", fire.ZoomYStart), fire.ZoomYEnd);
        w.Set(PR_POWER, fire.Power);
        break;
      }
      const TFilmPos size = w.Extent(pos, posStart, t.PosEnd, w.Start("SizeStart", t.SizeStart), t.SizeEnd,
                                     t.PosModeX, t.PosModeY);
      w.Set(PR_WIDTH, size.X);
      w.Set(PR_HEIGHT, size.Y);
      w.Alpha(w.Start("AlphaStart", t.AlphaStart), t.AlphaEnd);
      // Emission values are written only on a stage, never in a motion.
      if (track.Type() == TFilmTrackType::Particle && !w.InMotion()) {
        ParticleValues(w, target, static_cast<const TParticleFrameList&>(track));
      }
      if (track.Type() == TFilmTrackType::Box) {
        const auto& box = static_cast<const TBoxFrameList&>(track);
        w.Set(PR_COLOR, w.Colour(w.Start("ColorStart", box.ColorStart), box.ColorEnd));
        const int32_t border = w.Start("BorderWidthStart", box.BorderWidthStart);
        // Equal border ends are written as they are, without interpolating.
        w.Set(PR_BORDERWIDTH, border == box.BorderWidthEnd ? border : w.Int(0, border, box.BorderWidthEnd));
        w.Set(PR_BORDERCOLOR, w.Colour(w.Start("BorderColorStart", box.BorderColorStart), box.BorderColorEnd));
      }
      break;
    }
    // Wipe and sound tracks reach here after the coverage check but write nothing.
    case TFilmTrackType::Wipe:
    case TFilmTrackType::Sound:
      break;
  }
}

}  // namespace opal
