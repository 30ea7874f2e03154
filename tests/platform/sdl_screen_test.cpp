// TSdlScreen as an event source, on SDL's dummy video driver (no display
// needed): what is pushed comes back from Poll through the window's own
// translation, text and compositions in CP932 whatever their length, typed
// characters without a CP932 form dropped, and text only while text input
// is on.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "common/cp932.h"
#include "platform/sdl_screen.h"
#include "raster/dibx.h"

namespace opal {
namespace {

class SdlScreenEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string why;
    Screen = TSdlScreen::Create(why);
    if (Screen == nullptr) GTEST_SKIP() << "no SDL video: " << why;
    Screen->PlacePanel(0, TSdlScreen::kDockHeight, 640, 480);
  }
  std::vector<TInputEvent> Drain() {
    std::vector<TInputEvent> out;
    for (TInputEvent e; Screen->Poll(e);) out.push_back(e);
    return out;
  }
  static TInputEvent Of(TInputKind kind, const std::string& utf8 = "", int32_t cursor = 0, int32_t length = 0) {
    TInputEvent e;
    e.Kind = kind;
    e.Text = cp932::FromUtf8(utf8);
    e.Cursor = cursor;
    e.SelLength = length;
    return e;
  }

  std::unique_ptr<TSdlScreen> Screen;
};

TEST_F(SdlScreenEvents, TextOnlyWhileTextInputIsOn) {
  EXPECT_FALSE(Screen->TextInputActive());
  Screen->Push(Of(TInputKind::Text, "abc"));
  Screen->Push(Of(TInputKind::Compose, "に", 1, 0));
  Screen->Push(Of(TInputKind::KeyDown));  // key 0 has no scancode: dropped at Push
  TInputEvent enter = Of(TInputKind::KeyDown);
  enter.Key = 0x0D;
  Screen->Push(enter);
  std::vector<TInputEvent> got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Kind, TInputKind::KeyDown);
  EXPECT_EQ(got[0].Key, 0x0D);

  Screen->SetTextInput(true);
  EXPECT_TRUE(Screen->TextInputActive());
  Screen->Push(Of(TInputKind::Text, "abc"));
  got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Kind, TInputKind::Text);
  EXPECT_EQ(got[0].Text, "abc");
  Screen->SetTextInput(false);
  Screen->Push(Of(TInputKind::Text, "abc"));
  EXPECT_TRUE(Drain().empty());
}

TEST_F(SdlScreenEvents, TextsAndCompositionsOfAnyLengthComeBackWhole) {
  Screen->SetTextInput(true);
  std::string longText;
  for (int i = 0; i < 20; ++i) longText += i % 3 == 0 ? "a" : "日本";  // 7 + 13 × 6 bytes of UTF-8
  struct TCase {
    TInputEvent in;
    int32_t cursor, length;  // what comes back
  };
  for (const TCase& c : {TCase{Of(TInputKind::Text, longText), 0, 0},
                         TCase{Of(TInputKind::Compose, "にほん", 3, 0), 3, 0},
                         TCase{Of(TInputKind::Compose, longText, 5, 3), 5, 3},  // longer than an event holds
                         TCase{Of(TInputKind::Compose, "日本", 9, 4), 2, 0},     // brought into range
                         TCase{Of(TInputKind::Compose, "", 0, 0), 0, 0}}) {
    Screen->Push(c.in);
    const std::vector<TInputEvent> got = Drain();
    ASSERT_FALSE(got.empty());
    std::string text;
    for (const TInputEvent& e : got) {
      EXPECT_EQ(e.Kind, c.in.Kind);
      if (e.Kind == TInputKind::Text) {
        EXPECT_LE(cp932::ToUtf8(e.Text).size(), 31u);  // what one event holds
      }
      text += e.Text;
    }
    EXPECT_EQ(text, c.in.Text);
    if (c.in.Kind == TInputKind::Compose) {
      ASSERT_EQ(got.size(), 1u);  // a composition is one event, however long
      EXPECT_EQ(got[0].Cursor, c.cursor);
      EXPECT_EQ(got[0].SelLength, c.length);
    }
  }
}

// Typed text keeps only what CP932 can hold: a character without a CP932
// form is dropped, never stored as a stand-in.
TEST_F(SdlScreenEvents, TypedCharactersWithoutACp932FormAreDropped) {
  Screen->SetTextInput(true);
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", "a\xF0\x9F\x98\x80\xE6\x97\xA5");  // a, an emoji, 日
  SDL_PushEvent(&e);
  std::vector<TInputEvent> got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Text, "a\x93\xFA");
  std::snprintf(e.text.text, sizeof e.text.text, "%s", "\xF0\x9F\x98\x80");
  SDL_PushEvent(&e);
  EXPECT_TRUE(Drain().empty());  // nothing left to type
}

TEST_F(SdlScreenEvents, APushedClickTakesTheWayOfAPersonsClick) {
  TInputEvent down = Of(TInputKind::MouseDown);
  down.X = 10, down.Y = 10;  // on the toolbar's exit button
  Screen->Push(down);
  down.X = 100, down.Y = 100;  // on the panel
  Screen->Push(down);
  const std::vector<TInputEvent> got = Drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Kind, TInputKind::ToolbarExit);
  EXPECT_EQ(got[1].Kind, TInputKind::MouseDown);
  EXPECT_EQ(got[1].Y, 100);
}

// A controller of SDL's own, made in memory: plugged in, its stick and
// buttons reach the stage as the pointer, clicks and keys, in order, and
// pulling it out while a button is held releases that button.
TEST_F(SdlScreenEvents, AVirtualControllerIsThePointerItsClicksAndKeys) {
  // The hidden window never has the focus, and SDL drops a controller's
  // input while no window of the program has it.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "opal test pad";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* pad = SDL_JoystickOpen(index);
  ASSERT_NE(pad, nullptr) << SDL_GetError();
  ASSERT_TRUE(SDL_IsGameController(index));
  EXPECT_TRUE(Drain().empty());  // the controller is opened as it comes

  TInputEvent at = Of(TInputKind::MouseMove);
  at.X = 100, at.Y = 120;
  Screen->Push(at);
  ASSERT_EQ(Drain().size(), 1u);
  const auto press = [&](SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(pad, b, down ? 1 : 0);
    return Drain();
  };
  std::vector<TInputEvent> got = press(SDL_CONTROLLER_BUTTON_A, true);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Kind, TInputKind::MouseDown);
  EXPECT_EQ(got[0].Button, TPointerButton::Left);
  EXPECT_EQ(got[0].X, 100);
  EXPECT_EQ(got[0].Y, 120);
  got = press(SDL_CONTROLLER_BUTTON_A, false);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Kind, TInputKind::MouseUp);

  // The stick to the right: the pointer moves right on the next wake-ups.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  EXPECT_TRUE(Drain().empty());
  int32_t x = 100;
  for (int wake = 0; wake < 5; ++wake) {
    SDL_Delay(20);
    Screen->BeginWake();
    for (const TInputEvent& e : Drain()) {
      EXPECT_EQ(e.Kind, TInputKind::MouseMove);
      EXPECT_EQ(e.Y, 120);
      x = e.X;
    }
  }
  EXPECT_GT(x, 100);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
  Drain();

  // With a focused control the D-pad and B are keys.
  Screen->Gamepads().FocusTaken = [] { return true; };
  got = press(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Kind, TInputKind::KeyDown);
  EXPECT_EQ(got[0].Key, 0x28);
  press(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
  Screen->Gamepads().FocusTaken = nullptr;

  // B held, then the controller is pulled out: the right button comes up.
  got = press(SDL_CONTROLLER_BUTTON_B, true);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Kind, TInputKind::MouseDown);
  EXPECT_EQ(got[0].Button, TPointerButton::Right);
  SDL_JoystickClose(pad);
  SDL_JoystickDetachVirtual(index);
  got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Kind, TInputKind::MouseUp);
  EXPECT_EQ(got[0].Button, TPointerButton::Right);
}

// A 15- or 16-bit screen goes to the window through a texture of its own
// format: the window shows each channel with the screen's bits at the top.
TEST_F(SdlScreenEvents, AScreenOfFifteenOrSixteenBitsIsShownFromATextureOfItsFormat) {
  for (int32_t bits : {15, 16, 32}) {
    Screen->SetClientSize(40, TSdlScreen::kDockHeight + 12);
    Screen->PlacePanel(0, TSdlScreen::kDockHeight, 40, 12);
    TDIBX screen;
    screen.SetSize(40, 12, bits);
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 40; ++x) screen.SetPixel(x, y, static_cast<uint32_t>(x * 1637 + y * 40503) & 0xFFFFFF);
    Screen->Present(screen, screen.BoundsRect());
    EXPECT_EQ(Screen->PanelTextureBits(), bits);
    TDIBX shown;
    ASSERT_TRUE(Screen->CopyPanel(shown));
    ASSERT_EQ(shown.Width(), 40);
    const int32_t red = bits == 15 ? 10 : 11, green = 5;
    const int32_t width[3] = {5, bits == 16 ? 6 : 5, 5};  // blue, green, red
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        const uint32_t v = screen.GetPixel(x, y), got = shown.GetPixel(x, y);
        if (bits == 32) {
          ASSERT_EQ(got & 0xFFFFFF, v & 0xFFFFFF);
          continue;
        }
        const uint32_t channel[3] = {v & 31, (v >> green) & ((1u << width[1]) - 1), (v >> red) & 31};
        for (int c = 0; c < 3; ++c) {
          ASSERT_EQ(((got >> (8 * c)) & 0xFF) >> (8 - width[c]), channel[c]) << bits << " at " << x << "," << y;
        }
      }
  }
}

}  // namespace
}  // namespace opal

namespace opal {
namespace {

// The window at another size than its canvas: 320 x 262 shown in 1000 x 524
// is twice its size with bars of 180 on either side.
class SdlScaledWindow : public SdlScreenEvents {
 protected:
  void SetUp() override {
    SdlScreenEvents::SetUp();
    if (Screen == nullptr) return;
    TSdlScreen::TScaling scaling;
    scaling.Linear = false;
    scaling.FirstWidth = 1000;
    scaling.FirstHeight = 524;
    Screen->SetScaling(scaling);
    Screen->SetClientSize(320, 262);
    Screen->PlacePanel(0, TSdlScreen::kDockHeight, 320, 240);
    Drain();
  }
  void Button(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = Screen->WindowId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
  void Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = Screen->WindowId();
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
  }
};

TEST_F(SdlScaledWindow, PointerPositionsComeBackInCanvasPixelsAndTheBarsReachNothing) {
  EXPECT_EQ(Screen->View().Target(), (TRect{180, 0, 820, 524}));
  Button(SDL_MOUSEBUTTONDOWN, 179, 300);  // a bar
  Button(SDL_MOUSEBUTTONDOWN, 819, 523);  // the right and bottom edge pixels
  Button(SDL_MOUSEBUTTONUP, 950, 10);     // let go over a bar
  Motion(900, 10);                        // over a bar
  Motion(181, 45);
  const std::vector<TInputEvent> got = Drain();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].Kind, TInputKind::MouseDown);
  EXPECT_EQ((std::pair{got[0].X, got[0].Y}), (std::pair{319, 261}));
  EXPECT_EQ(got[1].Kind, TInputKind::MouseUp);
  EXPECT_EQ((std::pair{got[1].X, got[1].Y}), (std::pair{319, 5}));
  EXPECT_EQ(got[2].Kind, TInputKind::MouseMove);
  EXPECT_EQ((std::pair{got[2].X, got[2].Y}), (std::pair{0, 22}));

  // A warp (@MouseX, @MouseY) and a scripted click go forward to the window
  // and come back as the canvas pixel they named.
  Screen->WarpPointer(100, 50);
  TInputEvent click;
  click.Kind = TInputKind::MouseDown;
  click.X = 319, click.Y = 261;
  Screen->Push(click);
  std::vector<TInputEvent> back;
  for (const TInputEvent& e : Drain())
    if (e.Kind == TInputKind::MouseMove || e.Kind == TInputKind::MouseDown) back.push_back(e);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ((std::pair{back[0].X, back[0].Y}), (std::pair{100, 50}));
  EXPECT_EQ((std::pair{back[1].X, back[1].Y}), (std::pair{319, 261}));
}

TEST_F(SdlScaledWindow, TheWindowShowsTheCanvasScaledBetweenBlackBars) {
  Screen->ShowToolbar(false);
  Screen->PlacePanel(0, 0, 320, 262);
  TDIBX red;
  red.SetSize(320, 262, 32);
  for (int32_t y = 0; y < 262; ++y)
    for (int32_t x = 0; x < 320; ++x) red.SetPixel(x, y, 0xFF0000);
  red.SetPixel(319, 261, 0x0000FF);
  Screen->Present(red, red.BoundsRect());
  Screen->Flush();
  SDL_Renderer* renderer = SDL_GetRenderer(SDL_GetWindowFromID(Screen->WindowId()));
  ASSERT_NE(renderer, nullptr);
  std::vector<uint32_t> shown(1000 * 524);
  ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, shown.data(), 1000 * 4), 0)
      << SDL_GetError();
  const auto at = [&](int x, int y) { return shown[static_cast<size_t>(y) * 1000 + x] & 0xFFFFFF; };
  EXPECT_EQ(at(179, 100), 0u);
  EXPECT_EQ(at(180, 0), 0xFF0000u);
  EXPECT_EQ(at(817, 521), 0xFF0000u);
  EXPECT_EQ(at(818, 522), 0x0000FFu);  // the corner pixel, twice its size
  EXPECT_EQ(at(819, 523), 0x0000FFu);
  EXPECT_EQ(at(820, 300), 0u);
}

TEST_F(SdlScaledWindow, AResizeByTheUserIsKeptAndAltEnterSwitchesTheScreen) {
  EXPECT_FALSE(Screen->UserResized());
  SDL_SetWindowSize(SDL_GetWindowFromID(Screen->WindowId()), 700, 600);
  Drain();
  EXPECT_TRUE(Screen->UserResized());
  EXPECT_EQ((std::pair{Screen->WindowedWidth(), Screen->WindowedHeight()}), (std::pair{700, 600}));
  EXPECT_EQ(Screen->ClientWidth(), 320);  // the canvas keeps its size

  const auto key = [&](TInputKind kind, int32_t vk) {
    TInputEvent e;
    e.Kind = kind;
    e.Key = vk;
    Screen->Push(e);
  };
  key(TInputKind::KeyDown, 0x12);  // Alt
  key(TInputKind::KeyDown, 0x0D);  // Enter
  key(TInputKind::KeyUp, 0x12);
  key(TInputKind::KeyDown, 0x0D);
  std::vector<TInputKind> kinds;
  for (const TInputEvent& e : Drain())
    if (e.Kind != TInputKind::KeyUp) kinds.push_back(e.Kind);
  EXPECT_EQ(kinds, (std::vector<TInputKind>{TInputKind::KeyDown, TInputKind::ToolbarScreen, TInputKind::KeyDown}));
}

}  // namespace
}  // namespace opal
