// Labels: text lines, the rendered size, zoom, the rotated hit test and the
// saved record; image-glyph labels: cells from the map, size and drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "choice_test_util.h"
#include "components/opal_label.h"
#include "storage/stream.h"

namespace opal {
namespace {

using testing::BriFile;
using testing::TChoiceStage;
using testing::TFrameSpec;

// Short aliases for TPropValue's factory functions, used to build property maps.
const auto Int = &TPropValue::OfInt;
const auto Str = &TPropValue::OfStr;

// Builds label "l" in font "Fake", white, at (20, 30). Entries in `extra` replace these defaults.
TOpalLabel* Label(TChoiceStage& s, const std::string& text, std::map<int, TPropValue> extra = {}) {
  std::map<int, TPropValue> props = {{PR_NAME, Str("l")}, {PR_TEXT, Str(text)}, {PR_FONTNAME, Str("Fake")},
                                     {PR_FONTCOLOR, Int(0xFFFFFF)}, {PR_LEFT, Int(20)}, {PR_TOP, Int(30)}};
  for (auto& [id, v] : extra) props[id] = v;
  return s.Make<TOpalLabel>(LT_LABEL, props);
}

TEST(Label, TextLinesDropTheLastBreak) {
  // In these cases, one or two trailing CR LF pairs are dropped. A lone CR or LF inside the text
  // reads back as CR LF. Empty text stays empty, and a leading break is kept.
  const std::pair<const char*, const char*> cases[] = {
      {"a\r\n", "a"}, {"a\r\n\r\n", "a"}, {"a\rb\nc", "a\r\nb\r\nc"}, {"", ""}, {"\r\nx", "\r\nx"}};
  for (auto [written, read] : cases) {
    TChoiceStage s;
    TOpalLabel* l = Label(s, written);
    TPropValue v;
    ASSERT_TRUE(l->GetProperty(PR_TEXT, v));
    EXPECT_EQ(v.Str, read) << written;
  }
}

TEST(Label, SizeFollowsTheTextAndTheZoom) {
  TChoiceStage s;
  TOpalLabel* l = Label(s, "ab\r\nabcd", {{PR_LINESPACE, Int(2)}});
  // Two lines, each 16 high plus LineSpace 2, give 36.
  EXPECT_EQ(l->TextHeight(), (16 + 2) * 2);
  EXPECT_GT(l->TextWidth(), 0);
  EXPECT_EQ(l->Width(), l->TextWidth());
  EXPECT_EQ(l->LineRects().size(), 2u);
  const int32_t w = l->TextWidth();
  // A zoom of 512 doubles the width, so 256 is the unzoomed scale.
  l->SetProperty(PR_ZOOMX, Int(512));
  EXPECT_EQ(l->Width(), 2 * w);
  // A zero zoom reads back as 1, not 0.
  l->SetProperty(PR_ZOOMX, Int(0));
  TPropValue zoom;
  ASSERT_TRUE(l->GetProperty(PR_ZOOMX, zoom));
  EXPECT_EQ(zoom.Int, 1);
}

TEST(Label, ZoomedLabelIsDrawnStretched) {
  TChoiceStage s;
  TOpalLabel* l = Label(s, "AAAA");
  const int32_t w = l->TextWidth();
  s.Redraw();
  int plainInk = 0, zoomedInk = 0;
  // Counts ink in the columns just right of the unzoomed text, [20 + w, 20 + 2w), over the 16 rows
  // of the one line. Unzoomed, these columns must stay blank; at double zoom the stretched text
  // must reach them.
  for (int32_t x = 20; x < 20 + 2 * w; ++x) {
    for (int32_t y = 30; y < 46; ++y) plainInk += x >= 20 + w && s.At(x, y) != 0 ? 1 : 0;
  }
  l->SetProperty(PR_ZOOMX, Int(512));
  s.Redraw();
  for (int32_t x = 20 + w; x < 20 + 2 * w; ++x) {
    for (int32_t y = 30; y < 46; ++y) zoomedInk += s.At(x, y) != 0 ? 1 : 0;
  }
  EXPECT_EQ(plainInk, 0);
  EXPECT_GT(zoomedInk, 0);
}

TEST(Label, EmptyLabelDrawsNeitherItselfNorItsChildren) {
  TChoiceStage s;
  TOpalLabel* l = Label(s, "");
  // The empty label gets a real 50 × 50 box, so only its emptiness can stop the child at its
  // top-left from drawing.
  l->SetBounds(20, 30, 50, 50);
  TOpalLabel* child = Label(s, "AAAA", {{PR_NAME, Str("c")}, {PR_PARENT, Str("l")}, {PR_LEFT, Int(0)}, {PR_TOP, Int(0)}});
  ASSERT_EQ(child->GetParent(), l);
  s.Redraw();
  for (int32_t x = 0; x < 100; ++x) {
    for (int32_t y = 0; y < 100; ++y) ASSERT_EQ(s.At(x, y), 0u);
  }
}

TEST(Label, RotatedLabelIsHitInsideItsTurnedRectangle) {
  TChoiceStage s;
  TOpalLabel* l = Label(s, "AAAA", {{PR_LEFT, Int(100)}, {PR_TOP, Int(50)}});
  const int32_t w = l->Width(), h = l->Height();
  ASSERT_GT(w, h);
  // A quarter turn about the top-left corner: the text runs downwards or
  // upwards from (100, 50) depending on the turn's sense.
  l->SetProperty(PR_ANGLE, Int(64));
  // Samples the centre of the turned rectangle on either side of x 100, once below and once above
  // y 50. Exactly one direction must hit; the test leaves open which one.
  const bool down = l->PointOnSelf(100 - h / 2, 50 + w / 2) || l->PointOnSelf(100 + h / 2, 50 + w / 2);
  const bool up = l->PointOnSelf(100 - h / 2, 50 - w / 2) || l->PointOnSelf(100 + h / 2, 50 - w / 2);
  EXPECT_NE(down, up);
  // The unrotated rectangle's far end is no longer on the label.
  EXPECT_FALSE(l->PointOnSelf(100 + w - 2, 50 + h / 2));
  // The stage's hit test must agree with PointOnSelf and not return the label at the old far end.
  EXPECT_NE(s.Stage.ActiveBase()->HitTest(100 + w - 2, 50 + h / 2, 1), l);
}

TEST(Label, RecordRoundTripsAndTheOlderRecordReads) {
  for (int32_t version : {kSaveVersion, 103}) {
    SCOPED_TRACE(version);
    TChoiceStage s;
    TOpalLabel* l = Label(s, "one\r\ntwo", {{PR_ZOOMY, Int(512)}, {PR_ONIDLE, Str("i.osb")}, {PR_ALPHA, Int(128)}});
    std::vector<uint8_t> bytes = testing::RecordAs(*l, version);
    // The 103 record ends before the fields the current version adds. The cut removes OnIdle
    // ("i.osb", 4-byte length plus 5 characters) and the fields up to zoom Y, so a 103 copy loses
    // ZoomY 512 and stays one text height tall.
    if (version == 103) bytes.resize(bytes.size() - (4 + 5) - 4 - 1 - 1 - 4 - 1 - 4);  // idle … zoom Y
    TMemoryStream in;
    in.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    in.SetPosition(0);
    auto* copy = s.Stage.Create<TOpalLabel>();
    copy->LoadFromStream(in, version);
    EXPECT_EQ(in.Remaining(), 0);
    EXPECT_EQ(copy->Text(), "one\r\ntwo");
    EXPECT_EQ(copy->Alpha, 128);
    EXPECT_EQ(copy->TextWidth(), l->TextWidth());
    EXPECT_EQ(copy->Height(), version > 103 ? 2 * l->TextHeight() : l->TextHeight());
    EXPECT_EQ(copy->OnIdle, version > 103 ? "i.osb" : "");
  }
}

// --- image-glyph labels ---

struct TGlyphStage : TChoiceStage {
  // A 64 × 40 sheet of eight 16 × 20 cells, coloured (c + 1) × 0x101010 in reading order.
  TGlyphStage() {
    // Cells of 16 × 20, four per row, two rows: cell c is coloured c + 1.
    TFrameSpec sheet;
    sheet.Width = 64, sheet.Height = 40;
    sheet.Pixel = [](int32_t x, int32_t y) { return static_cast<uint32_t>(1 + x / 16 + 4 * (y / 20)) * 0x101010u; };
    Files.Files["glyphs.bri"] = BriFile({sheet});
  }
  // Builds glyph label "g" with 16 × 20 glyphs and LineSpace 4. `map` lists the characters in cell
  // order.
  TOpalCGLabel* Glyphs(const std::string& text, const std::string& map) {
    return Make<TOpalCGLabel>(LT_CGLABEL, {{PR_NAME, Str("g")},
                                           {PR_SOURCE, Str("glyphs.bri")},
                                           {PR_TEXT, Str(text)},
                                           {PR_MAPTEXT, Str(map)},
                                           {PR_GLYPHWIDTH, Int(16)},
                                           {PR_GLYPHHEIGHT, Int(20)},
                                           {PR_LINESPACE, Int(4)}});
  }
};

TEST(CGLabel, SizeCountsLinesAndCharacters) {
  TGlyphStage s;
  TOpalCGLabel* g = s.Glyphs("AB\r\nC", "ABC");
  // The widest line holds 2 glyphs: 2 × 16 = 32. Two lines with one line space between: 20 + 4 +
  // 20 = 44.
  EXPECT_EQ(g->Width(), 32);
  EXPECT_EQ(g->Height(), 44);
  // Cells holds one vector per line, each entry being the glyph's cell in the map.
  EXPECT_EQ(g->Cells(), (std::vector<std::vector<int32_t>>{{0, 1}, {2}}));
}

TEST(CGLabel, MapIsSearchedAtCharacterBoundaries) {
  struct TMapCase {
    const char* Name;
    std::string Text, Map;
    std::vector<int32_t> Cells;
  };
  const TMapCase cases[] = {
      // ア is 0x83 0x41: its trail byte is "A".
      {"a trail byte is not a character", "A", "\x83\x41" "A", {2}},
      {"double-byte map characters take byte offsets", "\x83\x43", "\x83\x41\x83\x43", {2}},
      {"missing characters keep their place", "AZB", "AB", {0, -1, 1}},
  };
  for (const TMapCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGlyphStage s;
    TOpalCGLabel* g = s.Glyphs(c.Text, c.Map);
    ASSERT_EQ(g->Cells().size(), 1u);
    EXPECT_EQ(g->Cells()[0], c.Cells);
  }
}

TEST(CGLabel, CellsAreDrawnFromTheSheet) {
  TGlyphStage s;
  TOpalCGLabel* g = s.Glyphs("BA\r\nE", "ABCDEFGH");
  // Glyph (i, line) is at (10 + 16i, 10 + 24·line): x 28 falls in the second glyph and y 36 in the
  // second line, which starts at 34.
  g->SetBounds(10, 10, g->Width(), g->Height());
  s.Redraw();
  EXPECT_EQ(s.At(12, 12), 0x202020u);  // B: cell 1
  EXPECT_EQ(s.At(28, 12), 0x101010u);  // A: cell 0
  EXPECT_EQ(s.At(12, 36), 0x505050u);  // E: cell 4, the second sheet row
  EXPECT_EQ(s.At(28, 36), 0u);         // nothing after E
  TPropValue w;
  ASSERT_TRUE(g->GetProperty(PR_ORIGWIDTH, w));
  // ORIGWIDTH reports the sheet's width, 64, not the label's 32.
  EXPECT_EQ(w.Int, 64);
}

TEST(CGLabel, RecordRoundTrips) {
  for (int32_t version : {kSaveVersion, 124}) {
    TGlyphStage s;
    TOpalCGLabel* g = s.Glyphs("AB\r\nC", "ABC");
    g->OnIdle = "idle.osb";
    std::vector<uint8_t> bytes = testing::RecordAs(*g, version);
    // A 124 record lacks OnIdle: a 4-byte length and the 8 characters of "idle.osb".
    if (version == 124) bytes.resize(bytes.size() - (4 + 8));
    TMemoryStream in;
    in.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    in.SetPosition(0);
    auto* copy = s.Stage.Create<TOpalCGLabel>();
    copy->LoadFromStream(in, version);
    EXPECT_EQ(in.Remaining(), 0);
    EXPECT_EQ(copy->Width(), 32);
    EXPECT_EQ(copy->Height(), 44);
    EXPECT_EQ(copy->OnIdle, version > 124 ? "idle.osb" : "");
  }
}

}  // namespace
}  // namespace opal
