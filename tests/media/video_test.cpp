// The video decoder over our own reads and the video items of the video
// manager, on videos our writer makes: the picture at chosen times in both
// containers, the sound track, the item's clock, its end reported once,
// looping, and files that are broken, oversized or named on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "media/media_managers.h"
#include "media/video_manager.h"
#include "platform/video_decoder.h"
#include "storage/stream.h"
#include "video_util.h"

namespace opal {
namespace {

using testing::Hex;
using testing::MakeVideo;
using testing::Near;
using TKind = TVideoSpec::TKind;

// The memory stream is held by shared pointer in both lambdas, so it lives as long as the source's
// Read and Seek do, after this function returns; Seek always counts from the start.
TVideoSource SourceOver(const std::string& bytes) {
  auto stream = std::make_shared<TMemoryStream>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  TVideoSource source;
  source.Size = stream->Size();
  source.Read = [stream](void* to, int64_t n) { return stream->Read(to, n); };
  source.Seek = [stream](int64_t at) { return stream->Seek(at, SeekOrigin::Begin); };
  return source;
}

// Picture() is read as row-major colours, width per row: for 64 by 48 the index is 24 × 64 + 32 =
// 1568.
uint32_t Centre(const VideoDecoder& d) {
  return d.Picture()[static_cast<size_t>(d.Height() / 2) * static_cast<size_t>(d.Width()) + static_cast<size_t>(d.Width() / 2)];
}

TEST(VideoDecoder, ThePictureOfEachTimeInBothContainers) {
  // With pictures 100 ms apart, 99 is still the first (red) and 250 falls in the third (blue); the
  // later 130 and 0 make the decoder go back after reading forward.
  const std::pair<int32_t, uint32_t> table[] = {{0, testing::kRed},    {99, testing::kRed},  {100, testing::kGreen},
                                                {250, testing::kBlue}, {420, testing::kGrey}, {130, testing::kGreen},
                                                {0, testing::kRed}};
  for (TKind kind : {TKind::Raw, TKind::Compressed}) {
    SCOPED_TRACE(kind == TKind::Raw ? "raw" : "compressed");
    std::string why;
    std::unique_ptr<VideoDecoder> d = OpenVideoDecoder(SourceOver(MakeVideo(kind)), why);
    ASSERT_NE(d, nullptr) << why;
    EXPECT_EQ(d->Width(), 64);
    EXPECT_EQ(d->Height(), 48);
    EXPECT_NEAR(d->LengthMs(), 530, 40);  // the compressed sound track runs on a little
    for (const auto& [ms, colour] : table) {
      d->ShowAt(ms);
      EXPECT_TRUE(Near(Centre(*d), colour)) << ms << " ms: " << Hex(Centre(*d));
    }
    EXPECT_FALSE(d->Failed());
  }
}

TEST(VideoDecoder, TheSoundTrackAsStereoAt44100) {
  for (TKind kind : {TKind::Raw, TKind::Compressed}) {
    SCOPED_TRACE(kind == TKind::Raw ? "raw" : "compressed");
    std::vector<int16_t> pcm;
    std::string why;
    // Half a second of stereo at 44100 is about 22050 frames, so the sample count is halved before
    // comparing; the peak is taken between samples 4000 and 16000, clear of both ends.
    ASSERT_TRUE(DecodeSoundTrack(SourceOver(MakeVideo(kind)), 1 << 20, pcm, why)) << why;
    EXPECT_NEAR(static_cast<double>(pcm.size()) / 2, 22050, 2600);
    const auto peak = *std::max_element(pcm.begin() + 4000, pcm.begin() + 16000);
    EXPECT_NEAR(peak, 8000, 1200);
    // Too long for the cap: refused.
    EXPECT_FALSE(DecodeSoundTrack(SourceOver(MakeVideo(kind)), 1000, pcm, why));
  }
  // The vector starts non-empty, so an empty result shows the call clears it when a video made
  // with a tone of 0 Hz has no sound.
  std::vector<int16_t> pcm{1, 2};
  std::string why;
  EXPECT_TRUE(DecodeSoundTrack(SourceOver(MakeVideo(TKind::Raw, {testing::kRed}, 0)), 1 << 20, pcm, why));
  EXPECT_TRUE(pcm.empty()) << "no sound track, no samples";
}

TEST(VideoDecoder, BadFilesAreRefusedOrEndWithoutCrashing) {
  const std::string good = MakeVideo(TKind::Raw);
  // A width of 8200 with height 2 passes the 8192 limit while keeping the file small.
  const std::string wide = MakeVideo(TKind::Raw, {testing::kRed}, 0, 8200, 2);
  const struct {
    const char* What;
    std::string Bytes;
    bool Opens;
  } cases[] = {
      {"empty", "", false},
      {"not a video", std::string(4000, 'x'), false},
      {"wider than 8192", wide, false},
      {"cut in its pictures", good.substr(0, good.size() * 2 / 5), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::string why;
    std::unique_ptr<VideoDecoder> d = OpenVideoDecoder(SourceOver(c.Bytes), why);
    ASSERT_EQ(d != nullptr, c.Opens) << why;
    if (d == nullptr) {
      EXPECT_FALSE(why.empty());
      continue;
    }
    // Steps of 50 ms up to 600 run past the end of the cut file, so the decoder must reach its end
    // without crashing.
    for (int32_t ms = 0; ms <= 600; ms += 50) d->ShowAt(ms);
    EXPECT_FALSE(d->Picture().empty()) << "the first pictures still show";
  }
}

// The mixer opens files through the lambda below, which looks names up in Files and gives null for
// any other name; Now is the clock the mixer reads.
struct TVideoHarness {
  std::map<std::string, std::string> Files;
  TRecordingAudioDevice Device{true};
  std::unique_ptr<TSoundMixer> Mixer;
  uint32_t Now = 0;
  explicit TVideoHarness(bool useWmp = false) {
    TSoundMixer::TSettings settings;
    settings.DirectSound = false;
    settings.DelayTime = 100;
    settings.UseWMP = useWmp;
    Mixer = std::make_unique<TSoundMixer>(
        settings,
        [this](const std::string& name) -> std::unique_ptr<TStream> {
          auto it = Files.find(name);
          if (it == Files.end()) return nullptr;
          return std::make_unique<TMemoryStream>(std::vector<uint8_t>(it->second.begin(), it->second.end()));
        },
        &Device, [this] { return Now; });
  }
  // Each step moves the clock, then the mixer, then the device by the same amount, 15 ms by
  // default.
  void Advance(int n, uint32_t ms = 15) {
    for (int i = 0; i < n; ++i) {
      Now += ms;
      Mixer->Advance(ms);
      Device.Advance(ms);
    }
  }
};

TEST(VideoItem, TheClockTheEndOnceAndTheLoop) {
  TVideoHarness h;
  h.Files["a.avi"] = MakeVideo(TKind::Raw);
  TVideoItem* v = h.Mixer->Video().AddVideo("a.avi", true);
  ASSERT_EQ(v->GetSourceWidth(), 64);
  EXPECT_EQ(v->GetPosition(), 0);
  h.Advance(4);
  EXPECT_EQ(v->GetPosition(), 0) << "not playing yet";
  v->Play();
  // 10 steps of 15 ms give 150 ms, which lies in the second picture (green).
  h.Advance(10);  // 150 ms
  EXPECT_EQ(v->GetPosition(), 150);
  EXPECT_TRUE(v->NeedPaint());
  EXPECT_TRUE(Near((*v->GetFrame())[0], testing::kGreen));
  EXPECT_FALSE(v->NeedPaint()) << "the same picture";
  int ends = 0;
  // 40 more steps are 600 ms, well past the end, yet IsEnd must be true on exactly one step.
  for (int i = 0; i < 40; ++i) {
    h.Advance(1);
    ends += v->IsEnd() ? 1 : 0;
  }
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(v->IsPlaying());
  v->SetPosition(0);
  v->SetLoop(true);
  v->Play();
  // 40 steps of 15 ms are 600 ms; looping over the 500 ms video, that lands at 100.
  h.Advance(40);  // 600 ms: around once
  EXPECT_FALSE(v->IsEnd());
  EXPECT_EQ(v->GetPosition(), 100);
}

TEST(VideoItem, UnreadableAndDiskNamesGiveEmptyItems) {
  TVideoHarness h;
  h.Files["bad.avi"] = "RIFF nonsense";
  // These two names have a video in Files, so their empty items show such names are refused
  // without being opened.
  h.Files["\\x.avi"] = h.Files["C:x.avi"] = MakeVideo(TKind::Raw);
  for (const char* name : {"bad.avi", "missing.avi", "\\x.avi", "C:x.avi"}) {
    TVideoItem* v = h.Mixer->Video().AddVideo(name, true);
    EXPECT_EQ(v->GetSourceWidth(), 0) << name;
    EXPECT_EQ(v->GetLength(), 0) << name;
    v->Play();
    EXPECT_FALSE(v->IsPlaying()) << name;
  }
}

TEST(VideoItem, OverlayPlacementOfBothKinds) {
  for (bool wmp : {false, true}) {
    SCOPED_TRACE(wmp);
    TVideoHarness h(wmp);
    h.Files["a.avi"] = MakeVideo(TKind::Raw);
    TVideoItem* v = h.Mixer->Video().AddVideo("a.avi", false);
    v->NeedPaint();
    v->SetVisible(true);
    TRect dest, source, clip;
    // Rectangles are left, top, right, bottom: a destination with left equal to right has no
    // width.
    v->SetRect({10, 10, 10, 40}, {0, 0, 64, 48});
    EXPECT_FALSE(v->Placement(dest, source, clip)) << "an empty destination hides it";
    v->SetRect({10, 10, 42, 34}, {32, 24, 32, 48});
    EXPECT_FALSE(v->Placement(dest, source, clip)) << "an empty source hides it";
    // The right half of the picture at half size.
    v->SetRect({10, 10, 26, 34}, {32, 0, 64, 48});
    ASSERT_TRUE(v->Placement(dest, source, clip));
    EXPECT_EQ(clip, (TRect{10, 10, 26, 34}));
    if (wmp) {
      // With WMP the whole 64-wide picture is drawn at half size (32 wide) from −6, so its right
      // half falls in the clip from 10 to 26.
      EXPECT_EQ(dest, (TRect{-6, 10, 26, 34}));
      EXPECT_EQ(source, (TRect{0, 0, 64, 48}));
    } else {
      EXPECT_EQ(dest, clip);
      EXPECT_EQ(source, (TRect{32, 0, 64, 48}));
    }
  }
}

TEST(WmpManager, PlaysTheSoundOfWindowsMediaFiles) {
  TVideoHarness h;
  h.Files["a.wma"] = MakeVideo(TKind::Compressed);
  TDMediaItem* item = h.Mixer->ManagerFor("a.wma")->Add("a.wma");
  EXPECT_NEAR(item->GetLength(), 500, 60);
  item->SetVolume(0);
  item->Play();
  // Only samples recorded after Play are counted, so the peak comes from this item.
  const size_t before = h.Device.Samples().size();
  h.Advance(20);
  int16_t peak = 0;
  for (size_t i = before; i < h.Device.Samples().size(); ++i) peak = std::max(peak, h.Device.Samples()[i]);
  EXPECT_GT(peak, 4000);
  // No file is named b.wmv, so the item is empty and its length 0.
  TDMediaItem* missing = h.Mixer->ManagerFor("b.wmv")->Add("b.wmv");
  EXPECT_EQ(missing->GetLength(), 0);
}

}  // namespace
}  // namespace opal
