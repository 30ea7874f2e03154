// What the media commands ask of a sound or video object: its play state
// (0 playing, 1 playing with fade-in, 2 stopped, 3 stopping with
// fade-out) and a restart from the beginning.
#pragma once

#include <cstdint>

namespace opal {

class TMediaPlayback {
 public:
  virtual ~TMediaPlayback() = default;
  virtual uint8_t PlayState() const = 0;
  virtual void SetPlayState(uint8_t state) = 0;
  virtual void Replay() = 0;
};

}  // namespace opal
