// The slider and the scroll bar: geometry in four orientations, the thumb
// position, buttons with repeat, paging, keys, extreme ranges, drawing and
// the saved record.
#include <gtest/gtest.h>

#include <climits>

#include "components/opal_slider.h"
#include "input_test_util.h"
#include "storage/stream.h"

namespace opal::testing {
namespace {

TEST(RoundHalfEvenTest, RoundsHalvesToEvenBothWays) {
  struct Case {
    int64_t N, D, Want;
  };
  for (const Case& c : {Case{1, 2, 0}, Case{3, 2, 2}, Case{5, 2, 2}, Case{7, 2, 4}, Case{-1, 2, 0}, Case{-3, 2, -2},
                        Case{7, 3, 2}, Case{8, 3, 3}, Case{-8, 3, -3}, Case{4, -2, -2}, Case{5, 0, 0}}) {
    EXPECT_EQ(RoundHalfEven(c.N, c.D), c.Want) << c.N << "/" << c.D;
  }
}

// Bar, thumb and buttons of a 200-pixel bar (thumb 10 long, buttons 16 ×
// 16) at (0, 0), the thumb at 100, in every orientation.
TEST(SliderGeometryTest, PartsInAllFourOrientations) {
  struct Case {
    bool Vertical, Scroll;
    int32_t W, H;
    TRect Bar, Thumb, First, Second;
  };
  const Case cases[] = {
      {false, false, 242, 20, {21, 7, 221, 13}, {116, 0, 126, 20}, {0, 2, 16, 18}, {226, 2, 242, 18}},
      {false, true, 232, 20, {16, 7, 216, 13}, {116, 0, 126, 20}, {0, 2, 16, 18}, {216, 2, 232, 18}},
      // The slider's value grows upward, the scroll bar's downward.
      {true, false, 20, 242, {7, 21, 13, 221}, {0, 116, 20, 126}, {2, 0, 18, 16}, {2, 226, 18, 242}},
      {true, true, 20, 232, {7, 16, 13, 216}, {0, 116, 20, 126}, {2, 0, 18, 16}, {2, 216, 18, 232}},
  };
  for (const Case& c : cases) {
    TSliderGeometry g;
    g.Vertical = c.Vertical, g.Scroll = c.Scroll;
    g.Bw = c.Vertical ? 6 : 200, g.Bh = c.Vertical ? 200 : 6;
    g.Tw = c.Vertical ? 20 : 10, g.Th = c.Vertical ? 10 : 20;
    g.Uw = g.Uh = 16;
    int32_t w = 0, h = 0;
    g.Size(w, h);
    SCOPED_TRACE(std::string(c.Vertical ? "vertical " : "horizontal ") + (c.Scroll ? "scroll bar" : "slider"));
    EXPECT_EQ(w, c.W);
    EXPECT_EQ(h, c.H);
    EXPECT_EQ(g.Bar(0, 0, w, h), c.Bar);
    EXPECT_EQ(g.Thumb(0, 0, w, h, 100), c.Thumb);
    EXPECT_EQ(g.Button(0, 0, 0, w, h), c.First);
    EXPECT_EQ(g.Button(1, 0, 0, w, h), c.Second);
  }
  TSliderGeometry none;
  none.Tw = none.Th = none.Uw = none.Uh = 16;
  int32_t w = 1, h = 1;
  none.Size(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

struct SliderTest : ::testing::Test {
  SliderTest() {
    S.SliderFiles(8, 6, 10, 20, 16, 16);
    // Room for a 242-pixel slider and a 232-pixel scroll bar.
    S.Screen.SetSize(320, 240, 32);
    S.Stage.SetSize(320, 240);
  }

  TOpalSlider* Make(uint8_t kind, int32_t orientation, int32_t value, std::map<int, TPropValue> more = {}) {
    std::map<int, TPropValue> props = {{PR_SOURCE, Str("bar.bri")},     {PR_THUMBSOURCE, Str("thumb.bri")},
                                       {PR_BUTTONSOURCE, Str("button.bri")}, {PR_BARSIZE, Int(200)},
                                       {PR_MIN, Int(0)},                   {PR_MAX, Int(100)},
                                       {PR_VALUE, Int(value)},             {PR_ORIENTATION, Int(orientation)},
                                       {PR_ONNOTIFY, Str("n.osb")},        {PR_ONHOLD, Str("h.osb")},
                                       {PR_ONRELEASE, Str("r.osb")},       {PR_VISIBLE, Flag(true)}};
    for (auto& [id, v] : more) props[id] = v;
    return S.Make<TOpalSlider>(kind, props);
  }
  std::vector<std::string> Notified() const {
    std::vector<std::string> values;
    for (const TTimerData& t : S.Stage.Events.Items)
      if (t.Kind == PR_ONNOTIFY) values.push_back(t.Args.empty() ? "" : t.Args[0]);
    return values;
  }

  TInputStage S;
};

TEST_F(SliderTest, SizeAndThumbCentreFromThePictures) {
  // Min 0, max 100, value 50 on a 200-pixel bar: the thumb's centre lies
  // 100 pixels from the bar's start (from its bottom when vertical).
  TOpalSlider* h = Make(LT_SLIDER, 0, 50);
  EXPECT_EQ(h->Width(), 200 + 10 + 32);
  EXPECT_EQ(h->Height(), 20);
  EXPECT_EQ(h->ThumbPos(), 100);
  const TSliderGeometry g = h->Geometry();
  const TRect bar = g.Bar(0, 0, h->Width(), h->Height()), thumb = g.Thumb(0, 0, h->Width(), h->Height(), h->ThumbPos());
  EXPECT_EQ((thumb.Left + thumb.Right) / 2 - bar.Left, 100);

  TOpalSlider* v = Make(LT_SLIDER, 1, 50);
  const TSliderGeometry gv = v->Geometry();
  const TRect vb = gv.Bar(0, 0, v->Width(), v->Height()), vt = gv.Thumb(0, 0, v->Width(), v->Height(), v->ThumbPos());
  EXPECT_EQ(vb.Bottom - (vt.Top + vt.Bottom) / 2, 100);

  // The scroll bar's thumb travels the bar less its own length.
  TOpalSlider* s = Make(LT_SCROLLBAR, 0, 50);
  EXPECT_EQ(s->ThumbPos(), 95);
  EXPECT_EQ(s->Width(), 200 + 32);
}

TEST_F(SliderTest, NoRangeHidesTheThumbAndIgnoresPresses) {
  TOpalSlider* s = Make(LT_SLIDER, 0, 5, {{PR_MIN, Int(5)}, {PR_MAX, Int(5)}, {PR_COLOR, Int(-1)}});
  EXPECT_EQ(s->ThumbPos(), 0);
  S.Redraw();
  // The thumb (cell colours 0..2 of thumb.bri) would stand above the bar at x 21..31.
  for (int32_t y = 0; y < 7; ++y) EXPECT_NE(S.At(25, y), CellColour(0)) << y;
  S.MoveTo(25, 10);
  S.Down();
  EXPECT_EQ(s->DragMode, TOpalSlider::kIdle);
  EXPECT_TRUE(Notified().empty());
}

TEST_F(SliderTest, DrawsLitBarUpToTheThumbThenThumbAndButtons) {
  TOpalSlider* s = Make(LT_SLIDER, 0, 50);
  (void)s;
  S.Redraw();
  // The bar at y 7..12 from x 21: lit (cell 1) for 100 pixels, then empty.
  EXPECT_EQ(S.At(30, 8), CellColour(1));
  EXPECT_EQ(S.At(180, 8), CellColour(0));
  // The thumb at 116..125 in cell 0, the buttons in cells 0 and 3.
  EXPECT_EQ(S.At(120, 1), CellColour(0));
  EXPECT_EQ(S.At(5, 5), CellColour(0));
  EXPECT_EQ(S.At(230, 5), CellColour(3));
}

// Holding the second button raises at once, after 300 ms and then every
// 50 ms; off the button the stepping pauses and the button shows unpressed.
TEST_F(SliderTest, HeldArrowRepeatsAndPausesOffTheButton) {
  TOpalSlider* s = Make(LT_SLIDER, 0, 50);
  S.MoveTo(233, 10);  // the second button
  EXPECT_EQ(s->ButtonState[1], 1);
  S.Down();
  EXPECT_EQ(s->Value(), 51);  // at 0 ms
  EXPECT_EQ(s->ButtonState[1], 2);
  S.Hold(29);
  EXPECT_EQ(s->Value(), 51);
  S.Hold(1);
  EXPECT_EQ(s->Value(), 52);  // at 300 ms
  S.Hold(5);
  EXPECT_EQ(s->Value(), 53);  // at 350 ms
  S.Hold(5);
  EXPECT_EQ(s->Value(), 54);  // at 400 ms
  S.Stage.MouseMove(120, 100);
  S.Hold(20);
  EXPECT_EQ(s->Value(), 54);
  EXPECT_EQ(s->ButtonState[1], 0);
  S.Stage.MouseMove(233, 10);
  S.Hold(5);
  EXPECT_EQ(s->Value(), 55);
  S.Up();
  EXPECT_EQ(s->DragMode, TOpalSlider::kIdle);
  EXPECT_EQ(Notified(), (std::vector<std::string>{"51", "52", "53", "54", "55"}));
}

// A click on the scroll bar's bar below the thumb pages down by the large
// change until the thumb reaches the pointer.
TEST_F(SliderTest, PagingStopsWhenTheThumbReachesThePointer) {
  S.SliderFiles(6, 8, 20, 10, 16, 16);
  TOpalSlider* s = Make(LT_SCROLLBAR, 1, 0, {{PR_LARGECHANGE, Int(10)}});
  const TRect bar = s->Geometry().Bar(0, 0, s->Width(), s->Height());
  const int32_t y = bar.Top + 150;
  S.MoveTo(bar.Left + 2, y);
  S.Down();
  EXPECT_EQ(s->Value(), 10);
  EXPECT_EQ(s->DragMode, TOpalSlider::kPageUp);
  EXPECT_TRUE(s->PageLit);
  S.Hold(100);
  // At 70 the thumb (travel 190) ends at 133 + 10 ≤ 150; at 80 it passes.
  EXPECT_EQ(s->Value(), 80);
  EXPECT_FALSE(s->PageLit);
  S.Up();
  EXPECT_EQ(s->Value(), 80);
}

TEST_F(SliderTest, ThumbDragBracketedByHoldAndRelease) {
  TOpalSlider* s = Make(LT_SLIDER, 0, 50);
  S.MoveTo(120, 10);  // on the thumb
  EXPECT_EQ(s->ThumbState, 1);
  S.Down();
  EXPECT_EQ(S.CountEvents(PR_ONHOLD), 1);
  EXPECT_EQ(s->ThumbState, 2);
  S.MoveTo(140, 60);  // 20 pixels right of the grab point, off the control
  EXPECT_EQ(s->Value(), 60);
  S.MoveTo(-500, 60);
  EXPECT_EQ(s->Value(), 0);  // clamped
  S.Up();
  EXPECT_EQ(S.CountEvents(PR_ONRELEASE), 1);
  EXPECT_EQ(s->DragMode, TOpalSlider::kIdle);
}

TEST_F(SliderTest, KeysFollowTheOrientation) {
  struct Case {
    uint8_t Kind;
    int32_t Orientation;
    int32_t RaiseKey, LowerKey;
  };
  for (const Case& c : {Case{LT_SLIDER, 0, 39, 37}, Case{LT_SCROLLBAR, 0, 39, 37}, Case{LT_SLIDER, 1, 38, 40},
                        Case{LT_SCROLLBAR, 1, 40, 38}}) {
    TOpalSlider* s = Make(c.Kind, c.Orientation, 50, {{PR_HANDLEKEY, Int(1)}});
    S.Stage.SetFocus(s);
    S.Key(c.RaiseKey);
    EXPECT_EQ(s->Value(), 51) << int{c.Kind} << " " << c.Orientation;
    S.Key(c.LowerKey);
    S.Key(c.LowerKey);
    EXPECT_EQ(s->Value(), 49) << int{c.Kind} << " " << c.Orientation;
    S.Stage.DeleteObject(s);
    S.Stage.Update(0);
  }
}

// Extreme ranges and steps are computed in 64 bits and clamped.
TEST_F(SliderTest, ExtremeValuesNeitherOverflowNorLeaveTheRange) {
  TOpalSlider* s = Make(LT_SLIDER, 0, INT32_MAX - 1,
                        {{PR_MIN, Int(INT32_MIN)}, {PR_MAX, Int(INT32_MAX)}, {PR_SMALLCHANGE, Int(INT32_MAX)},
                         {PR_HANDLEKEY, Int(1)}});
  S.Stage.SetFocus(s);
  EXPECT_EQ(s->ThumbPos(), 200);
  S.Key(39);
  EXPECT_EQ(s->Value(), INT32_MAX);
  S.Key(37);
  S.Key(37);
  S.Key(37);
  EXPECT_EQ(s->Value(), INT32_MIN);
  EXPECT_EQ(s->ThumbPos(), 0);
  s->SetValueProp(0);
  EXPECT_EQ(s->ThumbPos(), 100);
  // A stored value outside the range reads clamped.
  TPropValue v;
  s->SetProperty(PR_VALUE, Int(5));
  s->SetProperty(PR_MAX, Int(3));
  s->GetProperty(PR_VALUE, v);
  EXPECT_EQ(v.Int, 3);
}

// A scroll bar whose bar is no longer than its thumb has no travel: a drag
// leaves the value as it is.
TEST_F(SliderTest, DragWithoutTravelKeepsTheValue) {
  S.SliderFiles(8, 6, 10, 20, 16, 16);
  TOpalSlider* s = Make(LT_SCROLLBAR, 0, 50, {{PR_BARSIZE, Int(10)}});
  EXPECT_EQ(s->ThumbPos(), 0);
  const TRect t = s->Geometry().Thumb(0, 0, s->Width(), s->Height(), s->ThumbPos());
  S.MoveTo(t.Left + 2, t.Top + 2);
  S.Down();
  EXPECT_EQ(s->DragMode, TOpalSlider::kThumb);
  S.MoveTo(t.Left + 40, t.Top + 2);
  EXPECT_EQ(s->Value(), 50);
}

TEST_F(SliderTest, RecordRoundTripsAndOlderVersionsLoad) {
  TOpalSlider* s = Make(LT_SCROLLBAR, 1, 42,
                        {{PR_SMALLCHANGE, Int(3)}, {PR_LARGECHANGE, Int(17)}, {PR_ALPHA, Int(200)},
                         {PR_CAPTUREMASK, Flag(true)}, {PR_ONIDLE, Str("i.osb")}, {PR_PAUSED, Flag(true)}});
  TMemoryStream out;
  s->SaveToStream(out);
  for (int32_t version : {kSaveVersion, 127, 118}) {
    std::vector<uint8_t> bytes = RecordAs(*s, version);
    // The parts the version lacked: the bar size (4) from 128 and the
    // capture mask (1) from 119, which stand before the large change (4).
    const size_t tail = 4;
    if (version < 128) bytes.erase(bytes.end() - tail - 4, bytes.end() - tail);
    if (version < 119) bytes.erase(bytes.end() - tail - 1, bytes.end() - tail);
    int64_t rest = -1;
    auto* t = S.Load<TOpalSlider>(LT_SCROLLBAR, bytes, version, &rest);
    SCOPED_TRACE(version);
    EXPECT_EQ(rest, 0);
    EXPECT_EQ(t->Value(), 42);
    EXPECT_EQ(t->SmallChange, 3);
    EXPECT_EQ(t->LargeChange, 17);
    EXPECT_EQ(t->Alpha, 200);
    EXPECT_TRUE(t->PausedFlag);
    EXPECT_EQ(t->Orientation, 1);
    EXPECT_EQ(t->OnIdle, "i.osb");
    EXPECT_EQ(t->ThumbSource(), "thumb.bri");
    EXPECT_EQ(t->CaptureMask, version >= 119);
    EXPECT_EQ(t->Height(), version >= 128 ? 200 + 32 : 6 + 32);
  }
  // A record cut short is refused, not read past its end.
  std::vector<uint8_t> bytes = out.Bytes();
  bytes.resize(bytes.size() - 6);
  EXPECT_ANY_THROW(S.Load<TOpalSlider>(LT_SCROLLBAR, bytes, kSaveVersion));
}

}  // namespace
}  // namespace opal::testing
