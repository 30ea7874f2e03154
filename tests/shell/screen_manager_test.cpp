/*
 * Checks the screen manager against a fake display: which display modes it lists and picks, how
 * deep its windowed buffer is, what it does with no display or one that fails to open, and what
 * Present sends. A fixture then joins a TScreenManager to a TFormView with a fake window, a trace
 * sink that keeps step names and counting pixel parts. It drives SetFullScreen and ApplyScreenMode
 * and checks the ordered steps, the mode index, the toolbar and the panel's place. It does this
 * for exclusive full screen and for full screen at the desktop's own mode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/trace.h"
#include "platform/window.h"
#include "shell/form_view.h"
#include "shell/screen_manager.h"

namespace opal {
namespace {

// As width, height, bits and refresh. Against a 640×480 stage the 320×240 and 8-bit entries drop
// out, so usable indices 0..3 are the first four entries in this order.
std::vector<DisplayMode> ReportedModes() {
  return {{640, 480, 16, 60}, {640, 480, 32, 75}, {640, 480, 32, 60}, {800, 600, 32, 60},
          {320, 240, 32, 60}, {1024, 768, 8, 60}};
}

TEST(ScreenManager, ListsUsableModesAndChoosesByTheRule) {
  struct Case {
    // Wanted size, desktop depth and the expected usable index. For 640×480 at 32 bits, entries 1
    // (75 Hz) and 2 (60 Hz) both fit, and the lower refresh gives 2.
    int32_t want_w, want_h, desktop_bits, chosen;
  };
  const Case cases[] = {
      {640, 480, 32, 2},  // exact size, desktop depth, lowest refresh
      {640, 480, 16, 0},  // the desktop's depth wins over more bits
      {0, 0, 32, 0},      // no mode of the wanted size: the first usable one
      {800, 600, 32, 3},
  };
  for (const Case& c : cases) {
    TFakeDisplay display;
    display.ReportedModes = ReportedModes();
    display.Desktop.BitCount = c.desktop_bits;
    TScreenManager sm(display, 640, 480, c.want_w, c.want_h);
    EXPECT_EQ(sm.ModeCount(), 4);  // smaller than the stage and 8-bit modes are left out
    EXPECT_EQ(sm.ChosenModeIndex, c.chosen) << c.want_w << "x" << c.want_h << "@" << c.desktop_bits;
    // ModeIndex stays -1 until a switch to full screen actually sets a mode.
    EXPECT_EQ(sm.ModeIndex, -1);
    // An index past the list answers with an empty mode of width 0.
    EXPECT_EQ(sm.GetMode(99).Width, 0u);
  }
}

TEST(ScreenManager, WindowedBufferDepthFollowsTheDesktop) {
  struct Case {
    TDisplayFormat desktop;
    int32_t bits;
  };
  // Desktop bit count, then the red, green and blue masks. At 16 bits the masks decide: 5-5-5
  // gives 15 and 5-6-5 gives 16. Both 24 and 32 bits give a 32-bit buffer.
  const Case cases[] = {
      {{16, 0x7C00, 0x03E0, 0x001F}, 15},
      {{16, 0xF800, 0x07E0, 0x001F}, 16},
      {{24, 0xFF0000, 0xFF00, 0xFF}, 32},
      {{32, 0xFF0000, 0xFF00, 0xFF}, 32},
  };
  for (const Case& c : cases) {
    TFakeDisplay display;
    display.Desktop = c.desktop;
    TScreenManager sm(display, 64, 48, 64, 48);
    ASSERT_NE(sm.ScreenBuffer, nullptr);
    EXPECT_EQ(sm.ScreenBitCount, c.bits);
    EXPECT_EQ(sm.ScreenBuffer->Width(), 64);
  }
}

TEST(ScreenManager, WithoutADisplayThereIsA16BitBufferAndNoFullScreen) {
  TFakeDisplay display;
  display.IsAvailable = false;
  TScreenManager sm(display, 64, 48, 64, 48);
  EXPECT_EQ(sm.ModeCount(), 0);
  EXPECT_EQ(sm.ChosenModeIndex, -1);
  EXPECT_EQ(sm.ScreenBitCount, 16);
  sm.SetModeIndex(0);  // an index past the list is never used
  EXPECT_EQ(sm.ModeIndex, -1);
  EXPECT_FALSE(sm.FullScreenActive);
}

TEST(ScreenManager, ADisplayThatCannotBeOpenedFailsCreation) {
  TFakeDisplay display;
  display.FailOpen = true;
  EXPECT_THROW(TScreenManager(display, 64, 48, 64, 48), EOpalError);
}

// Rectangles read as left, top, right, bottom.
TEST(ScreenManager, PresentSendsTheDirtyRectanglesOrTheTransition) {
  TFakeDisplay display;
  TScreenManager sm(display, 64, 48, 64, 48);
  // {5, 5, 5, 9} has no width. {60, 40, 100, 100} is cut to end at 64 × 48.
  sm.Present({{0, 0, 10, 10}, {5, 5, 5, 9}, {60, 40, 100, 100}}, {});
  EXPECT_EQ(display.Presents, 2);  // the empty one is skipped, the last is cut to the buffer
  // A non-empty second rectangle replaces the dirty list with one present of the whole transition,
  // so the count rises by 1 and not by 2.
  sm.Present({{0, 0, 10, 10}, {20, 20, 30, 30}}, {0, 0, 64, 48});
  EXPECT_EQ(display.Presents, 3);
}

// Keeps only step names in call order and drops free lines, so the tests can compare whole step
// sequences.
class TStepTrace : public TTraceSink {
 public:
  void Step(std::string_view name) override { Steps.emplace_back(name); }
  void Line(std::string_view) override {}
  std::vector<std::string> Steps;
};

// Counts how often the form drops and rebuilds pixel resources around a switch.
class TPixelParts : public TRuntimeParts {
 public:
  void ReleasePixels() override { ++Released; }
  void RecreatePixels() override { ++Recreated; }
  int Released = 0, Recreated = 0;
};

class FullScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RunState is global, so reset it here to keep flags such as InFullScreenSwitch from carrying
    // over between tests.
    RunState() = TRunState();
    Make(TFullScreenKind::Exclusive);
  }
  void Make(TFullScreenKind kind) {
    SetTrace(&Trace);
    Display.ReportedModes = ReportedModes();
    Screen = std::make_unique<TScreenManager>(Display, 640, 480, 640, 480, kind);
    Form.ScreenMan = Screen.get();
    Form.MainWindow = &Win;
    Win.Width = 640;
    // The window's height includes the dock, so in a window the panel sits Dock pixels down.
    Win.Height = 480 + Win.Dock;
  }
  // Unhook the sink before Trace, a member, is destroyed.
  void TearDown() override { SetTrace(nullptr); }

  TStepTrace Trace;
  TFakeDisplay Display;
  TFakeWindow Win;
  std::unique_ptr<TScreenManager> Screen;
  TVrFileManager Files;
  TScriptedMessageBoxes Boxes{nullptr};
  TPixelParts Parts;
  // Declared last because members are built in declaration order, so Files, Boxes and Parts exist
  // before Form takes them.
  TFormView Form{RunState(), Files, Boxes, Parts};
};

// The chosen mode is usable index 2, 640×480 at 32 bits and 60 Hz. Entering logs every step under
// SetFullScreen.Full.
TEST_F(FullScreenTest, ToFullScreenAndBackWithEveryStep) {
  Form.SetFullScreen(true);
  EXPECT_TRUE(Screen->FullScreenActive);
  EXPECT_EQ(Screen->ModeIndex, 2);
  EXPECT_EQ(Display.Current.RefreshRate, 60u);
  EXPECT_EQ(Screen->ScreenBitCount, 32);
  EXPECT_FALSE(RunState().InFullScreenSwitch);
  EXPECT_FALSE(Win.ToolbarShown);
  EXPECT_EQ(Form.PanelTop, 0);
  EXPECT_EQ(Trace.Steps,
            (std::vector<std::string>{"SetFullScreen", "SetFullScreen.Full", "SetFullScreen.Full.Bases.FreeDX",
                                      "SetFullScreen.Full.MediaSuspend", "SetFullScreen.Full.ScreenMan.FreeDX",
                                      "SetFullScreen.Full.StoreWindow", "SetFullScreen.Full.SetScreenManIndex",
                                      "SetFullScreen.SetBounds", "SetFullScreen.Bases.Reload",
                                      "SetFullScreen.MediaResume"}));
  Trace.Steps.clear();
  // A second request for the same state logs only the entry step and releases nothing more, so
  // Released stays 1.
  Form.SetFullScreen(true);  // already there: nothing happens to the buffers
  EXPECT_EQ(Trace.Steps, std::vector<std::string>{"SetFullScreen"});
  EXPECT_EQ(Parts.Released, 1);

  Trace.Steps.clear();
  Form.SetFullScreen(false);
  EXPECT_FALSE(Screen->FullScreenActive);
  EXPECT_EQ(Screen->ModeIndex, -1);
  EXPECT_TRUE(Win.ToolbarShown);
  EXPECT_EQ(Form.PanelTop, Win.Dock);
  EXPECT_EQ(Trace.Steps,
            (std::vector<std::string>{"SetFullScreen", "SetFullScreen.Normal", "SetFullScreen.Normal.Bases.FreeDX",
                                      "SetFullScreen.Normal.MediaSuspend", "SetFullScreen.Normal.ScreenMan.FreeDX",
                                      "SetFullScreen.Normal.RestoreWindow", "SetFullScreen.SetBounds",
                                      "SetFullScreen.Bases.Reload", "SetFullScreen.MediaResume"}));
  // Two real switches give two recreations, one after each Bases.Reload.
  EXPECT_EQ(Parts.Recreated, 2);
}

// A refused mode keeps the window at its size with the toolbar hidden and clears the switch flag,
// which is why the retry below succeeds.
TEST_F(FullScreenTest, AFailedSwitchRunsWindowedWithoutTheToolbarAndMayTryAgain) {
  Display.FailSetMode = true;
  Form.SetFullScreen(true);
  EXPECT_FALSE(Screen->FullScreenActive);
  EXPECT_EQ(Screen->ModeIndex, -1);
  EXPECT_FALSE(Win.ToolbarShown);
  EXPECT_FALSE(RunState().InFullScreenSwitch);
  EXPECT_NE(std::find(Trace.Steps.begin(), Trace.Steps.end(), "SetFullScreen.Full.SetScreenManIndexFail"),
            Trace.Steps.end());
  EXPECT_EQ(Win.Height, 480 + Win.Dock);
  Display.FailSetMode = false;
  Form.SetFullScreen(true);
  EXPECT_TRUE(Screen->FullScreenActive);
}

TEST_F(FullScreenTest, ThePanelIsCentredInAWiderWindow) {
  Form.SetFullScreen(true);
  Win.Width = 801;
  Form.SetFullScreen(false);
  Win.Width = 801;  // the restored window happens to be wider than the stage
  Screen->ChosenModeIndex = 1;
  Form.SetFullScreen(true);
  Win.Width = 801;
  Screen->ChosenModeIndex = 2;
  Form.ApplyScreenMode();  // another mode while full screen keeps the display
  EXPECT_EQ(Screen->ModeIndex, 2);
  // (801 − 640) / 2 = 80.5, which integer division makes 80.
  EXPECT_EQ(Form.PanelLeft, 80);
}

// Full screen at the desktop's own mode: the display never changes mode
// nor is taken, yet the mode list, the chosen mode and the full-screen flag
// answer as a mode switch would, and the stage keeps the chosen mode's depth.
TEST_F(FullScreenTest, DesktopFullScreenKeepsTheDesktopModeAndAnswersAsASwitch) {
  // Clear the form's pointer before the manager is destroyed so it never points at freed memory.
  // The fresh display drops any earlier calls.
  Form.ScreenMan = nullptr;
  Screen.reset();
  Display = TFakeDisplay{};
  Make(TFullScreenKind::Desktop);
  EXPECT_EQ(Screen->ModeCount(), 4);
  // The desktop kind chooses by the same rule, so index 2 again.
  EXPECT_EQ(Screen->ChosenModeIndex, 2);
  Screen->ChosenModeIndex = 0;  // 640x480 at 16 bits
  Form.SetFullScreen(true);
  EXPECT_TRUE(Screen->FullScreenActive);
  EXPECT_TRUE(Display.DesktopFullScreen);
  EXPECT_EQ(Screen->ModeIndex, 0);
  EXPECT_EQ(Screen->ScreenBitCount, 16);
  EXPECT_EQ(Form.PanelLeft, 0);
  EXPECT_EQ(Form.PanelTop, 0);
  Screen->ChosenModeIndex = 3;  // another mode while full screen: only the depth follows
  Form.ApplyScreenMode();
  EXPECT_EQ(Screen->ScreenBitCount, 32);
  Form.SetFullScreen(false);
  EXPECT_FALSE(Display.DesktopFullScreen);
  EXPECT_EQ(Screen->ModeIndex, -1);
  for (const std::string& call : Display.Calls) {
    // rfind with start 0 tests for the prefix "SetMode": no call may begin with it.
    EXPECT_NE(call.rfind("SetMode", 0), 0u) << call;
    EXPECT_NE(call, "Exclusive");
  }
  EXPECT_EQ(Display.Current.Width, 0u);

  // A desktop that refuses full screen leaves the player in a window.
  Display.FailDesktop = true;
  // With the desktop refusing, the window keeps its full height including the dock.
  Form.SetFullScreen(true);
  EXPECT_FALSE(Screen->FullScreenActive);
  EXPECT_EQ(Screen->ModeIndex, -1);
  EXPECT_EQ(Win.Height, 480 + Win.Dock);
}

}  // namespace
}  // namespace opal
