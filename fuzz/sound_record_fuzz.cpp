// A sound object's saved record (the version from the first byte) read on
// a stage whose mixer knows two sounds, then updated for a few frames and
// saved again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "components/opal_sound.h"
#include "media/media_managers.h"
#include "media/wave_writer.h"
#include "stage/base_list.h"
#include "storage/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once per process: 8820 samples of the constant 1000, served as "a.wav"; "b.mid" opens as
  // an empty stream.
  static const std::string wave = opal::WaveFileBytes(std::vector<int16_t>(4410 * 2, 1000));
  if (size < 1) return 0;
  // The byte gives the version from its value mod 40 and the DirectSound setting from its top bit;
  // 0x85 gives version 113 with DirectSound on.
  const int32_t version = 100 + data[0] % 40;
  opal::TRecordingAudioDevice device(false);
  opal::TSoundMixer::TSettings settings;
  settings.DirectSound = (data[0] & 0x80) != 0;
  settings.DelayTime = 100;
  opal::TSoundMixer mixer(
      settings,
      [](const std::string& name) -> std::unique_ptr<opal::TStream> {
        // Any other name opens nothing, though Known below names only these two.
        if (name != "a.wav" && name != "b.mid") return nullptr;
        auto s = std::make_unique<opal::TMemoryStream>();
        if (name == "a.wav") s->Write(wave.data(), static_cast<int64_t>(wave.size()));
        return s;
      },
      &device, [] { return 0u; });
  mixer.Known = [](const std::string& name) { return name == "a.wav" || name == "b.mid"; };
  opal::TStageServices services;
  services.Mixer = &mixer;
  {
    opal::TOpalBaseList stage(services);
    opal::RegisterSoundComponents(stage);
    opal::TOpalObject* sound = stage.CreateByKind(opal::LT_SOUND);
    const uint64_t id = sound->Id();
    opal::TMemoryStream s(std::vector<uint8_t>(data + 1, data + size));
    try {
      // A record that fails to load ends this input.
      sound->LoadFromStream(s, version);
    } catch (const opal::EOpalError&) {
      return 0;
    }
    // Stage, mixer and device move by the same 15 ms each frame, 60 ms in all.
    for (int frame = 0; frame < 4; ++frame) {
      stage.Update(15);
      mixer.Advance(15);
      device.Advance(15);
    }
    // The sound may have ended and gone.
    if (opal::TOpalObject* still = stage.ById(id)) {
      opal::TMemoryStream again;
      still->SaveToStream(again);
    }
  }
  return 0;
}
