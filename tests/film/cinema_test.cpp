// The cinema: where its film plays (a private stage or its own children),
// frame counting from Startup, repeating from LoopStart, the end (auto
// destroy, the play-end handler once), seeking, pause, volume, hit test
// and its saved record.
#include <gtest/gtest.h>

#include <string>

#include "common/error.h"
#include "components/choice_test_util.h"
#include "components/effect_components.h"
#include "components/image_test_util.h"
#include "components/opal_fire.h"
#include "components/opal_label.h"
#include "components/opal_particle.h"
#include "film/film_text.h"
#include "film/opal_cinema.h"
#include "stage/opal_box.h"
#include "stage/stage_test_util.h"
#include "storage/stream.h"

namespace opal {
namespace {

// The fixture also serves as the stage's file source. Load answers from s.Files.Files, where the
// constructor puts three compiled film texts.
struct Cinema : ::testing::Test, TStageFiles {
  Cinema() {
    s.Services.Files = this;
    RegisterFilmComponents(s.Stage);
    // One box track, 60 frames long, moving from x 0 to x 59, so the frame number can be read from
    // the box's left edge.
    AddFilm("a.ocm", "OpalCinema 108\nStageSize 40 20\ntrack box\n  TrackLength 60\n  PosStart 0 0\n"
                     "  PosEnd 59 0\n  SizeStart 4 4\n  SizeEnd 4 4\n  ColorStart 0x0000FF\n  ColorEnd 0x0000FF\n");
    // The only film here with a BackColor; APrivateStageIsComposedIntoTheCinemasRectangle expects
    // it to play on a private stage.
    AddFilm("private.ocm", "OpalCinema 108\nStageSize 40 20\nBackColor 0x00FF00\ntrack box\n  TrackLength 10\n"
                           "  PosStart 2 2\n  PosEnd 2 2\n  SizeStart 4 4\n  SizeEnd 4 4\n"
                           "  ColorStart 0x0000FF\n  ColorEnd 0x0000FF\n");
    // A film with no tracks, used to check that a cinema with nothing to play ends at once.
    AddFilm("empty.ocm", "OpalCinema 108\nStageSize 40 20\n");
  }
  // An unknown name throws EOpalError. AFileTheGameLacksLeavesNoFilm expects the cinema to end up
  // with no film rather than pass the error on.
  void Load(std::string_view name, TStream& out) override {
    const auto it = s.Files.Files.find(std::string(name));
    if (it == s.Files.Files.end()) throw EOpalError(std::string(name) + ":ファイルがありません");
    out.WriteBuffer(it->second.data(), static_cast<int64_t>(it->second.size()));
  }
  void AddFilm(const std::string& name, const std::string& text) {
    s.Files.Files[name] = FilmBytesOfText(text, 0, nullptr);
  }
  // Places the cinema at (100, 50) under the active base. The source is set last, after the repeat
  // flag.
  TOpalCinema* Make(const std::string& source, bool repeat = false) {
    auto* c = static_cast<TOpalCinema*>(s.Stage.CreateByKind(LT_CINEMA));
    c->SetName("cine");
    c->SetParent(s.Stage.ActiveBase());
    c->SetLeft(100);
    c->SetTop(50);
    c->SetProperty(PR_REPEAT, TPropValue::OfFlag(repeat));
    c->SetProperty(PR_SOURCE, TPropValue::OfStr(source));
    return c;
  }
  // Reads a property through GetProperty and keeps only its integer part; Flag does the same for
  // the flag part.
  static int32_t Prop(const TOpalObject& o, int id) {
    TPropValue v;
    o.GetProperty(id, v);
    return v.Int;
  }
  static bool Flag(const TOpalObject& o, int id) {
    TPropValue v;
    o.GetProperty(id, v);
    return v.Flag;
  }

  testing::TImageStage s;
};

// At 17 ms per update the first two updates show frame 0, and then the frame follows elapsed time
// at 60 frames per second. The fifth update gives frame 3, so the box is at x 3, which is 103 on
// screen with the cinema at x 100.
TEST_F(Cinema, TheFirstTwoUpdatesShowFrame0ThenTimeCountsInFrames) {
  TOpalCinema* c = Make("a.ocm");
  EXPECT_FALSE(c->OnPrivateStage());
  EXPECT_EQ(c->Width(), 40);
  EXPECT_EQ(Prop(*c, PR_COUNT), 60);
  const int32_t frames[] = {0, 0, 1, 2, 3};
  for (int32_t want : frames) {
    s.Stage.Update(17);
    EXPECT_EQ(Prop(*c, PR_INDEX), want);
  }
  ASSERT_EQ(c->ChildCount(), 1);
  EXPECT_EQ(c->ChildAt(0)->Left(), 3);
  EXPECT_EQ(c->ChildAt(0)->ScreenLeft(), 103);
  EXPECT_TRUE(Flag(*c, PR_PLAYING));
}

// 100 updates of 17 ms run far past the 60 frames, yet the handler must be queued only once.
TEST_F(Cinema, AtTheEndItStaysOnTheLastFrameAndQueuesItsHandlerOnce) {
  TOpalCinema* c = Make("a.ocm");
  c->OnPlayEnd = "ended";
  for (int i = 0; i < 100; ++i) s.Stage.Update(17);
  EXPECT_EQ(Prop(*c, PR_INDEX), 59);
  EXPECT_FALSE(Flag(*c, PR_PLAYING));
  EXPECT_TRUE(c->Ended);
  EXPECT_EQ(s.CountEvents(PR_ONPLAYEND), 1);

  // Seeking clears the end: frame 30 (500 ms) shows at the next update.
  c->SetProperty(PR_INDEX, TPropValue::OfInt(30));
  // 30 frames at 60 per second is 30 × 1000 / 60 = 500 ms.
  EXPECT_EQ(c->Elapsed, 500);
  s.Stage.Update(17);
  EXPECT_EQ(Prop(*c, PR_INDEX), 30);
  // A negative frame is clamped, putting the clock back to 0.
  c->SetProperty(PR_INDEX, TPropValue::OfInt(-5));
  EXPECT_EQ(c->Elapsed, 0);
}

TEST_F(Cinema, WithAutoScrapItGoesAtTheEnd) {
  TOpalCinema* c = Make("a.ocm");
  c->SetProperty(PR_AUTOSCRAP, TPropValue::OfFlag(true));
  const uint64_t id = c->Id();
  // The loop stops as soon as the cinema is gone, so the bound of 100 updates only guards against
  // it never going.
  for (int i = 0; i < 100 && s.Stage.ById(id) != nullptr; ++i) s.Stage.Update(17);
  EXPECT_EQ(s.Stage.ById(id), nullptr);
}

// With no frames the first update ends the film. The index stays 0 and the handler is still queued
// once.
TEST_F(Cinema, AFilmWithoutFramesEndsAtOnceAndSetsNothing) {
  TOpalCinema* c = Make("empty.ocm");
  c->OnPlayEnd = "ended";
  s.Stage.Update(17);
  EXPECT_TRUE(c->Ended);
  EXPECT_EQ(Prop(*c, PR_INDEX), 0);
  EXPECT_EQ(s.CountEvents(PR_ONPLAYEND), 1);
}

TEST_F(Cinema, RepeatingItGoesBackToTheLoopStart) {
  AddFilm("loop.ocm", "OpalCinema 108\nLoopStart 10\ntrack box\n  TrackLength 20\n");
  TOpalCinema* c = Make("loop.ocm", true);
  // Two zero-length updates pass the two frame-0 updates, so the next update computes its frame
  // from Elapsed.
  for (int i = 0; i < 2; ++i) s.Stage.Update(0);
  c->Elapsed = 1000 * 21 / 60;  // frame 21 is past the end: 21 mod 20 + 10
  s.Stage.Update(0);
  EXPECT_EQ(Prop(*c, PR_INDEX), 11);
  EXPECT_FALSE(c->Ended);
  EXPECT_EQ(c->Elapsed, 183);  // round(11 x 1000 / 60)
}

// Pausing is passed on to the film, and the frame must stay put while updates continue.
TEST_F(Cinema, PausedItHoldsItsFrame) {
  TOpalCinema* c = Make("a.ocm");
  for (int i = 0; i < 5; ++i) s.Stage.Update(17);
  c->SetProperty(PR_PAUSED, TPropValue::OfFlag(true));
  EXPECT_TRUE(c->Film()->Paused);
  const int32_t at = Prop(*c, PR_INDEX);
  for (int i = 0; i < 5; ++i) s.Stage.Update(17);
  EXPECT_EQ(Prop(*c, PR_INDEX), at);
  EXPECT_FALSE(Flag(*c, PR_PLAYING));
  // A negative volume is clamped to 0 on both the cinema and its film.
  c->SetProperty(PR_VOLUME, TPropValue::OfInt(-3));
  EXPECT_EQ(Prop(*c, PR_VOLUME), 0);
  EXPECT_EQ(c->Film()->Volume, 0);
}

TEST_F(Cinema, APrivateStageIsComposedIntoTheCinemasRectangle) {
  TOpalCinema* c = Make("private.ocm");
  EXPECT_TRUE(c->OnPrivateStage());
  EXPECT_EQ(c->Width(), 40);
  EXPECT_EQ(c->Height(), 20);
  s.Stage.Update(17);
  s.Redraw();
  EXPECT_EQ(s.At(100, 50), 0x00FF00u);      // the film's background
  EXPECT_EQ(s.At(103, 53), 0xFF0000u);      // its red box
  EXPECT_EQ(s.At(99, 50), 0x000000u);       // outside the cinema
  // The cinema covers x 100 to 139 and y 50 to 69, so x 139 is still the film's background and x
  // 140 is outside.
  EXPECT_EQ(s.At(139, 69), 0x00FF00u);
  EXPECT_EQ(s.At(140, 69), 0x000000u);
  EXPECT_EQ(c->HitTest(103, 53, ~0u), c);  // the film's objects are not hit
}

TEST_F(Cinema, AFileTheGameLacksLeavesNoFilm) {
  TOpalCinema* c = Make("missing.ocm");
  EXPECT_EQ(c->Film(), nullptr);
  s.Stage.Update(17);
  EXPECT_EQ(Prop(*c, PR_COUNT), 0);
}

// The record is saved after 20 updates and loaded into a second stage with its own registration.
// The first update after loading must land on the saved frame.
TEST_F(Cinema, TheSavedRecordComesBackThroughItsKind) {
  TOpalCinema* c = Make("a.ocm");
  c->OnPlayEnd = "done";
  c->SetProperty(PR_VOLUME, TPropValue::OfInt(700));
  for (int i = 0; i < 20; ++i) s.Stage.Update(17);
  const int32_t frame = Prop(*c, PR_INDEX);
  ASSERT_GT(frame, 0);
  TMemoryStream saved;
  c->SaveToStream(saved);

  testing::TImageStage other;
  other.Services.Files = this;
  RegisterFilmComponents(other.Stage);
  auto* back = static_cast<TOpalCinema*>(other.Stage.CreateByKind(LT_CINEMA));
  ASSERT_NE(back, nullptr);
  saved.SetPosition(0);
  back->LoadFromStream(saved, kSaveVersion);
  EXPECT_EQ(back->Source, "a.ocm");
  EXPECT_EQ(back->OnPlayEnd, "done");
  EXPECT_EQ(back->Volume, 700);
  other.Stage.Update(0);
  EXPECT_EQ(Prop(*back, PR_INDEX), frame);
}

// Particle and fire tracks make their effects under the cinema: the
// emitter takes the track's source, motion and emission (interval base =
// interval − range / 2), the fire its grid and power.
TEST_F(Cinema, ParticleAndFireTracksDriveTheirEffects) {
  RegisterEffectComponents(s.Stage);
  s.Files.Files["dot.bri"] = testing::BriFile({testing::TFrameSpec{}});
  AddFilm("fx.ocm", "OpalCinema 108\nStageSize 80 60\n"
                    "track particle\n  TrackLength 60\n  FileName \"dot.bri\"\n  MotionKind 1\n"
                    "  PosStart 0 0\n  PosEnd 0 0\n  SizeStart 80 60\n  SizeEnd 80 60\n"
                    "  IntervalStart 40\n  IntervalEnd 40\n  IntervalRangeStart 10\n  IntervalRangeEnd 10\n"
                    "  EmitXStart 30\n  EmitXEnd 30\n  EmitRangeXStart 20\n  EmitRangeXEnd 20\n"
                    "  Param1Start 0.5\n  Param1End 0.5\n"
                    "track fire\n  TrackLength 60\n  PosStart 5 6\n  PosEnd 5 6\n  SizeStart 20 10\n"
                    "  SizeEnd 20 10\n  ZoomXStart 1\n  ZoomXEnd 1\n  ZoomYStart 1\n  ZoomYEnd 1\n  Power 200\n");
  TOpalCinema* c = Make("fx.ocm");
  for (int i = 0; i < 10; ++i) s.Stage.Update(17);
  TOpalParticle* emitter = nullptr;
  TOpalFire* fire = nullptr;
  for (int32_t i = 0; i < c->ChildCount(); ++i) {
    if (auto* e = dynamic_cast<TOpalParticle*>(c->ChildAt(i))) emitter = e;
    if (auto* f = dynamic_cast<TOpalFire*>(c->ChildAt(i))) fire = f;
  }
  ASSERT_NE(emitter, nullptr);
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(emitter->Source(), "dot.bri");
  EXPECT_EQ(emitter->MotionType(), 1);
  ASSERT_TRUE(emitter->Emission.has_value());
  // 40 − 10 / 2 = 35.
  EXPECT_EQ(emitter->Emission->IntervalBase, 35);
  EXPECT_EQ(emitter->Emission->IntervalRange, 10);
  EXPECT_EQ(emitter->Emission->EmitX, 30);
  EXPECT_EQ(emitter->Emission->RangeX, 20);
  EXPECT_EQ(emitter->Param[0], 0.5L);
  ASSERT_FALSE(emitter->Particles().empty());
  for (const TOpalParticleImages* p : emitter->Particles()) {
    EXPECT_GE(p->Left(), 25);  // 30 + 0..19, swaying by at most P2 = 0
    EXPECT_LE(p->Left(), 55);
  }
  EXPECT_EQ(fire->Power(), 200);
  EXPECT_EQ(GetPropValue(*fire, PR_ORIGWIDTH).Int, 20);
  EXPECT_EQ(fire->Left(), 5);
  EXPECT_TRUE(fire->Ready());
}

// Label tracks measure their text with the label's own fonts: the track's
// frame has the size the label object it makes draws at.
TEST(CinemaLabels, ALabelTrackIsMeasuredWithTheLabelsFonts) {
  // Answers every file name with the same film bytes, so "label.ocm" needs no entry.
  struct TFiles : TStageFiles {
    void Load(std::string_view, TStream& out) override { out.WriteBuffer(Film.data(), static_cast<int64_t>(Film.size())); }
    std::vector<uint8_t> Film = FilmBytesOfText(
        "OpalCinema 108\nStageSize 80 60\ntrack label\n  TrackLength 10\n  PosStart 5 6\n  PosEnd 5 6\n"
        "  Text \"ab\\{0D}\\{0A}abcd\"\n  FontName \"Fake\"\n  FontHeight 16\n  LineSpace 2\n"
        "  FontColor 0xFFFFFF\n",
        0, nullptr);
  } files;
  testing::TChoiceStage s;
  s.Services.Files = &files;
  RegisterFilmComponents(s.Stage);
  auto* c = static_cast<TOpalCinema*>(s.Stage.CreateByKind(LT_CINEMA));
  c->SetParent(s.Stage.ActiveBase());
  c->SetProperty(PR_SOURCE, TPropValue::OfStr("label.ocm"));
  ASSERT_NE(c->Film(), nullptr);
  const TCustomFrameList* track = c->Film()->Track(0);
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->Frames.size(), 1u);
  s.Stage.Update(17);

  TOpalLabel* label = nullptr;
  // The label the track made is found on the stage's object list by its kind.
  for (const auto& o : s.Stage.Objects())
    if (o->Kind() == LT_LABEL) label = static_cast<TOpalLabel*>(o.get());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Text(), "ab\r\nabcd");
  EXPECT_GT(label->TextWidth(), 0);
  // The widest line; two lines of 16 with one line space between them.
  EXPECT_EQ(track->Frames[0].Width, label->TextWidth());
  EXPECT_EQ(track->Frames[0].Height, 16 * 2 + 2);
  EXPECT_EQ(label->Left(), 5);
  EXPECT_EQ(label->Top(), 6);
  // A non-empty colour buffer shows that the label drew its text.
  EXPECT_FALSE(label->ColorBuffer().Empty());
}

}  // namespace
}  // namespace opal
