// TOpalTimer (kind 15): queues its notify handler at a fixed interval of
// the game clock, one event at a time, catching up one interval per update
// while a run is still queued or running.
#pragma once

#include <cstdint>
#include <string>

#include "stage/opal_object.h"

namespace opal {

class TOpalTimer : public TOpalComponent {
 public:
  using TOpalComponent::TOpalComponent;
  uint8_t Kind() const override { return LT_TIMER; }
  uint32_t ClassBit() const override { return pc::Timer; }
  const TPropertyTable& Properties() const override;
  // Paused timers are still visited: an auto-scrapped one that has run
  // goes once its run has finished.
  bool Update(int32_t elapsedMs) override;
  void SaveToStream(TStream& s) const override;
  void LoadFromStream(TStream& s, int32_t version) override;

  const std::string& OnNotify() const { return OnNotify_; }
  int32_t Delay() const { return Delay_; }
  bool Fired() const { return Fired_ != 0; }
  uint32_t LastTick() const { return LastTick_; }

 private:
  // Drops the pending events and starts the interval from now.
  void Restart();
  void SetOnNotify(const std::string& handler);
  void SetDelay(int32_t ms);
  void SetPausedFlag(bool on);
  bool RunQueued() const;

  std::string OnNotify_;
  int32_t Delay_ = 0;
  uint8_t Paused_ = 0, AutoScrap_ = 0, Fired_ = 0;
  uint32_t LastTick_ = 0;
};

}  // namespace opal
