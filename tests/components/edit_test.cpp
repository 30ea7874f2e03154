// The text inputs on the stage: focus and text input, keys and the notify
// handler, compositions, the caret's rectangle for the input method, the
// overlay above the stage, destruction, and the saved records.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "components/opal_edit.h"
#include "input_test_util.h"
#include "storage/stream.h"

namespace opal::testing {
namespace {

// The window system's text input as the stage drives it.
struct TFakeTextInput : TTextInputHost {
  void SetTextInput(bool on) override { Calls.push_back(on ? "on" : "off"); }
  void SetTextInputRect(int32_t x, int32_t y, int32_t w, int32_t h) override {
    Calls.push_back("rect " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                    std::to_string(h));
  }
  std::vector<std::string> Calls;
};

struct EditTest : ::testing::Test {
  EditTest() {
    S.Backend.Abc = {0, 8, 0};  // every character 8 pixels wide
    S.Services.TextInput = &Host;
  }

  TOpalTextControl* Make(uint8_t kind, std::map<int, TPropValue> more = {}) {
    std::map<int, TPropValue> props = {{PR_LEFT, Int(20)},        {PR_TOP, Int(30)},     {PR_WIDTH, Int(120)},
                                       {PR_HEIGHT, Int(24)},      {PR_FONTHEIGHT, Int(16)},
                                       {PR_ONNOTIFY, Str("n.osb")}, {PR_VISIBLE, Flag(true)}};
    for (auto& [id, v] : more) props[id] = v;
    TOpalTextControl* c = S.Make<TOpalTextControl>(kind, props);
    S.Step();
    return c;
  }
  std::vector<std::vector<std::string>> Notified() const {
    std::vector<std::vector<std::string>> out;
    for (const TTimerData& t : S.Stage.Events.Items)
      if (t.Kind == PR_ONNOTIFY) out.push_back(t.Args);
    return out;
  }
  std::string TextOf(TOpalTextControl* c) {
    TPropValue v;
    c->GetProperty(PR_TEXT, v);
    return v.Str;
  }

  TFakeTextInput Host;
  TInputStage S;
};

TEST_F(EditTest, ShownEditTakesTheFocusAndTextInputFollowsIt) {
  TOpalTextControl* e = Make(LT_EDIT);
  EXPECT_EQ(S.Stage.Focus.Get(), e);
  ASSERT_FALSE(Host.Calls.empty());
  EXPECT_EQ(Host.Calls[0], "on");
  EXPECT_EQ(Host.Calls[1], "rect 22 31 1 16");
  e->SetVisible(false);
  S.Step();
  EXPECT_EQ(Host.Calls.back(), "off");
  e->SetVisible(true);
  S.Step();
  EXPECT_EQ(Host.Calls.back(), "rect 22 31 1 16");
  // Destroyed with the focus: the focus is cleared and text input stops.
  S.Stage.DeleteObject(e);
  S.Stage.Update(0);
  EXPECT_EQ(S.Stage.Focus.Get(), nullptr);
  EXPECT_EQ(Host.Calls.back(), "off");
  S.Stage.TextInput("late");  // reaches no freed control
  S.Stage.KeyDown(65);
  EXPECT_TRUE(S.Stage.Keys.Held(65));
}

// Enter, Escape and Tab never reach the edit's text, but its notify handler
// hears them with the text from before each key.
TEST_F(EditTest, KeysReachTheNotifyHandlerBeforeTheyTakeEffect) {
  TOpalTextControl* e = Make(LT_EDIT);
  S.Stage.TextInput("ab");
  for (int32_t key : {13, 27, 9, 8, 37}) S.Stage.KeyDown(key);
  EXPECT_EQ(TextOf(e), "a");
  EXPECT_EQ(Notified(), (std::vector<std::vector<std::string>>{
                            {"13", "ab"}, {"27", "ab"}, {"9", "ab"}, {"8", "ab"}, {"37", "a"}}));
  EXPECT_EQ(e->Buffer().Caret(), 0u);
  // The keys went to the edit, not to the stage's key state.
  EXPECT_FALSE(S.Stage.Keys.Held(13));
  // The memo takes Enter as CR LF.
  TOpalTextControl* m = Make(LT_MEMO, {{PR_HEIGHT, Int(80)}});
  EXPECT_EQ(S.Stage.Focus.Get(), m);
  S.Stage.TextInput("x");
  S.Stage.KeyDown(13);
  S.Stage.TextInput("y");
  EXPECT_EQ(TextOf(m), "x\r\ny");
}

TEST_F(EditTest, CompositionStaysOutOfTheTextUntilCommitted) {
  TOpalTextControl* e = Make(LT_EDIT);
  S.Stage.TextInput("a");
  Host.Calls.clear();
  // "にほん" in CP932, the cursor after its second character.
  S.Stage.Composition("\x82\xC9\x82\xD9\x82\xF1", 2);
  EXPECT_EQ(TextOf(e), "a");
  EXPECT_EQ(e->ShownLines(), (std::vector<std::string>{"a\x82\xC9\x82\xD9\x82\xF1"}));
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"rect 46 31 1 16"}));  // after 'a' and two characters
  S.Stage.KeyDown(37);  // the input method's key
  EXPECT_EQ(e->Buffer().Caret(), 1u);
  S.Stage.Composition("", 0);
  S.Stage.TextInput("\x93\xFA\x96\x7B");  // "日本" committed
  EXPECT_EQ(TextOf(e), "a\x93\xFA\x96\x7B");
  EXPECT_EQ(Host.Calls.back(), "rect 46 31 1 16");
  // Typed text beyond the bound is cut at a character.
  e->SetProperty(PR_TEXT, Str(std::string(TTextBuffer::kMaxBytes + 10, 'z')));
  EXPECT_EQ(TextOf(e).size(), TTextBuffer::kMaxBytes);
}

TEST_F(EditTest, AClickPutsTheCaretAtTheNearestBoundary) {
  TOpalTextControl* e = Make(LT_EDIT);
  S.Stage.TextInput("ab\x83\x5C" "c");  // a b ソ c, 8 pixels each from x 22
  for (auto [x, caret] : {std::pair<int32_t, size_t>{23, 0}, {27, 1}, {41, 2}, {44, 4}, {46, 4}, {100, 5}}) {
    S.MoveTo(x, 35);
    S.Down();
    S.Up();
    EXPECT_EQ(e->Buffer().Caret(), caret) << x;
  }
}

TEST_F(EditTest, TheOverlayPaintsAboveHigherObjects) {
  TOpalTextControl* e = Make(LT_EDIT, {{PR_COLOR, Int(0x0000FF)}, {PR_PRIORITY, Int(0)}});
  S.Make<TOpalControl>(LT_BOX, {{PR_LEFT, Int(0)},   {PR_TOP, Int(0)},      {PR_WIDTH, Int(200)},
                                {PR_HEIGHT, Int(150)}, {PR_COLOR, Int(0x00FF00)}, {PR_PRIORITY, Int(50)}});
  S.Redraw();
  EXPECT_EQ(S.At(130, 50), 0xFF0000u);  // the edit's background (BGR 0x0000FF is red)
  EXPECT_EQ(S.At(5, 5), 0x00FF00u);
  e->SetProperty(PR_VISIBLE, Flag(false));
  S.Draw();
  EXPECT_EQ(S.At(130, 50), 0x00FF00u);
  // A memo's PR_HALIGN 1 is right-aligned.
  TOpalTextControl* m = Make(LT_MEMO, {{PR_HALIGN, Int(1)}, {PR_HEIGHT, Int(80)}});
  S.Stage.TextInput("ab");
  EXPECT_EQ(m->CaretRect().Left, 20 + 120 - 2 - TOpalTextControl::kScrollBarWidth);
}

TEST_F(EditTest, RecordsRoundTrip) {
  for (uint8_t kind : {uint8_t{LT_EDIT}, uint8_t{LT_MEMO}}) {
    TOpalTextControl* c =
        Make(kind, {{PR_FONTNAME, Str("Fake")}, {PR_FONTHEIGHT, Int(-14)}, {PR_FONTSTYLE, Int(1)},
                    {PR_FONTCOLOR, Int(0x123456)}, {PR_COLOR, Int(0x654321)}, {PR_READONLY, Flag(true)},
                    {PR_HALIGN, Int(2)}, {PR_TEXT, Str("na\x83\x5C")}});
    TPropValue h;
    c->GetProperty(PR_FONTHEIGHT, h);
    EXPECT_EQ(h.Int, 14);
    c->SetProperty(PR_FONTHEIGHT, Int(INT32_MIN));
    c->GetProperty(PR_FONTHEIGHT, h);
    EXPECT_EQ(h.Int, INT32_MAX);
    c->SetProperty(PR_FONTHEIGHT, Int(-14));
    const std::vector<uint8_t> bytes = RecordAs(*c, kSaveVersion);
    int64_t rest = -1;
    auto* t = S.Load<TOpalTextControl>(kind, bytes, kSaveVersion, &rest);
    EXPECT_EQ(rest, 0);
    EXPECT_EQ(t->Text(), "na\x83\x5C");
    EXPECT_EQ(t->FontName(), "Fake");
    EXPECT_EQ(t->FontHeight(), -14);
    EXPECT_EQ(t->FontStyle, 1);
    EXPECT_EQ(t->FontColor, 0x123456);
    EXPECT_EQ(t->BackColor, 0x654321);
    EXPECT_TRUE(t->ReadOnly);
    EXPECT_EQ(t->HAlign, kind == LT_MEMO ? 2 : 0);
    EXPECT_EQ(t->OnNotify, "n.osb");
    // A read-only control takes no text.
    S.Stage.SetFocus(c);
    S.Stage.TextInput("x");
    EXPECT_EQ(c->Text(), "na\x83\x5C");
    // Cut short, the record is refused.
    EXPECT_ANY_THROW(S.Load<TOpalTextControl>(kind, {bytes.begin(), bytes.end() - 3}, kSaveVersion));
  }
}

}  // namespace
}  // namespace opal::testing
