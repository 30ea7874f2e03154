// Films shown on a stage: wipe tracks placing tracks on base 1 and base 0
// and running their wipe, chained tracks starting on their link's end
// values, the main-stage binding under an owner, and the objects a track
// makes, held by id, made again after a script deletes them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/effect_components.h"
#include "components/image_test_util.h"
#include "components/opal_fire.h"
#include "components/opal_particle.h"
#include "film/film_manager.h"
#include "film/film_text.h"
#include "stage/opal_box.h"
#include "stage/stage_test_util.h"
#include "storage/stream.h"

namespace opal {
namespace {

// The wipes a stage asked for, with the times they were told.
struct TWipeLog : TWipeFactory {
  struct TWipe : TStageWipe {
    TWipe(TWipeLog& log, int32_t duration) : Log(log), Length(duration) {}
    int32_t Duration() const override { return Length; }
    void SetParam(int32_t index, int32_t value) override { Log.Params.push_back(index * 1000 + value); }
    void SetMaskFile(const std::string& name) override { Log.Masks.push_back(name); }
    void Prepare() override { ++Log.Prepared; }
    void SetTime(int32_t ms) override { Log.Times.push_back(ms); }
    bool Step() override { return false; }
    TRect UpdateRect() const override { return {}; }
    TWipeLog& Log;
    int32_t Length;
  };
  std::unique_ptr<TStageWipe> MakeWipe(const TWipeRequest& r) override {
    Kinds.push_back(r.Kind);
    Durations.push_back(r.Duration);
    return std::make_unique<TWipe>(*this, r.Duration);
  }
  std::vector<int32_t> Kinds, Durations, Times, Params;
  std::vector<std::string> Masks;
  int Prepared = 0;
};

struct FilmPlayback : ::testing::Test {
  FilmPlayback() { s.Services.Wipes = &wipes; }
  // A film from its text, without media, played on the test stage.
  std::unique_ptr<TFilmManager> Film(const std::string& text) {
    const std::vector<uint8_t> bytes = FilmBytesOfText(text, 0, nullptr);
    auto film = std::make_unique<TFilmManager>();
    film->SkipMediaLoad = true;
    TMemoryStream data;
    data.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    data.SetPosition(0);
    film->Load(data, "films\\test.ocm");
    film->TargetStage = &s.Stage;
    return film;
  }
  TOpalControl* ObjectOf(const TFilmManager& film, int32_t track) {
    TOpalObject* o = film.Track(track)->Object.Get();
    return o != nullptr ? o->AsControl() : nullptr;
  }

  testing::TImageStage s;
  TWipeLog wipes;
};

constexpr const char* kTwoWipes =
    "OpalCinema 108\n"
    "StageSize 200 150\n"
    "track wipe\n  StartFrame 10\n  TrackLength 10\n  WipeKind 2\n"
    "track wipe\n  StartFrame 40\n  TrackLength 20\n  WipeKind 3\n  MaskFile \"rule.bri\"\n"
    "  WipeParam0 7\n  WipeParam1 9\n  WipeValue 4\n"
    "track box\n  StartFrame 30\n  TrackLength 40\n"
    "track box\n  StartFrame 60\n  TrackLength 10\n"
    "track box\n  StartFrame 60\n  TrackLength 10\n  OtherBase 1\n";

TEST_F(FilmPlayback, WipeTracksPlaceTracksOnTheBaseShownWhenTheyStart) {
  auto film = Film(kTwoWipes);
  ASSERT_TRUE(film->NeedsPrivateStage());
  const std::pair<int64_t, int32_t> parities[] = {{0, 0}, {18, 0}, {19, 1}, {45, 1}, {58, 1}, {59, 0}, {80, 0}};
  for (const auto& [f, parity] : parities) EXPECT_EQ(film->WipeParity(f), parity) << f;

  film->SetFrame(65);
  ASSERT_NE(ObjectOf(*film, 2), nullptr);
  EXPECT_EQ(ObjectOf(*film, 2)->GetParent(), s.Stage.BaseAt(1));  // started at 30, after the first wipe
  EXPECT_EQ(ObjectOf(*film, 3)->GetParent(), s.Stage.BaseAt(0));  // started at 60, after both
  EXPECT_EQ(ObjectOf(*film, 4)->GetParent(), s.Stage.BaseAt(1));  // the other base
  EXPECT_EQ(s.Stage.Active, 0);
}

TEST_F(FilmPlayback, AWipeTrackRunsItsWipeOnTheStage) {
  auto film = Film(kTwoWipes);
  const TFilmManager::TActiveWipe at45 = film->ActiveWipe(45);
  EXPECT_EQ(at45.Track, film->Track(1));
  EXPECT_EQ(at45.Parity, 1);
  EXPECT_EQ(film->ActiveWipe(30).Track, nullptr);

  film->SetFrame(45);
  ASSERT_EQ(wipes.Kinds, (std::vector<int32_t>{3}));
  EXPECT_EQ(wipes.Durations, (std::vector<int32_t>{20}));
  EXPECT_EQ(wipes.Times.back(), 5);  // elapsed 5 of 20 frames
  EXPECT_EQ(s.Stage.Active, 1);
  EXPECT_EQ(wipes.Params, (std::vector<int32_t>{7, 1009}));
  EXPECT_EQ(wipes.Masks, (std::vector<std::string>{"films\\rule.bri"}));
  EXPECT_EQ(wipes.Prepared, 1);

  // The next frames of the same wipe only move its time.
  film->SetFrame(46);
  film->SetFrame(47);
  EXPECT_EQ(wipes.Kinds.size(), 1u);
  EXPECT_EQ(wipes.Prepared, 1);
  EXPECT_EQ(wipes.Times.back(), 7);

  // Past its end the base stays switched.
  film->SetFrame(62);
  EXPECT_EQ(s.Stage.Active, 0);
  EXPECT_EQ(s.Stage.Transition(), nullptr);
}

TEST_F(FilmPlayback, AChainedBoxStartsOnItsLinksEndValues) {
  auto film = Film(
      "OpalCinema 108\n"
      "track box\n  TrackLength 50\n  PosStart 0 0\n  PosEnd 100 10\n  SizeStart 10 10\n  SizeEnd 30 10\n"
      "  ColorStart 0x000000\n  ColorEnd 0x0000FF\n  TrackPriority 3\n"
      "track box\n  Link 0\n  StartFrame 999\n  TrackLength 10\n  PosEnd 200 10\n  SizeEnd 30 10\n"
      "  ColorEnd 0x0000FF\n");
  film->SetFrame(49);
  TOpalControl* first = ObjectOf(*film, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Left(), 98);  // with a follower the track stops one step short: 100 x 49 / 50
  EXPECT_EQ(first->Priority(), 3);
  EXPECT_EQ(ObjectOf(*film, 1), nullptr);

  film->SetFrame(50);
  EXPECT_EQ(ObjectOf(*film, 0), nullptr);  // its range is over
  TOpalControl* second = ObjectOf(*film, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Left(), 100);
  EXPECT_EQ(second->Top(), 10);
  EXPECT_EQ(second->Width(), 30);
  EXPECT_EQ(second->Color(), 0x0000FF);
  EXPECT_EQ(second->Name().substr(0, 1), "\001");
}

// Particle and fire tracks of one chain drive one effect from the chain's
// first frame to its last track's end, so the particles and the heat go on
// across the joins; a later track makes no object of its own.
TEST_F(FilmPlayback, ParticleAndFireChainsShareOneObject) {
  RegisterEffectComponents(s.Stage);
  struct TCase {
    const char* Kind;
    const char* Fields;  // each track's own
  };
  const TCase cases[] = {
      {"particle", "  SizeStart 40 30\n  SizeEnd 40 30\n  IntervalStart 20\n  IntervalEnd 20\n"},
      {"fire", "  SizeStart 16 8\n  SizeEnd 16 8\n  Power 150\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kind);
    const std::string track = std::string("track ") + c.Kind + "\n  TrackLength 20\n" + c.Fields;
    auto film = Film("OpalCinema 108\nStageSize 80 60\n" + track + "  PosStart 0 0\n  PosEnd 10 0\n" + track +
                     "  Link 0\n  PosEnd 30 0\n" + track + "  Link 1\n  PosEnd 50 0\n" +
                     "track box\n  Link 2\n  TrackLength 5\n");
    film->SetFrame(5);
    TOpalControl* effect = ObjectOf(*film, 0);
    ASSERT_NE(effect, nullptr);
    const uint64_t id = effect->Id();
    EXPECT_EQ(effect->Kind(), std::string(c.Kind) == "fire" ? LT_FIRE : LT_PARTICLE);
    for (int32_t f : {25, 45, 59}) {
      film->SetFrame(f);
      ASSERT_NE(ObjectOf(*film, 0), nullptr) << f;
      EXPECT_EQ(ObjectOf(*film, 0)->Id(), id) << f;
      EXPECT_EQ(ObjectOf(*film, 1), nullptr) << f;
      EXPECT_EQ(ObjectOf(*film, 2), nullptr) << f;
    }
    EXPECT_EQ(ObjectOf(*film, 0)->Left(), 49);  // the last track's position, one step short of its follower
    // The box that follows shows its own object; the effect ends with the chain.
    film->SetFrame(61);
    EXPECT_EQ(ObjectOf(*film, 0), nullptr);
    EXPECT_NE(ObjectOf(*film, 3), nullptr);
    // Seeking back into the chain makes the effect again, held by the first track.
    film->SetFrame(30);
    EXPECT_NE(ObjectOf(*film, 0), nullptr);
    EXPECT_EQ(ObjectOf(*film, 1), nullptr);
  }
}

TEST_F(FilmPlayback, OnTheMainStageTheObjectsAreTheOwnersChildren) {
  TOpalBox* owner = testing::AddBox(s.Stage, nullptr, 10, 10, 50, 50, 0, "cine");
  auto film = Film("OpalCinema 108\ntrack box\n  TrackLength 5\n  PosStart 4 6\n  PosEnd 4 6\n"
                   "track wipe\n  TrackLength 5\n");
  film->OwnerObject = owner;
  film->SetFrame(2);
  TOpalControl* box = ObjectOf(*film, 0);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetParent(), owner);
  EXPECT_EQ(box->Name().rfind("\001cine\001", 0), 0u) << box->Name();
  EXPECT_TRUE(wipes.Kinds.empty());  // wipes are ignored here
  EXPECT_EQ(film->CurrentFrame, 2);
}

TEST_F(FilmPlayback, ATrackMakesItsObjectAgainAfterAScriptDeletedIt) {
  auto film = Film("OpalCinema 108\ntrack box\n  StartFrame 5\n  TrackLength 10\n");
  film->SetFrame(6);
  TOpalControl* box = ObjectOf(*film, 0);
  ASSERT_NE(box, nullptr);
  const uint64_t id = box->Id();
  s.Stage.DeleteObject(box);
  s.Stage.Update(10);  // destroyed
  EXPECT_EQ(ObjectOf(*film, 0), nullptr);
  film->SetFrame(7);
  ASSERT_NE(ObjectOf(*film, 0), nullptr);
  EXPECT_NE(ObjectOf(*film, 0)->Id(), id);

  // Outside the film nothing is shown; seeking back makes it again.
  film->SetFrame(40);
  EXPECT_EQ(ObjectOf(*film, 0), nullptr);
  film->SetFrame(5);
  EXPECT_NE(ObjectOf(*film, 0), nullptr);

  // Freeing the film deletes what it made.
  const uint64_t last = ObjectOf(*film, 0)->Id();
  film.reset();
  s.Stage.Update(10);
  EXPECT_EQ(s.Stage.ById(last), nullptr);
}

TEST_F(FilmPlayback, BindSizesAndColoursAPrivateStage) {
  TOpalBaseList stage(s.Services);
  auto film = Film("OpalCinema 108\nStageSize 64 32\nBackColor 0x00FF00\ntrack box\n  TrackLength 5\n");
  film->TargetStage = &stage;
  film->Bind();
  EXPECT_EQ(stage.Width(), 64);
  EXPECT_EQ(stage.Height(), 32);
  EXPECT_EQ(stage.BaseAt(0)->Color(), 0x00FF00);
}

}  // namespace
}  // namespace opal
