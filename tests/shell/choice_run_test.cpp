// The example game's title menu played headless, once chosen with the keys
// and once with the mouse: the trace shows the chosen branch's handler, the
// dumped variables the select handler's copy of @SelStr and @SelIndex, and
// the screens of a hovered menu and a pressed button equal the pictures
// kept in tests/shell/expected/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "png_read.h"
#include "test_util.h"

namespace opal {
namespace {

const std::string kSource = OPAL_SOURCE_DIR;
constexpr int kFrameMs = 15;

// The frame at which the title menu is made, from a run without input.
int MenuFrame(const std::string& trace) {
  const size_t at = trace.find(" : scene\\title.osb(11)");
  if (at == std::string::npos || at < 8) return -1;
  return static_cast<int>(std::stoul(trace.substr(at - 8, 8), nullptr, 16)) / kFrameMs;
}

struct TChoiceRun {
  std::string Trace, Vars;
};

// Runs the game with `input` (lines of "OFFSET event", OFFSET counted from
// the menu's frame) and keeps the screens at the given offsets under
// tests/shell/expected/choice-NAME.png.
TChoiceRun PlayWith(const std::string& game, const std::string& dir, int menu,
               const std::vector<std::pair<int, std::string>>& input,
               const std::vector<std::pair<std::string, int>>& shots) {
  const std::string script = dir + "/input.txt";
  {
    std::ofstream out(script);
    for (const auto& [offset, event] : input) out << menu + offset << " " << event << "\n";
  }
  std::vector<std::string> args = {"--headless", "--fixed-clock", "--frames", std::to_string(menu + 160),
                                   "--trace", dir + "/t.txt", "--dump-vars", dir + "/v.txt", "--input", script,
                                   "--screenshot", dir + "/s.png"};
  for (const auto& [name, offset] : shots) args.insert(args.end(), {"--screenshot-at", std::to_string(menu + offset)});
  args.push_back(game);
  const testing::RunResult run = testing::RunProgram("OPALPLAY", args);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  for (const auto& [name, offset] : shots) {
    // One screenshot frame keeps the file's own name; several get -N.
    const std::string got = shots.size() == 1 ? dir + "/s.png" : dir + "/s-" + std::to_string(menu + offset) + ".png";
    const std::string expected = kSource + "/tests/shell/expected/choice-" + name + ".png";
    if (const char* update = std::getenv("OPAL_UPDATE_GOLDEN"); update != nullptr && *update == '1') {
      std::ifstream from(got, std::ios::binary);
      std::ofstream(expected, std::ios::binary) << from.rdbuf();
    }
    uint32_t w = 0, h = 0, kw = 0, kh = 0;
    const std::vector<uint8_t> a = testing::ReadPngRgb(got, w, h);
    const std::vector<uint8_t> b = testing::ReadPngRgb(expected, kw, kh);
    EXPECT_FALSE(b.empty()) << expected;
    EXPECT_TRUE(w == kw && h == kh && a == b) << "the screen of " << name << " differs from " << expected;
  }
  return {testing::ReadFile(dir + "/t.txt"), testing::ReadFile(dir + "/v.txt")};
}

class ChoiceRun : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = dir_ / "hello";
    ASSERT_EQ(testing::RunTool({"build", kSource + "/examples/hello", "-o", game_}).exit_code, 0);
    ASSERT_EQ(testing::RunProgram("OPALPLAY", {"--headless", "--fixed-clock", "--frames", "400", "--trace",
                                               dir_ / "plain.txt", game_})
                  .exit_code,
              0);
    menu_ = MenuFrame(testing::ReadFile(dir_ / "plain.txt"));
    ASSERT_GT(menu_, 0);
  }
  testing::TempDir dir_;
  std::string game_;
  int menu_ = 0;
};

// The menu is at (220, 150); its rows are 30 apart from y 162, the confirm
// button at (260, 300) is 120 × 32.
TEST_F(ChoiceRun, KeysChooseContinueAndTheButtonConfirms) {
  const TChoiceRun r = PlayWith(game_, dir_ / "", menu_,
                           {{20, "key Down"}, {25, "key Down"}, {35, "key Enter"}, {50, "move 320 316"},
                            {55, "down left"}, {60, "up left"}},
                           {{"button-pressed", 57}});
  // The select handler, then the branch of line 1 (continuing).
  EXPECT_NE(r.Trace.find("<Event>scene\\title.osb(32)"), std::string::npos) << r.Trace;
  EXPECT_NE(r.Trace.find(" : scene\\title.osb(40)"), std::string::npos);
  EXPECT_EQ(r.Trace.find(" : scene\\title.osb(43)"), std::string::npos);
  EXPECT_NE(r.Trace.find("<Event>scene\\title.osb(46)"), std::string::npos);
  EXPECT_NE(r.Vars.find("chosen: str [] \"つづきから Continue\"\n"), std::string::npos) << r.Vars;
  EXPECT_NE(r.Vars.find("choice: int [] 1\n"), std::string::npos);
  EXPECT_NE(r.Vars.find("confirmed: int [] 1\n"), std::string::npos);
}

TEST_F(ChoiceRun, MouseChoosesQuitAndTheStoryIsSkipped) {
  const TChoiceRun r = PlayWith(game_, dir_ / "", menu_, {{20, "move 300 230"}, {30, "click left 300 230"}},
                           {{"menu-hover", 25}});
  EXPECT_NE(r.Trace.find("<Event>scene\\title.osb(32)"), std::string::npos) << r.Trace;
  EXPECT_NE(r.Trace.find(" : scene\\title.osb(43)"), std::string::npos);
  EXPECT_EQ(r.Trace.find("scene\\story.osb"), std::string::npos);
  EXPECT_NE(r.Vars.find("chosen: str [] \"おわる Quit\"\n"), std::string::npos) << r.Vars;
  EXPECT_NE(r.Vars.find("choice: int [] 2\n"), std::string::npos);
  EXPECT_NE(r.Vars.find("confirmed: int [] 0\n"), std::string::npos);
}

}  // namespace
}  // namespace opal
