// The example game's name entry played headless: typed text with a
// correction and a composition go into the edit, Enter confirms the name,
// then the volume slider is set by keys and by its arrow buttons and the
// gauge falls. The dumped variables hold the notify handlers' logs and the
// name; the screens equal the pictures kept in tests/shell/expected/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kept_screen.h"
#include "test_util.h"

namespace opal {
namespace {

const std::string kSource = OPAL_SOURCE_DIR;
constexpr int kFrameMs = 15;

// The frame at which the name scene makes its edit, from a run without input.
int EditFrame(const std::string& trace) {
  const size_t at = trace.find(" : scene\\entry.osb(14)");
  if (at == std::string::npos || at < 8) return -1;
  return static_cast<int>(std::stoul(trace.substr(at - 8, 8), nullptr, 16)) / kFrameMs;
}

void ExpectScreen(const std::string& got, const std::string& name) {
  const std::string expected = kSource + "/tests/shell/expected/name-" + name + ".png";
  EXPECT_TRUE(testing::SameAsKept(got, expected)) << "the screen of " << name;
}

// The slider is at (200, 250), 250 × 22, its arrow buttons 18 × 18 at both
// ends; the edit at (200, 200) starts with the name "旅人".
TEST(NameEntryRun, TypedNameAndVolumeReachTheScenario) {
  testing::TempDir dir;
  const std::string game = dir / "hello";
  ASSERT_EQ(testing::RunTool({"build", kSource + "/examples/hello", "-o", game}).exit_code, 0);
  ASSERT_EQ(testing::RunProgram("OPALPLAY", {"--headless", "--fixed-clock", "--frames", "400", "--trace",
                                             dir / "plain.txt", game})
                .exit_code,
            0);
  const int start = EditFrame(testing::ReadFile(dir / "plain.txt"));
  ASSERT_GT(start, 0);
  const std::vector<std::pair<int, std::string>> input = {
      {4, "key Backspace"},  {6, "key Backspace"},        {8, "text \"Akj\""},
      {10, "key Backspace"}, {12, "text \"i\""},         {14, "compose \"さん\" 2 0"},
      {16, "compose \"\" 0 0"}, {18, "key Enter"},
      {24, "key Right"},     {26, "key Right"},          {29, "move 205 260"},
      {30, "click left 205 260"}, {33, "move 440 260"}, {34, "click left 440 260"},
      {36, "key Left"},      {38, "key Left"},           {40, "key Left"}};
  const std::string script = dir / "input.txt";
  {
    std::ofstream out(script);
    for (const auto& [offset, event] : input) out << start + offset << " " << event << "\n";
  }
  const testing::RunResult run = testing::RunProgram(
      "OPALPLAY", {"--headless", "--fixed-clock", "--frames", std::to_string(start + 80), "--trace", dir / "t.txt",
                   "--dump-vars", dir / "v.txt", "--input", script, "--screenshot", dir / "s.png", "--screenshot-at",
                   std::to_string(start + 15), "--screenshot-at", std::to_string(start + 42), game});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  const std::string vars = testing::ReadFile(dir / "v.txt");
  EXPECT_NE(vars.find("namekeys: str [] \"8:旅人 8:旅 8:Akj 13:Aki \"\n"), std::string::npos) << vars;
  EXPECT_NE(vars.find("player: str [] \"Aki\"\n"), std::string::npos) << vars;
  EXPECT_NE(vars.find(" \"ようこそ Akiさん\"\n"), std::string::npos) << vars;  // the greeting
  EXPECT_NE(vars.find("volumes: str [] \"60 70 60 70 60 50 40 \"\n"), std::string::npos) << vars;
  EXPECT_NE(vars.find("volume: int [] 40\n"), std::string::npos) << vars;
  ExpectScreen(dir / ("s-" + std::to_string(start + 15) + ".png"), "compose");
  ExpectScreen(dir / ("s-" + std::to_string(start + 42) + ".png"), "volume");
}

}  // namespace
}  // namespace opal
