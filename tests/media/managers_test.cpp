// The media managers: routing by name, the sound switch and its marks, the
// wave output's levels, the streaming player's volume and pan, and the MIDI
// port list.
#include <gtest/gtest.h>

#include <map>

#include "common/cp932.h"
#include "common/error.h"
#include "media/media_managers.h"
#include "media/video_manager.h"
#include "media/wave_writer.h"
#include "storage/stream.h"

namespace opal {
namespace {

std::string ConstantWave(size_t frames, int16_t value) {
  std::vector<int16_t> s(frames * 2, value);
  return WaveFileBytes(s);
}

// File names map to bytes that the open callback serves, and Now is the clock the mixer reads,
// advanced by Frame.
struct TManagersHarness {
  std::map<std::string, std::string> Files;
  uint32_t Now = 0;
  TRecordingAudioDevice Device{true};
  std::unique_ptr<TSoundMixer> Mixer;
  explicit TManagersHarness(bool native, std::vector<std::string> ports = {}) {
    TSoundMixer::TSettings settings;
    settings.DirectSound = native;
    settings.DelayTime = 100;
    settings.MidiPorts = std::move(ports);
    Mixer = std::make_unique<TSoundMixer>(
        settings,
        [this](const std::string& name) -> std::unique_ptr<TStream> {
          auto it = Files.find(name);
          // A name not in Files opens as nullptr, which the missing-file case relies on.
          if (it == Files.end()) return nullptr;
          auto s = std::make_unique<TMemoryStream>();
          s->Write(it->second.data(), static_cast<int64_t>(it->second.size()));
          return s;
        },
        &Device, [this] { return Now; });
  }
  // One 10 ms frame: the mixer's share, then the device's.
  std::vector<int16_t> Frame() {
    // The mixer advances before the device so the device captures what the mixer queued; only the
    // samples added in this frame are returned, 441 frames × 2 channels at 44100 Hz.
    Mixer->Advance(10);
    const size_t before = Device.Samples().size();
    Device.Advance(10);
    Now += 10;
    return {Device.Samples().begin() + static_cast<ptrdiff_t>(before), Device.Samples().end()};
  }
};

TEST(SoundMixer, ChoosesTheManagerByName) {
  TManagersHarness h(true);
  TSoundMixer& m = *h.Mixer;
  // Extensions match in any case, .wav goes to the Ogg manager, the "CD_" prefix matches only in
  // upper case without checking the track number, and .mp3, ".mi" and an empty name have no
  // manager.
  const std::pair<const char*, TMediaManager*> cases[] = {
      {"a.mid", &m.Midi()}, {"A.MID", &m.Midi()}, {"b.sgt", &m.Midi()}, {"c.ogg", &m.Ogg()},
      {"d.WAV", &m.Ogg()},  {"CD_3", &m.Cdda()},  {"cd_3", nullptr},    {"CD_x", &m.Cdda()},
      {"e.mp3", nullptr},   {"f.wma", &m.Wmp()},  {"g.ASF", &m.Wmp()},  {"h.wmv", &m.Wmp()},
      {".mi", nullptr},     {"", nullptr},
  };
  for (const auto& [name, manager] : cases) EXPECT_EQ(m.ManagerFor(name), manager) << name;
}

// The switch edge cases, each a sequence of steps on one item.
TEST(SoundMixer, TheSoundSwitchPausesAndResumesExactlyThePlayingItems) {
  struct TCase {
    const char* What;
    std::vector<std::string> Steps;  // play, pause, off, on, suspend, resume
    bool Playing;
  } cases[] = {
      {"play while off starts with sound on", {"off", "play", "on"}, true},
      {"held back while still off", {"off", "play"}, false},
      {"paused by the script stays paused", {"play", "pause", "off", "on"}, false},
      {"off twice, on once resumes", {"play", "off", "off", "on"}, true},
      {"off pauses", {"play", "off"}, false},
      {"suspend while off does nothing", {"play", "off", "suspend", "resume", "on"}, true},
      {"suspend and resume", {"play", "suspend", "resume"}, true},
      {"suspended twice resumes once", {"play", "suspend", "suspend", "resume"}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case gets a fresh harness, so no sound state carries over from the case before.
    TManagersHarness h(true);
    h.Files["s.wav"] = ConstantWave(44100, 100);
    TDMediaItem* item = h.Mixer->Ogg().Add("s.wav");
    for (const std::string& step : c.Steps) {
      if (step == "play") item->Play();
      if (step == "pause") item->Pause();
      if (step == "off") h.Mixer->SetSoundOn(false);
      if (step == "on") h.Mixer->SetSoundOn(true);
      if (step == "suspend") h.Mixer->SuspendAll();
      if (step == "resume") h.Mixer->ResumeAll();
    }
    EXPECT_EQ(item->IsPlaying(), c.Playing);
  }
}

TEST(SoundMixer, OwnOutputLevelsFollowTheVolume) {
  // Without native output, volume maps linearly from -5000 (silent) to 0 (full): -2500 is halfway,
  // so 10000 becomes 5000; values below -5000 stay silent and above 0 stay full.
  const std::pair<int32_t, int16_t> cases[] = {{0, 10000}, {-6000, 0}, {-5000, 0}, {-2500, 5000}, {500, 10000}};
  for (const auto& [volume, expected] : cases) {
    SCOPED_TRACE(volume);
    TManagersHarness h(false);
    h.Files["s.wav"] = ConstantWave(44100, 10000);
    TDMediaItem* item = h.Mixer->Ogg().Add("s.wav");
    item->SetVolume(volume);
    item->Play();
    // The first pump falls 25 ms in; the block is heard from there.
    std::vector<int16_t> got;
    // Four frames pass before checking, since the first pump falls 25 ms in; the last sample of
    // the fourth frame is compared.
    for (int i = 0; i < 4; ++i) got = h.Frame();
    EXPECT_EQ(got.back(), expected);
  }
}

TEST(SoundMixer, TheStreamingPlayerIsHeardInTheFrameThatStartedIt) {
  struct TCase {
    int32_t Volume, Pan;
    int16_t Left, Right;
  } cases[] = {
      {0, 0, 10000, 10000},       // unchanged
      {-600, 0, 5011, 5011},      // −6 dB
      {-10000, 0, 0, 0},          // silent
      {0, -600, 10000, 5011},     // pan left attenuates the right
      {0, 600, 5011, 10000},
      {0, -10000, 10000, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Volume << " " << c.Pan);
    TManagersHarness h(true);
    h.Files["s.wav"] = ConstantWave(44100, 10000);
    TDMediaItem* item = h.Mixer->Ogg().Add("s.wav");
    item->SetVolume(c.Volume);
    item->SetPan(c.Pan);
    item->Play();
    const std::vector<int16_t> got = h.Frame();
    ASSERT_EQ(got.size(), 441u * 2);
    EXPECT_EQ(got[0], c.Left);
    EXPECT_EQ(got[1], c.Right);
  }
}

TEST(SoundMixer, TheStreamingPlayerReportsTheEndOnceAndLoopsFromTheRepeatPosition) {
  TManagersHarness h(true);
  std::vector<int16_t> ramp;
  // 882 stereo frames at 44100 Hz are 20 ms, each sample equal to its frame index, so a sample
  // value tells where playback is.
  for (int i = 0; i < 882; ++i) ramp.insert(ramp.end(), {static_cast<int16_t>(i), static_cast<int16_t>(i)});
  h.Files["r.wav"] = WaveFileBytes(ramp);
  TDMediaItem* item = h.Mixer->Ogg().Add("r.wav");
  EXPECT_EQ(item->GetLength(), 20);
  item->Play();
  h.Frame();
  h.Frame();
  EXPECT_FALSE(item->IsEnd());
  // Two frames play all 882 frames without reporting the end; the third reports it, and the next
  // IsEnd is false because the end is reported once.
  h.Frame();
  EXPECT_TRUE(item->IsEnd());
  EXPECT_FALSE(item->IsEnd());
  item->SetPosition(0);
  item->SetLoop(true);
  // The repeat position of 10 ms is frame 441, so after the first pass the loop restarts there and
  // the third frame's first sample is 441.
  item->SetRepeatPos(10);
  item->Play();
  h.Frame();
  h.Frame();
  const std::vector<int16_t> got = h.Frame();
  EXPECT_EQ(got[0], 441);  // from 10 ms on again
  EXPECT_FALSE(item->IsEnd());
}

TEST(SoundMixer, FilesThatCannotBeHadGiveEmptyItems) {
  for (const bool native : {true, false}) {
    TManagersHarness h(native);
    h.Files["bad.wav"] = "not a wave";
    // These names are present in Files, yet an absolute or drive-prefixed name still gives an
    // empty item.
    h.Files["\\abs.wav"] = ConstantWave(10, 1);
    h.Files["C:x.wav"] = ConstantWave(10, 1);
    for (const char* name : {"missing.wav", "\\abs.wav", "C:x.wav"}) {
      TDMediaItem* item = h.Mixer->Ogg().Add(name);
      item->Play();
      EXPECT_EQ(item->GetLength(), 0) << name;
      EXPECT_FALSE(item->IsPlaying()) << name;
    }
    // Malformed bytes give an empty item with native output, but the own output throws.
    if (native) {
      EXPECT_EQ(h.Mixer->Ogg().Add("bad.wav")->GetLength(), 0);
    } else {
      EXPECT_THROW(h.Mixer->Ogg().Add("bad.wav"), EOpalError);
    }
  }
}

TEST(MidiManager, PortNamesAndSelection) {
  // The mapper is always port 0, so two given ports make three in all.
  TManagersHarness h(true, {"synth", "out 2"});
  TMidiManager& m = h.Mixer->Midi();
  const std::string mapper = cp932::FromUtf8("MIDIマッパー");
  EXPECT_EQ(m.PortCount(), 3);
  EXPECT_EQ(m.PortName(0), mapper);
  EXPECT_EQ(m.PortName(1), "synth");
  // Out-of-range indices name the mapper.
  EXPECT_EQ(m.PortName(5), mapper);
  EXPECT_EQ(m.PortName(-1), mapper);
  EXPECT_EQ(m.SelectPort("out 2"), 2);
  EXPECT_EQ(m.SelectPort("nothing"), 0);
  // Index 9 clamps to the last port and -3 to the mapper at 0.
  m.SelectPortIndex(9);
  EXPECT_EQ(m.CurrentPortName(), "out 2");
  m.SelectPortIndex(-3);
  EXPECT_EQ(m.CurrentPortName(), mapper);
}

}  // namespace
}  // namespace opal
