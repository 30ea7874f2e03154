// The wave object: its phase and row offsets over time, its children drawn
// through the wave buffer (or straight onto the base at amplitude 0), the
// widened invalidation and the saved record.
#include <gtest/gtest.h>

#include <vector>

#include "components/opal_wave.h"
#include "stage/base_list.h"
#include "stage/opal_box.h"
#include "storage/stream.h"

namespace opal {
namespace {

const auto Int = &TPropValue::OfInt;

struct TWaveStage {
  TWaveStage() {
    Screen.SetSize(120, 80, 32);
    Services.Screen = &Screen;
    Stage.SetSize(120, 80);
    Stage.SetColor(0x000000);
    Wave = Stage.Create<TOpalWave>();
    Wave->SetName("wave");
    Wave->SetParent(Stage.ActiveBase());
    Wave->SetBounds(10, 10, 100, 60);
    SetPropValue(*Wave, PR_WAVELEN, Int(100));
  }
  // A white box under the wave at (20, 20) in stage coordinates.
  TOpalBox* Box() {
    TOpalBox* box = Stage.Create<TOpalBox>();
    box->SetParent(Wave);
    box->SetBounds(10, 10, 30, 40);
    box->SetColor(0xFFFFFF);
    return box;
  }
  void Redraw() {
    Stage.ActiveBase()->MarkAllDirty();
    Stage.Draw();
    Stage.ClearDirty();
  }
  TDIBX Screen;
  TStageServices Services;
  TOpalBaseList Stage{Services};
  TOpalWave* Wave;
};

TEST(Wave, PhaseRunsThroughItsCycleInOnePeriod) {
  TWaveStage s;
  EXPECT_EQ(GetPropValue(*s.Wave, PR_AMP).Int, 10);
  EXPECT_EQ(GetPropValue(*s.Wave, PR_DELAY).Int, 2000);
  s.Stage.Update(0);
  // Offset of row i: round(10 · sin(2π·phase/256 + 2π·i/100)).
  const std::vector<int32_t> rows = {0, 10, 25, 50, 55};
  auto offsets = [&] {
    std::vector<int32_t> out;
    for (int32_t i : rows) out.push_back(s.Wave->WaveBuffer().RowOffsets[static_cast<size_t>(i)]);
    return out;
  };
  EXPECT_EQ(offsets(), (std::vector<int32_t>{0, 6, 10, 0, -3}));
  s.Stage.Update(16);  // 16 · 256 / 2000: two steps back, 96 left over
  EXPECT_EQ(s.Wave->Phase(), 253);
  EXPECT_EQ(offsets(), (std::vector<int32_t>{-1, 5, 10, 1, -2}));
  // 255 steps take 255 · 2000 / 256 = 1992.2 ms.
  TWaveStage t;
  for (int ms = 0; ms < 1992; ++ms) t.Stage.Update(1);
  EXPECT_EQ(t.Wave->Phase(), 1);
  t.Stage.Update(1);
  EXPECT_EQ(t.Wave->Phase(), 0);
  // Paused by the animation flag, nothing moves.
  SetPropValue(*t.Wave, PR_ANIPAUSED, Int(1));
  t.Stage.Update(500);
  EXPECT_EQ(t.Wave->Phase(), 0);
  EXPECT_FALSE(GetPropValue(*t.Wave, PR_PLAYING).Flag);
}

TEST(Wave, ChildrenDrawThroughTheWave) {
  TWaveStage s;
  s.Box();
  s.Stage.Update(0);
  s.Redraw();
  // Row 20 of the stage is row 10 of the wave: offset 6; row 35 is row 25:
  // offset 10. The box spans x 20..49.
  EXPECT_EQ(s.Screen.GetPixel(20 + 6, 20) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(s.Screen.GetPixel(20, 20) & 0xFFFFFF, 0u);  // moved right by 6
  EXPECT_EQ(s.Screen.GetPixel(49 + 6, 20) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(s.Screen.GetPixel(49 + 10, 35) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(s.Screen.GetPixel(29, 35) & 0xFFFFFF, 0u);
  // At amplitude 0 the children draw straight onto the base.
  SetPropValue(*s.Wave, PR_AMP, Int(0));
  s.Redraw();
  EXPECT_EQ(s.Screen.GetPixel(20, 35) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(s.Screen.GetPixel(50, 35) & 0xFFFFFF, 0u);
}

TEST(Wave, ChildAreasAreWidenedByTheAmplitude) {
  TWaveStage s;
  TOpalBox* box = s.Box();
  s.Stage.Update(0);
  s.Redraw();
  TOpalBase& base = *s.Stage.ActiveBase();
  base.DirtyList.Clear();
  box->SetColor(0x00FF00);
  bool widened = false;
  for (const TRect& r : base.DirtyList.Items()) widened = widened || (r.Left <= 10 && r.Right >= 60);
  EXPECT_TRUE(widened);
  // A huge amplitude widens without wrapping.
  SetPropValue(*s.Wave, PR_AMP, Int(2000000000));
  base.DirtyList.Clear();
  box->SetColor(0x0000FF);
  ASSERT_FALSE(base.DirtyList.Items().empty());
  for (const TRect& r : base.DirtyList.Items()) EXPECT_LE(r.Left, r.Right);
  s.Stage.Update(16);
  s.Redraw();  // offsets saturate; nothing is drawn outside the screen
}

TEST(Wave, SavedRecordKeepsTheSettings) {
  TWaveStage s;
  for (auto [id, v] : {std::pair{PR_AMP, 7}, {PR_WAVELEN, 33}, {PR_DELAY, 900}, {PR_PAUSED, 1}}) {
    SetPropValue(*s.Wave, id, Int(v));
  }
  SetPropValue(*s.Wave, PR_ONIDLE, TPropValue::OfStr("w.osb"));
  TMemoryStream out;
  s.Stage.SaveToStream(out);
  TWaveStage t;
  t.Stage.Destroy(t.Wave);
  t.Stage.SetKindFactory(LT_WAVE, [](TOpalBaseList& st) -> TOpalObject* { return st.Create<TOpalWave>(); });
  TMemoryStream in(out.Bytes());
  t.Stage.LoadFromStream(in, kSaveVersion);
  auto* w = dynamic_cast<TOpalWave*>(t.Stage.FindObject("wave"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Amp(), 7);
  EXPECT_EQ(GetPropValue(*w, PR_WAVELEN).Int, 33);
  EXPECT_EQ(GetPropValue(*w, PR_DELAY).Int, 900);
  EXPECT_TRUE(w->PausedFlag);
  EXPECT_EQ(w->OnIdle, "w.osb");
  EXPECT_EQ(w->WaveBuffer().Width(), 100);
  EXPECT_EQ(w->WaveBuffer().OriginX, 10);
  TMemoryStream again;
  t.Stage.SaveToStream(again);
  EXPECT_EQ(again.Bytes(), out.Bytes());
  // Lengths and periods below 1 are raised to 1.
  SetPropValue(*w, PR_WAVELEN, Int(0));
  SetPropValue(*w, PR_DELAY, Int(-4));
  EXPECT_EQ(GetPropValue(*w, PR_WAVELEN).Int, 1);
  EXPECT_EQ(GetPropValue(*w, PR_DELAY).Int, 1);
}

// A height from a script or a save keeps one offset per row only as far
// as the tallest stage; the wave still updates, draws and resizes.
TEST(Wave, AHugeHeightKeepsTheOffsetTableBounded) {
  TWaveStage s;
  TOpalBox* box = s.Box();
  for (int32_t h : {INT32_MAX, 9000, 60}) {
    s.Wave->SetBounds(10, 10, 100, h);
    s.Stage.Update(16);
    s.Redraw();
    EXPECT_EQ(s.Wave->WaveBuffer().RowOffsets.size(), static_cast<size_t>(std::min(h, TDIBXWave::kMaxRows))) << h;
  }
  EXPECT_EQ(s.Screen.GetPixel(box->ScreenLeft() + 15, box->ScreenTop() + 20) & 0xFFFFFF, 0xFFFFFFu);  // amplitude 10
}

}  // namespace
}  // namespace opal
