// The effects' costs (compare within one run):
// - BM_FireStep: one step of a 320 × 240 fire, per cell (items are cells),
//   beside BM_MemcpyFireGrid, memcpy of a grid of that size;
// - BM_ParticleFrame: one 16 ms frame of an emitter holding 2000 falling
//   particles (update and redraw of a 640 × 480 stage);
// - BM_WaveDraw: a 1280 × 720 picture drawn through a wave buffer whose
//   rows all have different offsets, beside BM_PlainDraw (the same Draw
//   onto the target) and BM_MemcpyPicture (memcpy of its pixels).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "components/image_test_util.h"
#include "components/opal_fire.h"
#include "components/opal_particle.h"
#include "raster/dibx.h"
#include "raster/dibx_wave.h"
#include "stage/base_list.h"

namespace {

using opal::TDIBX;

constexpr int32_t kFireW = 320, kFireH = 240;

void BM_FireStep(benchmark::State& state) {
  opal::TOpalBaseList stage;
  stage.SetSize(kFireW, kFireH);
  auto* fire = stage.Create<opal::TOpalFire>();
  fire->SetParent(stage.ActiveBase());
  fire->SetGridSize(0, kFireW);
  fire->SetGridSize(1, kFireH);
  fire->SetPower(128);
  stage.Update(0);
  for (auto _ : state) {
    fire->Step();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFireW * kFireH);
}
BENCHMARK(BM_FireStep);

void BM_MemcpyFireGrid(benchmark::State& state) {
  std::vector<uint8_t> a(kFireW * kFireH, 16), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFireW * kFireH);
}
BENCHMARK(BM_MemcpyFireGrid);

void BM_ParticleFrame(benchmark::State& state) {
  opal::testing::TImageStage s;
  s.Stage.SetSize(640, 480);
  s.Screen.SetSize(640, 480, 32);
  s.Files.Files["dot.bri"] = opal::testing::BriFile({opal::testing::TFrameSpec{}});
  auto* e = s.Stage.Create<opal::TOpalParticle>();
  e->SetName("snow");
  e->SetParent(s.Stage.ActiveBase());
  e->SetBounds(0, 0, 640, 480);
  e->SetSource("dot.bri");
  e->Emission = opal::TOpalParticleParam{0, 0, 640, 0, 8, 0};
  opal::SetPropValue(*e, opal::PR_PARTMOTION, opal::TPropValue::OfInt(1));
  opal::TPropValue fall;
  fall.Real = 0.03;  // slow: about 2000 alive at 2 per 16 ms
  opal::SetPropValue(*e, opal::PR_PARAM1, fall);
  opal::SetPropValue(*e, opal::PR_INDEX, opal::TPropValue::OfInt(16000));
  s.Stage.Update(0);
  e->Emission->IntervalBase = 1 << 30;  // the warm-up made them: no more
  for (auto _ : state) {
    s.Stage.Update(16);
    s.Draw();
  }
  state.counters["particles"] = static_cast<double>(e->Particles().size());
}
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMillisecond);

struct TPictures {
  TPictures() {
    Picture.SetSize(1280, 720, 32);
    Target.SetSize(1280, 720, 32);
    for (int32_t y = 0; y < 720; ++y)
      for (int32_t x = 0; x < 1280; x += 7) Picture.SetPixel(x, y, static_cast<uint32_t>(x * y));
    Wave.SetSize(1280, 720, 32);
    for (size_t i = 0; i < Wave.RowOffsets.size(); ++i) Wave.RowOffsets[i] = static_cast<int32_t>(i % 21) - 10;
    Wave.Target = &Target;
  }
  TDIBX Picture, Target;
  opal::TDIBXWave Wave;
};

void BM_WaveDraw(benchmark::State& state) {
  TPictures p;
  for (auto _ : state) {
    p.Wave.Draw(0, 0, false, false, false, p.Picture.BoundsRect(), &p.Picture);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WaveDraw)->Unit(benchmark::kMicrosecond);

void BM_PlainDraw(benchmark::State& state) {
  TPictures p;
  for (auto _ : state) {
    p.Target.Draw(0, 0, false, false, false, p.Picture.BoundsRect(), &p.Picture);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainDraw)->Unit(benchmark::kMicrosecond);

void BM_MemcpyPicture(benchmark::State& state) {
  std::vector<uint8_t> a(1280 * 720 * 4, 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyPicture)->Unit(benchmark::kMicrosecond);

}  // namespace
