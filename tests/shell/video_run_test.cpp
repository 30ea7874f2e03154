// A small game with two videos made by our writer (a raw one shown as an
// image that ends with its event, a compressed one overlaid, halved and
// looping), a timer and a box slid in by a property motion, played
// headless on the fixed clock: the screens at two frames equal the ones
// kept in tests/shell/expected/, the handlers ran as often as they should,
// and the videos' tone is heard from the frame of the Movie command; and
// the example game's video scene as its screens show it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/video_writer.h"
#include "kept_screen.h"
#include "test_util.h"

namespace opal {
namespace {

const std::string kSource = OPAL_SOURCE_DIR;
constexpr int kFrameMs = 15;
constexpr size_t kHeader = 44;

const char kProject[] =
    "title = Video run\n"
    "width = 160\n"
    "height = 120\n"
    "fullscreen-width = 160\n"
    "fullscreen-height = 120\n"
    "start = start.osb\n";

const char kStart[] =
    "+VarNew ticks ; type: int ; value: 0 ; scope: global\n"
    "+VarNew ended ; type: int ; value: 0 ; scope: global\n"
    "+BoxNew PR_NAME: \"bg\" ; PR_WIDTH: 160 ; PR_HEIGHT: 120 ; PR_COLOR: 4210752\n"
    "+Movie PR_NAME: \"clip\" ; PR_SOURCE: \"clip.avi\" ; PR_LEFT: 8 ; PR_TOP: 8 ; PR_OVERLAY: 0 ; PR_ONPLAYEND: "
    "\"start.osb:ended\"\n"
    "+Movie PR_NAME: \"over\" ; PR_SOURCE: \"clip.wmv\" ; PR_LEFT: 96 ; PR_TOP: 8 ; PR_ZOOMX: 128 ; PR_ZOOMY: 128 ; "
    "PR_REPEAT: 1 ; PR_VOLUME: 0\n"
    "+Timer PR_NAME: \"tick\" ; PR_DELAY: 100 ; PR_ONNOTIFY: \"start.osb:tick\"\n"
    "+BoxNew PR_NAME: \"slide\" ; PR_LEFT: -40 ; PR_TOP: 80 ; PR_WIDTH: 40 ; PR_HEIGHT: 24 ; PR_COLOR: 255\n"
    "+PropMotion \"in\" ; target: \"slide\" ; prop: PR_LEFT ; value: 100 ; time: 300 ; curve: 1\n"
    "Wait 750\n"
    "Exit TRUE\n"
    "Label tick\n"
    "+Calc ticks = ticks + 1\n"
    "Exit TRUE\n"
    "Label ended\n"
    "+Calc ended = ended + 1\n"
    "Exit TRUE\n";

std::string Video(TVideoSpec::TKind kind) {
  TVideoSpec spec;
  spec.Kind = kind;
  spec.Colours = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x808080};
  spec.ToneHz = 440;
  std::string why;
  const std::vector<uint8_t> bytes = WriteVideo(spec, why);
  EXPECT_FALSE(bytes.empty()) << why;
  return std::string(bytes.begin(), bytes.end());
}

int TraceMs(const std::string& trace, const std::string& line) {
  const size_t at = trace.find(" : " + line + "\n");
  if (at == std::string::npos || at < 8) return -1;
  return static_cast<int>(std::stoul(trace.substr(at - 8, 8), nullptr, 16));
}

// The screenshot `got` equals tests/shell/expected/`name` pixel for pixel
// (OPAL_UPDATE_GOLDEN=1 keeps it there first).
void ExpectKept(const std::string& got, const std::string& name) {
  const std::string expected = kSource + "/tests/shell/expected/" + name;
  EXPECT_TRUE(testing::SameAsKept(got, expected));
}

TEST(VideoRun, VideosATimerAndAPropertyMotionAsTheUserSeesThem) {
  testing::TempDir dir;
  const std::string src = dir / "src";
  std::filesystem::create_directories(src);
  std::ofstream(src + "/project.txt") << kProject;
  std::ofstream(src + "/start.ost") << kStart;
  std::ofstream(src + "/clip.avi", std::ios::binary) << Video(TVideoSpec::TKind::Raw);
  std::ofstream(src + "/clip.wmv", std::ios::binary) << Video(TVideoSpec::TKind::Compressed);
  const std::string game = dir / "game";
  const testing::RunResult built = testing::RunTool({"build", src, "-o", game});
  ASSERT_EQ(built.exit_code, 0) << built.out;

  // A run to its end, then one for the screens at two frames after the
  // Movie command's (the start-up logo comes first).
  const testing::RunResult run = testing::RunProgram(
      "OPALPLAY", {"--headless", "--fixed-clock", "--frames", "150", "--trace", dir / "t.txt", "--dump-vars",
                   dir / "v.txt", "--audio-out", dir / "a.wav", game});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  const int movie = TraceMs(testing::ReadFile(dir / "t.txt"), "start.osb(4)");
  ASSERT_GT(movie, 0);
  const std::vector<int> offsets = {12, 30};
  std::vector<std::string> args = {"--headless", "--fixed-clock", "--frames", std::to_string(movie / kFrameMs + 40),
                                   "--screenshot", dir / "s.png"};
  for (int o : offsets) args.insert(args.end(), {"--screenshot-at", std::to_string(movie / kFrameMs + o)});
  args.push_back(game);
  ASSERT_EQ(testing::RunProgram("OPALPLAY", args).exit_code, 0);
  for (int o : offsets) {
    const std::string got = dir / ("s-" + std::to_string(movie / kFrameMs + o) + ".png");
    ExpectKept(got, "video-" + std::to_string(o) + ".png");
  }
  const std::string vars = testing::ReadFile(dir / "v.txt");
  EXPECT_NE(vars.find("ended: int [] 1\n"), std::string::npos) << vars;
  // Every 100 ms from the timer's frame to the run's last, one at a time.
  EXPECT_NE(vars.find("ticks: int [] 11\n"), std::string::npos) << vars;

  // The raw video's tone starts in the frame of its Movie command (the
  // trace stamps a line at the end of its frame): the sound tracks play on
  // the streaming player, as Ogg files do with the DirectSound setting.
  const std::string audio = testing::ReadFile(dir / "a.wav");
  size_t first = kHeader;
  while (first + 1 < audio.size() &&
         std::abs(static_cast<int16_t>(static_cast<uint8_t>(audio[first]) | static_cast<uint8_t>(audio[first + 1]) << 8)) < 500)
    first += 2;
  const int heardMs = static_cast<int>((first - kHeader) / 4 * 10 / 441);
  EXPECT_GE(heardMs, movie - 2 * kFrameMs);
  EXPECT_LE(heardMs, movie + kFrameMs);
}

// The frame a trace line beginning with `line` first shows, or -1.
int FirstFrame(const std::string& trace, const std::string& line) {
  const size_t at = trace.find(" : " + line);
  if (at == std::string::npos || at < 8) return -1;
  return static_cast<int>(std::stoul(trace.substr(at - 8, 8), nullptr, 16)) / kFrameMs;
}

// The example game's video scene, after the story (turned by the clicks of
// the story's own run) and the films: the frame its first command runs at,
// from a run without screenshots, then the screens 10 and 40 frames later
// kept in tests/shell/expected/hello-video-N.png.
TEST(VideoRun, HelloPlaysItsVideoAndSlidesTheCharacterIn) {
  testing::TempDir dir;
  const std::string game = dir / "hello";
  ASSERT_EQ(testing::RunTool({"build", kSource + "/examples/hello", "-o", game}).exit_code, 0);
  auto play = [&](int frames, const std::string& tag, const std::vector<std::string>& more) {
    std::vector<std::string> args = {"--headless", "--fixed-clock", "--frames", std::to_string(frames), "--trace",
                                     dir / (tag + ".txt"), "--dump-vars", dir / (tag + "-v.txt"), "--save-dir",
                                     dir / (tag + ".saves")};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(game);
    EXPECT_EQ(testing::RunProgram("OPALPLAY", args).exit_code, 0) << tag;
    return testing::ReadFile(dir / (tag + ".txt"));
  };
  const int story = FirstFrame(play(800, "plain", {}), "scene\\story.osb(24)");
  ASSERT_GT(story, 0);
  const std::string input = dir / "input.txt";
  std::ofstream(input) << story + 80 << " click left 300 200\n"
                       << story + 160 << " key Enter\n"
                       << story + 240 << " click left 300 200\n"
                       << story + 380 << " click left 300 200\n"
                       << story + 460 << " click left 300 200\n";
  const int start = FirstFrame(play(story + 1200, "long", {"--input", input}), "scene\\video.osb(");
  ASSERT_GT(start, 0) << testing::ReadFile(dir / "long.txt");
  EXPECT_NE(testing::ReadFile(dir / "long-v.txt").find("videoends: int [] 1\n"), std::string::npos);

  const std::vector<int> offsets = {10, 40};
  std::vector<std::string> more = {"--input", input, "--screenshot", dir / "s.png"};
  for (int o : offsets) more.insert(more.end(), {"--screenshot-at", std::to_string(start + o)});
  play(start + 50, "shots", more);
  for (int o : offsets) {
    const std::string got = dir / ("s-" + std::to_string(start + o) + ".png");
    ExpectKept(got, "hello-video-" + std::to_string(o) + ".png");
  }
}

}  // namespace
}  // namespace opal
