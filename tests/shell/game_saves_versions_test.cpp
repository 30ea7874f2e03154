// Slots written by older players. Each slot is laid out here field by field
// as a player of its version wrote it (the stage with a box and a message
// window, the event queue, the message history, the interpreter inside a
// called page's wait, the variables and the tables), then loaded into a
// live game: every field lands where it belongs, the fields a version did
// not have keep their defaults, nothing is left over, and the game goes on
// from the saved wait and returns through the call.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "db/db_manager.h"
#include "platform/message_boxes.h"
#include "scenario_host.h"
#include "shell/game_saves.h"
#include "stage/opal_box.h"

namespace opal {
namespace {

// What the hand-made slots hold, where a test looks for it.
constexpr int32_t kWaitLeft = 600;                            // ms left of sub.osb's wait
constexpr std::array<int32_t, 6> kOldSettings{14, 1, 2, 0, 90, 3};  // history settings, 113..134
constexpr int32_t kWaitIndex = 0;    // sub.osb's Wait
constexpr int32_t kReturnIndex = 5;  // start.osb, after its Call

// A slot entry of one version, written with the stream writers.
class TOldSlot {
 public:
  explicit TOldSlot(int32_t version) : V(version) {
    Int(V);
    Str("old game");
    Str("");  // no resume page
    Int(0);
  }
  const int32_t V;
  TMemoryStream S;

  void Int(int32_t x) { WriteInt32(S, x); }
  void Byte(uint8_t b) { WriteByte(S, b); }
  void Str(const std::string& t) { WriteString(S, t); }
  void Ints(std::initializer_list<int32_t> xs) {
    for (int32_t x : xs) Int(x);
  }

  // The part of every object, then of every control (without its children).
  void Object(const std::string& name, int32_t priority) {
    Str(name);
    Int(priority);
    if (V > 103) Int(7);  // PriorityOffset
    if (V >= 120) Str("tag of " + name);
  }
  void Control(const std::string& name, int32_t priority, std::array<int32_t, 4> rect, int32_t color) {
    Object(name, priority);
    for (int32_t x : rect) Int(x);
    Ints({0, 0});  // OffsetX, OffsetY
    Byte(0);       // PosZoomed
    if (V >= 130) Ints({0, 0, 1, 2});  // MotionX, MotionY, PlusX, PlusY
    if (V > 103) {
      Ints({0, 0, 0, 0});  // the clip
      Byte(0);             // AniPaused
    }
    Byte(1);  // Visible
    Int(color);
    Ints({0, 0, 1, 1});  // ReservedRect
    Byte(0);             // IgnoreMouse
    Str("");             // Cursor
    Str("");             // PR_ONMOUSEMOVE
    if (V > 101) Str("noop.osb:in");
    for (int i = 0; i < 7; ++i) Str("");
    if (V > 117) {
      Byte(1);  // HandleKey
      Str("noop.osb:key");
      for (int i = 0; i < 4; ++i) Str("");
    }
  }

  void Box() {
    Byte(LT_BOX);
    Control("box", 5, {3, 4, 20, 10}, 255);
    Int(0);  // children
    Ints({2, 65280, 200});  // border width, border colour, alpha
    if (V > 103) {
      Str("");  // idle
      Str("");  // source
      Byte(0);  // repeat
      Byte(0);  // auto-destroy
      Str("");  // play-end
      Byte(0);  // paused
      Byte(0);  // AniPaused
    }
  }

  // A window that shows plain text, history off.
  void MessageWindow() {
    Byte(LT_MES);
    Control("msg", 30, {4, 4, 50, 30}, 0);
    Int(0);  // children
    // The text engine's settings.
    Ints({0, 0, 12});
    Str("");
    Ints({0xFFFFFF, 30, 50, 3, 0});  // colour, view height, text width, quality, line spacing
    Byte(1);                         // Paging
    Ints({0xFF, 0xFF00, 1, 0, 0});   // link colours, fade time, outline colour, blend value
    Byte(0);                         // Hold
    Ints({0, 0, 0});                 // caret, speed
    Byte(0);                         // EventsEnabled
    if (V >= 110) Int(0x123456);     // ShadowColor
    if (V > 110) Ints({1, 2});       // DefaultOutline, DefaultShadow
    // Its message data: no entries, (from 113) no pieces.
    Int(0);
    if (V >= 113) Ints({0, 0});
    if (V > 112) {
      Byte(1);  // HistoryFlag
      Int(-5);  // HistoryNumber
    }
    Str("hi");             // PlainText
    Ints({0, 0, 0});       // PageIndex, ScrollY, reserved
    for (int i = 0; i < 8; ++i) Str("");
    Byte(0);  // Paused
    Byte(0);  // TextPaused
    Int(40);  // TextDelay
    Byte(0);  // ReadMode
    Str("");  // SourcePage
    Int(0);   // SourceCommand
    if (V > 103) Str("noop.osb:idle");
    if (V >= 120) Byte(1);  // CaptureLink
    // The state of its one page, one row of two glyphs, all shown.
    Int(4 + 4 + 4 + 1 + 4 + 2 * 4);
    Ints({0, 1, 0});
    Byte(1);
    Str("");
    Ints({255, 255});
  }

  void Stage() {
    Ints({64, 48, 0});  // size, Active
    Control("base0", 0, {0, 0, 64, 48}, 0);
    Int(2);
    Box();
    MessageWindow();
    Control("base1", 0, {0, 0, 64, 48}, 0);
    Int(0);
    Int(0);  // no components
    // The event queue: one pending mouse-in from the box.
    Int(1);
    Str("noop.osb:in");
    Str("box");
    Byte(2);
    if (V <= 113) {
      Byte(0);
    } else {
      Int(0);
    }
    Int(1);
    Str("argument");
    if (V > 118) Str("box");  // the focus
  }

  // The history block of one history (113 changed its layout, 124 added
  // the values).
  void HistoryBlock() {
    if (V < 113) Str("ignored");
    Int(1);  // one entry
    if (V >= 113) {
      Str("start.osb");
      Ints({3, 0, 100, 20});
    } else {
      Str("start.osb");
      Int(3);
      Int(0);
      Ints({100, 20});
    }
    Str("");  // nothing pending
    Ints({0, 0, 0, 0});
    Str("");
    if (V < 113) return;
    Int(9);  // MaxCount
    for (int32_t x : kOldSettings) Int(x);
    Ints({0, 0});  // PendingFirst, PendingLast
    Int(0);        // no history pages
    if (V >= 124) Str("");
  }
  void History() {
    if (V < 135) return HistoryBlock();
    Int(1);
    Str("");
    for (int32_t x : kOldSettings) Int(x);
    HistoryBlock();
  }

  void Frame(const std::string& page, int32_t index, const std::string& result, std::vector<std::string> args) {
    Str(page);
    Int(index);
    Byte(0);  // Started
    Byte(1);  // RunOnFlag
    Str(result);
    Int(static_cast<int32_t>(args.size()));
    for (const std::string& a : args) Str(a);
    Str("");  // no sender
    Int(0);   // no state
    if (result.empty()) {
      Byte(0);  // no result
    } else {
      Byte(kTagInt);  // the result so far: an integer 0
      Ints({0, 1, 0});
    }
  }
  // The flow waits in sub.osb, called from start.osb with one argument.
  void Interpreter() {
    Str("sub.osb");
    Int(kWaitIndex);
    Byte(0);  // RunOnFlag
    Byte(1);  // Started
    Int(0);   // State
    Str("");  // no sender
    Ints({1});
    Str("x");
    Frame("", 0, "", {});  // Popped
    Int(1);
    Frame("start.osb", kReturnIndex, "got", {});
    if (V >= 116) Int(2);  // Depth
    // The Wait's state record.
    S.WriteBuffer("opal100", 7);
    Int(kWaitLeft);
    Int(0);
    Byte(0);
  }

  void Variable(uint8_t tag, const std::string& name, auto write_value) {
    Byte(tag);
    Str(name);
    Int(0);  // no dimensions
    Int(1);
    write_value();
    Byte(0);  // Persistent
    Byte(0);  // reserved
    Int(-1);  // OwnerLevel
    Byte(0);  // IsLocal
  }
  void Variables() {
    Int(3);
    Variable(kTagInt, "counter", [&] { Int(5); });
    Variable(kTagInt, "got", [&] { Int(0); });
    Variable(kTagStr, "words", [&] { Str("old words"); });
    Int(70);   // TextDelay
    Str("");   // CursorName
    if (V > 102) {
      Str("chosen");
      Int(3);
    }
    if (V > 112 && V < 135) {
      for (int32_t x : kOldSettings) Int(x);
    }
    if (V > 120) Str("words");  // TempTarget
  }

  void Tables() {
    if (V < 123) return;
    TDBManager tables;
    tables.CreateTable("kept", kDBGameTables);
    tables.AddField("n", kDBInteger, 0);
    tables.SaveTables(S, kDBGameTables);
  }

  std::vector<uint8_t> Whole() {
    Stage();
    History();
    Interpreter();
    Variables();
    Tables();
    return S.Bytes();
  }
};

class OldSlots : public ::testing::TestWithParam<int32_t> {
 protected:
  OldSlots() {
    host.Page("start.osb",
              "+VarNew counter ; type: int ; value: 5 ; scope: global\n"
              "+VarNew got ; type: int ; value: 0 ; scope: global\n"
              "+VarNew words ; type: string ; value: \"a\" ; scope: global\n"
              "+BoxNew PR_NAME: \"box\" ; PR_WIDTH: 20 ; PR_HEIGHT: 10 ; PR_COLOR: 255\n"
              "Call sub.osb ; result: got ; arg: \"x\"\n"
              "+Calc counter = counter + 1\n"
              "Wait 100000\n");
    host.Page("sub.osb", "Wait 2000\n+Calc counter = counter + 10\n+Calc @Result = 42\n");
    // The handlers of the slot's objects: each does nothing.
    host.Page("noop.osb", "Label in\nLabel key\nLabel idle\n");
    host.Start("start.osb");
    host.Frames(3);
    tables.CreateTable("dropped", kDBGameTables);
  }

  TSaveParts Parts() {
    return {&host.Stage, &host.History, &host.ReadMarks, &tables, &host.Vars, host.Calls.get(), &host.Cache,
            &host.Files, &boxes, &host.State};
  }

  testing::TScenarioHost host;
  TDBManager tables;
  TScriptedMessageBoxes boxes{nullptr};
};

TEST_P(OldSlots, EveryBlockReadsAsItsVersionWroteIt) {
  const int32_t v = GetParam();
  TGameSaves saves(Parts(), {host.Dir / "save.dat", host.Dir / "save.dat"});
  TMemoryStream s(TOldSlot(v).Whole());
  saves.LoadSlot(s);
  EXPECT_EQ(s.Remaining(), 0);

  // The stage.
  auto* box = dynamic_cast<TOpalBox*>(host.Stage.FindObject("box"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Left(), 3);
  EXPECT_EQ(box->BorderColor, 65280);
  EXPECT_EQ(box->Alpha, 200);
  EXPECT_EQ(box->PriorityOffset, 7);
  EXPECT_EQ(box->Tag, v >= 120 ? "tag of box" : "");
  EXPECT_EQ(box->MouseHandlers[1], "noop.osb:in");
  EXPECT_EQ(box->KeyHandlers[0], v > 117 ? "noop.osb:key" : "");
  EXPECT_EQ(box->HandleKey, v > 117);
  auto* msg = dynamic_cast<TOpalMes*>(host.Stage.FindObject("msg"));
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->PlainText, "hi");
  EXPECT_EQ(msg->HistoryFlag, v > 112 ? 1 : 0);
  EXPECT_EQ(msg->HistoryNumber, v > 112 ? -5 : 0);
  EXPECT_EQ(msg->OnIdle, "noop.osb:idle");
  EXPECT_EQ(msg->CaptureLink, v >= 120);
  EXPECT_EQ(msg->Engine().ShadowColor, v >= 110 ? 0x123456 : 0);
  EXPECT_EQ(msg->Engine().DefaultOutline, v > 110 ? 1 : 0);
  ASSERT_EQ(host.Stage.Events.Items.size(), 1u);
  EXPECT_EQ(host.Stage.Events.Items[0].Sender.Get(), box);
  EXPECT_EQ(host.Stage.Events.Items[0].Args, std::vector<std::string>{"argument"});
  EXPECT_EQ(host.Stage.Focus.Get(), v > 118 ? box : nullptr);

  // The history: one entry; its settings from the history block (113 on),
  // overridden by the variable block's (113 to 134).
  const TOpalHistoryFormat& history = host.History.DefaultFormat();
  ASSERT_EQ(host.History.Count(), 1u);
  ASSERT_EQ(history.History().Entries().size(), 1u);
  EXPECT_EQ(history.History().Entries()[0].Command, 3);
  EXPECT_EQ(history.History().Entries()[0].Height, 20);
  EXPECT_EQ(history.History().MaxCount, v >= 113 ? 9 : 0);
  if (v >= 113) {
    EXPECT_EQ(history.Settings.Values(), kOldSettings);
  }

  // The interpreter and the variables.
  EXPECT_EQ(host.Calls->Depth, 2);
  EXPECT_EQ(host.Calls->Stack.Count(), 1);
  EXPECT_EQ(host.Calls->Args, std::vector<std::string>{"x"});
  EXPECT_EQ(host.Var("words"), "str [] \"old words\"");
  EXPECT_EQ(host.Vars.TextDelay, 70);
  EXPECT_EQ(host.Vars.SelStr, "chosen");
  EXPECT_EQ(host.Vars.TempTarget, v > 120 ? "words" : "");

  // The game tables: those of the slot, or none before 123.
  EXPECT_EQ(tables.TableByName("dropped"), nullptr);
  EXPECT_EQ(tables.TableByName("kept") != nullptr, v >= 123);

  // The wait goes on with what was left of it, then the call returns.
  host.Stage.Events.Items.clear();
  host.Frames((kWaitLeft - 100) / testing::TScenarioHost::kFrameMs);
  EXPECT_EQ(host.Var("counter"), "int [] 5");
  host.Frames(200 / testing::TScenarioHost::kFrameMs);
  EXPECT_EQ(host.Var("counter"), "int [] 16");

  EXPECT_EQ(host.Var("got"), "int [1] 42");
}

INSTANTIATE_TEST_SUITE_P(Versions, OldSlots, ::testing::Values(107, 113, 116, 123, 135, 138),
                         [](const ::testing::TestParamInfo<int32_t>& p) { return std::to_string(p.param); });

}  // namespace
}  // namespace opal
