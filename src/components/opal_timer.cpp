/*
 * Queues a timer's notify handler on the game clock. Restart clears the timer's pending events and
 * resets LastTick_; it runs whenever the handler, delay or pause changes. Update checks the time
 * each tick. It posts only when no run of the handler is already queued, and it sets Fired_, which
 * lets an auto-scrapped timer ask to be dropped once that run has finished.
 */
#include "components/opal_timer.h"

#include "common/run_state.h"
#include "stage/base_list.h"
#include "stage/property_table.h"
#include "storage/stream.h"

namespace opal {

namespace {

uint32_t Now() { return RunState().GameTimeMs; }

}  // namespace

void TOpalTimer::Restart() {
  if (Owner() != nullptr) Owner()->Events.RemovePendingOf(this);
  LastTick_ = Now();
}

void TOpalTimer::SetOnNotify(const std::string& handler) {
  OnNotify_ = handler;
  Restart();
}

void TOpalTimer::SetDelay(int32_t ms) {
  Delay_ = ms;
  Restart();
}

void TOpalTimer::SetPausedFlag(bool on) {
  if ((Paused_ != 0) == on) return;
  Paused_ = on ? 1 : 0;
  Restart();
}

bool TOpalTimer::RunQueued() const { return Owner() != nullptr && Owner()->Events.Queued(this, PR_ONNOTIFY); }

bool TOpalTimer::Update(int32_t) {
  // A true result asks for the timer to be removed once its run has left the queue.
  if (Fired_ != 0 && AutoScrap_ != 0) return !RunQueued();
  // A negative delay never fires. A delay of 0 fires on every update on which no run is queued.
  if (Delay_ < 0 || Paused_ != 0) return false;
  if (Delay_ > 0) {
    // Example: with Delay_ 100, LastTick_ 1000 and a clock of 1250, the timer fires and LastTick_
    // becomes 1100, so the next update is already due.
    if (Now() - LastTick_ < static_cast<uint32_t>(Delay_)) return false;
    // From the last tick, not from now, so the interval does not drift.
    LastTick_ += static_cast<uint32_t>(Delay_);
  }
  if (RunQueued() || Owner() == nullptr) return false;
  Owner()->Events.Post(this, OnNotify_, {}, PR_ONNOTIFY);
  Fired_ = 1;
  return false;
}

const TPropertyTable& TOpalTimer::Properties() const {
  using R = TPropertyRows<TOpalTimer>;
  using T = TOpalTimer;
  static const TPropertyRow rows[] = {
      R::Field<PR_ONNOTIFY, &T::OnNotify_, &T::SetOnNotify>(),
      R::Field<PR_DELAY, &T::Delay_, &T::SetDelay>(),
      R::Field<PR_PAUSED, &T::Paused_, &T::SetPausedFlag>(),
      R::Field<PR_AUTOSCRAP, &T::AutoScrap_>(),
  };
  static const TPropertyTable table(TOpalComponent::Properties(), rows);
  return table;
}

void TOpalTimer::SaveToStream(TStream& s) const {
  TOpalComponent::SaveToStream(s);
  WriteString(s, OnNotify_);
  WriteInt32(s, Delay_);
  WriteByte(s, Paused_);
  WriteByte(s, AutoScrap_);
  WriteByte(s, Fired_);
}

void TOpalTimer::LoadFromStream(TStream& s, int32_t version) {
  TOpalComponent::LoadFromStream(s, version);
  OnNotify_ = ReadString(s);
  Delay_ = ReadInt32(s);
  Paused_ = ReadByte(s) != 0 ? 1 : 0;
  if (version > 103) {
    AutoScrap_ = ReadByte(s) != 0 ? 1 : 0;
    Fired_ = ReadByte(s) != 0 ? 1 : 0;
  }
  // The tick time is not saved, so a loaded timer counts its interval from the moment of loading.
  // Versions up to 103 keep AutoScrap_ and Fired_ at 0.
  LastTick_ = Now();
}

}  // namespace opal
