// A small game with a jingle and a looping piece of music that fades in and
// out, played headless with --audio-out: through the own wave output
// (DirectSound=0) the recording equals the one kept in
// tests/shell/expected/ sample for sample and is the same on every run;
// through the streaming player the sound starts in the frame of its command.
// The example game's jingle and music, heard the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/ogg_encoder.h"
#include "media/wave_writer.h"
#include "test_util.h"

namespace opal {
namespace {

constexpr int kFrameMs = 15;
constexpr size_t kHeader = 44;

const char kProject[] =
    "title = Sound run\n"
    "width = 160\n"
    "height = 120\n"
    "fullscreen-width = 160\n"
    "fullscreen-height = 120\n"
    "start = start.osb\n";

const char kStart[] =
    "+VarNew on ; type: flag ; value: FALSE ; scope: global\n"
    "+VarNew port ; type: string ; value: \"\" ; scope: global\n"
    "+Sound PR_NAME: \"jingle\" ; PR_SOURCE: \"se.wav\"\n"
    "Wait 90\n"
    "+Sound PR_NAME: \"bgm\" ; PR_SOURCE: \"bgm.ogg\" ; PR_VOLUME: 800 ; PR_REPEAT: 1 ; PR_DELAY: 90\n"
    "Wait 210\n"
    "+MovieStop \"bgm\" ; fade: 90\n"
    "Wait 150\n"
    "+Calc on = @SoundON\n"
    "+Calc port = @MidiPort\n"
    "Exit TRUE\n";

std::vector<int16_t> Tone(size_t frames, double step, double amplitude, int channels) {
  std::vector<int16_t> s;
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s.push_back(static_cast<int16_t>(amplitude * std::sin(static_cast<double>(i) * step * (c + 1))));
  return s;
}

// The game: a 60 ms wave jingle and 150 ms of Ogg music, both made here.
std::string BuildGame(const testing::TempDir& dir) {
  const std::string src = dir / "src";
  std::filesystem::create_directories(src);
  std::ofstream(src + "/project.txt") << kProject;
  std::ofstream(src + "/start.ost") << kStart;
  std::ofstream(src + "/se.wav", std::ios::binary) << WaveFileBytes(Tone(2646, 0.1, 8000, 2));
  std::ofstream(src + "/bgm.ogg", std::ios::binary) << EncodeOggVorbis(Tone(6615, 0.03, 6000, 2), 44100, 2);
  const std::string game = dir / "game";
  const testing::RunResult built = testing::RunTool({"build", src, "-o", game});
  EXPECT_EQ(built.exit_code, 0) << built.out;
  return game;
}

// The millisecond of the game clock at which the trace shows `line`.
int TraceMs(const std::string& trace, const std::string& line) {
  const size_t at = trace.find(" : " + line + "\n");
  if (at == std::string::npos || at < 8) return -1;
  return static_cast<int>(std::stoul(trace.substr(at - 8, 8), nullptr, 16));
}

std::vector<int16_t> Samples(const std::string& wav) {
  std::vector<int16_t> s((wav.size() - kHeader) / 2);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(static_cast<uint8_t>(wav[kHeader + i * 2]) |
                                (static_cast<uint8_t>(wav[kHeader + i * 2 + 1]) << 8));
  return s;
}

struct TRun {
  std::string Audio, Trace, Vars;
};

TRun Play(const testing::TempDir& dir, const std::string& player, const std::string& game, int frames,
          const std::string& tag) {
  const std::string audio = dir / (tag + ".wav"), trace = dir / (tag + ".txt"), vars = dir / (tag + "-v.txt");
  std::string cmd = testing::ShellQuote(player.empty() ? testing::ProgramPath("OPALPLAY") : player);
  for (const std::string& a : {std::string("--headless"), std::string("--fixed-clock"), std::string("--frames"),
                               std::to_string(frames), std::string("--audio-out"), audio, std::string("--trace"),
                               trace, std::string("--dump-vars"), vars, game})
    cmd += " " + testing::ShellQuote(a);
  const testing::RunResult r = testing::RunCommand(cmd);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  return {testing::ReadFile(audio), testing::ReadFile(trace), testing::ReadFile(vars)};
}

// A copy of the player beside a game.ini that turns DirectSound off.
std::string OwnWaveOutputPlayer(const testing::TempDir& dir) {
  const std::string folder = dir / "player";
  std::filesystem::create_directories(folder);
  const std::string player = folder + "/opalplay";
  std::filesystem::copy_file(testing::ProgramPath("OPALPLAY"), player);
  std::ofstream(folder + "/game.ini") << "[Sound]\nDirectSound=0\nDelayTime=100\n";
  return player;
}

// The bytes of `wav` from game time `fromMs` to `toMs` as a wave file of
// their own; compared with tests/shell/expected/NAME, which
// OPAL_UPDATE_GOLDEN=1 writes anew.
void ExpectKeptSamples(const std::string& wav, size_t fromFrame, size_t toFrame, const std::string& name) {
  const size_t from = kHeader + fromFrame * 4;
  const size_t to = std::min(wav.size(), kHeader + toFrame * 4);
  ASSERT_LT(from, to);
  const std::string heard = WaveFileBytes(Samples(wav.substr(0, kHeader) + wav.substr(from, to - from)));
  const std::string expected = std::string(OPAL_SOURCE_DIR) + "/tests/shell/expected/" + name;
  if (const char* update = std::getenv("OPAL_UPDATE_GOLDEN"); update != nullptr && *update == '1') {
    std::ofstream(expected, std::ios::binary) << heard;
  }
  const std::string kept = testing::ReadFile(expected);
  ASSERT_EQ(heard.size(), kept.size()) << expected;
  EXPECT_TRUE(heard == kept) << expected;
}

void ExpectKeptSound(const std::string& wav, int fromMs, int toMs, const std::string& name) {
  ExpectKeptSamples(wav, static_cast<size_t>(fromMs) * 441 / 10, static_cast<size_t>(toMs) * 441 / 10, name);
}

// The RMS of each 100 ms of the samples from `fromMs`, `count` of them.
std::vector<double> RmsPer100Ms(const std::vector<int16_t>& s, int fromMs, int count) {
  std::vector<double> out;
  for (int i = 0; i < count; ++i) {
    const size_t from = static_cast<size_t>(fromMs + i * 100) * 441 / 10 * 2;
    double sum = 0;
    for (size_t k = from; k < from + 8820 && k < s.size(); ++k) sum += static_cast<double>(s[k]) * s[k];
    out.push_back(std::sqrt(sum / 8820));
  }
  return out;
}

TEST(SoundRun, TheOwnWaveOutputRecordsTheKeptSoundOnEveryRun) {
  testing::TempDir dir;
  const std::string game = BuildGame(dir);
  const std::string player = OwnWaveOutputPlayer(dir);
  const int frames = 120;
  const TRun first = Play(dir, player, game, frames, "a");
  const TRun second = Play(dir, player, game, frames, "b");

  // Frames × frame ms × 44.1 sample frames, the same bytes on both runs.
  ASSERT_EQ(first.Audio.size(), kHeader + static_cast<size_t>(frames) * kFrameMs * 441 / 10 * 4);
  EXPECT_TRUE(first.Audio == second.Audio);
  EXPECT_NE(first.Vars.find("on: bool [] TRUE"), std::string::npos) << first.Vars;

  // Silence until the game's first sound; from its frame on (the trace
  // stamps a line with the game clock at the end of its frame), the kept
  // recording.
  const int start = TraceMs(first.Trace, "start.osb(3)") - kFrameMs;
  ASSERT_GT(start, 0) << first.Trace;
  const size_t from = kHeader + static_cast<size_t>(start) * 441 / 10 * 4;
  ASSERT_LT(from, first.Audio.size());
  EXPECT_EQ(first.Audio.find_first_not_of('\0', kHeader), first.Audio.find_first_not_of('\0', from));
  ExpectKeptSound(first.Audio, start, frames * kFrameMs, "sound-run.wav");
}

// The example game as a player hears it: silence through the logo and the
// first pages, the title's jingle (a wave made from a tune text) sample for
// sample as kept, silence again, and under the story the MIDI music through
// the synthesiser, as loud in each 100 ms as the kept measures.
TEST(SoundRun, HelloPlaysItsJingleOnTheTitleAndMusicInTheStory) {
  testing::TempDir dir;
  const std::string game = dir / "hello";
  const testing::RunResult built =
    testing::RunTool({"build", std::string(OPAL_SOURCE_DIR) + "/examples/hello", "-o", game});
  ASSERT_EQ(built.exit_code, 0) << built.out;
  const int frames = 600;
  const TRun run = Play(dir, OwnWaveOutputPlayer(dir), game, frames, "h");
  ASSERT_EQ(run.Audio.size(), kHeader + static_cast<size_t>(frames) * kFrameMs * 441 / 10 * 4);
  const int jingle = TraceMs(run.Trace, "start.osb(39)") - kFrameMs;
  const int music = TraceMs(run.Trace, "start.osb(42)") - kFrameMs;
  ASSERT_GT(jingle, 0) << run.Trace;
  ASSERT_GT(music, jingle + 1000) << run.Trace;
  const std::vector<int16_t> s = Samples(run.Audio);
  const size_t firstHeard = static_cast<size_t>(std::find_if(s.begin(), s.end(), [](int16_t v) { return v != 0; }) - s.begin());
  // The own wave output starts a sound at its next block: within one
  // block (DelayTime 100 ms) of the frame that asked for it.
  const size_t jingleFrame = static_cast<size_t>(jingle) * 441 / 10;
  ASSERT_GE(firstHeard / 2, jingleFrame);
  ASSERT_LE(firstHeard / 2, jingleFrame + 4410);
  // The jingle lasts two thirds of a second, kept from the sample frame
  // before its first heard one; then silence until the music.
  ExpectKeptSamples(run.Audio, firstHeard / 2 - 1, firstHeard / 2 - 1 + 30870, "hello-jingle.wav");
  const auto silentFrom = static_cast<size_t>(jingle + 700) * 441 / 10 * 2;
  const auto musicFrom = static_cast<size_t>(music) * 441 / 10 * 2;
  EXPECT_TRUE(std::all_of(s.begin() + static_cast<ptrdiff_t>(silentFrom), s.begin() + static_cast<ptrdiff_t>(musicFrom),
                          [](int16_t v) { return v == 0; }));

  const int windows = (frames * kFrameMs - music) / 100;
  ASSERT_GE(windows, 20);
  const std::vector<double> heard = RmsPer100Ms(s, music, windows);
  const std::string expected = std::string(OPAL_SOURCE_DIR) + "/tests/shell/expected/hello-music.rms";
  if (const char* update = std::getenv("OPAL_UPDATE_GOLDEN"); update != nullptr && *update == '1') {
    std::ofstream out(expected);
    for (double r : heard) out << static_cast<int>(std::lround(r)) << "\n";
  }
  if (std::all_of(heard.begin(), heard.end(), [](double r) { return r == 0; }))
    GTEST_SKIP() << "no sound font: MIDI is silent";
  std::ifstream in(expected);
  std::vector<double> kept;
  for (double r = 0; in >> r;) kept.push_back(r);
  // The kept windows from the music's start; a run may hear more of it.
  ASSERT_FALSE(kept.empty()) << expected;
  ASSERT_GE(heard.size(), kept.size()) << expected;
  for (size_t i = 0; i < kept.size(); ++i)
    EXPECT_NEAR(heard[i], kept[i], 20 + kept[i] / 5) << "100 ms window " << i << " of the music";
}

TEST(SoundRun, TheStreamingPlayerIsHeardFromTheFrameOfTheCommand) {
  testing::TempDir dir;
  const std::string game = BuildGame(dir);
  const TRun run = Play(dir, "", game, 120, "n");
  const std::vector<int16_t> s = Samples(run.Audio);
  const int start = TraceMs(run.Trace, "start.osb(3)");
  ASSERT_GT(start, 0) << run.Trace;
  size_t first = 0;
  while (first < s.size() && s[first] == 0) ++first;
  ASSERT_LT(first, s.size());
  // The frame that ran the command plays it: it ends at `start`, and the
  // jingle's first sample is 0, so the second one is heard.
  const double heardMs = static_cast<double>(first / 2) / 44.1;
  EXPECT_GE(heardMs, start - kFrameMs - 1);
  EXPECT_LE(heardMs, start + 1);
  // The music fades out: the last 100 ms are silent again.
  const size_t tail = 4410 * 2;
  for (size_t i = s.size() - tail; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;
  EXPECT_NE(run.Vars.find("port: str [] \""), std::string::npos) << run.Vars;
}

// A piece of MIDI through the synthesiser: the recording has the run's
// length, and the notes are heard while they hold and silent after.
TEST(SoundRun, MidiPlaysThroughTheSynthesiser) {
  testing::TempDir dir;
  const std::string src = dir / "src";
  std::filesystem::create_directories(src);
  std::ofstream(src + "/project.txt") << kProject;
  std::ofstream(src + "/start.ost") << "+Sound PR_NAME: \"m\" ; PR_SOURCE: \"song.mid\"\nWait 1200\nExit TRUE\n";
  // Division 96 at 120 beats a minute: a note from 0 to 300 ms (tick 58),
  // then nothing until the end of the track at 600 ms.
  const unsigned char song[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 16,
                                0x00, 0xC0, 0x00, 0x00, 0x90, 0x45, 0x70, 0x3A, 0x80, 0x45, 0x00, 0x3A, 0xFF, 0x2F, 0x00,
                                0x00};
  std::ofstream(src + "/song.mid", std::ios::binary).write(reinterpret_cast<const char*>(song), sizeof song);
  const std::string game = dir / "game";
  ASSERT_EQ(testing::RunTool({"build", src, "-o", game}).exit_code, 0);
  const TRun run = Play(dir, "", game, 160, "m");
  ASSERT_EQ(run.Audio.size(), kHeader + 160u * kFrameMs * 441 / 10 * 4);
  const std::vector<int16_t> s = Samples(run.Audio);
  const int start = TraceMs(run.Trace, "start.osb(1)") - kFrameMs;
  ASSERT_GT(start, 0);
  // RMS of 100 ms from `ms` after the start.
  auto rms = [&](int ms) {
    const size_t from = static_cast<size_t>(start + ms) * 441 / 10 * 2;
    double sum = 0;
    for (size_t i = from; i < from + 8820 && i < s.size(); ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / 8820);
  };
  if (rms(50) == 0) GTEST_SKIP() << "no sound font: MIDI is silent";
  EXPECT_GT(rms(50), 100);
  EXPECT_GT(rms(150), 100);
  EXPECT_LT(rms(900), 5);
  EXPECT_EQ(rms(-200), 0);
}

}  // namespace
}  // namespace opal
