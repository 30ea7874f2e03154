// The own wave mixer on a fake clock without a device: every format of the
// expansion table bit for bit, levels, saturation, loops inside a block,
// and the finish and play-position estimates.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <vector>

#include "media/wav_out.h"
#include "platform/audio_device.h"
#include "storage/stream.h"

namespace opal {
namespace {

constexpr int32_t kDelay = 100;            // ms: blocks of 4410 frames
constexpr size_t kFrames = 4410;

// A source stream over bytes made here.
std::unique_ptr<TMemoryStream> StreamOf(const std::vector<uint8_t>& bytes) {
  auto s = std::make_unique<TMemoryStream>();
  s->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  s->SetPosition(0);
  return s;
}

// Records the blocks a mixer sends, one Advance per block.
struct TMixHarness {
  uint32_t Now = 1000;
  TRecordingAudioDevice Device{true};
  TWavOut Out{kDelay, [this] { return Now; }};
  TMixHarness() { Out.Open(&Device); }
  // Mixes the first block and plays it; returns its frames.
  std::vector<int16_t> FirstBlock() {
    Out.Pump();
    Device.Advance(kDelay);
    return Device.Samples();
  }
};

struct TTableRow {
  uint32_t Rate;
  uint16_t Bits, Channels;
  size_t Repeat;  // output frames per source frame
};

TEST(WavOut, EveryTableFormatExpandsExactly) {
  const TTableRow rows[] = {{44100, 16, 2, 1}, {44100, 16, 1, 1}, {22050, 16, 2, 2}, {44100, 8, 2, 1},
                            {44100, 8, 1, 1},  {22050, 8, 2, 2},  {22050, 16, 1, 2}, {22050, 8, 1, 2}};
  for (const TTableRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.Rate << " Hz " << row.Bits << " bits " << row.Channels << " ch");
    const TWaveFormat f = MakePcmFormat(row.Rate, row.Bits, row.Channels);
    const size_t srcFrames = kFrames / row.Repeat;
    std::vector<uint8_t> bytes(srcFrames * f.BlockAlign + 64 * f.BlockAlign);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    auto src = StreamOf(bytes);
    TMixHarness h;
    TWavBuffer* b = h.Out.AddBuffer(f, src.get());
    b->Play();
    const std::vector<int16_t> got = h.FirstBlock();
    ASSERT_EQ(got.size(), kFrames * 2);
    // The first pump mixes two blocks: the second takes the rest.
    EXPECT_EQ(src->Position(), static_cast<int64_t>(bytes.size()));
    for (size_t o = 0; o < kFrames; ++o) {
      const uint8_t* p = bytes.data() + (o / row.Repeat) * f.BlockAlign;
      auto sample = [&](int c) -> int16_t {
        if (row.Bits == 8) return static_cast<int16_t>((p[c] - 128) * 256);
        return static_cast<int16_t>(p[c * 2] | (p[c * 2 + 1] << 8));
      };
      const int16_t l = sample(0), r = row.Channels == 2 ? sample(1) : l;
      ASSERT_EQ(got[o * 2], l) << "frame " << o;
      ASSERT_EQ(got[o * 2 + 1], r) << "frame " << o;
    }
  }
}

std::vector<uint8_t> Constant16(size_t frames, int16_t value) {
  std::vector<uint8_t> bytes(frames * 4);
  for (size_t i = 0; i < frames * 2; ++i) {
    bytes[i * 2] = static_cast<uint8_t>(value & 0xFF);
    bytes[i * 2 + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
  }
  return bytes;
}

TEST(WavOut, LevelsScaleAndFullScaleBuffersSaturate) {
  struct TCase {
    int16_t A, B;
    int32_t LevelA, LevelB;
    int16_t Expected;
  } cases[] = {
      {20000, 0, 128, 256, 10000},     // half level halves
      {-20001, 0, 128, 256, -10001},   // an arithmetic shift rounds down
      {30000, 30000, 256, 256, 32767}, // saturates instead of wrapping
      {-30000, -30000, 255, 256, -32768},
      {1000, 0, 400, 256, 1000},       // above 256 clamps to full level
      {1000, 0, -5, 256, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.A << "@" << c.LevelA << " + " << c.B << "@" << c.LevelB);
    auto a = StreamOf(Constant16(kFrames, c.A));
    auto b = StreamOf(Constant16(kFrames, c.B));
    TMixHarness h;
    TWavBuffer* ba = h.Out.AddBuffer(MakePcmFormat(44100, 16, 2), a.get());
    TWavBuffer* bb = h.Out.AddBuffer(MakePcmFormat(44100, 16, 2), b.get());
    ba->SetLevel(c.LevelA);
    bb->SetLevel(c.LevelB);
    ba->Play();
    bb->Play();
    const std::vector<int16_t> got = h.FirstBlock();
    EXPECT_EQ(got[0], c.Expected);
    EXPECT_EQ(got[kFrames * 2 - 1], c.Expected);
  }
}

TEST(WavOut, ALoopContinuesAtLoopStartWithinTheBlock) {
  // 1000 frames counting up; the loop restarts at frame 600 (given
  // unaligned, aligned down to the frame).
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 1000; ++i)
    for (int c = 0; c < 2; ++c) {
      bytes.push_back(static_cast<uint8_t>(i & 0xFF));
      bytes.push_back(static_cast<uint8_t>(i >> 8));
    }
  auto src = StreamOf(bytes);
  TMixHarness h;
  TWavBuffer* b = h.Out.AddBuffer(MakePcmFormat(44100, 16, 2), src.get());
  b->SetLoop(true);
  b->SetLoopStart(600 * 4 + 3);
  b->Play();
  const std::vector<int16_t> got = h.FirstBlock();
  EXPECT_EQ(got[999 * 2], 999);
  EXPECT_EQ(got[1000 * 2], 600);
  EXPECT_EQ(got[1400 * 2], 600);
  EXPECT_EQ(got[1399 * 2 + 1], 999);
  EXPECT_EQ(got[(kFrames - 1) * 2], static_cast<int16_t>(600 + (kFrames - 1 - 1000) % 400));
}

// A loop exactly one block long: every block plays it again.
TEST(WavOut, ALoopThatEndsWithTheBlockGoesOnInTheNext) {
  auto src = StreamOf(Constant16(kFrames, 900));
  TMixHarness h;
  TWavBuffer* b = h.Out.AddBuffer(MakePcmFormat(44100, 16, 2), src.get());
  b->SetLoop(true);
  b->Play();
  for (int block = 0; block < 3; ++block) {
    h.Out.Pump();
    h.Device.Advance(kDelay);
    h.Now += kDelay;
  }
  const std::vector<int16_t>& got = h.Device.Samples();
  ASSERT_EQ(got.size(), 3 * kFrames * 2);
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](int16_t v) { return v == 900; }));
  EXPECT_FALSE(b->IsFinished());
}

TEST(WavOut, ALoopThatYieldsNothingEndsTheBlockInsteadOfSpinning) {
  struct TCase {
    size_t Frames;
    int64_t LoopStart;
  } cases[] = {{0, 0}, {100, 100 * 4}, {100, 1 << 20}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Frames);
    auto src = StreamOf(Constant16(c.Frames, 500));
    TMixHarness h;
    TWavBuffer* b = h.Out.AddBuffer(MakePcmFormat(44100, 16, 2), src.get());
    b->SetLoop(true);
    b->SetLoopStart(c.LoopStart);
    b->Play();
    const std::vector<int16_t> got = h.FirstBlock();
    ASSERT_EQ(got.size(), kFrames * 2);
    if (c.Frames > 0) {
      EXPECT_EQ(got[0], 500);
    }
    EXPECT_EQ(got[kFrames * 2 - 1], 0);
  }
}

TEST(WavOut, ANonLoopingBufferLeavesTheRestOfTheBlockToTheOthers) {
  auto shortOne = StreamOf(Constant16(100, 300));
  auto longOne = StreamOf(Constant16(kFrames * 3, 7));
  TMixHarness h;
  h.Out.AddBuffer(MakePcmFormat(44100, 16, 2), shortOne.get())->Play();
  h.Out.AddBuffer(MakePcmFormat(44100, 16, 2), longOne.get())->Play();
  const std::vector<int16_t> got = h.FirstBlock();
  EXPECT_EQ(got[99 * 2], 307);
  EXPECT_EQ(got[100 * 2], 7);
}

TEST(WavOut, FinishAndPlayPositionFollowTheClock) {
  const size_t frames = kFrames + 441;  // one block and a tenth
  auto src = StreamOf(Constant16(frames, 1));
  TMixHarness h;
  TWavBuffer* b = h.Out.AddBuffer(MakePcmFormat(44100, 16, 2), src.get());
  b->Play();
  h.Out.Pump();  // two blocks: the whole sound
  EXPECT_EQ(h.Out.QueuedBlocks(), 2u);
  const int64_t size = static_cast<int64_t>(frames * 4);
  // Just mixed: the device is a delay behind the mix.
  EXPECT_EQ(b->PlayPosition(), size - kFrames * 4);
  h.Now += 50;
  EXPECT_EQ(b->PlayPosition(), size - kFrames * 4 + 2205 * 4);
  EXPECT_FALSE(b->IsFinished());
  h.Now += 2 * kDelay - 50 + 10;  // 2 × delay + 10 ms after the mix
  EXPECT_EQ(b->PlayPosition(), size);
  EXPECT_FALSE(b->IsFinished());
  h.Now += 1;
  EXPECT_TRUE(b->IsFinished());
  // A new start plays it again from where it is told.
  b->SetPosition(0);
  b->Play();
  EXPECT_FALSE(b->IsFinished());
}

TEST(WavOut, OtherRatesAreResampledNotSilent) {
  // 48 kHz mono 16-bit, a constant: the output holds the constant.
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 48000; ++i) {
    bytes.push_back(0x10);
    bytes.push_back(0x27);  // 10000
  }
  auto src = StreamOf(bytes);
  TMixHarness h;
  h.Out.AddBuffer(MakePcmFormat(48000, 16, 1), src.get())->Play();
  const std::vector<int16_t> got = h.FirstBlock();
  EXPECT_EQ(got[0], 10000);
  EXPECT_EQ(got[kFrames * 2 - 1], 10000);
  // Two blocks of 4410 output frames take 9600 source frames (give or
  // take the one interpolated towards).
  EXPECT_NEAR(static_cast<double>(src->Position()) / 2, 9600, 2);
}

TEST(WavOut, ClosingWithTheThreadRunningReturns) {
  struct TPulledDevice : AudioDevice {} device;
  auto src = StreamOf(Constant16(kFrames * 10, 5));
  uint32_t now = 0;
  TWavOut out(kDelay, [&] { return now; });
  ASSERT_TRUE(out.Open(&device));
  EXPECT_FALSE(out.Open(&device));
  out.AddBuffer(MakePcmFormat(44100, 16, 2), src.get())->Play();
  out.Pump();
  out.Close();
  EXPECT_FALSE(out.IsOpen());
}

}  // namespace
}  // namespace opal
