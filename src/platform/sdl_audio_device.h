// The system's sound output through SDL: 44 100 Hz, 16-bit stereo, pulled
// by SDL's audio thread.
#pragma once

#include <memory>
#include <string>

#include "platform/audio_device.h"

namespace opal {

class TSdlAudioDevice : public AudioDevice {
 public:
  // None (and `why`) when no output device can be opened.
  static std::unique_ptr<TSdlAudioDevice> Open(std::string& why);
  ~TSdlAudioDevice() override;

 private:
  TSdlAudioDevice() = default;
  static void Callback(void* self, uint8_t* stream, int len);
  uint32_t Id_ = 0;
};

}  // namespace opal
