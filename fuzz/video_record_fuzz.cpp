// A video object's saved record (the version from the first byte) read on a
// stage whose mixer knows one short video, then updated and drawn for a few
// frames with the overlay step, and saved again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "components/opal_video.h"
#include "media/media_managers.h"
#include "platform/video_writer.h"
#include "stage/base_list.h"
#include "storage/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once per process, then copied into each stream the opener returns.
  static const std::vector<uint8_t> video = [] {
    opal::TVideoSpec spec;
    spec.Width = 16, spec.Height = 8;
    spec.Colours = {0xFF0000, 0x00FF00, 0x0000FF};
    spec.ToneHz = 300;
    std::string why;
    return opal::WriteVideo(spec, why);
  }();
  if (size < 1) return 0;
  const int32_t version = 100 + data[0] % 40;
  opal::TRecordingAudioDevice device(false);
  opal::TSoundMixer::TSettings settings;
  settings.DirectSound = false;
  // The top bit of the version byte also switches UseWMP; 0x93 gives version 119 with it on.
  settings.UseWMP = (data[0] & 0x80) != 0;
  opal::TSoundMixer mixer(
      settings,
      [](const std::string& name) -> std::unique_ptr<opal::TStream> {
        // "gone.avi" passes the Known check below but opens nothing, so a record naming it reaches
        // the open step and gets no stream.
        if (name != "a.avi") return nullptr;
        return std::make_unique<opal::TMemoryStream>(video);
      },
      &device, [] { return 0u; });
  mixer.Known = [](const std::string& name) { return name == "a.avi" || name == "gone.avi"; };
  opal::TDIBX screen;
  // The screen matches the stage's 64 by 48 size, so drawing covers the whole stage.
  screen.SetSize(64, 48, 32);
  opal::TStageServices services;
  services.Mixer = &mixer;
  services.Screen = &screen;
  {
    opal::TOpalBaseList stage(services);
    stage.SetSize(64, 48);
    opal::RegisterVideoComponents(stage);
    opal::TOpalObject* obj = stage.CreateByKind(opal::LT_VIDEO);
    // Put under the active base before loading, so the loaded record is updated and drawn with the
    // stage.
    obj->SetParent(stage.ActiveBase());
    const uint64_t id = obj->Id();
    opal::TMemoryStream s(std::vector<uint8_t>(data + 1, data + size));
    try {
      obj->LoadFromStream(s, version);
    } catch (const opal::EOpalError&) {
      return 0;
    }
    for (int frame = 0; frame < 4; ++frame) {
      stage.Update(40);
      mixer.Advance(40);
      stage.Draw();
      // ById gives null once the video is gone, and the cast then gives null too, so the overlay
      // step is skipped.
      if (auto* v = dynamic_cast<opal::TOpalVideo*>(stage.ById(id))) v->DrawOverlay(screen);
      stage.ClearDirty();
    }
    if (opal::TOpalObject* still = stage.ById(id)) {
      opal::TMemoryStream again;
      still->SaveToStream(again);
    }
  }
  return 0;
}
