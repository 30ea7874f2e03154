// The game controller mapper: what each button sends with and without a
// focused control, the pointer driven by the stick and the D-pad within the
// window, and releases that always match their presses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gamepad.h"
#include "platform/virtual_keys.h"

namespace opal {
namespace {

std::string Describe(const TInputEvent& e) {
  switch (e.Kind) {
    case TInputKind::MouseMove: return "move " + std::to_string(e.X) + "," + std::to_string(e.Y);
    case TInputKind::MouseDown:
    case TInputKind::MouseUp:
      return std::string(e.Kind == TInputKind::MouseDown ? "down " : "up ") +
             (e.Button == TPointerButton::Left ? "left " : "right ") + std::to_string(e.X) + "," + std::to_string(e.Y);
    case TInputKind::WheelUp: return "wheel up";
    case TInputKind::WheelDown: return "wheel down";
    case TInputKind::KeyDown: return "key down " + VirtualKeyName(e.Key);
    case TInputKind::KeyUp: return "key up " + VirtualKeyName(e.Key);
    default: return "other";
  }
}

std::vector<std::string> Drain(TGamepadMapper& m) {
  std::vector<std::string> out;
  for (TInputEvent e; m.Next(e);) out.push_back(Describe(e));
  return out;
}

TEST(GamepadMapper, ButtonsAreClicksWithoutFocusAndKeysWithIt) {
  bool focused = false;
  TGamepadMapper m;
  m.FocusTaken = [&] { return focused; };
  m.SetBounds(640, 480);
  m.NotePointer(100, 50);
  for (TPadButton b : {TPadButton::A, TPadButton::B, TPadButton::LeftShoulder, TPadButton::RightShoulder}) {
    m.ButtonDown(0, b);
    m.ButtonUp(0, b);
  }
  EXPECT_EQ(Drain(m), (std::vector<std::string>{"down left 100,50", "up left 100,50", "down right 100,50",
                                                "up right 100,50", "wheel up", "wheel down"}));
  focused = true;
  for (TPadButton b : {TPadButton::A, TPadButton::B, TPadButton::DpadDown, TPadButton::DpadLeft}) {
    m.ButtonDown(0, b);
    m.ButtonUp(0, b);
  }
  EXPECT_EQ(Drain(m), (std::vector<std::string>{"key down Enter", "key up Enter", "key down Escape",
                                                "key up Escape", "key down Down", "key up Down", "key down Left",
                                                "key up Left"}));
}

TEST(GamepadMapper, AReleaseMatchesItsPressWhenTheFocusChangesBetween) {
  bool focused = false;
  TGamepadMapper m;
  m.FocusTaken = [&] { return focused; };
  m.ButtonDown(0, TPadButton::A);
  focused = true;  // the click opened a menu
  m.ButtonUp(0, TPadButton::A);
  m.ButtonDown(1, TPadButton::B);
  m.Removed(1);  // pulled out while held
  m.ButtonUp(1, TPadButton::B);
  EXPECT_EQ(Drain(m), (std::vector<std::string>{"down left 0,0", "up left 0,0", "key down Escape", "key up Escape"}));
}

TEST(GamepadMapper, TheStickAndTheDpadMoveThePointerWithinTheWindow) {
  TGamepadMapper m;
  m.SetBounds(200, 100);
  m.NotePointer(100, 50);
  m.Stick(0, 4000, -4000);  // inside the dead zone
  m.Tick(100);
  EXPECT_TRUE(Drain(m).empty());
  m.Stick(0, 32767, 0);  // full right: 0.6 px a ms
  m.Tick(50);
  EXPECT_EQ(Drain(m), (std::vector<std::string>{"move 130,50"}));
  m.Tick(1000);  // a long pause moves as far as 100 ms would
  m.Tick(100);
  EXPECT_EQ(Drain(m), (std::vector<std::string>{"move 190,50", "move 199,50"}));
  m.Stick(0, 0, 0);
  m.ButtonDown(0, TPadButton::DpadUp);
  m.Tick(100);
  m.ButtonUp(0, TPadButton::DpadUp);
  m.Tick(100);
  EXPECT_EQ(Drain(m), (std::vector<std::string>{"move 199,0"}));
}

TEST(GamepadMapper, NamesOfButtonsAndActions) {
  EXPECT_EQ(PadButtonNamed("leftshoulder"), TPadButton::LeftShoulder);
  EXPECT_EQ(PadActionNamed("Wheel-Down"), TPadAction::WheelDown);
  EXPECT_FALSE(PadButtonNamed("Z"));
  EXPECT_FALSE(PadActionNamed("jump"));
  for (int i = 0; i < kPadButtonCount; ++i) {
    EXPECT_EQ(PadButtonNamed(PadButtonName(static_cast<TPadButton>(i))), static_cast<TPadButton>(i));
  }
}

}  // namespace
}  // namespace opal
