// Films as the player shows and plays them: games built from scenario text
// and film texts, run headless past the start-up logo. A motion's red box
// moves along its track and stays on its last frame; a film's sound track
// is heard in its range of frames only.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "media/wave_writer.h"
#include "png_read.h"
#include "test_util.h"

namespace opal {
namespace {

// The first and last column of red pixels on row `y`, or {-1, -1}.
std::pair<int, int> RedSpan(const std::vector<uint8_t>& rgb, uint32_t w, int y) {
  int first = -1, last = -1;
  for (uint32_t x = 0; x < w; ++x) {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    if (p[0] == 255 && p[1] == 0 && p[2] == 0) {
      if (first < 0) first = static_cast<int>(x);
      last = static_cast<int>(x);
    }
  }
  return {first, last};
}

TEST(FilmPlay, AMotionMovesABoxOnTheScreen) {
  testing::TempDir dir;
  testing::WriteFile(dir / "src/project.txt", "title = T\nwidth = 120\nheight = 60\nstart = start.osb\n");
  testing::WriteFile(dir / "src/start.ost",
                     "+BoxNew PR_NAME: \"back\" ; PR_LEFT: 0 ; PR_TOP: 0 ; PR_WIDTH: 120 ; PR_HEIGHT: 60 ; "
                     "PR_COLOR: 0\n"
                     "+BoxNew PR_NAME: \"mover\" ; PR_PRIORITY: 5 ; PR_LEFT: 0 ; PR_TOP: 0 ; PR_WIDTH: 4 ; "
                     "PR_HEIGHT: 4 ; PR_COLOR: 65280 ; PR_SOURCE: \"anim\\walk.omt\"\n"
                     "Wait 10000\n");
  // Two seconds from x 0 to x 100 on row 20, a 10 x 10 red box.
  testing::WriteFile(dir / "src/anim/walk.omt.txt",
                     "OpalMotion 106\n"
                     "track box\n  TrackLength 120\n  PosStart 0 20\n  PosEnd 100 20\n"
                     "  SizeStart 10 10\n  SizeEnd 10 10\n  ColorStart 0x0000FF\n  ColorEnd 0x0000FF\n");
  const auto built = testing::RunTool({"build", dir / "src", "-o", dir / "game"});
  ASSERT_EQ(built.exit_code, 0) << built.out;
  const testing::RunResult run = testing::RunProgram(
      "OPALPLAY", {"--headless", "--fixed-clock", "--frames", "400", "--screenshot", dir / "s.png", "--screenshot-at",
                   "120", "--screenshot-at", "150", "--screenshot-at", "390", dir / "game"});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  std::vector<std::pair<int, int>> spans;
  for (const char* frame : {"120", "150", "390"}) {
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> rgb = testing::ReadPngRgb(dir / ("s-" + std::string(frame) + ".png"), w, h);
    ASSERT_EQ(w, 120u);
    spans.push_back(RedSpan(rgb, w, 25));
    EXPECT_EQ(RedSpan(rgb, w, 19).first, -1) << frame;  // the box spans rows 20 to 29
    EXPECT_EQ(RedSpan(rgb, w, 30).first, -1) << frame;
  }
  for (const auto& [first, last] : spans) EXPECT_EQ(last - first + 1, 10) << first;
  EXPECT_GT(spans[0].first, 0);
  EXPECT_LT(spans[0].first, spans[1].first);
  EXPECT_EQ(spans[2].first, 100);  // the motion ended on its last frame
}

// The RMS of the 16-bit stereo samples of a recording from `fromMs` to
// `toMs` (sample frame k is game time k / 44.1 ms).
double Rms(const std::string& wav, int fromMs, int toMs) {
  constexpr size_t kHeader = 44;
  double sum = 0;
  size_t n = 0;
  for (size_t k = static_cast<size_t>(fromMs) * 441 / 10; k < static_cast<size_t>(toMs) * 441 / 10; ++k)
    for (size_t c = 0; c < 2; ++c) {
      const size_t at = kHeader + (k * 2 + c) * 2;
      if (at + 1 >= wav.size()) continue;
      const auto v = static_cast<int16_t>(static_cast<uint8_t>(wav[at]) | (static_cast<uint8_t>(wav[at + 1]) << 8));
      sum += static_cast<double>(v) * v;
      ++n;
    }
  return n == 0 ? -1 : std::sqrt(sum / static_cast<double>(n));
}

// A film of two seconds whose sound track covers frames 30 to 59: its sound
// (longer than the track) is silent before, heard from half a second after
// the cinema starts, and paused again at one second.
TEST(FilmPlay, ASoundTrackStartsAndStopsItsSound) {
  testing::TempDir dir;
  testing::WriteFile(dir / "src/project.txt", "title = T\nwidth = 80\nheight = 60\nstart = start.osb\n");
  testing::WriteFile(dir / "src/start.ost",
                     "+Cinema PR_NAME: \"c\" ; PR_SOURCE: \"films\\tone.ocm\"\nWait 3000\n");
  testing::WriteFile(dir / "src/films/tone.ocm.txt",
                     "OpalCinema 108\nStageSize 40 20\n"
                     "track box\n  TrackLength 120\n  SizeStart 4 4\n  SizeEnd 4 4\n"
                     "track sound\n  StartFrame 30\n  TrackLength 30\n  FileName \"tone.wav\"\n");
  std::vector<int16_t> tone;
  for (int i = 0; i < 44100 * 2; ++i) {
    const auto v = static_cast<int16_t>(8000 * std::sin(i * 0.06));
    tone.insert(tone.end(), {v, v});
  }
  testing::WriteFile(dir / "src/films/tone.wav", WaveFileBytes(tone));
  const auto built = testing::RunTool({"build", dir / "src", "-o", dir / "game"});
  ASSERT_EQ(built.exit_code, 0) << built.out;
  const testing::RunResult run =
    testing::RunProgram("OPALPLAY", {"--headless", "--fixed-clock", "--frames", "260", "--audio-out", dir / "a.wav",
                                     "--trace", dir / "t.txt", dir / "game"});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  const std::string trace = testing::ReadFile(dir / "t.txt");
  const size_t line = trace.find(" : start.osb(1)\n");
  ASSERT_NE(line, std::string::npos) << trace;
  // The game clock at the end of the frame that made the cinema.
  const int start = static_cast<int>(std::stoul(trace.substr(line - 8, 8), nullptr, 16));
  const std::string wav = testing::ReadFile(dir / "a.wav");
  EXPECT_EQ(Rms(wav, 0, start + 400), 0);
  EXPECT_GT(Rms(wav, start + 600, start + 950), 3000);
  EXPECT_EQ(Rms(wav, start + 1100, start + 2500), 0);
}

}  // namespace
}  // namespace opal
