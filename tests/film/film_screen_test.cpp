// Films as the player shows them, each screen kept in tests/film/expected:
// a cinema playing on a stage of its own (a box on base 0, a box on the
// other base and a blinds wipe between them), a cinema whose film's objects
// are its children on the main stage, a box on a motion, and the start-up
// logo film in the first frames, which Enter from the input script skips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "png_read.h"
#include "test_util.h"

namespace opal {
namespace {

const std::string kSource = OPAL_SOURCE_DIR;

std::string BuildGame(const testing::TempDir& dir) {
  testing::WriteFile(dir / "src/project.txt", "title = Films\nwidth = 320\nheight = 240\nstart = start.osb\n");
  testing::WriteFile(dir / "src/start.ost",
                     "+BoxNew PR_NAME: \"back\" ; PR_LEFT: 0 ; PR_TOP: 0 ; PR_WIDTH: 320 ; PR_HEIGHT: 240 ; "
                     "PR_COLOR: 4210752\n"
                     "+Cinema PR_NAME: \"show\" ; PR_PRIORITY: 5 ; PR_LEFT: 10 ; PR_TOP: 10 ; "
                     "PR_SOURCE: \"films\\show.ocm\"\n"
                     "+Cinema PR_NAME: \"plain\" ; PR_PRIORITY: 6 ; PR_LEFT: 180 ; PR_TOP: 10 ; "
                     "PR_SOURCE: \"films\\plain.ocm\"\n"
                     "+BoxNew PR_NAME: \"mover\" ; PR_PRIORITY: 7 ; PR_WIDTH: 4 ; PR_HEIGHT: 4 ; PR_COLOR: 65280 ; "
                     "PR_SOURCE: \"films\\walk.omt\"\n"
                     "Wait 10000\n");
  // A red box on base 0 that moves, a box on base 1 that turns from green
  // to yellow, and blinds from base 0 to base 1 over frames 20 to 39.
  testing::WriteFile(dir / "src/films/show.ocm.txt",
                     "OpalCinema 108\nStageSize 120 80\nBackColor 0x603000\n"
                     "track box\n  TrackLength 40\n  PosStart 10 10\n  PosEnd 50 10\n  SizeStart 30 30\n"
                     "  SizeEnd 30 30\n  ColorStart 0x0000FF\n  ColorEnd 0x0000FF\n"
                     "track box\n  TrackLength 80\n  OtherBase 1\n  PosStart 60 30\n  PosEnd 60 30\n"
                     "  SizeStart 40 40\n  SizeEnd 40 40\n  ColorStart 0x00FF00\n  ColorEnd 0x00FFFF\n"
                     "track wipe\n  StartFrame 20\n  TrackLength 20\n  WipeKind 2\n  WipeValue 20\n");
  // No stage of its own: a box that fades as it moves, then one chained to it
  // that shrinks and changes colour.
  testing::WriteFile(dir / "src/films/plain.ocm.txt",
                     "OpalCinema 108\nStageSize 120 80\n"
                     "track box\n  TrackLength 60\n  PosStart 0 0\n  PosEnd 90 50\n  SizeStart 30 30\n"
                     "  SizeEnd 30 30\n  ColorStart 0xFF8000\n  ColorEnd 0xFF8000\n  AlphaStart 255\n  AlphaEnd 128\n"
                     "track box\n  Link 0\n  TrackLength 60\n  PosEnd 0 50\n  SizeEnd 10 10\n  ColorEnd 0x0080FF\n");
  testing::WriteFile(dir / "src/films/walk.omt.txt",
                     "OpalMotion 108\ntrack box\n  TrackLength 120\n  PosStart 10 200\n  PosEnd 300 200\n"
                     "  SizeStart 10 10\n  SizeEnd 10 10\n  ColorStart 0xFFFFFF\n  ColorEnd 0xFFFFFF\n");
  const auto built = testing::RunTool({"build", dir / "src", "-o", dir / "game"});
  EXPECT_EQ(built.exit_code, 0) << built.out;
  return dir / "game";
}

// Runs the game and compares the screen at each frame with
// tests/film/expected/NAME-FRAME.png.
void ExpectScreens(const testing::TempDir& dir, const std::string& game, const std::string& name,
                   const std::vector<std::string>& frames, const std::string& input = {}) {
  std::vector<std::string> args = {"--headless", "--fixed-clock", "--frames", "180", "--screenshot", dir / "s.png"};
  for (const std::string& f : frames) args.insert(args.end(), {"--screenshot-at", f});
  if (!input.empty()) {
    testing::WriteFile(dir / "input.txt", input);
    args.insert(args.end(), {"--input", dir / "input.txt", "--trace", dir / "trace.txt"});
  }
  args.push_back(game);
  const testing::RunResult run = testing::RunProgram("OPALPLAY", args);
  ASSERT_EQ(run.exit_code, 0) << run.out;
  for (const std::string& f : frames) {
    uint32_t w = 0, h = 0, kw = 0, kh = 0;
    const std::vector<uint8_t> got = testing::ReadPngRgb(dir / ("s-" + f + ".png"), w, h);
    const std::string expected = kSource + "/tests/film/expected/" + name + "-" + f + ".png";
    const std::vector<uint8_t> kept = testing::ReadPngRgb(expected, kw, kh);
    ASSERT_FALSE(kept.empty()) << expected;
    EXPECT_TRUE(w == kw && h == kh && got == kept) << "the screen at frame " << f << " differs from " << expected;
  }
}

TEST(FilmScreen, CinemasOnTheirOwnStageAndOnTheMainStageAndAMotion) {
  testing::TempDir dir;
  const std::string game = BuildGame(dir);
  // Before the wipe, in its middle, and after it.
  ExpectScreens(dir, game, "films", {"90", "110", "170"});
}

TEST(FilmScreen, TheLogoFilmPlaysFirstAndEnterSkipsIt) {
  testing::TempDir dir;
  const std::string game = BuildGame(dir);
  ExpectScreens(dir, game, "logo", {"5", "20"});
  // Enter at frame 10 ends the logo: by frame 20 the game's first screen shows.
  ExpectScreens(dir, game, "skip", {"20", "30"}, "10 key Enter\n");
  const std::string trace = testing::ReadFile(dir / "trace.txt");
  const size_t first = trace.find(" : start.osb(1)");
  ASSERT_NE(first, std::string::npos) << trace;
  EXPECT_LT(std::stoul(trace.substr(first - 8, 8), nullptr, 16), 0x41Au);  // before the whole logo's 1050 ms
}

}  // namespace
}  // namespace opal
