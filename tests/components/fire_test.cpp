// The fire: its decay tables, one step of the heat grid worked out by hand
// for the stage's generator at seed 0, the colour tables of every depth,
// the step clock, degenerate grids and the saved record.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "components/opal_fire.h"
#include "stage/base_list.h"
#include "storage/stream.h"

namespace opal {
namespace {

// Tests run one TOpalFire on a 64×64 TOpalBaseList. Properties are set through SetPropValue, stage
// updates build and step the heat grid, and Grid() copies the heat buffer row by row for
// comparison. The cases check decay-table entries derived from the power factor, two hand-traced
// steps of an 8×8 grid with seed-0 noise, a step clock that keeps its remainder and steps at most
// once per update, clamping of grid sides and zoom, the colour tables and drawing at each depth,
// and a save-and-load round trip that restores the settings and leaves the grid to be rebuilt.
const auto Int = &TPropValue::OfInt;

struct TFireStage {
  TFireStage() {
    Stage.SetSize(64, 64);
    Fire = Stage.Create<TOpalFire>();
    // The fire is parented to the stage's active base, so stage updates and saves reach it.
    Fire->SetParent(Stage.ActiveBase());
  }
  // Rows are read top to bottom, y 0 first, so expected grids are written as they appear on
  // screen.
  std::vector<std::vector<int>> Grid() {
    std::vector<std::vector<int>> rows;
    for (int32_t y = 0; y < Fire->Heat().Height(); ++y) {
      rows.emplace_back();
      for (int32_t x = 0; x < Fire->Heat().Width(); ++x) rows.back().push_back(static_cast<int>(Fire->Heat().GetPixel(x, y)));
    }
    return rows;
  }
  TOpalBaseList Stage;
  TOpalFire* Fire;
};

TEST(Fire, DecayTablesFollowThePower) {
  struct TCase {
    int32_t Power, Stored;
    double Factor;
    int At16, At255, At512, At1020;
  };
  // Entry i = min(254, round(i / (factor − 0.05·((1023 − i)/1023)³))).
  const TCase cases[] = {
      {0, 0, 5.5, 3, 47, 93, 185},
      {100, 100, 4.498046875, 4, 57, 114, 227},
      {255, 255, 2.94501953125, 6, 87, 174, 254},
      {300, 255, 2.94501953125, 6, 87, 174, 254},
  };
  for (const TCase& c : cases) {
    TFireStage s;
    SetPropValue(*s.Fire, PR_POWER, Int(c.Power));
    EXPECT_EQ(GetPropValue(*s.Fire, PR_POWER).Int, c.Stored);
    EXPECT_NEAR(s.Fire->Factor(), c.Factor, 1e-12) << c.Power;
    const auto& d = s.Fire->Decay();
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[16], c.At16) << c.Power;
    EXPECT_EQ(d[255], c.At255) << c.Power;
    EXPECT_EQ(d[512], c.At512) << c.Power;
    EXPECT_EQ(d[1020], c.At1020) << c.Power;
    // Each table must never decrease from one index to the next.
    for (size_t i = 1; i < d.size(); ++i) EXPECT_GE(d[i], d[i - 1]) << c.Power << " " << i;
  }
  // A new fire's table is the one of factor 4.5 (between powers 0 and 1).
  TFireStage fresh;
  EXPECT_EQ(fresh.Fire->Power(), 1);
  EXPECT_EQ(fresh.Fire->Decay(), TOpalFire::DecayTable(4.5));
}

TEST(Fire, OneStepOfAnEightByEightGrid) {
  TFireStage s;
  SetPropValue(*s.Fire, PR_POWER, Int(100));
  SetPropValue(*s.Fire, PR_ORIGWIDTH, Int(8));
  SetPropValue(*s.Fire, PR_ORIGHEIGHT, Int(8));
  s.Stage.Update(0);  // builds the grid: cold, with noise drawn at seed 0
  ASSERT_TRUE(s.Fire->Ready());
  // The whole noise buffer drawn at seed 0 is compared against these expected values.
  const std::vector<uint8_t> noise = {0, 0, 7, 1, 2, 6, 2, 1, 3, 3, 0, 4, 0, 7, 0, 2, 8, 3, 6, 2, 6, 7,
                                      6, 2, 1, 2, 4, 2, 7, 2, 4, 1, 7, 2, 6, 8, 4, 7, 7, 0, 1, 1, 4, 0,
                                      5, 0, 6, 5, 6, 6, 5, 1, 6, 5, 8, 5, 8, 2, 6, 2, 0, 6, 4, 7};
  EXPECT_EQ(s.Fire->Noise(), noise);
  s.Fire->Step();
  // Row 4, x = 1: its neighbours sum to 4·254 = 1016, Decay[1016] = 226,
  // less the noise 6 of row 6 (the row shift is 1), column 1: 220.
  const std::vector<std::vector<int>> first = {
      {16, 16, 16, 16, 16, 16, 16, 16},         {16, 16, 16, 16, 16, 16, 16, 16},
      {16, 65, 61, 59, 63, 60, 60, 16},         {16, 172, 169, 173, 168, 173, 167, 16},
      {254, 220, 221, 225, 220, 221, 218, 254}, {254, 224, 220, 224, 226, 220, 222, 254},
      {254, 254, 254, 254, 254, 254, 254, 254}, {254, 254, 254, 254, 254, 254, 254, 254},
  };
  // The bottom two rows and the outer columns of rows 4 and 5 stay at 254, while the rows above
  // row 4 have only begun to warm.
  EXPECT_EQ(s.Grid(), first);
  s.Fire->Step();
  const std::vector<std::vector<int>> second = {
      {16, 23, 20, 22, 18, 22, 20, 16},         {16, 57, 63, 62, 64, 63, 51, 16},
      {16, 111, 143, 145, 142, 144, 106, 16},   {16, 202, 202, 207, 201, 203, 199, 16},
      {254, 224, 220, 224, 226, 220, 222, 254}, {254, 226, 219, 225, 224, 220, 224, 254},
      {254, 254, 254, 254, 254, 254, 254, 254}, {254, 254, 254, 254, 254, 254, 254, 254},
  };
  // In this data, row 4 after the second step repeats row 5 after the first, and heat climbs into
  // rows 0..3.
  EXPECT_EQ(s.Grid(), second);
}

TEST(Fire, StepsEveryFortyMillisecondsAtMostOncePerUpdate) {
  TFireStage s;
  SetPropValue(*s.Fire, PR_ORIGWIDTH, Int(6));
  SetPropValue(*s.Fire, PR_ORIGHEIGHT, Int(6));
  // At 39 the grid is built but no step is taken; the next 1 reaches 40 and takes the first step.
  s.Stage.Update(39);
  EXPECT_EQ(s.Fire->Heat().GetPixel(0, 5), TOpalFire::kCold);  // built, not stepped
  s.Stage.Update(1);
  EXPECT_EQ(s.Fire->Heat().GetPixel(0, 5), TOpalFire::kFuel);
  // 200 ms in one update is one step; the remainder is kept.
  SetPropValue(*s.Fire, PR_ORIGHEIGHT, Int(7));
  s.Stage.Update(0);
  s.Stage.Update(200);
  EXPECT_EQ(s.Fire->Heat().GetPixel(0, 6), TOpalFire::kFuel);
  EXPECT_EQ(s.Fire->Heat().GetPixel(0, 2), TOpalFire::kCold);  // one step fills rows 3..6 only
  // While paused, Update(100) builds the new grid (Ready) but never steps it, so its bottom row
  // stays cold and PR_PLAYING reads false.
  SetPropValue(*s.Fire, PR_ANIPAUSED, Int(1));
  SetPropValue(*s.Fire, PR_ORIGHEIGHT, Int(8));
  s.Stage.Update(100);
  EXPECT_TRUE(s.Fire->Ready());
  EXPECT_EQ(s.Fire->Heat().GetPixel(0, 7), TOpalFire::kCold);
  EXPECT_FALSE(GetPropValue(*s.Fire, PR_PLAYING).Flag);
}

TEST(Fire, LowNarrowAndHugeGridsStayInsideTheirBuffers) {
  struct TCase {
    int32_t W, H;
  };
  // The cases cover single cells, grids of one row or one column, grids lower than four rows and
  // grids with a zero side; each gets three updates of 40.
  for (const TCase c : {TCase{1, 1}, {2, 3}, {3, 2}, {5, 1}, {1, 5}, {0, 4}, {4, 0}}) {
    TFireStage s;
    SetPropValue(*s.Fire, PR_ORIGWIDTH, Int(c.W));
    SetPropValue(*s.Fire, PR_ORIGHEIGHT, Int(c.H));
    for (int i = 0; i < 3; ++i) s.Stage.Update(40);
    // Every row of a grid four rows high or lower is fuel.
    for (int32_t y = std::max(0, c.H - 4); y < c.H && c.W > 0; ++y) {
      EXPECT_EQ(s.Fire->Heat().GetPixel(0, y), TOpalFire::kFuel) << c.W << "x" << c.H;
    }
  }
  TFireStage s;
  // A huge width is clamped to kMaxGridSide and a negative height to 0.
  SetPropValue(*s.Fire, PR_ORIGWIDTH, Int(2000000000));
  SetPropValue(*s.Fire, PR_ORIGHEIGHT, Int(-5));
  EXPECT_EQ(GetPropValue(*s.Fire, PR_ORIGWIDTH).Int, TOpalFire::kMaxGridSide);
  EXPECT_EQ(GetPropValue(*s.Fire, PR_ORIGHEIGHT).Int, 0);
  SetPropValue(*s.Fire, PR_ZOOMX, Int(2000000000));
  EXPECT_EQ(s.Fire->Width(), INT32_MAX);  // 8192 × 2e9 / 256 is clamped, not wrapped
  SetPropValue(*s.Fire, PR_ZOOMY, Int(-3));
  // A negative zoom is stored as 1.
  EXPECT_EQ(GetPropValue(*s.Fire, PR_ZOOMY).Int, 1);
  SetPropValue(*s.Fire, PR_WIDTH, Int(5));  // the size follows the grid
  EXPECT_EQ(s.Fire->Width(), INT32_MAX);
}

TEST(Fire, ColourTablesOfEveryDepth) {
  const uint32_t* t32 = TOpalFire::ColourTable(32);
  const uint32_t* t16 = TOpalFire::ColourTable(16);
  const uint32_t* t15 = TOpalFire::ColourTable(15);
  ASSERT_NE(t32, nullptr);
  ASSERT_NE(t16, nullptr);
  ASSERT_NE(t15, nullptr);
  // Only depths 32, 16 and 15 have tables, so 24 and 8 return null.
  EXPECT_EQ(TOpalFire::ColourTable(24), nullptr);
  EXPECT_EQ(TOpalFire::ColourTable(8), nullptr);
  struct TCase {
    int Heat;
    uint32_t Rgb;
  };
  for (const TCase c : {TCase{0, 0x000000}, {16, 0x331301}, {32, 0x662703}, {112, 0xD56107}, {160, 0xF39D0D},
                        {192, 0xFFC037}, {224, 0xFFD373}, {255, 0xFFE6AF}}) {
    EXPECT_EQ(t32[c.Heat], c.Rgb) << c.Heat;
    // The 16-bit entry is 5-6-5 and the 15-bit entry 5-5-5, each made by dropping low bits. Heat
    // 16 (0x331301): r 51>>3 = 6, g 19>>2 = 4, b 1>>3 = 0, so the 16-bit value is 6<<11 | 4<<5 =
    // 12416.
    const uint32_t r = c.Rgb >> 16, g = c.Rgb >> 8 & 0xFF, b = c.Rgb & 0xFF;
    EXPECT_EQ(t16[c.Heat], (r >> 3) << 11 | (g >> 2) << 5 | b >> 3) << c.Heat;
    EXPECT_EQ(t15[c.Heat], (r >> 3) << 10 | (g >> 3) << 5 | b >> 3) << c.Heat;
  }
}

TEST(Fire, DrawsHotCellsThroughTheTableAndSkipsColdOnes) {
  TFireStage s;
  TDIBX canvas;
  canvas.SetSize(64, 64, 32);
  canvas.Clear(0x000010);
  SetPropValue(*s.Fire, PR_LEFT, Int(10));
  SetPropValue(*s.Fire, PR_TOP, Int(20));
  SetPropValue(*s.Fire, PR_ORIGWIDTH, Int(8));
  SetPropValue(*s.Fire, PR_ORIGHEIGHT, Int(8));
  // Here a single update of 40 both builds the grid and steps it, so the bottom row y 27 (20 + 7)
  // is fuel.
  s.Stage.Update(40);
  s.Fire->Draw(canvas);
  EXPECT_EQ(canvas.GetPixel(10, 20), 0x000010u);  // cold: not drawn
  // Fuel (254) is (255, 229, 173), added at 255/256: (254, 228, 172).
  EXPECT_EQ(TOpalFire::ColourTable(32)[254], 0xFFE5ADu);
  // The background blue 0x10 is added on top: blue becomes 172 + 16.
  EXPECT_EQ(canvas.GetPixel(10, 27), 0xFEE4ACu + 0x10u);
  // Stretched to twice the size the cells are copied.
  SetPropValue(*s.Fire, PR_ZOOMX, Int(512));
  SetPropValue(*s.Fire, PR_ZOOMY, Int(512));
  EXPECT_EQ(s.Fire->Width(), 16);
  canvas.Clear(0);
  s.Fire->Draw(canvas);
  EXPECT_EQ(canvas.GetPixel(10 + 15, 20 + 15), 0xFFE5ADu);
  // A canvas of another depth shows nothing.
  TDIBX deep;
  deep.SetSize(64, 64, 24);
  deep.Clear(0x123456);
  s.Fire->Draw(deep);
  EXPECT_EQ(deep.GetPixel(25, 35), 0x123456u);
}

TEST(Fire, SavedRecordRestoresTheSettingsAndRebuildsTheGrid) {
  TFireStage s;
  s.Fire->SetName("fire");
  for (auto [id, v] : {std::pair{PR_POWER, 77}, {PR_ORIGWIDTH, 12}, {PR_ORIGHEIGHT, 9}, {PR_ZOOMX, 300},
                       {PR_ZOOMY, 128}, {PR_PAUSED, 1}}) {
    SetPropValue(*s.Fire, id, Int(v));
  }
  SetPropValue(*s.Fire, PR_ONIDLE, TPropValue::OfStr("idle.osb"));
  s.Stage.Update(40);
  TMemoryStream out;
  s.Stage.SaveToStream(out);
  TOpalBaseList t;
  // The loading list needs a factory for LT_FIRE to recreate the object from its record.
  t.SetKindFactory(LT_FIRE, [](TOpalBaseList& st) -> TOpalObject* { return st.Create<TOpalFire>(); });
  TMemoryStream in(out.Bytes());
  t.LoadFromStream(in, kSaveVersion);
  auto* f = dynamic_cast<TOpalFire*>(t.FindObject("fire"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Power(), 77);
  EXPECT_EQ(f->Decay(), TOpalFire::DecayTable(TOpalFire::PowerFactor(77)));
  // The size is side × zoom / 256: 12·300/256 = 14 and 9·128/256 = 4.
  EXPECT_EQ(f->Width(), 12 * 300 / 256);
  EXPECT_EQ(f->Height(), 9 * 128 / 256);
  EXPECT_TRUE(f->PausedFlag);
  EXPECT_EQ(f->OnIdle, "idle.osb");
  // The grid is not restored from the record; it is built again on a later update.
  EXPECT_FALSE(f->Ready());
  TMemoryStream again;
  t.SaveToStream(again);
  // Saving the loaded stage again must give the same bytes.
  EXPECT_EQ(again.Bytes(), out.Bytes());
}

}  // namespace
}  // namespace opal
