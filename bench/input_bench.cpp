// The input controls' costs on a 640 × 480 stage with the synthetic font:
// - BM_MemoTyping: 1,000 characters typed one by one into a memo of 200
//   lines (time per character, the layout included at the next draw);
// - BM_MemoRedraw: the whole memo (400 × 300) drawn again, beside
//   BM_MemcpyMemoArea, a memcpy of its area (the ratio is the figure);
// - BM_SliderFrame and BM_GaugeFrame: one frame of a 300-pixel slider
//   with thumb and buttons and of a falling gauge, each beside a memcpy of
//   its rectangle (BM_MemcpySliderArea, BM_MemcpyGaugeArea).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "components/choice_components.h"
#include "components/image_test_util.h"
#include "components/input_components.h"
#include "components/opal_edit.h"
#include "components/opal_gauge.h"
#include "components/opal_slider.h"
#include "platform/font_backend.h"
#include "stage/creation.h"
#include "text/font_pixel.h"

namespace {

using opal::TPropValue;

// Adds a fake font backend and a pixel font manager to the image test stage, points the stage
// services at those fonts and registers the input components, so memos, sliders and gauges can be
// created by kind. Backend must stay declared before Fonts, because members are built in
// declaration order and Fonts takes a reference to Backend.
struct TBenchStage : opal::testing::TImageStage {
  opal::TFakeFontBackend Backend;
  opal::TFontPixelManager Fonts{Backend};
  TBenchStage() {
    Screen.SetSize(640, 480, 32);
    Stage.SetSize(640, 480);
    Services.Fonts = &Fonts;
    opal::RegisterInputComponents(Stage);
    opal::testing::TFrameSpec bar;
    bar.Width = 2 * 12, bar.Height = 8;
    // Each bar pixel depends on x and y, so copies are not uniform; for example pixel (1, 0) is
    // 0x204060 + 0x010203 = 0x214263.
    bar.Pixel = [](int32_t x, int32_t y) { return static_cast<uint32_t>(0x204060 + x * 0x010203 + y); };
    Files.Files["bar.bri"] = opal::testing::BriFile({bar});
    opal::testing::TFrameSpec thumb;
    thumb.Width = 3 * 16, thumb.Height = 20;
    // The thumb varies alpha instead of colour, so drawing it has to blend.
    thumb.Alpha = [](int32_t x, int32_t y) { return static_cast<uint8_t>((x * 9 + y * 5) & 255); };
    Files.Files["thumb.bri"] = opal::testing::BriFile({thumb});
    opal::testing::TFrameSpec button;
    button.Width = 6 * 16, button.Height = 16;
    Files.Files["button.bri"] = opal::testing::BriFile({button});
  }
  // Creates an object of the given kind and applies the creation properties through a lookup over
  // props; ids not in the map yield std::nullopt.
  opal::TOpalObject* Make(uint8_t kind, const std::map<int, TPropValue>& props) {
    opal::TOpalObject* obj = Stage.CreateByKind(kind);
    opal::ApplyCreationProperties(*obj, [&props](int id) -> std::optional<TPropValue> {
      auto it = props.find(id);
      return it == props.end() ? std::nullopt : std::optional<TPropValue>(it->second);
    });
    return obj;
  }
  opal::TOpalTextControl* Memo() {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + " of the memo\r\n";
    auto* m = static_cast<opal::TOpalTextControl*>(
        Make(opal::LT_MEMO, {{opal::PR_LEFT, TPropValue::OfInt(100)}, {opal::PR_TOP, TPropValue::OfInt(80)},
                             {opal::PR_WIDTH, TPropValue::OfInt(400)}, {opal::PR_HEIGHT, TPropValue::OfInt(300)},
                             {opal::PR_FONTHEIGHT, TPropValue::OfInt(16)}, {opal::PR_TEXT, TPropValue::OfStr(text)}}));
    // The memo gets the focus because BM_MemoTyping sends its characters through Stage.TextInput,
    // not to the memo itself.
    Stage.SetFocus(m);
    return m;
  }
};

void Memcpy(benchmark::State& state, int64_t w, int64_t h) {
  // Four bytes per pixel, matching the 32-bit screen; 400 × 300 gives 480,000 bytes.
  const size_t bytes = static_cast<size_t>(w * h * 4);
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_MemoTyping(benchmark::State& state) {
  TBenchStage s;
  opal::TOpalTextControl* m = s.Memo();
  // Kept so that every iteration can restore the same 200 lines before typing again.
  const std::string original = m->Text();
  s.Redraw();
  int64_t typed = 0;
  for (auto _ : state) {
    // Every 50th input (i = 49, 99, …) is the two-byte string instead of "x", so 20 of the 1,000
    // inputs differ.
    for (int i = 0; i < 1000; ++i) s.Stage.TextInput(i % 50 == 49 ? "\x82\xA0" : "x");
    s.Draw();
    typed += 1000;
    // Restoring the text and drawing it happen outside the timing, so each round starts from the
    // same memo and nothing of the reset is counted.
    state.PauseTiming();
    m->SetText(original);
    s.Draw();
    state.ResumeTiming();
  }
  // Items are characters, so the reported rate is per typed character.
  state.SetItemsProcessed(typed);
}
BENCHMARK(BM_MemoTyping)->Unit(benchmark::kMillisecond);

void BM_MemoRedraw(benchmark::State& state) {
  TBenchStage s;
  opal::TOpalTextControl* m = s.Memo();
  s.Redraw();
  for (auto _ : state) {
    // Without the invalidation the unchanged memo would not be drawn again.
    m->Invalidate();
    s.Draw();
    benchmark::DoNotOptimize(s.Screen.PixelAddress(0, 0));
  }
  // 400 × 300 × 4 bytes per redraw, the same amount that BM_MemcpyMemoArea copies.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * m->Width() * m->Height() * 4);
}
BENCHMARK(BM_MemoRedraw);

void BM_MemcpyMemoArea(benchmark::State& state) { Memcpy(state, 400, 300); }
BENCHMARK(BM_MemcpyMemoArea);

void BM_SliderFrame(benchmark::State& state) {
  TBenchStage s;
  auto* slider = static_cast<opal::TOpalSlider*>(
      s.Make(opal::LT_SLIDER, {{opal::PR_SOURCE, TPropValue::OfStr("bar.bri")},
                               {opal::PR_THUMBSOURCE, TPropValue::OfStr("thumb.bri")},
                               {opal::PR_BUTTONSOURCE, TPropValue::OfStr("button.bri")},
                               {opal::PR_BARSIZE, TPropValue::OfInt(300)}, {opal::PR_MAX, TPropValue::OfInt(1000)},
                               {opal::PR_LEFT, TPropValue::OfInt(100)}, {opal::PR_TOP, TPropValue::OfInt(200)}}));
  int32_t v = 0;
  for (auto _ : state) {
    // v moves by 7 and wraps modulo 1000, for example 994 to 1, so the thumb moves on every frame.
    slider->SetValueProp(v = (v + 7) % 1000);
    s.Draw();
    benchmark::DoNotOptimize(s.Screen.PixelAddress(0, 0));
  }
  // The slider's real size is reported so it can be checked against the area that
  // BM_MemcpySliderArea copies.
  state.counters["w"] = slider->Width();
  state.counters["h"] = slider->Height();
}
BENCHMARK(BM_SliderFrame);

// The 300-pixel bar plus 16 and 32 pixels across, at the thumb's height of 20.
void BM_MemcpySliderArea(benchmark::State& state) { Memcpy(state, 300 + 16 + 32, 20); }
BENCHMARK(BM_MemcpySliderArea);

void BM_GaugeFrame(benchmark::State& state) {
  TBenchStage s;
  auto* g = static_cast<opal::TOpalGauge*>(
      s.Make(opal::LT_GAUGE, {{opal::PR_SOURCE, TPropValue::OfStr("bar.bri")}, {opal::PR_BARSIZE, TPropValue::OfInt(300)},
                              {opal::PR_MAX, TPropValue::OfInt(1000)}, {opal::PR_DELAY, TPropValue::OfInt(2000000000)},
                              {opal::PR_LEFT, TPropValue::OfInt(100)}, {opal::PR_TOP, TPropValue::OfInt(300)}}));
  // The gauge goes to 1000 and Finish is called before the drop to 100, so the timed frames start
  // from the full value.
  g->SetValue(1000);
  g->Finish();
  g->SetValue(100);  // a long fall: every frame shrinks it
  for (auto _ : state) {
    s.Stage.Update(16);
    s.Draw();
    benchmark::DoNotOptimize(s.Screen.PixelAddress(0, 0));
  }
}
BENCHMARK(BM_GaugeFrame);

// The 300-pixel bar at bar.bri's height of 8.
void BM_MemcpyGaugeArea(benchmark::State& state) { Memcpy(state, 300, 8); }
BENCHMARK(BM_MemcpyGaugeArea);

}  // namespace
