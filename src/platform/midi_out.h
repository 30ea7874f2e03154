// MidiOut: a MIDI output port the sequencer sends to, event by event.
// TFluidMidiOut is the synthesiser: FluidSynth playing into the sound
// device with a sound font (OPAL_SOUNDFONT, else the GM font of the
// system).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio_device.h"

namespace opal {

// Short messages are packed status | data1 << 8 | data2 << 16.
class TMidiOut {
 public:
  virtual ~TMidiOut() = default;
  virtual void Short(uint32_t message) = 0;
  virtual void Long(const uint8_t* data, size_t size) = 0;
  // Silences everything and returns the controllers to their defaults.
  virtual void Reset() {}
};

// The sound font the synthesiser loads: OPAL_SOUNDFONT when set, else the
// system's; empty when there is none (MIDI is then silent).
std::string SoundFontPath();

// The synthesiser as an output on `device` (which pulls its sound); none
// when FluidSynth cannot start or no sound font loads.
std::unique_ptr<TMidiOut> OpenFluidMidiOut(AudioDevice* device, std::string& why);

}  // namespace opal
