/*
 * Drives a FluidSynth software synthesiser as a MIDI output and mixes its sound into an audio
 * device. OpenFluidMidiOut finds a sound font through SoundFontPath, builds settings and a synth,
 * and hands both to TFluidMidiOut, which then owns them. TFluidMidiOut registers itself as an
 * audio source on construction. From then on, Short, Long and Reset feed MIDI messages to the
 * synth, while Render pulls stereo samples from it.
 */
#include <fluidsynth.h>
#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "platform/midi_out.h"

namespace opal {

namespace {

// True only for an existing regular file, so directories and empty paths are rejected.
bool IsFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class TFluidMidiOut : public TMidiOut, public TAudioSource {
 public:
  TFluidMidiOut(AudioDevice* device, fluid_settings_t* settings, fluid_synth_t* synth)
      : Device_(device), Settings_(settings), Synth_(synth) {
    if (Device_ != nullptr) Device_->AddSource(this);
  }
  // Detaches from the device before freeing the synth that Render uses.
  ~TFluidMidiOut() override {
    if (Device_ != nullptr) Device_->RemoveSource(this);
    delete_fluid_synth(Synth_);
    delete_fluid_settings(Settings_);
  }
  // A packed short message: status in the low byte, then two 7-bit data bytes. A note-on with
  // velocity 0 is handled as a note-off. Pitch bend joins the two data bytes into 14 bits, e.g. d1
  // 0 and d2 64 give 8192.
  void Short(uint32_t m) override {
    const int status = m & 0xFF, ch = status & 0x0F, d1 = (m >> 8) & 0x7F, d2 = (m >> 16) & 0x7F;
    switch (status & 0xF0) {
      case 0x80: fluid_synth_noteoff(Synth_, ch, d1); break;
      case 0x90: d2 == 0 ? fluid_synth_noteoff(Synth_, ch, d1) : fluid_synth_noteon(Synth_, ch, d1, d2); break;
      case 0xA0: fluid_synth_key_pressure(Synth_, ch, d1, d2); break;
      case 0xB0: fluid_synth_cc(Synth_, ch, d1, d2); break;
      case 0xC0: fluid_synth_program_change(Synth_, ch, d1); break;
      case 0xD0: fluid_synth_channel_pressure(Synth_, ch, d1); break;
      case 0xE0: fluid_synth_pitch_bend(Synth_, ch, d1 | d2 << 7); break;
      default: break;
    }
  }
  void Long(const uint8_t* data, size_t size) override {
    // Without the framing F0 … F7.
    if (size < 2 || data[0] != 0xF0) return;
    // The body skips the leading F0 and, when present, the trailing F7. For F0 41 10 F7 that
    // leaves 2 bytes.
    const size_t body = size - (data[size - 1] == 0xF7 ? 2 : 1);
    fluid_synth_sysex(Synth_, reinterpret_cast<const char*>(data + 1), static_cast<int>(body), nullptr, nullptr,
                      nullptr, 0);
  }
  void Reset() override { fluid_synth_system_reset(Synth_); }
  // The synth writes interleaved stereo into Scratch_: left at even, right at odd indexes. The
  // result is added into `out`, which must hold frames × 2 samples.
  void Render(int16_t* out, size_t frames) override {
    Scratch_.assign(frames * 2, 0);
    fluid_synth_write_s16(Synth_, static_cast<int>(frames), Scratch_.data(), 0, 2, Scratch_.data(), 1, 2);
    for (size_t i = 0; i < frames * 2; ++i) out[i] = SaturatingAdd(out[i], Scratch_[i]);
  }

 private:
  AudioDevice* Device_;
  fluid_settings_t* Settings_;
  fluid_synth_t* Synth_;
  std::vector<int16_t> Scratch_;
};

}  // namespace

std::string SoundFontPath() {
  // A set variable that names no regular file yields "" without trying the default paths.
  if (const char* env = std::getenv("OPAL_SOUNDFONT")) return IsFile(env) ? env : "";
  for (const char* p : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2"})
    if (IsFile(p)) return p;
  return "";
}

std::unique_ptr<TMidiOut> OpenFluidMidiOut(AudioDevice* device, std::string& why) {
  const std::string font = SoundFontPath();
  if (font.empty()) {
    why = "no sound font";
    return nullptr;
  }
  // Silences the library's warning, info and debug logging.
  fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
  fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
  fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kOutputRate);
  fluid_settings_setint(settings, "synth.reverb.active", 0);
  fluid_settings_setint(settings, "synth.chorus.active", 0);
  fluid_synth_t* synth = new_fluid_synth(settings);
  // On failure, whatever was created is freed here, because no TFluidMidiOut exists yet to own it.
  if (synth == nullptr || fluid_synth_sfload(synth, font.c_str(), 1) == FLUID_FAILED) {
    if (synth != nullptr) delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    why = "the synthesiser cannot load " + font;
    return nullptr;
  }
  return std::make_unique<TFluidMidiOut>(device, settings, synth);
}

}  // namespace opal
