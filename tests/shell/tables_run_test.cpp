// The scripts' tables as a player sees them: a small game built from
// scenario text and played headless. A game table and a status table are
// made, a tab-separated file of the game data is loaded, and Reset drops
// the game's tables and keeps the status table; --dump-vars shows what the
// page after the Reset reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_util.h"

namespace opal {
namespace {

const std::string kSource = OPAL_SOURCE_DIR;

const char kProject[] =
    "title = Tables\n"
    "width = 64\n"
    "height = 48\n"
    "fullscreen-width = 64\n"
    "fullscreen-height = 48\n"
    "start = start.osb\n";

const char kStart[] =
    "+Calc DBCreateTable(\"chapters\", TRUE)\n"
    "+Calc DBAddField(\"name\", 4, 20)\n"
    "+Calc DBInsert(\"prologue\")\n"
    "+Calc DBCreateTable(\"items\", FALSE)\n"
    "+Calc DBLoadTsvFile(\"data\\\\items.tsv\")\n"
    "+Calc DBLoadTsvFile(\"..\\\\items.tsv\")\n"
    "# The loaded table's cells go into the status table, which outlives Reset.\n"
    "+Calc DBSetActive(\"chapters\")\n"
    "+Calc DBInsert(DBDirectGetStr(\"items\", \"id\", 2, FALSE, FALSE, \"name\", \"?\"))\n"
    "+Calc DBInsert(DBDirectGetStr(\"items\", \"price\", 1.5, FALSE, FALSE, \"name\", \"?\"))\n"
    "+Calc DBInsert(\"\" ++ DBRecordCount(\"items\"))\n"
    "+Calc DBSetActive(\"items\")\n"
    "Reset after.osb\n";

const char kAfter[] =
    "+VarNew items ; type: int ; value: DBRecordCount(\"items\") ; scope: global\n"
    "+VarNew chapters ; type: int ; value: DBRecordCount(\"chapters\") ; scope: global\n"
    "+VarNew active ; type: string ; value: DBGetActive() ; scope: global\n"
    "+VarNew names ; type: string ; value: \"\" ; scope: global\n"
    "+Calc DBSetActive(\"chapters\")\n"
    "+Calc DBFindFirst()\n"
    "+Calc names = DBGetStr(\"name\")\n"
    "+Calc DBFindNext()\n"
    "+Calc names = names ++ \",\" ++ DBGetStr(\"name\")\n"
    "+Calc DBFindNext()\n"
    "+Calc names = names ++ \",\" ++ DBGetStr(\"name\")\n"
    "+Calc DBFindNext()\n"
    "+Calc names = names ++ \",\" ++ DBGetStr(\"name\")\n"
    "Wait 100000\n";

// CP932 text with a header line and two records; the fourth cell of the
// first record lies beyond the fields.
const char kItems[] =
    "id int\tname str 12\tprice float\r\n"
    "1\tsword\t1.5\textra\r\n"
    "2\tshield\t3\r\n";

TEST(TablesRun, ResetDropsTheGameTablesAndKeepsTheStatusTables) {
  testing::TempDir dir;
  const std::string src = dir / "src";
  std::filesystem::create_directories(src + "/data");
  std::ofstream(src + "/project.txt") << kProject;
  testing::WriteFile(src + "/start.ost", kStart);
  testing::WriteFile(src + "/after.ost", kAfter);
  testing::WriteFile(src + "/data/items.tsv", kItems);
  const std::string game = dir / "game";
  const testing::RunResult built = testing::RunTool({"build", src, "-o", game});
  ASSERT_EQ(built.exit_code, 0) << built.out;

  const testing::RunResult run = testing::RunProgram(
      "OPALPLAY", {"--headless", "--fixed-clock", "--frames", "150", "--dump-vars", dir / "v.txt", game});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(run.out.find("opalplay:"), std::string::npos) << run.out;  // nothing was reported
  EXPECT_EQ(testing::ReadFile(dir / "v.txt"), testing::ReadFile(kSource + "/tests/shell/expected/tables.vars"));
}

}  // namespace
}  // namespace opal
