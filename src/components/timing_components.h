// The components that act over time without showing anything: timers
// (kind 15) and property motions (kind 26).
#pragma once

namespace opal {

class TOpalBaseList;

// Joins them to a stage: CreateByKind then makes both kinds.
void RegisterTimingComponents(TOpalBaseList& stage);

}  // namespace opal
