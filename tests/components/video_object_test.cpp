// Video objects on a stage at 15 ms frames, on videos our writer makes:
// the colour shown at chosen frames as an image and as an overlay (under a
// parent's clip, zoomed, on the base that is not shown), the end event
// once, repeat, PR_INDEX seeking, PR_OVERLAY switching mid-play, pause in a
// cabinet, the fade and the saved record, and the files that give no item.
#include <gtest/gtest.h>

#include <map>

#include "common/run_state.h"
#include "components/opal_video.h"
#include "media/media_managers.h"
#include "media/video_manager.h"
#include "media/video_util.h"
#include "stage/base_list.h"
#include "stage/creation.h"
#include "stage/opal_box.h"
#include "storage/stream.h"

namespace opal {
namespace {

using testing::Hex;
using testing::MakeVideo;
using testing::Near;
using TKind = TVideoSpec::TKind;

// Every frame advances game time, the stage, the mixer and the device by this much, so the end of
// frame n is at n·15 ms; frame 12, for example, ends at 180 ms.
constexpr int32_t kFrame = 15;

// The stage is declared last and reset first in the destructor, so its video objects go while the
// mixer and screen that Services points at still exist.
struct TVideoStage {
  // File name to bytes; the mixer's opener and its Known check both read this map, so an entry
  // added after construction can still be loaded, as FilesThatGiveNoItem does.
  std::map<std::string, std::string> Files;
  TRecordingAudioDevice Device{true};
  std::unique_ptr<TSoundMixer> Mixer;
  TDIBX Screen;
  TStageServices Services;
  std::unique_ptr<TOpalBaseList> Stage;

  TVideoStage() {
    // Game time is shared run state, and the mixer's clock lambda reads it, so each stage starts
    // it again from 0.
    RunState().GameTimeMs = 0;
    TSoundMixer::TSettings settings;
    settings.DirectSound = false;
    settings.DelayTime = 100;
    Mixer = std::make_unique<TSoundMixer>(
        settings,
        [this](const std::string& name) -> std::unique_ptr<TStream> {
          // An unknown name yields no stream; a known one gets a fresh memory stream over a copy
          // of its bytes on every open.
          auto it = Files.find(name);
          if (it == Files.end()) return nullptr;
          return std::make_unique<TMemoryStream>(std::vector<uint8_t>(it->second.begin(), it->second.end()));
        },
        &Device, [] { return RunState().GameTimeMs; });
    Mixer->Known = [this](const std::string& name) { return Files.count(name) > 0; };
    Files["a.avi"] = MakeVideo(TKind::Raw);
    Files["a.wmv"] = MakeVideo(TKind::Compressed);
    // The screen has the stage's 200 × 150 size, so stage and screen coordinates are the same in
    // At().
    Screen.SetSize(200, 150, 32);
    Services.Mixer = Mixer.get();
    Services.Screen = &Screen;
    Stage = std::make_unique<TOpalBaseList>(Services);
    Stage->SetSize(200, 150);
    RegisterVideoComponents(*Stage);
  }
  ~TVideoStage() { Stage.reset(); }

  // A video made the way the Movie command makes it.
  TOpalVideo* Video(const std::map<int, TPropValue>& props) {
    // Creation properties go on first; the play state then depends on PR_DELAY: 1 when it is above
    // 0 (as in the fade test with 60), otherwise 0.
    auto* v = static_cast<TOpalVideo*>(Stage->CreateByKind(LT_VIDEO));
    ApplyCreationProperties(*v, CreationValuesOf(props));
    v->SetPlayState(GetPropValue(*v, PR_DELAY).Int > 0 ? 1 : 0);
    return v;
  }
  // Frames as the player runs them: the stage, the media clock, then the
  // drawing with the overlay step.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      // Game time moves before the update, so objects see the frame's end time, for example 15 ms
      // on the first frame.
      RunState().GameTimeMs += kFrame;
      Stage->Update(kFrame);
      Mixer->Advance(kFrame);
      Device.Advance(kFrame);
      Stage->Draw();
      for (const auto& obj : Stage->Objects()) {
        // Only video objects draw an overlay, once the stage has drawn, so an overlay lands on top
        // of the frame.
        if (obj->Kind() == LT_VIDEO) static_cast<TOpalVideo&>(*obj).DrawVideoOverlay(Screen);
      }
      // Dirty areas are cleared after each frame, so the next draw repaints only what that frame
      // changed.
      Stage->ClearDirty();
    }
  }
  // The top byte is masked off, so colours compare on red, green and blue alone.
  uint32_t At(int32_t x, int32_t y) { return Screen.GetPixel(x, y) & 0xFFFFFF; }
  // Counts queued events of one kind, whatever their state, so an event that has run but is still
  // listed also counts.
  int Events(uint8_t kind) const {
    int n = 0;
    for (const TTimerData& t : Stage->Events.Items) n += t.Kind == kind ? 1 : 0;
    return n;
  }
};

const auto Int = &TPropValue::OfInt;
const auto Str = &TPropValue::OfStr;
const auto Flag = &TPropValue::OfFlag;

TEST(VideoObject, TheColourAtChosenFramesInBothModes) {
  // Polled every 32 ms on 15 ms frames: the picture of 100 ms shows from
  // the frame of 135 ms at the latest.
  const std::pair<int, uint32_t> table[] = {{1, testing::kRed}, {12, testing::kGreen}, {18, testing::kBlue},
                                            {25, testing::kWhite}, {31, testing::kGrey}};
  // Each file is played in both modes on a fresh stage, which gives four runs of the same table.
  for (const char* file : {"a.avi", "a.wmv"}) {
    for (bool overlay : {false, true}) {
      SCOPED_TRACE(::testing::Message() << file << (overlay ? " overlay" : " frames"));
      TVideoStage s;
      TOpalVideo* v = s.Video({{PR_SOURCE, Str(file)}, {PR_LEFT, Int(20)}, {PR_TOP, Int(30)},
                               {PR_OVERLAY, Flag(overlay)}});
      ASSERT_NE(v->Item(), nullptr);
      EXPECT_EQ(v->Width(), 64);
      EXPECT_EQ(v->Height(), 48);
      int done = 0;
      for (const auto& [frame, colour] : table) {
        // Only the difference is run, so frames add up: 1, then 11 more to reach frame 12.
        s.Frames(frame - done);
        done = frame;
        // The video sits at (20, 30) and is 64 × 48, so (50, 50) lies inside it and (19, 50) is
        // the column just left of it, which must stay black.
        EXPECT_TRUE(Near(s.At(50, 50), colour)) << "frame " << frame << ": " << Hex(s.At(50, 50));
        EXPECT_EQ(s.At(19, 50), 0u) << "nothing left of it";
      }
    }
  }
}

TEST(VideoObject, TheEndEventOnceRepeatAndAutoScrap) {
  TVideoStage s;
  // Of the three videos, only "once" has an end handler, so a count of 1 after 80 frames means it
  // queued one event and no more.
  TOpalVideo* once = s.Video({{PR_NAME, Str("once")}, {PR_SOURCE, Str("a.avi")}, {PR_ONPLAYEND, Str("end.osb")}});
  s.Video({{PR_NAME, Str("gone")}, {PR_SOURCE, Str("a.avi")}, {PR_AUTOSCRAP, Flag(true)}});
  TOpalVideo* loop = s.Video({{PR_NAME, Str("loop")}, {PR_SOURCE, Str("a.avi")}, {PR_REPEAT, Flag(true)}});
  s.Frames(80);  // 1.2 s
  EXPECT_EQ(s.Events(PR_ONPLAYEND), 1);
  EXPECT_EQ(s.Stage->FindObject("gone"), nullptr);
  EXPECT_FALSE(GetPropValue(*once, PR_PLAYING).Flag);
  EXPECT_TRUE(GetPropValue(*loop, PR_PLAYING).Flag);
  // 80 frames are 1200 ms; with a repeating video the index wraps, and 1200 % 500 leaves 200.
  EXPECT_EQ(GetPropValue(*loop, PR_INDEX).Int, 1200 % 500);
}

TEST(VideoObject, SeekingByIndexAndSwitchingTheOverlayMidPlay) {
  TVideoStage s;
  TOpalVideo* v = s.Video({{PR_SOURCE, Str("a.avi")}, {PR_OVERLAY, Flag(false)}});
  s.Frames(2);
  // Set after 2 frames (30 ms); the 3 frames that follow add 45 ms, which gives the 365 checked
  // below.
  SetPropValue(*v, PR_INDEX, Int(320));
  s.Frames(3);
  EXPECT_EQ(GetPropValue(*v, PR_INDEX).Int, 365);
  EXPECT_TRUE(Near(s.At(10, 10), testing::kWhite)) << Hex(s.At(10, 10));
  EXPECT_EQ(GetPropValue(*v, PR_COUNT).Int, v->Item()->GetLength());
  // Made again as an overlay, going on from the same place.
  SetPropValue(*v, PR_OVERLAY, Flag(true));
  ASSERT_NE(v->Item(), nullptr);
  EXPECT_FALSE(v->Item()->Frames());
  EXPECT_EQ(v->PlayState(), 0);
  EXPECT_EQ(GetPropValue(*v, PR_INDEX).Int, 365);
  s.Frames(1);
  EXPECT_TRUE(Near(s.At(10, 10), testing::kWhite)) << Hex(s.At(10, 10));
  s.Frames(5);  // polled at 440 ms
  EXPECT_TRUE(Near(s.At(10, 10), testing::kGrey)) << Hex(s.At(10, 10));
}

TEST(VideoObject, TheOverlayUnderAClipZoomedAndOffTheShownBase) {
  TVideoStage s;
  TOpalBox* parent = s.Stage->Create<TOpalBox>();
  parent->SetName("p");
  parent->SetParent(s.Stage->ActiveBase());
  parent->SetBounds(10, 10, 50, 40);
  // A zoom of 256 is 1:1 here: 512 doubles the width (64 to 128) and 128 halves the height (48 to
  // 24).
  TOpalVideo* v = s.Video({{PR_SOURCE, Str("a.avi")}, {PR_PARENT, Str("p")}, {PR_LEFT, Int(20)}, {PR_TOP, Int(5)},
                           {PR_ZOOMX, Int(512)}, {PR_ZOOMY, Int(128)}});
  s.Frames(1);
  TRect dest, source, clip;
  ASSERT_TRUE(v->Item()->Placement(dest, source, clip));
  // At (30, 15), 128 × 24 on screen, cut by the parent at (60, 50).
  EXPECT_EQ(dest, (TRect{30, 15, 60, 39}));
  // Only 30 of the 128 screen columns survive the clip at 60, and at a zoom of 2 they come from 15
  // source columns.
  EXPECT_EQ(source, (TRect{0, 0, 15, 48}));
  EXPECT_TRUE(Near(s.At(45, 20), testing::kRed));
  EXPECT_FALSE(Near(s.At(62, 20), testing::kRed)) << "clipped by the parent";
  // On the base that is not shown, it is hidden.
  parent->SetParent(s.Stage->OtherBase());
  s.Frames(1);
  EXPECT_FALSE(v->Item()->GetVisible());
  EXPECT_TRUE(v->DrawVideoOverlay(s.Screen).IsEmpty());
}

TEST(VideoObject, PausedInACabinet) {
  TVideoStage s;
  TOpalVideo* v = s.Video({{PR_SOURCE, Str("a.avi")}});
  // Four frames bring the index to 60. The ten frames inside the cabinet leave it there, and two
  // frames back on the shown base give 90, so play goes on from where it paused.
  s.Frames(4);
  TOpalObject* cabinet = s.Stage->CreateByKind(LT_CABINET);
  v->SetParent(cabinet->AsControl());
  s.Frames(10);
  EXPECT_EQ(GetPropValue(*v, PR_INDEX).Int, 60);
  EXPECT_TRUE(v->Item()->IsPaused());
  v->SetParent(s.Stage->ActiveBase());
  s.Frames(2);
  EXPECT_EQ(GetPropValue(*v, PR_INDEX).Int, 90);
}

TEST(VideoObject, FilesThatGiveNoItem) {
  TVideoStage s;
  // "bad.avi" holds no more than the four header bytes, and the disk-style names hold a copy of
  // the good video, yet every one of these names gives no item. "none.avi" is not in the map at
  // all.
  s.Files["bad.avi"] = "RIFF";
  s.Files["wide.avi"] = MakeVideo(TKind::Raw, {testing::kRed}, 0, 8200, 2);
  s.Files["\\disk.avi"] = s.Files["C:disk.avi"] = s.Files["a.avi"];
  for (const char* name : {"bad.avi", "wide.avi", "\\disk.avi", "C:disk.avi", "none.avi"}) {
    TOpalVideo* v = s.Video({{PR_SOURCE, Str(name)}});
    EXPECT_EQ(v->Item(), nullptr) << name;
    EXPECT_TRUE(v->FrameBuffer.Empty()) << name;
  }
  // No video was ever handed to the mixer, so none of the failed loads left an entry behind.
  EXPECT_EQ(s.Mixer->Video().Count(), 0u);
}

TEST(VideoObject, ADamagedFileEndsTheVideoWithItsEvent) {
  TVideoStage s;
  const std::string& good = s.Files["a.avi"];
  // The file is cut to two fifths of its bytes. It still opens as an item, and within 60 frames
  // (900 ms) play ends and queues one end event.
  s.Files["cut.avi"] = good.substr(0, good.size() * 2 / 5);
  TOpalVideo* v = s.Video({{PR_SOURCE, Str("cut.avi")}, {PR_ONPLAYEND, Str("end.osb")}});
  ASSERT_NE(v->Item(), nullptr);
  s.Frames(60);
  EXPECT_EQ(s.Events(PR_ONPLAYEND), 1);
}

TEST(VideoObject, FadeStopAndTheSavedRecord) {
  TVideoStage s;
  TOpalVideo* v = s.Video({{PR_NAME, Str("v")}, {PR_SOURCE, Str("a.avi")}, {PR_DELAY, Int(60)},
                           {PR_VOLUME, Int(800)}, {PR_REPEAT, Flag(true)}, {PR_OVERLAY, Flag(false)}});
  EXPECT_EQ(v->PlayState(), 1);
  ASSERT_NE(v->Fade(), nullptr);
  // Eight frames (120 ms) take the fade that began at creation to its end, and the fade object is
  // gone afterwards.
  s.Frames(8);
  EXPECT_EQ(v->Fade(), nullptr);
  EXPECT_EQ(v->Item()->GetVolume(), -1000);
  TMemoryStream rec;
  // The record is saved before play state 3 is set, so the copy loads from the moment before the
  // fade-out began.
  v->SaveToStream(rec);
  v->SetPlayState(3);
  s.Frames(8);
  EXPECT_EQ(s.Stage->FindObject("v"), nullptr) << "gone after its fade-out";

  rec.SetPosition(0);
  auto* copy = static_cast<TOpalVideo*>(s.Stage->CreateByKind(LT_VIDEO));
  copy->LoadFromStream(rec, kSaveVersion);
  // The load must use every byte that the save wrote.
  EXPECT_EQ(rec.Position(), rec.Size());
  ASSERT_NE(copy->Item(), nullptr);
  EXPECT_EQ(copy->Name(), "v");
  EXPECT_FALSE(copy->Overlaid());
  EXPECT_EQ(GetPropValue(*copy, PR_VOLUME).Int, 800);
  EXPECT_TRUE(GetPropValue(*copy, PR_REPEAT).Flag);
}

}  // namespace
}  // namespace opal
