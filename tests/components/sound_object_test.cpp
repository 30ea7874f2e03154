// Sound objects on a stage at 15 ms frames: play states, fade curves, the
// end event, auto-scrap, the fade-out's rename, pause, and the saved record
// of every version.
#include <gtest/gtest.h>

#include <map>

#include "common/run_state.h"
#include "components/opal_sound.h"
#include "media/media_managers.h"
#include "media/wave_writer.h"
#include "stage/base_list.h"
#include "stage/creation.h"
#include "storage/stream.h"

namespace opal {
namespace {

// Each call to Frames moves the game clock, the stage, the mixer and the device forward by this
// many milliseconds, so 20 frames are 300 ms and 66 frames are 990 ms.
constexpr int32_t kFrame = 15;

// Harness that holds the sound files in memory and wires a mixer, a recording device and a stage
// together so tests can step time by hand.
struct TSoundStage {
  std::map<std::string, std::string> Files;
  TRecordingAudioDevice Device{true};
  std::unique_ptr<TSoundMixer> Mixer;
  TStageServices Services;
  std::unique_ptr<TOpalBaseList> Stage;

  // The game clock lives in the shared run state, so it is set back to zero here, or time from an
  // earlier test would carry into this one.
  explicit TSoundStage(bool native = true) {
    RunState().GameTimeMs = 0;
    TSoundMixer::TSettings settings;
    settings.DirectSound = native;
    settings.DelayTime = 100;
    // The opener serves each name from Files as a fresh memory stream holding a copy of its bytes,
    // and returns nullptr for any name not in Files; the last lambda gives the mixer the game
    // clock as its time source.
    Mixer = std::make_unique<TSoundMixer>(
        settings,
        [this](const std::string& name) -> std::unique_ptr<TStream> {
          auto it = Files.find(name);
          if (it == Files.end()) return nullptr;
          auto s = std::make_unique<TMemoryStream>();
          s->Write(it->second.data(), static_cast<int64_t>(it->second.size()));
          return s;
        },
        &Device, [] { return RunState().GameTimeMs; });
    // A name counts as known only when it is a key of Files, so "none.wav" in the tests below
    // yields no item.
    Mixer->Known = [this](const std::string& name) { return Files.count(name) > 0; };
    Services.Mixer = Mixer.get();
    Stage = std::make_unique<TOpalBaseList>(Services);
    // Without this registration CreateByKind(LT_SOUND) below and in the record test would have no
    // sound kind to build.
    RegisterSoundComponents(*Stage);
  }
  // Tears the stage, and the sounds on it, down before the mixer and device it was given are
  // destroyed.
  ~TSoundStage() { Stage.reset(); }

  // A sound made the way the Sound command makes it.
  TOpalSound* Sound(const std::map<int, TPropValue>& props, bool start = true) {
    auto* s = static_cast<TOpalSound*>(Stage->CreateByKind(LT_SOUND));
    ApplyCreationProperties(*s, CreationValuesOf(props));
    // A positive delay starts the sound in state 1, which the play-state test shows comes with a
    // fade; otherwise it starts in state 0 at once.
    if (start) s->SetPlayState(GetPropValue(*s, PR_DELAY).Int > 0 ? 1 : 0);
    return s;
  }
  void Frames(int n) {
    // Per frame the clock moves first, then the stage, the mixer and the device, each by the same
    // 15 ms.
    for (int i = 0; i < n; ++i) {
      RunState().GameTimeMs += kFrame;
      Stage->Update(kFrame);
      Mixer->Advance(kFrame);
      Device.Advance(kFrame);
    }
  }
  // Counts the events of one kind queued on the stage, for example the single play-end event of a
  // one-shot sound.
  int Events(uint8_t kind) const {
    int n = 0;
    for (const TTimerData& t : Stage->Events.Items) n += t.Kind == kind ? 1 : 0;
    return n;
  }
};

std::string Tone(int ms, int16_t value = 8000) {
  // The count is ms × 44.1, doubled, with every value set to value: for 100 ms, 100 * 441 / 10 =
  // 4410, times 2 gives 8820 values.
  return WaveFileBytes(std::vector<int16_t>(static_cast<size_t>(ms) * 441 / 10 * 2, value));
}

// Short names for the property value makers used in every property map below.
const auto Int = &TPropValue::OfInt;
const auto Str = &TPropValue::OfStr;
const auto Flag = &TPropValue::OfFlag;

// Volume 500 gives -2500 for a wave but -5000 for MIDI, 0 gives -10000 for both, and 1000 or more
// gives 0 for both.
TEST(SoundObject, EffectiveVolumeByItemKind) {
  const std::tuple<const char*, int32_t, int32_t> cases[] = {
      {"a.wav", 500, -2500}, {"a.mid", 500, -5000}, {"a.wav", 0, -10000}, {"a.mid", 0, -10000},
      {"a.wav", 1000, 0},    {"a.wav", 2000, 0},    {"a.mid", 1000, 0},
  };
  for (const auto& [name, volume, expected] : cases) {
    SCOPED_TRACE(testing::Message() << name << " " << volume);
    TSoundStage s;
    // For any name other than "a.wav" the four bytes "MThd" are enough for the mixer to make an
    // item.
    s.Files[name] = name == std::string("a.wav") ? Tone(100) : "MThd";
    TOpalSound* sound = s.Sound({{PR_SOURCE, Str(name)}, {PR_VOLUME, Int(volume)}});
    ASSERT_NE(sound->Item(), nullptr);
    EXPECT_EQ(sound->Item()->GetVolume(), expected);
  }
}

TEST(SoundObject, PlayStatesOfTheCommand) {
  TSoundStage s;
  s.Files["a.wav"] = Tone(1000);
  TOpalSound* plain = s.Sound({{PR_NAME, Str("p")}, {PR_SOURCE, Str("a.wav")}});
  EXPECT_EQ(plain->PlayState(), 0);
  EXPECT_TRUE(plain->Item()->IsPlaying());
  TOpalSound* faded = s.Sound({{PR_NAME, Str("f")}, {PR_SOURCE, Str("a.wav")}, {PR_DELAY, Int(300)}});
  EXPECT_EQ(faded->PlayState(), 1);
  ASSERT_NE(faded->Fade(), nullptr);
  // An unknown file gives no item; with auto-scrap the sound deletes itself.
  TOpalSound* unknown = s.Sound({{PR_NAME, Str("u")}, {PR_SOURCE, Str("none.wav")}});
  EXPECT_EQ(unknown->Item(), nullptr);
  TOpalSound* scrap = s.Sound({{PR_NAME, Str("x")}, {PR_SOURCE, Str("none.wav")}, {PR_AUTOSCRAP, Flag(true)}});
  EXPECT_TRUE(scrap->MarkedForDeletion());
  // CD names are accepted without the file and stay silent.
  TOpalSound* cd = s.Sound({{PR_NAME, Str("cd")}, {PR_SOURCE, Str("CD_3")}});
  EXPECT_NE(cd->Item(), nullptr);
  // State 2 releases the item and deletes the sound.
  plain->SetPlayState(2);
  EXPECT_EQ(plain->Item(), nullptr);
  EXPECT_TRUE(plain->MarkedForDeletion());
}

// The first Step at 1000 sets where the fade begins, and At counts from there; a fade in over 1000
// ms reads -10000 at its start and -2500 at its middle for a wave.
TEST(SoundObject, FadeCurvesOverTheAudibleHalf) {
  struct TCase {
    bool Midi, In;
    int32_t At;  // ms into the fade
    int32_t Volume;
  } cases[] = {
      {false, true, 0, -10000},  {false, true, 500, -2500}, {false, true, 999, -5},
      {false, false, 500, -2500}, {true, true, 500, -5000},  {true, false, 250, -2500},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Midi << c.In << " " << c.At);
    TSoundStage s;
    s.Files["a.wav"] = Tone(100);
    s.Files["a.mid"] = "MThd";
    TOpalSound* sound = s.Sound({{PR_SOURCE, Str(c.Midi ? "a.mid" : "a.wav")}, {PR_REPEAT, Flag(true)}});
    TOpalMixer fade(*sound->Item(), c.In, 0, 1000);
    fade.Step(1000);
    if (c.At > 0) {
      // False means the fade has not finished; every At here is short of the 1000 ms length.
      EXPECT_FALSE(fade.Step(1000 + static_cast<uint32_t>(c.At)));
    }
    EXPECT_EQ(sound->Item()->GetVolume(), c.Volume);
  }
}

TEST(SoundObject, LongFadesDoNotOverflow) {
  TSoundStage s;
  s.Files["a.mid"] = "MThd";
  TOpalSound* sound = s.Sound({{PR_SOURCE, Str("a.mid")}});
  // A fade of 3,000,000 ms times a 10000 range gives products near 3e10, past the 32-bit range,
  // yet one millisecond before the end it reads -9999.
  TOpalMixer fade(*sound->Item(), false, -10000, 3'000'000);
  fade.Step(0);
  EXPECT_FALSE(fade.Step(2'999'999));
  EXPECT_EQ(sound->Item()->GetVolume(), -9999);
}

TEST(SoundObject, TheEndQueuesOneEventOrScrapsTheSound) {
  TSoundStage s;
  // The 60 ms tone ends well inside the 20 frames (300 ms), so the one-shot has ended, the
  // auto-scrap sound has left the stage and the repeating one still plays.
  s.Files["a.wav"] = Tone(60);
  TOpalSound* once = s.Sound({{PR_NAME, Str("once")}, {PR_SOURCE, Str("a.wav")}, {PR_ONPLAYEND, Str("done")}});
  s.Sound({{PR_NAME, Str("gone")}, {PR_SOURCE, Str("a.wav")}, {PR_AUTOSCRAP, Flag(true)}});
  s.Sound({{PR_NAME, Str("loop")}, {PR_SOURCE, Str("a.wav")}, {PR_REPEAT, Flag(true)}});
  s.Frames(20);
  EXPECT_TRUE(once->Ended());
  EXPECT_EQ(s.Events(PR_ONPLAYEND), 1);
  EXPECT_EQ(s.Stage->FindObject("gone"), nullptr);
  auto* loop = static_cast<TOpalSound*>(s.Stage->FindObject("loop"));
  ASSERT_NE(loop, nullptr);
  EXPECT_FALSE(loop->Ended());
  EXPECT_TRUE(loop->Item()->IsPlaying());
}

TEST(SoundObject, FadingOutRenamesAtOnceAndEndsTheSound) {
  TSoundStage s;
  s.Files["a.wav"] = Tone(5000);
  TOpalSound* sound = s.Sound({{PR_NAME, Str("bgm")}, {PR_SOURCE, Str("a.wav")}});
  sound->SetDelay(100);
  // State 3 with a 100 ms delay renames the sound on the spot, which frees "bgm" for the next
  // sound; after 10 frames (150 ms) the renamed sound is gone.
  sound->SetPlayState(3);
  EXPECT_EQ(s.Stage->FindObject("bgm"), nullptr);
  EXPECT_EQ(sound->Name(), std::string("\001SCRAP_bgm"));
  TOpalSound* next = s.Sound({{PR_NAME, Str("bgm")}, {PR_SOURCE, Str("a.wav")}});
  EXPECT_EQ(next->Name(), "bgm");
  s.Frames(10);
  EXPECT_EQ(s.Stage->FindObject("\001SCRAP_bgm"), nullptr);
  EXPECT_EQ(s.Stage->FindObject("bgm"), next);
}

TEST(SoundObject, PauseSilencesAndResumes) {
  TSoundStage s;
  s.Files["a.wav"] = Tone(5000);
  TOpalSound* sound = s.Sound({{PR_SOURCE, Str("a.wav")}, {PR_VOLUME, Int(800)}});
  SetPropValue(*sound, PR_PAUSED, Flag(true));
  EXPECT_TRUE(sound->Item()->IsPaused());
  // While paused the item reads -10000; after resuming it reads -1000, the mapping for volume 800.
  EXPECT_EQ(sound->Item()->GetVolume(), -10000);
  SetPropValue(*sound, PR_PAUSED, Flag(false));
  EXPECT_TRUE(sound->Item()->IsPlaying());
  EXPECT_EQ(sound->Item()->GetVolume(), -1000);
  EXPECT_EQ(GetPropValue(*sound, PR_COUNT).Int, 5000);
  EXPECT_EQ(GetPropValue(*sound, PR_BALANCE).Int, 0);
  // A balance of -20000 comes out as a pan of -10000.
  SetPropValue(*sound, PR_BALANCE, Int(-20000));
  EXPECT_EQ(sound->Item()->GetPan(), -10000);
}

TEST(SoundObject, ReplayStartsOverWithAFadeWhenDelayed) {
  TSoundStage s;
  s.Files["a.wav"] = Tone(5000);
  TOpalSound* sound = s.Sound({{PR_SOURCE, Str("a.wav")}});
  s.Frames(20);
  EXPECT_GT(sound->Item()->GetPosition(), 200);
  // After 300 ms of play, Replay rewinds to 0 in state 0; once a delay is set it restarts in state
  // 1 with a fade that begins at -10000.
  sound->Replay();
  EXPECT_EQ(sound->Item()->GetPosition(), 0);
  EXPECT_EQ(sound->PlayState(), 0);
  sound->SetDelay(200);
  sound->Replay();
  EXPECT_EQ(sound->PlayState(), 1);
  ASSERT_NE(sound->Fade(), nullptr);
  s.Frames(1);
  EXPECT_EQ(sound->Item()->GetVolume(), -10000);
}

// Saves a sound and reads the record back into a new stage, as `version`
// wrote it: the fields of later versions are cut from the record.
struct TRecordCase {
  int32_t Version;
  int LengthMs;
  // Set as creation properties, which decide whether the loaded sound resumes, rewinds or is
  // muted.
  bool Repeat, Rewind, Mute;
  int32_t Volume;       // after loading
  bool Resumes;         // an item after loading
  int32_t Position;     // ms the item resumes at
};

TEST(SoundObject, RecordsOfEveryVersion) {
  const TRecordCase cases[] = {
      {138, 5000, false, false, false, 700, true, 990},  // long: resumes where it was
      {138, 2000, false, false, false, 700, false, 0},   // short one-shot: not resumed
      {138, 2000, true, false, false, 700, true, 990},   // repeating: resumed
      {138, 5000, false, true, false, 700, true, 0},     // rewind on load
      {138, 5000, false, false, true, 0, true, 990},     // mute on load
      {128, 5000, false, false, true, 700, true, 990},   // no mute field yet
      {107, 5000, false, true, false, 700, true, 990},   // no rewind field yet
  };
  for (const TRecordCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.Version << " length " << c.LengthMs);
    TSoundStage s;
    s.Files["a.wav"] = Tone(c.LengthMs);
    TOpalSound* sound = s.Sound({{PR_NAME, Str("snd")}, {PR_SOURCE, Str("a.wav")}, {PR_VOLUME, Int(700)},
                                 {PR_REPEAT, Flag(c.Repeat)}, {PR_REWINDONLOAD, Flag(c.Rewind)},
                                 {PR_MUTEONLOAD, Flag(c.Mute)}, {PR_REPEATPOS, Int(40)}});
    // 66 frames are 990 ms, the position that a resumed item is expected to continue from.
    s.Frames(66);
    TMemoryStream saved;
    sound->SaveToStream(saved);
    std::string bytes(static_cast<size_t>(saved.Size()), '\0');
    saved.SetPosition(0);
    saved.ReadBuffer(bytes.data(), saved.Size());
    // Older versions lack the trailing fields, and before 120 the object
    // record has no tag (an empty string after the name "snd", the
    // priority and its offset).
    if (c.Version <= 137) bytes.resize(bytes.size() - 4);
    // Version 128 drops this byte, so its mute flag is lost and the volume stays 700; version 107
    // also drops the next one, so the rewind flag is lost and the item resumes at 990.
    if (c.Version <= 128) bytes.resize(bytes.size() - 1);
    if (c.Version <= 107) bytes.resize(bytes.size() - 1);
    if (c.Version < 120) bytes.erase(15, 4);
    TMemoryStream record;
    record.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    record.SetPosition(0);

    TSoundStage t;
    t.Files = s.Files;
    auto* loaded = static_cast<TOpalSound*>(t.Stage->CreateByKind(LT_SOUND));
    loaded->LoadFromStream(record, c.Version);
    // The load must consume the record exactly, neither stopping short nor reading past it.
    EXPECT_EQ(record.Position(), record.Size());
    EXPECT_EQ(loaded->Name(), "snd");
    EXPECT_EQ(loaded->Volume(), c.Volume);
    // Of the 138 cases, only the 2000 ms one-shot loads without an item; the repeating sound of
    // the same length is resumed.
    EXPECT_EQ(loaded->Item() != nullptr, c.Resumes);
    if (loaded->Item() != nullptr) {
      // Milliseconds to bytes and back lose a little.
      EXPECT_NEAR(loaded->Item()->GetPosition(), c.Position, 3);
      EXPECT_EQ(loaded->Item()->IsPlaying(), true);
    }
  }
}

}  // namespace
}  // namespace opal
