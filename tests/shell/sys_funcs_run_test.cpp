// The system functions in a small game played headless: the stage's boxes,
// the calendar under --date, OpenUrl in the trace and a screen saved as a
// layered image. The variables at exit are kept beside the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_util.h"

namespace opal {
namespace {

// Builds a game from the two texts below, plays it headless with a fixed clock and a set date,
// then checks the variables dumped at exit against a kept file, the trace for the opened address,
// the game's parent folder for a refused save, and the saved image's size. The date is two seconds
// before midnight on a leap day, so the `later` clock read after the wait can fall past midnight.
const std::string kSource = OPAL_SOURCE_DIR;

const char kProject[] =
    "title = Functions\n"
    "width = 320\n"
    "height = 240\n"
    "start = start.osb\n";

// Each variable is declared before any Calc writes it. The `refused` line joins OpenUrl of a name
// with no scheme to SaveScreen of a path that climbs out of the game folder. The test below proves
// both were refused.
const char kStart[] =
    "+VarNew found ; type: string ; value: \"\" ; scope: global\n"
    "+VarNew points ; type: string ; value: \"\" ; scope: global\n"
    "+VarNew width ; type: int ; value: 0 ; scope: global\n"
    "+VarNew names ; type: string ; value: \"\" ; scope: global\n"
    "+VarNew count ; type: int ; value: 0 ; scope: global\n"
    "+VarNew start ; type: string ; value: \"\" ; scope: global\n"
    "+VarNew later ; type: string ; value: \"\" ; scope: global\n"
    "+VarNew screen ; type: string ; value: \"\" ; scope: global\n"
    "+VarNew opened ; type: flag ; value: TRUE ; scope: global\n"
    "+VarNew shot ; type: flag ; value: FALSE ; scope: global\n"
    "+VarNew refused ; type: flag ; value: TRUE ; scope: global\n"
    "+BoxNew PR_NAME: \"box\" ; PR_LEFT: 30 ; PR_TOP: 40 ; PR_WIDTH: 20 ; PR_HEIGHT: 10\n"
    "+BoxNew PR_NAME: \"inner\" ; PR_PARENT: \"box\" ; PR_LEFT: 5 ; PR_TOP: 6 ; PR_WIDTH: 4 ; PR_HEIGHT: 4\n"
    "+Calc found = Exists(\"box\") ++ \",\" ++ Exists(\"none\") ++ \",\" ++ InCabinet(\"box\")\n"
    "+Calc points = ToClientX(\"inner\", 50) ++ \",\" ++ ToScreenY(\"inner\", 1) ++ \",\" ++ ToClientX(\"none\", 7)\n"
    "+Calc SetProp(\"box\", 5, 33)\n"
    "+Calc width = GetProp(\"box\", 5)\n"
    "+Calc count = ListCompo(names, 0, \"box\")\n"
    "+Calc start = @Year ++ \"-\" ++ @Month ++ \"-\" ++ @Day ++ \" \" ++ @Hour ++ \":\" ++ @Min ++ \":\" ++ @Sec ++ \" \" ++ @Week\n"
    "+Calc screen = @ScrWidth ++ \"x\" ++ @ScrHeight\n"
    "+Calc opened = OpenUrl(\"https://example.org/page?x=1\")\n"
    "+Calc refused = OpenUrl(\"httpd.sh\") ++ SaveScreen(\"..\\\\out.bri\")\n"
    "Wait 1500\n"
    "+Calc later = @Hour ++ \":\" ++ @Min ++ \":\" ++ @Sec\n"
    "+Calc shot = SaveScreen(\"shot.bri\")\n"
    "Exit TRUE\n";

TEST(SysFuncsRun, StageCalendarUrlAndSavedScreen) {
  testing::TempDir dir;
  const std::string src = dir / "src";
  std::filesystem::create_directories(src);
  std::ofstream(src + "/project.txt") << kProject;
  std::ofstream(src + "/start.ost") << kStart;
  const std::string game = dir / "game";
  const testing::RunResult built = testing::RunTool({"build", src, "-o", game});
  ASSERT_EQ(built.exit_code, 0) << built.out;
  const std::string vars = dir / "vars.txt", trace = dir / "trace.txt";
  // The `--frames` count must outlast the script's Wait so that `later` and `shot` are set before
  // the dump.
  const testing::RunResult r =
      testing::RunProgram("OPALPLAY", {"--headless", "--fixed-clock", "--date", "2024-02-29T23:59:58", "--frames",
                                       "400", "--trace", trace, "--dump-vars", vars, game});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The whole dump is compared byte for byte, so changing any line of kStart means rewriting the
  // kept file.
  EXPECT_EQ(testing::ReadFile(vars), testing::ReadFile(kSource + "/tests/shell/expected/sys-funcs.vars"));
  EXPECT_NE(testing::ReadFile(trace).find("OpenUrl: https://example.org/page?x=1"), std::string::npos);
  EXPECT_EQ(testing::ReadFile(trace).find("httpd.sh"), std::string::npos);
  // "..\\out.bri" from the game folder would land in `dir` itself.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.bri"));
  // The saved screen lies inside the game folder, and its size is the project's 320 by 240.
  const testing::RunResult info = testing::RunTool({"image", "info", game + "/shot.bri"});
  ASSERT_EQ(info.exit_code, 0) << info.out;
  EXPECT_NE(info.out.find("320"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("240"), std::string::npos) << info.out;
}

TEST(SysFuncsRun, DateNeedsAValidTime) {
  // 2023 has no 29 February, so the player must refuse the date and exit with 2.
  const testing::RunResult r = testing::RunProgram("OPALPLAY", {"--headless", "--date", "2023-02-29T00:00:00", "x"});
  EXPECT_EQ(r.exit_code, 2) << r.out;
}

}  // namespace
}  // namespace opal
