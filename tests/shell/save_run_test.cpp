// Saved games as a player sees them: a small game built from scenario text
// and played headless twice. The first run saves from a click handler while
// a called page waits; the second run loads that slot at its start, enters
// the resume page, returns to the handler and to the called page's wait,
// and ends with the variables kept in tests/shell/expected/saves.vars.
// save.dat goes where --save-dir says, below XDG_DATA_HOME when the game's
// folder cannot be written, and a player killed while it saves every frame
// leaves a complete file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace opal {
namespace {

const std::string kSource = OPAL_SOURCE_DIR;

const char kProject[] =
    "title = Saves\n"
    "width = 160\n"
    "height = 120\n"
    "fullscreen-width = 160\n"
    "fullscreen-height = 120\n"
    "start = start.osb\n";

const char kStart[] =
    "+VarNew counter ; type: int ; value: 5 ; scope: global\n"
    "+VarNew got ; type: int ; value: 0 ; scope: global\n"
    "+VarNew clicks ; type: int ; value: 0 ; scope: global\n"
    "+VarNew names ; type: string ; value: \"\" ; scope: global\n"
    "+VarNew slots ; type: int ; value: 0 ; scope: global\n"
    "+If GetSaveCaption(1) == \"first\"\n"
    "  GameLoad 1\n"
    "  Wait 1000\n"
    "+BoxNew PR_NAME: \"ground\" ; PR_WIDTH: 160 ; PR_HEIGHT: 120 ; PR_COLOR: 2105408 ; "
    "PR_ONLBTNDOWN: \"start.osb:clicked\"\n"
    "+MesNew PR_NAME: \"msg\" ; PR_LEFT: 4 ; PR_TOP: 4 ; PR_WIDTH: 150 ; PR_HEIGHT: 40 ; PR_FONTHEIGHT: 12 ; "
    "PR_FONTCOLOR: 16777215 ; PR_DELAY: 200 ; PR_PRIORITY: 30\n"
    "TextIns \"A slow message that reveals.\" ; window: \"msg\" ; read: TRUE\n"
    "+Calc counter = 7\n"
    "Call sub.osb ; result: got ; arg: \"x\" ; arg: 3\n"
    "+Calc counter = counter + 1\n"
    "+VarNew count ; type: int ; value: ListSaveCaption(names, slots) ; scope: global\n"
    "Wait 100000\n"
    "Label clicked\n"
    "+If clicks == 0\n"
    "  +Calc clicks = 1\n"
    "  GameSave 1 ; resume: resume.osb ; caption: \"first\"\n"
    "Exit TRUE\n";

const char kSub[] =
    "+VarNew args ; type: string ; value: @ParamStr[0] ++ @ParamStr[1] ; scope: global\n"
    "Wait 3000\n"
    "+Calc counter = counter + 10\n"
    "Exit 42\n";

const char kResume[] = "+VarNew resumed ; type: int ; value: 1 ; scope: global\n";

// Saves every frame, with a caption that grows.
const char kEveryFrame[] =
    "+VarNew n ; type: int ; value: 0 ; scope: global\n"
    "Label again\n"
    "+Calc n = n + 1\n"
    "GameSave 1 ; caption: \"frame \" ++ n\n"
    "Jump :again\n";

std::string BuildGame(const testing::TempDir& dir, const char* start) {
  const std::string src = dir / "src";
  std::filesystem::create_directories(src);
  std::ofstream(src + "/project.txt") << kProject;
  testing::WriteFile(src + "/start.ost", start);
  testing::WriteFile(src + "/sub.ost", kSub);
  testing::WriteFile(src + "/resume.ost", kResume);
  const std::string game = dir / "game";
  const testing::RunResult built = testing::RunTool({"build", src, "-o", game});
  EXPECT_EQ(built.exit_code, 0) << built.out;
  return game;
}

// Clicks on the ground while the called page waits (every 20 frames).
std::string Clicks(const testing::TempDir& dir) {
  std::string text;
  for (int frame = 200; frame <= 400; frame += 20) text += std::to_string(frame) + " click left 50 60\n";
  testing::WriteFile(dir / "input.txt", text);
  return dir / "input.txt";
}

testing::RunResult Play(const std::string& game, const std::string& input, const std::string& vars,
                        std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--headless", "--fixed-clock", "--frames", "700", "--input", input,
                                   "--dump-vars", vars};
  args.insert(args.end(), more.begin(), more.end());
  args.push_back(game);
  return testing::RunProgram("OPALPLAY", args);
}

TEST(SaveRun, ASaveFromAHandlerLoadsInTheNextRunAndReturnsThroughTheResumePage) {
  testing::TempDir dir;
  const std::string game = BuildGame(dir, kStart);
  const std::string input = Clicks(dir);
  const testing::RunResult first = Play(game, input, dir / "v1.txt");
  ASSERT_EQ(first.exit_code, 0) << first.out;
  EXPECT_EQ(first.out.find("opalplay:"), std::string::npos) << first.out;
  ASSERT_TRUE(std::filesystem::exists(game + "/save.dat"));
  // The tool reads the slot's blocks back.
  const testing::RunResult dump = testing::RunTool({"save", "dump", game + "/save.dat"});
  EXPECT_EQ(dump.exit_code, 0) << dump.out;
  for (const char* line : {"GAMESAVEDATA1: compressed", "  caption \"first\"\n", "  resume page \"resume.osb\" index 0\n",
                           "    kind 2 \"ground\"\n", "    kind 13 \"msg\"\n", "STATUSSAVEDATA: compressed",
                           "  status version 103\n"}) {
    EXPECT_NE(dump.out.find(line), std::string::npos) << line << "\n" << dump.out;
  }

  const testing::RunResult second = Play(game, input, dir / "v2.txt");
  ASSERT_EQ(second.exit_code, 0) << second.out;
  EXPECT_EQ(second.out.find("opalplay:"), std::string::npos) << second.out;
  const std::string vars = testing::ReadFile(dir / "v2.txt");
  const std::string expected = kSource + "/tests/shell/expected/saves.vars";
  if (const char* update = std::getenv("OPAL_UPDATE_GOLDEN"); update != nullptr && *update == '1') {
    testing::WriteFile(expected, vars);
  }
  EXPECT_EQ(vars, testing::ReadFile(expected));
  // The first run never entered the resume page.
  EXPECT_EQ(testing::ReadFile(dir / "v1.txt").find("resumed"), std::string::npos);
}

TEST(SaveRun, PersistentVariablesComeBackInTheNextRun) {
  testing::TempDir dir;
  const std::string game = dir / "hello";
  ASSERT_EQ(testing::RunTool({"build", kSource + "/examples/hello", "-o", game}).exit_code, 0);
  for (const char* visits : {"visits: int [] 1\n", "visits: int [] 2\n"}) {
    const testing::RunResult run =
        testing::RunProgram("OPALPLAY", {"--headless", "--fixed-clock", "--frames", "400", "--dump-vars", dir / "v.txt", game});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    EXPECT_NE(testing::ReadFile(dir / "v.txt").find(visits), std::string::npos) << testing::ReadFile(dir / "v.txt");
  }
}

// The player as a user who may not write the game's folder: itself when it
// is not root; as root, which may write anywhere, the unprivileged user
// 65534 through setpriv, on a copy of the player in a folder that user can
// read, with the folders it may write given to it. Empty when no such user
// can be had.
std::string UnprivilegedPlayer(const testing::TempDir& dir) {
  namespace fs = std::filesystem;
  if (::geteuid() != 0) return testing::ShellQuote(testing::ProgramPath("OPALPLAY"));
  if (testing::RunCommand("setpriv --version").exit_code != 0) return "";
  const std::string bin = dir / "bin/opalplay", own = dir / "own";
  fs::create_directories(dir / "bin");
  fs::copy_file(testing::ProgramPath("OPALPLAY"), bin);
  fs::create_directories(own);
  if (::chown(own.c_str(), 65534, 65534) != 0) return "";
  // mkdtemp made the test's folder for root alone.
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const testing::RunResult opened = testing::RunCommand("chmod -R a+rX " + testing::ShellQuote(dir.Path()));
  if (opened.exit_code != 0) return "";
  return "setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=" + testing::ShellQuote(own) +
         " TMPDIR=" + testing::ShellQuote(own) + " XDG_RUNTIME_DIR=" + testing::ShellQuote(own) + " " +
         testing::ShellQuote(bin);
}

TEST(SaveRun, SaveDirChoosesTheFolderAndAReadOnlyGameFolderSavesBelowXdgDataHome) {
  testing::TempDir dir;
  const std::string game = BuildGame(dir, kStart);
  const std::string input = Clicks(dir);
  ASSERT_EQ(Play(game, input, dir / "v.txt", {"--save-dir", dir / "saves"}).exit_code, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "saves/save.dat"));
  EXPECT_FALSE(std::filesystem::exists(game + "/save.dat"));

  const std::string player = UnprivilegedPlayer(dir);
  if (player.empty()) GTEST_SKIP() << "root cannot run the player as an unprivileged user here (no setpriv)";
  std::filesystem::permissions(game, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  const std::string xdg = ::geteuid() == 0 ? dir / "own/xdg" : dir / "xdg";
  const std::string as_player = "XDG_DATA_HOME=" + testing::ShellQuote(xdg) + " " + player;
  // The folder really is closed to the player's user.
  const std::string probe = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  EXPECT_NE(testing::RunCommand(probe + "touch " + testing::ShellQuote(game + "/probe")).exit_code, 0);
  const testing::RunResult run = testing::RunCommand(as_player + " --headless --fixed-clock --frames 700 --input " +
                                                     testing::ShellQuote(input) + " " + testing::ShellQuote(game));
  std::filesystem::permissions(game, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_FALSE(std::filesystem::exists(game + "/save.dat"));
  int found = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(xdg))
    if (e.path().filename() == "save.dat") ++found;
  EXPECT_EQ(found, 1);
}

TEST(SaveRun, APlayerKilledWhileItSavesEveryFrameLeavesACompleteFile) {
  testing::TempDir dir;
  const std::string game = BuildGame(dir, kEveryFrame);
  const testing::RunResult run = testing::RunCommand(
      "timeout -s KILL 3 " + testing::ShellQuote(testing::ProgramPath("OPALPLAY")) + " --headless --fixed-clock " +
      testing::ShellQuote(game));
  EXPECT_NE(run.exit_code, 0);  // killed
  ASSERT_TRUE(std::filesystem::exists(game + "/save.dat")) << run.out;
  const testing::RunResult list = testing::RunTool({"archive", "list", game + "/save.dat"});
  EXPECT_EQ(list.exit_code, 0) << list.out;
  EXPECT_NE(list.out.find("GAMESAVEDATA1"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("STATUSSAVEDATA"), std::string::npos) << list.out;
}

}  // namespace
}  // namespace opal
