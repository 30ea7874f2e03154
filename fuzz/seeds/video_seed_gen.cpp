// Seeds of the video fuzz targets, written by our video writer and the
// video object's own record writer:
//   video_seed_gen CONTAINER_DIR RECORD_DIR
// Records carry the version less 100 in their first byte.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/opal_video.h"
#include "media/media_managers.h"
#include "platform/video_writer.h"
#include "seed_file.h"
#include "stage/base_list.h"
#include "stage/creation.h"
#include "storage/stream.h"

namespace {

// Builds a 16 by 8 clip cycling three colours with the given tone; WriteVideo hands back empty
// bytes and a reason on failure, and the run then stops with status 1 rather than writing an empty
// seed.
std::vector<uint8_t> Video(opal::TVideoSpec::TKind kind, int32_t toneHz) {
  opal::TVideoSpec spec;
  spec.Kind = kind;
  spec.Width = 16, spec.Height = 8;
  spec.Colours = {0xFF0000, 0x00FF00, 0x0000FF};
  spec.ToneHz = toneHz;
  std::string why;
  std::vector<uint8_t> bytes = opal::WriteVideo(spec, why);
  if (bytes.empty()) {
    std::fprintf(stderr, "video_seed_gen: %s\n", why.c_str());
    std::exit(1);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: video_seed_gen CONTAINER_DIR RECORD_DIR\n");
    return 2;
  }
  const std::string containers = argv[1], records = argv[2];
  using TKind = opal::TVideoSpec::TKind;
  // Kept apart because the mixer below serves these same bytes for every name a record opens.
  const std::vector<uint8_t> raw = Video(TKind::Raw, 300);
  opal::seeds::WriteSeed(containers + "/raw.avi", raw);
  opal::seeds::WriteSeed(containers + "/compressed.asf", Video(TKind::Compressed, 300));
  // A tone of 0 Hz is what sets this seed apart from raw.avi.
  opal::seeds::WriteSeed(containers + "/silent.avi", Video(TKind::Raw, 0));

  opal::TRecordingAudioDevice device(false);
  opal::TSoundMixer::TSettings settings;
  settings.DirectSound = false;
  // The opener ignores the name and the Known check accepts any, so each record's "a.avi" opens
  // the raw clip written above.
  opal::TSoundMixer mixer(
      settings, [&raw](const std::string&) -> std::unique_ptr<opal::TStream> { return std::make_unique<opal::TMemoryStream>(raw); },
      &device, [] { return 0u; });
  mixer.Known = [](const std::string&) { return true; };
  opal::TStageServices services;
  services.Mixer = &mixer;
  opal::TOpalBaseList stage(services);
  stage.SetSize(64, 48);
  opal::RegisterVideoComponents(stage);
  using V = opal::TPropValue;
  // Each key becomes a record's file name; each inner map pairs a property id with the value
  // applied at creation.
  const std::map<std::string, std::map<int, V>> videos = {
      {"frames", {{opal::PR_SOURCE, V::OfStr("a.avi")}, {opal::PR_OVERLAY, V::OfFlag(false)}, {opal::PR_REPEAT, V::OfFlag(true)}}},
      {"overlay", {{opal::PR_SOURCE, V::OfStr("a.avi")}, {opal::PR_ZOOMX, V::OfInt(512)}, {opal::PR_ONPLAYEND, V::OfStr("e.osb")}}},
      {"paused", {{opal::PR_SOURCE, V::OfStr("a.avi")}, {opal::PR_PAUSED, V::OfFlag(true)}, {opal::PR_DELAY, V::OfInt(100)}}},
  };
  for (const auto& [name, props] : videos) {
    auto* v = static_cast<opal::TOpalVideo*>(stage.CreateByKind(opal::LT_VIDEO));
    opal::ApplyCreationProperties(*v, opal::CreationValuesOf(props));
    // A positive delay starts the video in play state 1, otherwise 0: "paused", with its delay of
    // 100, gets 1.
    v->SetPlayState(opal::GetPropValue(*v, opal::PR_DELAY).Int > 0 ? 1 : 0);
    opal::TMemoryStream out;
    v->SaveToStream(out);
    std::vector<uint8_t> bytes = out.Bytes();
    // The fuzz targets read 100 + byte % 40 as the version, so a byte of 25 reads back as 125;
    // this matches kSaveVersion only while it lies in 100..139.
    bytes.insert(bytes.begin(), static_cast<uint8_t>(opal::kSaveVersion - 100));
    opal::seeds::WriteSeed(records + "/" + name + ".rec", bytes);
  }
  return 0;
}
