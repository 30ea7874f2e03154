// Film playback speed: SetFrame of a film of 500 tracks (boxes and images in
// turn, every one moving, resizing or fading over the whole film) on a
// 1280 x 720 stage with the image classes, beside memcpy of one 1280 x 720
// frame of 32-bit pixels (SetFrame time / memcpy time is the cost of a
// frame's track updates in frame copies). The objects are made by the first
// frame; each measured frame moves every one of them. Image tracks carry no
// picture here: their position, zoom, angle, alpha and clip are set, not
// their pixels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "components/image_components.h"
#include "film/film_manager.h"
#include "stage/base_list.h"

namespace {

constexpr int32_t kTracks = 500;
constexpr int32_t kLength = 600;
constexpr int32_t kW = 1280, kH = 720;

void BuildFilm(opal::TFilmManager& film) {
  film.StageSize = {kW, kH};
  for (int32_t i = 0; i < kTracks; ++i) {
    const auto type = i % 2 == 0 ? opal::TFilmTrackType::Box : opal::TFilmTrackType::Image;
    opal::TCustomFrameList& t = film.AddTrack(opal::MakeFrameList(static_cast<int32_t>(type), film));
    t.TrackLength = kLength;
    t.TrackPriority = i;
    if (auto* box = dynamic_cast<opal::TBoxFrameList*>(&t)) {
      box->PosStart = {i % kW, i % kH};
      box->PosEnd = {(i * 7) % kW, (i * 3) % kH};
      box->SizeStart = {20, 20};
      box->SizeEnd = {60, 40};
      box->ColorStart = 0x0000FF;
      box->ColorEnd = 0xFF8000;
      box->AlphaStart = 255;
      box->AlphaEnd = 64;
    } else if (auto* image = dynamic_cast<opal::TImageFrameList*>(&t)) {
      image->PosStart = {i % kW, 0};
      image->PosEnd = {0, i % kH};
      image->ZoomXEnd = image->ZoomYEnd = 2.0;
      image->AngleEnd = 90;
      image->AlphaStart = 255;
      image->AlphaEnd = 1;
      image->FileName = "pictures\\p.bri";
    }
  }
  film.ResolveChains();
}

void BM_SetFrame500Tracks(benchmark::State& state) {
  opal::TStageServices services;
  opal::TOpalBaseList stage(services);
  stage.SetSize(kW, kH);
  opal::RegisterImageComponents(stage);
  opal::TFilmManager film;
  film.SkipMediaLoad = true;
  BuildFilm(film);
  film.TargetStage = &stage;
  film.Bind();
  film.SetFrame(0);
  int32_t f = 1;
  for (auto _ : state) {
    film.SetFrame(f);
    f = f + 1 < kLength ? f + 1 : 1;
    // The invalidations of one frame, as the stage clears them after drawing.
    state.PauseTiming();
    stage.ClearDirty();
    state.ResumeTiming();
  }
  state.counters["tracks"] = kTracks;
}
BENCHMARK(BM_SetFrame500Tracks)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrame1280x720(benchmark::State& state) {
  const std::vector<uint32_t> from(static_cast<size_t>(kW) * kH, 0x00808080u);
  std::vector<uint32_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(from.size() * 4));
}
BENCHMARK(BM_MemcpyFrame1280x720)->Unit(benchmark::kMicrosecond);

}  // namespace
