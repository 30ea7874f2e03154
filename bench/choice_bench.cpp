// The choice objects' costs:
// - BM_MenuFrame: one frame of a 20-item menu with nine frame pieces and a
//   scroll bar on a 640 × 480 stage, the whole screen redrawn, beside
//   BM_MemcpyMenuArea, a memcpy of the menu's area (the ratio of the two is
//   the figure to watch);
// - BM_LabelRebuild: a label of 200 distinct kanji rendered again from a
//   warm glyph cache, per glyph, beside BM_FreeTypeLabelGlyphs, FreeType
//   loading and rendering the same characters at the same pixel size.
// The IPA Gothic face is used; without it the synthetic font stands in and
// the FreeType case is skipped.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/cp932.h"
#include "components/choice_components.h"
#include "components/image_components.h"
#include "components/opal_label.h"
#include "components/opal_menu.h"
#include "components/image_test_util.h"
#include "platform/font_backend.h"
#include "stage/creation.h"
#include "text/font_pixel.h"

namespace {

// Used as the pixel height for the menu font, the label font and FreeType's size, so the two glyph
// cases match.
constexpr int32_t kSize = 24;
const char* const kFace = "IPAGothic";

// The FreeType backend is used when the face's file is found; otherwise the fake backend, and the
// label case then measures the synthetic font.
std::unique_ptr<opal::FontBackend> Backend() {
  if (!opal::ExactFontFileOfFace(kFace).empty()) return opal::CreateFreeTypeFontBackend();
  return std::make_unique<opal::TFakeFontBackend>();
}

// Walks the two-byte codes from 0x889F up to 0xEAA5. It keeps those whose trail byte lies in
// 0x40–0xFC, except 0x7F, and that decode as one two-byte character into the CJK Unified
// Ideographs block. It returns fewer than count if the range runs out first.
std::vector<uint16_t> Kanji(size_t count) {
  std::vector<uint16_t> codes;
  for (uint32_t c = 0x889F; c < 0xEAA5 && codes.size() < count; ++c) {
    const uint8_t trail = c & 0xFF;
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) continue;
    const std::string s{static_cast<char>(c >> 8), static_cast<char>(trail)};
    size_t len = 0;
    const char32_t u = opal::cp932::DecodeChar(s, 0, &len);
    if (len == 2 && u >= 0x4E00 && u <= 0x9FFF) codes.push_back(static_cast<uint16_t>(c));
  }
  return codes;
}

struct TBenchStage : opal::testing::TImageStage {
  // Declared before Fonts so that the backend already exists when Fonts is constructed with a
  // reference to it; the two members must stay in this order.
  std::unique_ptr<opal::FontBackend> Fonts_ = Backend();
  opal::TFontPixelManager Fonts{*Fonts_};
  // The screen and the stage are both 640×480, the screen at 32 bits per pixel. The choice kinds
  // are registered here so that Menu and the label case can create their objects.
  TBenchStage() {
    Screen.SetSize(640, 480, 32);
    Stage.SetSize(640, 480);
    Services.Fonts = &Fonts;
    opal::RegisterChoiceComponents(Stage);
  }
};

opal::TPropValue S(const std::string& v) { return opal::TPropValue::OfStr(v); }
opal::TPropValue I(int32_t v) { return opal::TPropValue::OfInt(v); }

// Builds the menu from a property map through ApplyCreationProperties, with its pictures stored in
// the stage's in-memory files.
opal::TOpalMenu* Menu(TBenchStage& s) {
  opal::testing::TFrameSpec piece;
  piece.Width = 16, piece.Height = 16;
  piece.Pixel = [](int32_t x, int32_t y) { return static_cast<uint32_t>(0x203040 + (x ^ y) * 0x030303); };
  // Alpha runs from 128 at (0,0) to 248 at (15,15), so every piece is partly transparent.
  piece.Alpha = [](int32_t x, int32_t y) { return static_cast<uint8_t>(128 + (x + y) * 4); };
  s.Files.Files["piece.bri"] = opal::testing::BriFile({piece});
  opal::testing::TFrameSpec scroll;
  // One frame 112 pixels wide and 16 high.
  scroll.Width = 7 * 16, scroll.Height = 16;
  s.Files.Files["scroll.bri"] = opal::testing::BriFile({scroll});
  std::string items;
  // Twenty items against a row count of 12, so the list holds more items than rows.
  for (int i = 0; i < 20; ++i) items += "Item number " + std::to_string(i) + "\n";
  std::map<int, opal::TPropValue> props = {{opal::PR_NAME, S("m")},       {opal::PR_TEXT, S(items)},
                                           {opal::PR_ROWCOUNT, I(12)},     {opal::PR_FONTNAME, S(kFace)},
                                           {opal::PR_FONTHEIGHT, I(kSize)}, {opal::PR_MARGINX, I(8)},
                                           {opal::PR_MARGINY, I(6)},       {opal::PR_LINESPACE, I(6)},
                                           {opal::PR_COLOR, I(0x102030)},  {opal::PR_HOVERCOLOR, I(0x405060)},
                                           {opal::PR_SCROLLSOURCE, S("scroll.bri")}, {opal::PR_ALPHA, I(220)},
                                           {opal::PR_LEFT, I(100)},        {opal::PR_TOP, I(20)}};
  // The nine frame pieces take the nine ids from PR_BORDERSOURCETL on, all set to the same
  // picture.
  for (int i = 0; i < 9; ++i) props[opal::PR_BORDERSOURCETL + i] = S("piece.bri");
  opal::TOpalObject* obj = s.Stage.CreateByKind(opal::LT_MENU);
  opal::ApplyCreationProperties(*obj, [&props](int id) -> std::optional<opal::TPropValue> {
    auto it = props.find(id);
    return it == props.end() ? std::nullopt : std::optional<opal::TPropValue>(it->second);
  });
  auto* m = static_cast<opal::TOpalMenu*>(obj);
  // Update and a hover on item 3 run before any timing, so the measured frames draw a hovered row.
  m->Update(0);
  m->SetHover(3);
  return m;
}

void BM_MenuFrame(benchmark::State& state) {
  TBenchStage s;
  opal::TOpalMenu* m = Menu(s);
  // One redraw before the loop keeps first-draw costs out of the timing.
  s.Redraw();
  for (auto _ : state) {
    s.Redraw();
    benchmark::DoNotOptimize(s.Screen.PixelAddress(0, 0));
  }
  state.counters["menu_w"] = m->Width();
  state.counters["menu_h"] = m->Height();
  // Bytes are counted as the menu's area at 4 bytes a pixel, the same count BM_MemcpyMenuArea
  // copies, so the two rates compare directly even though the whole screen is redrawn.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * m->Width() * m->Height() * 4);
}
BENCHMARK(BM_MenuFrame);

void BM_MemcpyMenuArea(benchmark::State& state) {
  TBenchStage s;
  opal::TOpalMenu* m = Menu(s);
  // The menu is built only to get its size; nothing is drawn.
  const size_t bytes = static_cast<size_t>(m->Width()) * static_cast<size_t>(m->Height()) * 4;
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    // ClobberMemory keeps the copy from being dropped as unused.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpyMenuArea);

// Writes each code as two bytes and breaks with CR LF after every 20th character, so 200 kanji
// make 10 lines.
std::string KanjiText(size_t count) {
  std::string s;
  size_t n = 0;
  for (uint16_t c : Kanji(count)) {
    s += static_cast<char>(c >> 8);
    s += static_cast<char>(c & 0xFF);
    if (++n % 20 == 0) s += "\r\n";
  }
  return s;
}

void BM_LabelRebuild(benchmark::State& state) {
  TBenchStage s;
  auto* l = static_cast<opal::TOpalLabel*>(s.Stage.CreateByKind(opal::LT_LABEL));
  l->SetFontName(kFace);
  l->SetFontHeight(kSize);
  l->SetAntialias(true);
  // The text is set once, and each Rebuild renders it again from glyphs already cached by earlier
  // passes.
  l->SetText(KanjiText(200));
  for (auto _ : state) {
    l->Rebuild();
    benchmark::DoNotOptimize(l->CoverageBuffer().Width());
  }
  // Counted per glyph, 200 per rebuild, to compare with the FreeType case.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 200);
}
BENCHMARK(BM_LabelRebuild);

void BM_FreeTypeLabelGlyphs(benchmark::State& state) {
  const std::string file = opal::ExactFontFileOfFace(kFace);
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // Any failure skips the case with an error, and the library is released if it was created.
  if (file.empty() || FT_Init_FreeType(&library) != 0 || FT_New_Face(library, file.c_str(), 0, &face) != 0) {
    state.SkipWithError("IPAGothic is not installed");
    if (library != nullptr) FT_Done_FreeType(library);
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, kSize);
  std::vector<char32_t> chars;
  // The same codes as the label's, decoded to Unicode for FT_Load_Char.
  for (uint16_t c : Kanji(200)) {
    const std::string s{static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    size_t len = 0;
    chars.push_back(opal::cp932::DecodeChar(s, 0, &len));
  }
  for (auto _ : state) {
    for (char32_t u : chars) {
      // Every character is loaded and rendered again on each pass; nothing is kept between passes
      // here.
      FT_Load_Char(face, u, FT_LOAD_RENDER);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * chars.size()));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeLabelGlyphs);

}  // namespace
