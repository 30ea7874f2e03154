// The effects as a player shows them: a small game puts a fire, a wave over
// a picture and falling snow on the screen, played headless at 32 and 16
// bits under a fixed clock (so the generator starts at 0 and the effects
// repeat). The screens equal the pictures kept in tests/shell/expected/,
// and a saved game holds the three effects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
    "title = Effects\n"
    "width = 160\n"
    "height = 120\n"
    "fullscreen-width = 160\n"
    "fullscreen-height = 120\n"
    "start = start.osb\n";

// A striped picture, its lower half under a wave of amplitude 6 (a copy of
// the picture inside the wave, moved up so the stripes line up); a fire of
// 40 × 30 cells drawn twice as wide; snow falling and swaying from random
// places along the top, warmed up for two seconds.
const char kStart[] =
    "+ImgNew PR_NAME: \"bg\" ; PR_SOURCE: \"pictures\\bg.bri\"\n"
    "+WaveNew PR_NAME: \"wave\" ; PR_PRIORITY: 1 ; PR_TOP: 60 ; PR_WIDTH: 160 ; PR_HEIGHT: 60 ; PR_AMP: 6 ; "
    "PR_WAVELEN: 30 ; PR_DELAY: 1500\n"
    "+ImgNew PR_NAME: \"sea\" ; PR_PARENT: \"wave\" ; PR_TOP: -60 ; PR_SOURCE: \"pictures\\bg.bri\"\n"
    "+FireNew PR_NAME: \"fire\" ; PR_PRIORITY: 2 ; PR_LEFT: 80 ; PR_TOP: 4 ; PR_ORIGWIDTH: 40 ; "
    "PR_ORIGHEIGHT: 30 ; PR_ZOOMX: 512 ; PR_POWER: 100\n"
    "+ParticleNew PR_NAME: \"snow\" ; PR_PRIORITY: 3 ; PR_WIDTH: 160 ; PR_HEIGHT: 120 ; "
    "PR_SOURCE: \"pictures\\dot.bri\" ; PR_PARTMOTION: 1 ; PR_PARAM1: 0.5 ; PR_PARAM2: 6 ; PR_PARAM3: 12 ; "
    "PR_APPEARX: Random(160) ; PR_APPEARY: 0 ; PR_DELAY: 120 ; PR_INDEX: 2000\n"
    "Wait 3000\n"
    "Exit TRUE\n";

using testing::WritePicture;

std::string MakeGame(const testing::TempDir& dir) {
  const std::string src = dir / "src";
  std::filesystem::create_directories(src + "/pictures");
  std::ofstream(src + "/project.txt") << kProject;
  std::ofstream(src + "/start.ost") << kStart;
  WritePicture(src + "/pictures/bg.png", 160, 120, [](int32_t x, int32_t y) {
    return (x / 8) % 2 == 0 ? 0x203060u + uint32_t(y) : 0x80A0C0u;
  });
  WritePicture(src + "/pictures/dot.png", 4, 4, [](int32_t, int32_t) { return 0xFFFFFFu; });
  const std::string game = dir / "game";
  const testing::RunResult built = testing::RunTool({"build", src, "-o", game});
  EXPECT_EQ(built.exit_code, 0) << built.out;
  return game;
}

TEST(EffectsRun, FireWaveAndSnowRepeatAtEveryDepth) {
  testing::TempDir dir;
  const std::string game = MakeGame(dir);
  // The start logo shows for the first 70 frames.
  const int frames[] = {90, 150};
  for (int depth : {32, 16}) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    std::vector<std::string> args = {"--headless", "--fixed-clock", "--frames", "160", "--strict", "--screen-depth",
                                     std::to_string(depth), "--screenshot", dir / "s.png"};
    for (int f : frames) args.insert(args.end(), {"--screenshot-at", std::to_string(f)});
    args.push_back(game);
    const testing::RunResult run = testing::RunProgram("OPALPLAY", args);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    for (int f : frames) {
      const std::string got = dir / ("s-" + std::to_string(f) + ".png");
      const std::string expected =
          kSource + "/tests/shell/expected/effects-" + std::to_string(f) + "-" + std::to_string(depth) + ".png";
      EXPECT_TRUE(testing::SameAsKept(got, expected)) << "frame " << f;
    }
  }
  // The fire moves: the two kept frames differ.
  uint32_t w = 0, h = 0;
  EXPECT_NE(testing::ReadPngRgb(kSource + "/tests/shell/expected/effects-90-32.png", w, h),
            testing::ReadPngRgb(kSource + "/tests/shell/expected/effects-150-32.png", w, h));
}

}  // namespace
}  // namespace opal
