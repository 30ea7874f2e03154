// The button: its state machine under the mouse, the clicked picture that
// plays to its end, auto-destroy, radio groups and the saved record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "choice_test_util.h"
#include "components/opal_button.h"
#include "storage/stream.h"
#include "text/sk_label.h"

namespace opal {
namespace {

using testing::BriFile;
using testing::TChoiceStage;
using testing::TFrameSpec;

// Tests drive a TOpalButton on a TChoiceStage. TButtonStage puts four in-memory picture files on
// the stage and builds the button from a property map the way its creation command does. The tests
// then move and press the mouse through the stage's input steps and read ButtonState, the counts
// of notify and play-end events, and whether the object still exists. Table-driven cases turn
// mouse sequences into end states, with -2 marking a destroyed button. Further tests cover the
// clicked picture's two frames and the deferred AfterClickState, radio groups with and without
// all-up, Selected outside a group, and a saved record read back at the current version and at
// 136.
const auto Int = &TPropValue::OfInt;
const auto Str = &TPropValue::OfStr;
const auto Flag = &TPropValue::OfFlag;

// Builds a single-frame 20×10 picture of one colour with its Time set to `time`; the width of 20
// is what the Width() checks expect of a button that takes its picture's size.
TFrameSpec Solid(uint32_t colour, int32_t time = 100) {
  TFrameSpec f;
  f.Width = 20, f.Height = 10, f.Time = time;
  f.Pixel = [colour](int32_t, int32_t) { return colour; };
  return f;
}

struct TButtonStage : TChoiceStage {
  TButtonStage() {
    Files.Files["n.bri"] = BriFile({Solid(0x101010)});
    Files.Files["h.bri"] = BriFile({Solid(0x202020)});
    Files.Files["p.bri"] = BriFile({Solid(0x303030)});
    // The clicked picture has two frames of 50 each, 100 in all. A "tick" of Run(200) outlasts it,
    // and Update(60) lands in its second frame.
    Files.Files["c.bri"] = BriFile({Solid(0x404040, 50), Solid(0x505050, 50)});
  }
  // With left and top at 10, a 20×10 picture covers x 10..29 and y 10..19. MoveTo(15, 15) is
  // therefore inside the button and (100, 100) is outside.
  TOpalButton* Button(bool clicked, bool autoScrap, const std::string& name = "b", int32_t left = 10,
                      int32_t group = 0) {
    std::map<int, TPropValue> props = {{PR_NAME, Str(name)},         {PR_SOURCE, Str("n.bri")},
                                       {PR_HOVERSOURCE, Str("h.bri")}, {PR_PRESSEDSOURCE, Str("p.bri")},
                                       {PR_LEFT, Int(left)},          {PR_TOP, Int(10)},
                                       {PR_ONNOTIFY, Str("n.osb")},   {PR_ONPLAYEND, Str("e.osb")},
                                       {PR_AUTOSCRAP, Flag(autoScrap)}, {PR_GROUPINDEX, Int(group)}};
    // Only a button built with `clicked` gets a clicked source; without one, a release inside goes
    // straight back to state 0, as the "without clicked picture" case expects.
    if (clicked) props[PR_CLICKEDSOURCE] = Str("c.bri");
    return Make<TOpalButton>(LT_BUTTON, props);
  }
};

struct TStateCase {
  const char* Name;
  bool Clicked, AutoScrap;
  std::vector<std::string> Steps;  // over, over2, out, down, up, tick
  int32_t State;                    // −2: destroyed
  int Notifies, PlayEnds;
};

TEST(Button, StateMachineFollowsTheMouse) {
  const TStateCase cases[] = {
      {"hover", true, false, {"over"}, 1, 0, 0},
      {"press", true, false, {"over", "down"}, 2, 0, 0},
      {"release inside", true, false, {"over", "down", "up"}, 3, 1, 0},
      {"release outside", true, false, {"over", "down", "out", "up"}, 0, 0, 0},
      {"clicked picture ends in normal", true, false, {"over", "down", "up", "tick"}, 0, 1, 1},
      {"a move while clicked ends in hover", true, false, {"over", "down", "up", "over2", "tick"}, 1, 1, 1},
      {"without clicked picture back to normal", false, false, {"over", "down", "up"}, 0, 1, 0},
      {"auto-destroy after the clicked picture", true, true, {"over", "down", "up", "tick"}, -2, 1, 0},
      {"auto-destroy without clicked picture", false, true, {"over", "down", "up", "tick"}, -2, 1, 0},
  };
  for (const TStateCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TButtonStage s;
    TOpalButton* b = s.Button(c.Clicked, c.AutoScrap);
    ASSERT_EQ(b->Width(), 20);
    int notifies = 0;
    for (const std::string& step : c.Steps) {
      // "over" and "over2" are both inside the button, one pixel apart, so "over2" makes a real
      // move while the button is in the clicked state.
      if (step == "over") s.MoveTo(15, 15);
      if (step == "over2") s.MoveTo(16, 15);
      if (step == "out") s.MoveTo(100, 100);
      if (step == "down") s.Down();
      if (step == "up") s.Up();
      if (step == "tick") s.Run(200);
      // A destroyed sender's pending events go with it; the interpreter
      // takes them before the next frame's update.
      notifies = std::max(notifies, s.CountEvents(TOpalButton::kNotifyEvent));
    }
    // One more update lets an auto-destroyed button leave the stage before FindObject looks for
    // it.
    s.Stage.Update(10);
    TOpalObject* found = s.Stage.FindObject("b");
    // `b` is read only when the object is still found, because a destroyed button's pointer is no
    // longer used.
    if (c.State == -2) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(b->ButtonState, c.State);
    }
    EXPECT_EQ(notifies, c.Notifies);
    // Both auto-destroy cases expect no play-end, even when the clicked picture ran, because a
    // destroyed sender's pending events are dropped with it.
    EXPECT_EQ(s.CountEvents(TOpalCustomImages::kPlayEndEvent), c.PlayEnds);
  }
}

TEST(Button, ClickedPictureShowsAndPlaysOnce) {
  TButtonStage s;
  TOpalButton* b = s.Button(true, false);
  s.MoveTo(15, 15);
  s.Down();
  s.Up();
  ASSERT_EQ(b->ButtonState, TOpalButton::kClicked);
  s.Draw();
  EXPECT_EQ(s.At(15, 15), 0x404040u);
  // Sixty passes the first frame's 50, so the next draw shows the second frame.
  s.Stage.Update(60);
  s.Draw();
  EXPECT_EQ(s.At(15, 15), 0x505050u);
  // Requests while clicked are remembered, not taken.
  b->SetState(TOpalButton::kDown);
  EXPECT_EQ(b->ButtonState, TOpalButton::kClicked);
  EXPECT_EQ(b->AfterClickState, TOpalButton::kDown);
  // 60 + 100 passes the picture's total of 100. The picture ends and the remembered kDown is
  // applied.
  s.Run(100);
  EXPECT_EQ(b->ButtonState, TOpalButton::kDown);
}

TEST(Button, GroupsSelectOneMember) {
  struct TGroupCase {
    const char* Name;
    bool AllowAllUp;
    std::vector<int> Clicks;  // button 0, 1 or 2 clicked in turn
    std::vector<bool> Selected;
  };
  const TGroupCase cases[] = {
      {"first member selected without all-up", false, {}, {true, false, false}},
      {"a click selects another", false, {1}, {false, true, false}},
      {"clicking the selected one keeps it", false, {1, 1}, {false, true, false}},
      {"all-up starts with none", true, {}, {false, false, false}},
      {"all-up lets the selected one go up", true, {2, 2}, {false, false, false}},
      {"all-up selects one at a time", true, {0, 2}, {false, false, true}},
  };
  for (const TGroupCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TButtonStage s;
    std::vector<TOpalButton*> buttons;
    // The buttons sit at x 10, 40 and 70 and start in group 0. The next line moves them all to
    // group 5, so membership comes from a later property change.
    for (int i = 0; i < 3; ++i) buttons.push_back(s.Button(false, false, "g" + std::to_string(i), 10 + 30 * i, 0));
    for (TOpalButton* b : buttons) b->SetProperty(PR_GROUPINDEX, Int(5));
    // All-up is set on the first member only, yet the cases expect it to govern the whole group.
    buttons[0]->SetProperty(PR_ALLOWALLUP, Flag(c.AllowAllUp));
    if (c.AllowAllUp) {
      // With all-up, every Selected flag is cleared explicitly, which gives the "starts with none"
      // case.
      for (TOpalButton* b : buttons) b->SetProperty(PR_SELECTED, Flag(false));
    }
    // Click() is called directly, with no mouse input.
    for (int i : c.Clicks) buttons[static_cast<size_t>(i)]->Click();
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(buttons[i]->Selected, c.Selected[i]) << i;
      EXPECT_EQ(buttons[i]->ButtonState, c.Selected[i] ? TOpalButton::kDown : TOpalButton::kNormal) << i;
    }
    // Each click notifies once, even a repeat click on the selected member: the case {1, 1}
    // expects two events.
    EXPECT_EQ(s.CountEvents(TOpalButton::kNotifyEvent), static_cast<int>(c.Clicks.size()));
  }
}

TEST(Button, SelectedIsIgnoredOutsideAGroup) {
  TButtonStage s;
  TOpalButton* b = s.Button(false, false);
  b->SetProperty(PR_SELECTED, Flag(true));
  EXPECT_FALSE(b->Selected);
  EXPECT_EQ(b->ButtonState, TOpalButton::kNormal);
  TPropValue repeat;
  ASSERT_TRUE(b->GetProperty(PR_REPEAT, repeat));
  EXPECT_TRUE(repeat.Flag);
}

TEST(Button, RecordRoundTripsAndOlderVersionsRead) {
  // Each record is written at the current version and then read both as the current version and as
  // version 136.
  for (int32_t version : {kSaveVersion, 136}) {
    SCOPED_TRACE(version);
    TButtonStage s;
    TOpalButton* b = s.Button(true, false);
    b->SetProperty(PR_FONTHEIGHT, Int(22));
    b->SetProperty(PR_ONIDLE, Str("idle.osb"));
    TMemoryStream out;
    b->SaveToStream(out);
    // An older record lacks the trailing parts the newer versions added.
    std::vector<uint8_t> bytes = out.Bytes();
    TMemoryStream settings;
    b->CaptionList().SaveSettings(settings);
    // For 136 and earlier, the record is cut by the size of the caption list's settings, taken
    // here to be the record's trailing bytes.
    if (version <= 136) bytes.resize(bytes.size() - settings.Bytes().size());
    TMemoryStream in;
    in.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    in.SetPosition(0);
    TOpalButton* copy = s.Stage.Create<TOpalButton>();
    copy->LoadFromStream(in, version);
    // Nothing may remain in the stream, so the loader must read exactly the parts that the given
    // version holds.
    EXPECT_EQ(in.Remaining(), 0);
    EXPECT_EQ(copy->StateSource(1), "h.bri");
    EXPECT_EQ(copy->StateSource(2), "p.bri");
    EXPECT_EQ(copy->OnNotify, "n.osb");
    EXPECT_EQ(copy->StateSource(3), "c.bri");
    EXPECT_EQ(copy->OnIdle, "idle.osb");
    // Font height 22 is kept only in the cut settings, so the 136 record falls back to 12.
    EXPECT_EQ(copy->FontHeight(), version > 136 ? 22 : 12);
    EXPECT_EQ(copy->Width(), 20);
    EXPECT_EQ(copy->Index(), 0);
  }
}

}  // namespace
}  // namespace opal
