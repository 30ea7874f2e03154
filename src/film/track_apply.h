// The values of one visual track at one frame, written onto a control. The
// same walk serves the three bindings: on a stage the track's own object
// takes them at its place (PR_LEFT, PR_TOP, Priority = the track's); in a
// motion the one control that carries the motion takes them as MotionX /
// MotionY with the motion's base priority.
#pragma once

#include <cstdint>

#include "film/film_fields.h"
#include "film/frame_lists.h"

namespace opal {

class TOpalControl;

struct TTrackBinding {
  bool Motion = false;
  // Motion only: the control's Priority when the motion started.
  int32_t BasePriority = 0;
  // Added to every position (a relative motion's origin - the file's).
  TFilmPos Shift;
};

// Image, tile, label, box, particle and fire tracks that cover `frame` set
// their values on `target`; `starts` are the track's start values (a
// chained track's come from its link). Wipe and sound tracks set nothing.
void ApplyTrack(TOpalControl& target, const TCustomFrameList& track, const TFilmValues& starts, int64_t frame,
                const TTrackBinding& binding);

}  // namespace opal
