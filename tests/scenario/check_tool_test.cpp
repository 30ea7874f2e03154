// opaltool check on a game built at test time: clean, and with each kind of
// fault an author or a player meets (a removed picture, a damaged page, a
// jump to a label that is gone, a cut archive).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_util.h"

namespace opal {
namespace {

using testing::ReadFile;
using testing::RunTool;
using testing::TempDir;
using testing::WriteFile;

namespace fs = std::filesystem;

// A small game: a start page that shows a picture, jumps to a label of
// another page and sets a click handler naming a label of a third.
void WriteSource(const std::string& src) {
  WriteFile(src + "/project.txt", "title = T\nstart = start.osb\n");
  WriteFile(src + "/start.ost",
            "+ImgNew PR_NAME: \"p\" ; PR_SOURCE: \"pic.bri\"\n"
            "+BoxNew PR_NAME: \"b\" ; PR_WIDTH: 10 ; PR_HEIGHT: 10 ; PR_ONLBTNDOWN: \"click.ost:pressed\"\n"
            "Jump other.osb:here\n");
  WriteFile(src + "/other.ost", "+Calc x = 1\nLabel here\nWait 10\n");
  WriteFile(src + "/click.ost", "Label pressed\n+Calc y = 2\n");
  fs::copy_file(OPAL_SOURCE_DIR "/examples/hello/pictures/brick.png", src + "/pic.png");
}

// The built game's archive unpacked into loose files, as a game may ship.
std::string LooseGame(TempDir& dir) {
  WriteSource(dir / "src");
  const auto built = RunTool({"build", dir / "src", "-o", dir / "built"});
  EXPECT_EQ(built.exit_code, 0) << built.out;
  const auto x = RunTool({"archive", "extract", dir / "built/game.dat", "-o", dir / "loose"});
  EXPECT_EQ(x.exit_code, 0) << x.out;
  return dir / "loose";
}

TEST(CheckTool, TheExampleGameHasNoProblems) {
  TempDir dir;
  ASSERT_EQ(RunTool({"build", OPAL_SOURCE_DIR "/examples/hello", "-o", dir / "hello"}).exit_code, 0);
  const auto r = RunTool({"check", dir / "hello"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find(": 0 damaged, 0 missing, 0 unsupported\n"), std::string::npos) << r.out;
  // Every page, the project and every picture were read.
  EXPECT_EQ(r.out.find("\n0 entries read"), std::string::npos) << r.out;
  EXPECT_NE(r.out.rfind("0 entries read", 0), 0u) << r.out;
}

TEST(CheckTool, EachFaultIsReportedWithItsPlace) {
  TempDir dir;
  const std::string game = LooseGame(dir);
  const auto clean = RunTool({"check", game});
  ASSERT_EQ(clean.exit_code, 0) << clean.out;

  struct Case {
    const char* what;
    void (*spoil)(const std::string& game, TempDir& dir);
    const char* line;
  };
  const Case cases[] = {
      {"a removed picture", [](const std::string& g, TempDir&) { fs::remove(g + "/pic.bri"); },
       "missing start.osb(1): picture pic.bri\n"},
      {"a damaged page",
       [](const std::string& g, TempDir&) {
         const std::string page = ReadFile(g + "/other.osb");
         WriteFile(g + "/other.osb", page.substr(0, page.size() - 9));
       },
       "damaged other.osb: "},
      {"a jump to a label that is gone",
       [](const std::string& g, TempDir& d) {
         WriteFile(d / "other.ost", "+Calc x = 1\n");
         ASSERT_EQ(RunTool({"page", "build", d / "other.ost", "-o", g + "/other.osb"}).exit_code, 0);
       },
       "missing start.osb(3): command #1 of page other.osb"},
      {"a handler label that is gone",
       [](const std::string& g, TempDir& d) {
         WriteFile(d / "click.ost", "+Calc y = 2\n");
         ASSERT_EQ(RunTool({"page", "build", d / "click.ost", "-o", g + "/click.osb"}).exit_code, 0);
       },
       "missing start.osb(2): label pressed in page click.osb\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir copy;
    fs::copy(game, copy / "game", fs::copy_options::recursive);
    c.spoil(copy / "game", copy);
    const auto r = RunTool({"check", copy / "game"});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
  }
}

TEST(CheckTool, ACutArchiveIsDamagedAndJsonSaysSo) {
  TempDir dir;
  WriteSource(dir / "src");
  ASSERT_EQ(RunTool({"build", dir / "src", "-o", dir / "game"}).exit_code, 0);
  const std::string archive = ReadFile(dir / "game/game.dat");
  WriteFile(dir / "game/game.dat", archive.substr(0, archive.size() / 2));
  const auto r = RunTool({"check", dir / "game"});
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("damaged "), std::string::npos) << r.out;
  const auto json = RunTool({"check", "--json", dir / "game"});
  EXPECT_EQ(json.exit_code, 1) << json.out;
  EXPECT_EQ(json.out.rfind("{\"entries\": ", 0), 0u) << json.out;
  EXPECT_NE(json.out.find("{\"kind\": \"damaged\", \"entry\": "), std::string::npos) << json.out;
  EXPECT_EQ(RunTool({"check"}).exit_code, 2);
}

}  // namespace
}  // namespace opal
