// A preview menu as a player meets it: a small game whose menu file is made
// from a menu text by opaltool build, played headless with moves, a click
// and keys. The handlers' events in the trace (map-in, map-out, select,
// play-end), the variables at exit (the handlers' log and the copies of
// @SelStr and @SelIndex) and a screen of the hovered menu are kept in
// tests/shell/expected/. And the example game's effects scene, whose menu
// a click chooses, as its screens show it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kept_screen.h"
#include "raster/dibx.h"
#include "raster/png_writer.h"
#include "test_util.h"

namespace opal {
namespace {

const std::string kSource = OPAL_SOURCE_DIR;

const char kProject[] =
    "title = Preview menu\n"
    "width = 160\n"
    "height = 120\n"
    "fullscreen-width = 160\n"
    "fullscreen-height = 120\n"
    "start = start.osb\n";

// Two items: "start" with a hover picture and a click animation of two
// frames, "quit" with neither. The menu stands at (20, 20).
const char kMenu[] =
    "OpalPrevMenu 106\n"
    "Size 120 80\n"
    "item\n"
    "  X 10\n"
    "  Y 10\n"
    "  Normal \"..\\\\pictures\\\\item.bri\"\n"
    "  Name \"start\"\n"
    "  Hover \"..\\\\pictures\\\\hover.bri\"\n"
    "  Click \"..\\\\pictures\\\\click.bri\"\n"
    "item\n"
    "  X 10\n"
    "  Y 50\n"
    "  Normal \"..\\\\pictures\\\\item.bri\"\n"
    "  Name \"quit\"\n"
    "  Hover \"..\\\\pictures\\\\hover.bri\"\n";

const char kStart[] =
    "+VarNew log ; type: string ; value: \"\" ; scope: global\n"
    "+VarNew ended ; type: int ; value: 0 ; scope: global\n"
    "+VarNew waited ; type: int ; value: 0 ; scope: global\n"
    "+VarNew selStr ; type: string ; value: \"\" ; scope: global\n"
    "+VarNew selIndex ; type: int ; value: 0 ; scope: global\n"
    "+BoxNew PR_NAME: \"bg\" ; PR_WIDTH: 160 ; PR_HEIGHT: 120 ; PR_COLOR: 2105376\n"
    "+PrevMenuNew PR_NAME: \"pm\" ; PR_PRIORITY: 10 ; PR_SOURCE: \"menus\\main.menu\" ; PR_LEFT: 20 ; PR_TOP: 20 ; "
    "PR_HANDLEKEY: 1 ; PR_ONMAPIN: \"start.osb:in\" ; PR_ONMAPOUT: \"start.osb:out\" ; "
    "PR_ONSELECT: \"start.osb:sel\" ; PR_ONPLAYEND: \"start.osb:end\"\n"
    "+WhileInit waited = 0\n"
    "+While (ended < 2) & (waited < 200)\n"
    "  Wait 30\n"
    "+WhileLoop waited = waited + 1\n"
    "+Calc selStr = @SelStr\n"
    "+Calc selIndex = @SelIndex\n"
    "Exit TRUE\n"
    "Label in\n"
    "+Calc log = log ++ \"in \" ++ @ParamStr[0] ++ \" \" ++ @ParamStr[1] ++ \";\"\n"
    "Exit TRUE\n"
    "Label out\n"
    "+Calc log = log ++ \"out \" ++ @ParamStr[0] ++ \";\"\n"
    "Exit TRUE\n"
    "Label sel\n"
    "+Calc log = log ++ \"select \" ++ @SelStr ++ \" \" ++ @SelIndex ++ \";\"\n"
    "Exit TRUE\n"
    "Label end\n"
    "+Calc ended = ended + 1\n"
    "+Calc log = log ++ \"end \" ++ @ParamStr[0] ++ \";\"\n"
    "Exit TRUE\n";

// The start logo shows for the first 70 frames; the menu is there after,
// over a dark box that covers the logo.
const char kInput[] =
    "100 move 50 40\n"
    "110 move 50 80\n"
    "120 move 50 40\n"
    "130 click left 50 40\n"
    "135 move 50 80\n"
    "200 key Down\n"
    "210 key Enter\n";

using testing::WritePicture;

std::string MakeGame(const testing::TempDir& dir) {
  const std::string src = dir / "src";
  std::filesystem::create_directories(src + "/pictures");
  std::filesystem::create_directories(src + "/menus");
  std::ofstream(src + "/project.txt") << kProject;
  std::ofstream(src + "/start.ost") << kStart;
  std::ofstream(src + "/menus/main.menu.txt") << kMenu;
  const auto solid = [](uint32_t colour) { return [colour](int32_t, int32_t) { return colour; }; };
  WritePicture(src + "/pictures/item.png", 60, 20, solid(0x304080u));
  WritePicture(src + "/pictures/hover.png", 60, 20, solid(0x60C0F0u));
  WritePicture(src + "/pictures/click.0.png", 60, 20, solid(0xF0F060u));
  WritePicture(src + "/pictures/click.1.png", 60, 20, solid(0xF08030u));
  const std::string game = dir / "game";
  const testing::RunResult built = testing::RunTool({"build", src, "-o", game});
  EXPECT_EQ(built.exit_code, 0) << built.out;
  return game;
}

// The trace's event lines: which handler ran, in order.
std::string Events(const std::string& trace) {
  std::istringstream in(trace);
  std::string line, out;
  while (std::getline(in, line))
    if (const size_t at = line.find("<Event>"); at != std::string::npos) out += line.substr(at) + "\n";
  return out;
}

void Keep(const std::string& got, const std::string& kept_name) {
  const std::string kept = kSource + "/tests/shell/expected/" + kept_name;
  if (const char* update = std::getenv("OPAL_UPDATE_GOLDEN"); update != nullptr && *update == '1')
    std::ofstream(kept, std::ios::binary) << got;
  EXPECT_EQ(got, testing::ReadFile(kept)) << kept;
}

TEST(PrevMenuRun, MovesClickAndKeysReportAndChoose) {
  testing::TempDir dir;
  const std::string game = MakeGame(dir);
  std::ofstream(dir / "input.txt") << kInput;
  const testing::RunResult run = testing::RunProgram(
      "OPALPLAY", {"--headless", "--fixed-clock", "--frames", "300", "--strict", "--input", dir / "input.txt",
                   "--trace", dir / "t.txt", "--dump-vars", dir / "v.txt", "--screenshot", dir / "s.png",
                   "--screenshot-at", "105", game});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  const std::string vars = testing::ReadFile(dir / "v.txt");
  EXPECT_NE(vars.find("selStr: str [] \"quit\""), std::string::npos) << vars;
  EXPECT_NE(vars.find("selIndex: int [] 1"), std::string::npos) << vars;
  Keep(vars, "prev-menu.vars");
  Keep(Events(testing::ReadFile(dir / "t.txt")), "prev-menu.events");
  EXPECT_TRUE(testing::SameAsKept(dir / "s.png", kSource + "/tests/shell/expected/prev-menu-hover.png"));
}

// The frame a trace line beginning with `line` first shows, or -1.
int FirstFrame(const std::string& trace, const std::string& line) {
  const size_t at = trace.find(" : " + line);
  if (at == std::string::npos || at < 8) return -1;
  return static_cast<int>(std::stoul(trace.substr(at - 8, 8), nullptr, 16)) / 15;
}

// The effects scene comes after the story (turned by clicks) and the video:
// the frame it starts at, from a run without screenshots, then the screens
// of its hovered menu and of the click's flash, kept in
// tests/shell/expected/hello-effects-N.png.
TEST(PrevMenuRun, HelloEffectsSceneTakesAClick) {
  testing::TempDir dir;
  const std::string game = dir / "hello";
  ASSERT_EQ(testing::RunTool({"build", kSource + "/examples/hello", "-o", game}).exit_code, 0);
  auto play = [&](int frames, const std::string& tag, const std::vector<std::string>& more) {
    std::vector<std::string> args = {"--headless", "--fixed-clock", "--frames", std::to_string(frames), "--trace",
                                     dir / (tag + ".txt"), "--dump-vars", dir / (tag + "-v.txt"), "--save-dir",
                                     dir / (tag + ".saves")};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(game);
    EXPECT_EQ(testing::RunProgram("OPALPLAY", args).exit_code, 0) << tag;
    return testing::ReadFile(dir / (tag + ".txt"));
  };
  const int story = FirstFrame(play(800, "plain", {}), "scene\\story.osb(24)");
  ASSERT_GT(story, 0);
  std::ostringstream input;
  input << story + 80 << " click left 300 200\n"
        << story + 160 << " key Enter\n"
        << story + 240 << " click left 300 200\n"
        << story + 380 << " click left 300 200\n"
        << story + 460 << " click left 300 200\n";
  std::ofstream(dir / "input.txt") << input.str();
  const int start = FirstFrame(play(story + 1300, "long", {"--input", dir / "input.txt"}), "scene\\effects.osb(");
  ASSERT_GT(start, 0) << testing::ReadFile(dir / "long.txt");

  // Over "stay" (the menu's first item at 250, 160), then a click on it.
  input << start + 40 << " move 320 175\n" << start + 50 << " click left 320 175\n";
  std::ofstream(dir / "input.txt") << input.str();
  const std::vector<int> offsets = {45, 53};
  std::vector<std::string> more = {"--input", dir / "input.txt", "--screenshot", dir / "s.png"};
  for (int o : offsets) more.insert(more.end(), {"--screenshot-at", std::to_string(start + o)});
  play(start + 150, "shots", more);
  for (int o : offsets) {
    EXPECT_TRUE(testing::SameAsKept(dir / ("s-" + std::to_string(start + o) + ".png"),
                                    kSource + "/tests/shell/expected/hello-effects-" + std::to_string(o) + ".png"));
  }
  const std::string vars = testing::ReadFile(dir / "shots-v.txt");
  EXPECT_NE(vars.find("fxchoice: int [] 0\n"), std::string::npos) << vars;
}

}  // namespace
}  // namespace opal
