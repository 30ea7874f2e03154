// The gauge: the fall after a hold, the rise, no range, drawing of the
// level and the falling part, and the saved record.
#include <gtest/gtest.h>

#include "components/opal_gauge.h"
#include "input_test_util.h"
#include "storage/stream.h"

namespace opal::testing {
namespace {

// Every gauge in these tests reads "gauge.bri": 2 cells of 10 × 8. The drawing test expects the
// level in cell 0's colour and the falling part in cell 1's colour.
struct GaugeTest : ::testing::Test {
  GaugeTest() { S.Files.Files["gauge.bri"] = CellFile(2, 10, 8); }

  // Builds a gauge with a bar 100 long, range 0..100, Delay 1000 and Duration 500. Entries in
  // `more` replace these defaults. SetValue(80) and then Finish leave every test starting from a
  // settled 80 with nothing playing.
  TOpalGauge* Make(std::map<int, TPropValue> more = {}) {
    std::map<int, TPropValue> props = {{PR_SOURCE, Str("gauge.bri")}, {PR_BARSIZE, Int(100)}, {PR_MIN, Int(0)},
                                       {PR_MAX, Int(100)},           {PR_DELAY, Int(1000)},  {PR_DURATION, Int(500)}};
    for (auto& [id, v] : more) props[id] = v;
    TOpalGauge* g = S.Make<TOpalGauge>(LT_GAUGE, props);
    g->SetValue(80);
    g->Finish();
    return g;
  }

  TInputStage S;
};

// 80 → 30 with Duration 500 and Delay 1000 over a range of 100: 30 at once
// with a falling part of 50, which starts shrinking after 500 ms and is
// gone 500 ms later.
TEST_F(GaugeTest, FallHoldsThenShrinks) {
  TOpalGauge* g = Make();
  EXPECT_EQ(g->Width(), 100);
  EXPECT_EQ(g->Height(), 8);
  g->SetValue(30);
  EXPECT_EQ(g->Shown, 30);
  EXPECT_EQ(g->Falling, 50);
  EXPECT_TRUE(g->Playing());
  // The hold lasts the full 500 ms: the falling part is still 50 exactly at its end.
  S.Run(500);
  EXPECT_EQ(g->Falling, 50);
  S.Run(10);
  // 50 units go in 500 ms, one per 10 ms: 10 ms after the hold leaves 49, and 480 ms more leave 1.
  EXPECT_EQ(g->Falling, 49);
  S.Run(480);
  EXPECT_EQ(g->Falling, 1);
  EXPECT_TRUE(g->Playing());
  S.Run(10);
  EXPECT_EQ(g->Falling, 0);
  EXPECT_FALSE(g->Playing());
  EXPECT_EQ(g->Shown, 30);
}

// A rise crosses the whole range of 100 in Delay (1000 ms). Going 30 → 80 is 50 units, so it takes
// 500 ms: at 250 ms Shown is 30 + 25 = 55.
TEST_F(GaugeTest, RiseTakesDelayForTheWholeRange) {
  TOpalGauge* g = Make();
  g->SetValue(30);
  g->Finish();
  g->SetValue(80);
  EXPECT_EQ(g->Shown, 30);
  S.Run(250);
  EXPECT_EQ(g->Shown, 55);
  S.Run(250);
  EXPECT_EQ(g->Shown, 80);
  EXPECT_FALSE(g->Playing());
  // The PR_PLAYING property has to agree with Playing() once the rise is over.
  TPropValue playing;
  g->GetProperty(PR_PLAYING, playing);
  EXPECT_FALSE(playing.Flag);
}

TEST_F(GaugeTest, NoRangeOrDelayFinishesAtOnce) {
  // Case one sets Delay 0. Case two sets Min 100, equal to Max, so the range is empty. Either way
  // SetValue(20) must settle within a single 10 ms step.
  for (auto more : {std::map<int, TPropValue>{{PR_DELAY, Int(0)}}, std::map<int, TPropValue>{{PR_MIN, Int(100)}}}) {
    TOpalGauge* g = Make(more);
    g->SetValue(20);
    S.Run(10);
    EXPECT_FALSE(g->Playing());
    EXPECT_EQ(g->Falling, 0);
    EXPECT_EQ(g->Shown, g->Value());
  }
}

TEST_F(GaugeTest, DrawsLevelAndFallingPartFromEitherEnd) {
  struct Case {
    int32_t Orientation;
    bool Reverse;
    // A point in the level, one in the falling part, one beyond both.
    int32_t Lx, Ly, Fx, Fy, Ex, Ey;
  };
  const Case cases[] = {
      {0, false, 5, 4, 40, 4, 90, 4},
      {0, true, 95, 4, 60, 4, 10, 4},
      {1, false, 4, 95, 4, 60, 4, 10},
      {1, true, 4, 5, 4, 40, 4, 90},
  };
  // With a bar of 100, the level 30 and the falling part 30..80 run from the chosen end.
  // Horizontal cases sample x 5/40/90, or x 95/60/10 when reversed. In the vertical cases the
  // unreversed level sits at y 95 and the reversed one at y 5.
  for (const Case& c : cases) {
    TOpalGauge* g = Make({{PR_ORIENTATION, Int(c.Orientation)}, {PR_REVERSE, Flag(c.Reverse)}});
    g->SetValue(30);  // level 30, falling 50
    S.Redraw();
    SCOPED_TRACE(c.Orientation * 2 + c.Reverse);
    EXPECT_EQ(S.At(c.Lx, c.Ly), CellColour(0));
    EXPECT_EQ(S.At(c.Fx, c.Fy), CellColour(1));
    EXPECT_EQ(S.At(c.Ex, c.Ey), 0u);
    // Each case removes its gauge, so the next case's pixels come from its own gauge alone.
    S.Stage.DeleteObject(g);
    S.Stage.Update(0);
  }
}

TEST_F(GaugeTest, RecordRoundTripsAndOlderVersionsLoad) {
  TOpalGauge* g = Make({{PR_ONIDLE, Str("idle.osb")}, {PR_REVERSE, Flag(true)}, {PR_ALPHA, Int(128)}});
  // Each shorter cut drops the record's tail. Below 128, 4 bytes go and the gauge falls back to
  // the cell width 10. Below 125, a 4-byte length plus the 8 characters of OnIdle go as well.
  for (int32_t version : {kSaveVersion, 127, 124}) {
    std::vector<uint8_t> bytes = RecordAs(*g, version);
    if (version < 128) bytes.resize(bytes.size() - 4);
    if (version < 125) bytes.resize(bytes.size() - 4 - 8);  // "idle.osb"
    // Starting at -1 makes the check fail if Load never writes `rest`.
    int64_t rest = -1;
    auto* t = S.Load<TOpalGauge>(LT_GAUGE, bytes, version, &rest);
    SCOPED_TRACE(version);
    EXPECT_EQ(rest, 0);
    EXPECT_EQ(t->Value(), 80);
    EXPECT_EQ(t->Shown, 80);
    EXPECT_EQ(t->Delay, 1000);
    EXPECT_EQ(t->Duration, 500);
    EXPECT_TRUE(t->Reverse);
    EXPECT_EQ(t->Alpha, 128);
    EXPECT_EQ(t->OnIdle, version >= 125 ? "idle.osb" : "");
    EXPECT_EQ(t->Width(), version >= 128 ? 100 : 10);
  }
}

}  // namespace
}  // namespace opal::testing
