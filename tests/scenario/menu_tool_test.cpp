// opaltool menu build|dump and menu texts in `opaltool build`, as a user
// runs them.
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

// The fields of version 100 in every item, the later ones in the second.
constexpr const char* kItems =
    "Size 320 -8\n"
    "item\n"
    "  X 10\n"
    "  Y -20\n"
    "  Normal \"..\\\\pic\\\\あ.bri\"\n"
    "  CaptureMask 1\n"
    "  Name \"start \\\"now\\\"\"\n"
    "  Hover \"h.omt\"\n"
    "  EffectX 4\n"
    "  Cursor \"hand.cur\"\n"
    "item\n"
    "  Normal \"q.bri\"\n"
    "  Name \"quit\"\n";

// Fields of later versions, in file order, with the version that brought them.
constexpr struct {
  // The menu file version that first stores the field; a line is appended only when the built
  // version is at least this.
  int Since;
  const char* Line;
} kLater[] = {
    {101, "  Disabled \"d.bri\"\n"},      {103, "  DisabledLeave \"dl.bri\"\n"},
    {102, "  DisabledHoverEffect \"dhe.bri\"\n"}, {104, "  Selected \"s.bri\"\n"},
    {104, "  Group -3\n"},                  {105, "  SelectEffect \"se.bri\"\n"},
    {106, "  DeselectEffect \"de.bri\"\n"},
};

// Builds a text at each version from 100 to 106 and dumps the result, which must equal the input
// byte for byte, including escaped quotes, doubled backslashes and the non-ASCII path.
TEST(MenuTool, DumpOfBuildGivesTheTextBackAtEveryVersion) {
  TempDir dir;
  for (int v = 100; v <= 106; ++v) {
    SCOPED_TRACE(v);
    std::string text = "OpalPrevMenu " + std::to_string(v) + "\n" + kItems;
    // kLater is walked in array order, which is not sorted by version: at v = 102 the text gets
    // Disabled and DisabledHoverEffect but not DisabledLeave, which waits for 103.
    for (const auto& later : kLater)
      if (later.Since <= v) text += later.Line;
    WriteFile(dir / "m.txt", text);
    const auto built = RunTool({"menu", "build", dir / "m.txt", "-o", dir / "m.menu"});
    ASSERT_EQ(built.exit_code, 0) << built.out;
    // "OpalPrevMenu" is 12 characters and every version here has three digits, so the first 15
    // bytes hold the tag directly followed by the version, e.g. OpalPrevMenu104.
    EXPECT_EQ(ReadFile(dir / "m.menu").substr(0, 15), "OpalPrevMenu" + std::to_string(v));
    const auto dumped = RunTool({"menu", "dump", dir / "m.menu"});
    ASSERT_EQ(dumped.exit_code, 0) << dumped.out;
    EXPECT_EQ(dumped.out, text);
  }
}

// The text carries a Group line, which kLater dates to version 104, so building it as 103 must be
// refused; so must an unknown version and a dump of a text file in place of a built menu.
TEST(MenuTool, RefusalsNameTheirCause) {
  TempDir dir;
  WriteFile(dir / "m.txt", std::string("OpalPrevMenu 106\n") + kItems + "  Group 2\n");
  const struct {
    std::vector<std::string> Args;
    const char* Said;
  } cases[] = {
      {{"menu", "build", dir / "m.txt", "-o", dir / "m.menu", "--version", "103"}, "Group is not stored before"},
      {{"menu", "build", dir / "m.txt", "-o", dir / "m.menu", "--version", "107"}, "not a menu file version"},
      {{"menu", "dump", dir / "m.txt"}, "OpalPreviewMenu:"},
  };
  for (const auto& c : cases) {
    const auto r = RunTool(c.Args);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find(c.Said), std::string::npos) << r.out;
  }
  // The directory is fresh and every case above fails, so m.menu must not exist afterwards.
  EXPECT_FALSE(std::filesystem::exists(dir / "m.menu")) << "nothing is written on a refusal";
}

// A menus/main.menu.txt source comes out of a game build as menus/main.menu inside the archive;
// extracting and dumping it must give back the text.
TEST(MenuTool, GameBuildTurnsMenuTextsIntoMenuFiles) {
  TempDir dir;
  std::filesystem::create_directories(dir / "src/menus");
  WriteFile(dir / "src/project.txt", "title = t\nstart = start.osb\n");
  WriteFile(dir / "src/start.ost", "Exit TRUE\n");
  const std::string text = std::string("OpalPrevMenu 104\n") + kItems;
  WriteFile(dir / "src/menus/main.menu.txt", text);
  ASSERT_EQ(RunTool({"build", dir / "src", "-o", dir / "game"}).exit_code, 0);
  const auto extracted = RunTool({"archive", "extract", dir / "game/game.dat", "-o", dir / "x"});
  ASSERT_EQ(extracted.exit_code, 0) << extracted.out;
  const auto dumped = RunTool({"menu", "dump", dir / "x/menus/main.menu"});
  ASSERT_EQ(dumped.exit_code, 0) << dumped.out;
  EXPECT_EQ(dumped.out, text);
}

}  // namespace
}  // namespace opal
