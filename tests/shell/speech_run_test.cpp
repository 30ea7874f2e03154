// Speech for players who cannot read the screen: a headless run with
// --speak writes what would be spoken as "speak:" lines of the trace. The
// example story's pages come in order, each once, and the title menu's
// items as the keys move over them; a player with a window and no speech
// service gets one warning and plays on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/cp932.h"
#include "test_util.h"

namespace opal {
namespace {

const std::string kSource = OPAL_SOURCE_DIR;
constexpr int kFrameMs = 15;

// The spoken lines of a trace, in UTF-8.
std::vector<std::string> Spoken(const std::string& trace) {
  std::vector<std::string> out;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("speak: ", 0) == 0) out.push_back(cp932::ToUtf8(line.substr(7)));
  }
  return out;
}

class SpeechRun : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = dir_ / "hello";
    ASSERT_EQ(testing::RunTool({"build", kSource + "/examples/hello", "-o", game_}).exit_code, 0);
  }
  std::string Play(const std::string& input, int frames) {
    const std::string trace = dir_ / "t.txt";
    const testing::RunResult r = testing::RunProgram(
        "OPALPLAY", {"--headless", "--fixed-clock", "--frames", std::to_string(frames), "--speak", "--input", input,
                     "--trace", trace, "--save-dir", dir_ / "saves", game_});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return testing::ReadFile(trace);
  }
  testing::TempDir dir_;
  std::string game_;
};

// Without --speak, the choice kept in game.ini beside the player decides.
TEST_F(SpeechRun, TheSettingKeptInGameIniTurnsSpeechOn) {
  const std::filesystem::path folder = dir_ / "player";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(testing::ProgramPath("OPALPLAY"), folder / "opalplay");
  for (const bool on : {true, false}) {
    testing::WriteFile(folder / "game.ini", std::string("[Player]\nSpeak=") + (on ? "1" : "0") + "\n");
    const std::string trace = dir_ / "t.txt";
    const testing::RunResult r = testing::RunCommand(
        testing::ShellQuote(folder / "opalplay") + " --headless --fixed-clock --frames 400 --input " +
        testing::ShellQuote(kSource + "/scripts/demo-clicks.txt") + " --trace " + testing::ShellQuote(trace) +
        " --save-dir " + testing::ShellQuote(dir_ / "saves") + " " + testing::ShellQuote(game_));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(Spoken(testing::ReadFile(trace)).empty(), !on) << on;
  }
}

TEST_F(SpeechRun, TheStorysPagesAreSpokenInOrderEachOnce) {
  const std::vector<std::string> spoken = Spoken(Play(kSource + "/scripts/demo-clicks.txt", 900));
  std::vector<std::string> expected;
  std::ifstream kept(kSource + "/tests/shell/expected/hello.speech");
  for (std::string line; std::getline(kept, line);) expected.push_back(line);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(spoken, expected);
}

TEST_F(SpeechRun, TheTitleMenusItemsAreSpokenAsTheKeysMoveOverThem) {
  // The menu's frame, from a run without input.
  const std::string plain = Play("/dev/null", 400);
  const size_t at = plain.find(" : scene\\title.osb(11)");
  ASSERT_NE(at, std::string::npos) << plain;
  const int menu = static_cast<int>(std::stoul(plain.substr(at - 8, 8), nullptr, 16)) / kFrameMs;
  const std::string input = dir_ / "keys.txt";
  std::ofstream(input) << menu + 20 << " key Down\n" << menu + 25 << " key Down\n" << menu + 30 << " key Up\n";
  const std::vector<std::string> spoken = Spoken(Play(input, menu + 60));
  std::vector<std::string> items;
  for (const std::string& s : spoken) {
    if (s == "はじめから Start" || s == "つづきから Continue" || s == "おわる Quit") items.push_back(s);
  }
  // The first Down puts the hover on the first item.
  EXPECT_EQ(items, (std::vector<std::string>{"はじめから Start", "つづきから Continue", "はじめから Start"}))
      << ::testing::PrintToString(spoken);
}

TEST(Speech, WithoutASpeechServiceTheGameGoesOnAfterOneWarning) {
  testing::TempDir dir;
  ASSERT_EQ(testing::RunTool({"build", kSource + "/examples/hello", "-o", dir / "hello"}).exit_code, 0);
  // Nothing listens on port 1 of the loopback address. The speech client
  // library keeps the text of its failed connection to the end of the
  // process; a sanitized build is not to count that.
  const testing::RunResult r = testing::RunCommand(
      "SPEECHD_ADDRESS=inet_socket:127.0.0.1:1 ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=dummy "
      "SDL_AUDIODRIVER=dummy " +
      testing::ShellQuote(testing::ProgramPath("OPALPLAY")) + " --speak --fixed-clock --frames 100 --save-dir " +
      testing::ShellQuote(dir / "saves") + " " + testing::ShellQuote(dir / "hello"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  size_t warnings = 0;
  for (size_t at = 0; (at = r.out.find("opalplay: no speech (", at)) != std::string::npos; ++at) ++warnings;
  if (warnings == 0 && std::filesystem::exists("/usr/bin/speech-dispatcher")) {
    GTEST_SKIP() << "the speech service of this machine answered";
  }
  EXPECT_EQ(warnings, 1u) << r.out;
}

}  // namespace
}  // namespace opal
