// The particle emitter: the positions of each motion after n steps at the
// generator's seed 0 (worked out by hand from the motion formulas), the
// warm-up and its cap, the duration ending emission and then the emitter,
// the expressions and the saved record.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "components/opal_particle.h"
#include "scenario/expr_text.h"
#include "image_test_util.h"

namespace opal {
namespace {

using testing::BriFile;
using testing::TFrameSpec;
using testing::TImageStage;

// Builds a TPropValue holding only a real value.
TPropValue Real(double v) {
  TPropValue p;
  p.Real = v;
  return p;
}

// The emitter "snow" covers the whole kW × kH stage and draws the 8 × 8 dot.
struct TParticleStage : TImageStage {
  TParticleStage() {
    Files.Files["dot.bri"] = BriFile({TFrameSpec{}});  // 8 × 8
    Emitter = Stage.Create<TOpalParticle>();
    Emitter->SetName("snow");
    Emitter->SetParent(Stage.ActiveBase());
    Emitter->SetBounds(0, 0, kW, kH);
    Emitter->SetSource("dot.bri");
  }
  // One emission at (x, y), then one every `interval` ms.
  void Film(int32_t x, int32_t y, int32_t interval) { Emitter->Emission = TOpalParticleParam{x, y, 0, 0, interval, 0}; }
  TOpalParticle* Emitter;
};

TEST(Particle, EachMotionMovesByItsFormula) {
  struct TCase {
    int Motion;
    double P1, P2, P3;
    // (Left, Top) after 0, 1, 5 and 10 steps.
    std::vector<std::pair<int32_t, int32_t>> At;
  };
  const TCase cases[] = {
      {1, 1.5, 10, 20, {{100, 60}, {100, 61}, {102, 67}, {103, 75}}},
      {2, 2, 1.1, 0.2, {{101, 62}, {101, 62}, {99, 63}, {96, 62}}},
      {3, 0.05, 1, 3, {{100, 60}, {101, 60}, {107, 59}, {114, 55}}},
      {4, 1, 30, 0.1, {{100, 60}, {100, 59}, {104, 55}, {108, 50}}},
  };
  for (const TCase& c : cases) {
    TParticleStage s;
    s.Film(100, 60, 1000);
    SetPropValue(*s.Emitter, PR_PARTMOTION, TPropValue::OfInt(c.Motion));
    SetPropValue(*s.Emitter, PR_PARAM1, Real(c.P1));
    SetPropValue(*s.Emitter, PR_PARAM2, Real(c.P2));
    SetPropValue(*s.Emitter, PR_PARAM3, Real(c.P3));
    // The first update only emits. Each later update of 16 ms is one motion step, so 10 steps give
    // Age 160 = 10 × 16.
    s.Stage.Update(16);  // the start: one emission, no step
    ASSERT_EQ(s.Emitter->Particles().size(), 1u) << c.Motion;
    TOpalParticleImages* p = s.Emitter->Particles()[0];
    // An offset of 4 is half of the 8 × 8 dot.
    EXPECT_EQ(p->OffsetX(), 4);
    EXPECT_EQ(p->OffsetY(), 4);
    EXPECT_EQ(p->IgnoreMouse, 1);
    EXPECT_EQ(p->Name()[0], kSystemNamePrefix);
    std::vector<std::pair<int32_t, int32_t>> seen = {{p->Left(), p->Top()}};
    for (int step = 1; step <= 10; ++step) {
      s.Stage.Update(16);
      if (step == 1 || step == 5 || step == 10) seen.emplace_back(p->Left(), p->Top());
    }
    EXPECT_EQ(seen, c.At) << "motion " << c.Motion;
    EXPECT_EQ(p->Age, 160);
  }
}

TEST(Particle, RisingParticlesShrinkAndSortByDepth) {
  TParticleStage s;
  // One particle every 160 ms over 40 updates of 16 ms (640 ms) yields at least 3.
  s.Film(100, 140, 160);
  SetPropValue(*s.Emitter, PR_PARTMOTION, TPropValue::OfInt(4));
  SetPropValue(*s.Emitter, PR_PARAM1, Real(1));
  SetPropValue(*s.Emitter, PR_PARAM2, Real(30));
  SetPropValue(*s.Emitter, PR_PARAM3, Real(0.1));
  for (int i = 0; i < 40; ++i) s.Stage.Update(16);
  ASSERT_GE(s.Emitter->Particles().size(), 3u);
  const auto& children = s.Emitter->Children();
  // The emitter's children must come in ascending Priority order.
  for (size_t i = 1; i < children.size(); ++i) EXPECT_LE(children[i - 1]->Priority(), children[i]->Priority());
  for (const TOpalParticleImages* p : s.Emitter->Particles()) {
    // Rising particles are zoomed between 128 and 256, equally in both directions.
    EXPECT_GE(p->ZoomX(), 128);
    EXPECT_LE(p->ZoomX(), 256);
    EXPECT_EQ(p->ZoomX(), p->ZoomY());
  }
}

TEST(Particle, WarmUpSimulatesItsStepsAtOnceAndIsCapped) {
  TParticleStage s;
  s.Film(100, 20, 16);
  SetPropValue(*s.Emitter, PR_PARTMOTION, TPropValue::OfInt(1));
  SetPropValue(*s.Emitter, PR_INDEX, TPropValue::OfInt(1000));
  s.Stage.Update(0);
  // 1000 ms are 62 steps (8 ms left over): a particle every 16 ms, the
  // first one 61 steps old.
  ASSERT_EQ(s.Emitter->Particles().size(), 63u);
  int64_t oldest = 0;
  for (const TOpalParticleImages* p : s.Emitter->Particles()) oldest = std::max(oldest, p->Age);
  EXPECT_EQ(oldest, 61 * 16);

  TParticleStage big;
  // A 2 ms interval with a near-2 000 000 000 ms warm-up would emit far more than kMaxParticles.
  // Both the warm-up and the huge frame after it must stay under the cap.
  big.Film(100, 20, 2);
  SetPropValue(*big.Emitter, PR_PARTMOTION, TPropValue::OfInt(3));
  SetPropValue(*big.Emitter, PR_PARAM1, Real(0));  // thrown flat: lives long
  SetPropValue(*big.Emitter, PR_INDEX, TPropValue::OfInt(2000000000));
  big.Stage.Update(0);
  EXPECT_EQ(big.Emitter->Particles().size(), TOpalParticle::kMaxParticles);
  big.Stage.Update(2000000000);  // one huge frame is capped too
  EXPECT_LE(big.Emitter->Particles().size(), TOpalParticle::kMaxParticles);
}

TEST(Particle, DurationEndsEmissionAndThenTheEmitter) {
  TParticleStage s;
  s.Film(100, 0, 100);
  SetPropValue(*s.Emitter, PR_PARTMOTION, TPropValue::OfInt(1));
  SetPropValue(*s.Emitter, PR_PARAM1, Real(5));
  SetPropValue(*s.Emitter, PR_DURATION, TPropValue::OfInt(2000));
  // After the start update, 124 updates of 16 ms reach 1984 ms, still emitting. The next 16 ms
  // reaches 2000 and switches to draining.
  s.Stage.Update(16);  // the start
  for (int t = 0; t < 1984; t += 16) s.Stage.Update(16);
  EXPECT_EQ(s.Emitter->Phase(), TOpalParticle::kEmitting);
  s.Stage.Update(16);
  EXPECT_EQ(s.Emitter->Phase(), TOpalParticle::kDraining);
  const size_t left = s.Emitter->Particles().size();
  ASSERT_GT(left, 0u);
  s.Stage.Update(16);
  EXPECT_LE(s.Emitter->Particles().size(), left);  // no new ones
  // Draining only removes particles. When none are left, the emitter removes itself, and its name
  // no longer resolves.
  for (int i = 0; i < 100 && s.Stage.FindObject("snow") != nullptr; ++i) s.Stage.Update(16);
  EXPECT_EQ(s.Stage.FindObject("snow"), nullptr);
}

TEST(Particle, ExpressionsGivePositionsAndIntervals) {
  TParticleStage s;
  ExprFromText("40 + 3", s.Emitter->AppearX);
  ExprFromText("7", s.Emitter->AppearY);
  // A 2 ms interval over 16 ms adds 8 particles to the first, giving 9.
  ExprFromText("1", s.Emitter->Interval);  // raised to 2 ms
  SetPropValue(*s.Emitter, PR_PARTMOTION, TPropValue::OfInt(3));
  s.Stage.Update(0);
  ASSERT_EQ(s.Emitter->Particles().size(), 1u);
  EXPECT_EQ(s.Emitter->Particles()[0]->Left(), 43);
  EXPECT_EQ(s.Emitter->Particles()[0]->Top(), 7);
  s.Stage.Update(16);  // 16 ms at 2 ms each
  EXPECT_EQ(s.Emitter->Particles().size(), 9u);
  // An empty interval waits 16 ms; motion 0 emits nothing.
  s.Emitter->Interval.Ops.clear();
  s.Stage.Update(16);
  // The empty interval waits 16 ms, so one update adds exactly one particle.
  EXPECT_EQ(s.Emitter->Particles().size(), 10u);
  SetPropValue(*s.Emitter, PR_PARTMOTION, TPropValue::OfInt(0));
  const size_t before = s.Emitter->Particles().size();
  for (int i = 0; i < 5; ++i) s.Stage.Update(16);
  EXPECT_LE(s.Emitter->Particles().size(), before);
}

TEST(Particle, SavedRecordKeepsTheSettingsAndStartsAgain) {
  TParticleStage s;
  ExprFromText("3", s.Emitter->AppearX);
  ExprFromText("50", s.Emitter->Interval);
  SetPropValue(*s.Emitter, PR_PARTMOTION, TPropValue::OfInt(2));
  SetPropValue(*s.Emitter, PR_PARAM1, Real(1.25));
  SetPropValue(*s.Emitter, PR_PARAM2, Real(1.05));
  SetPropValue(*s.Emitter, PR_PARAM3, Real(-0.5));
  // PR_INDEX sets the warm-up, read back as WarmUp 300. The emitter is paused while it is set up
  // and unpaused before the update.
  for (auto [id, v] : {std::pair{PR_ALPHA, 128}, {PR_INDEX, 300}, {PR_DURATION, 5000}, {PR_PAUSED, 1}}) {
    SetPropValue(*s.Emitter, id, TPropValue::OfInt(v));
  }
  SetPropValue(*s.Emitter, PR_ONIDLE, TPropValue::OfStr("idle.osb"));
  SetPropValue(*s.Emitter, PR_PAUSED, TPropValue::OfInt(0));
  s.Stage.Update(16);
  ASSERT_FALSE(s.Emitter->Particles().empty());
  TMemoryStream out;
  s.Stage.SaveToStream(out);

  TParticleStage t;
  // With the fixture's emitter destroyed, the loaded "snow" is the only one FindObject can return.
  // The factory lets the stage create LT_PARTICLE objects from the record.
  t.Stage.Destroy(t.Emitter);
  t.Stage.SetKindFactory(LT_PARTICLE, [](TOpalBaseList& st) -> TOpalObject* { return st.Create<TOpalParticle>(); });
  TMemoryStream in(out.Bytes());
  t.Stage.LoadFromStream(in, kSaveVersion);
  auto* e = dynamic_cast<TOpalParticle*>(t.Stage.FindObject("snow"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Phase(), TOpalParticle::kStart);
  EXPECT_TRUE(e->Particles().empty());  // particles are not saved
  EXPECT_EQ(e->Source(), "dot.bri");
  EXPECT_EQ(e->MotionType(), 2);
  EXPECT_EQ(e->Param[0], 1.25L);
  EXPECT_EQ(e->Param[2], -0.5L);
  EXPECT_EQ(e->Alpha, 128);
  EXPECT_EQ(e->WarmUp, 300);
  EXPECT_EQ(e->Duration, 5000);  // the first update only starts
  EXPECT_EQ(e->OnIdle, "idle.osb");
  TMemoryStream again;
  t.Stage.SaveToStream(again);
  // Saving the loaded stage again must give the same bytes as the first save.
  EXPECT_EQ(again.Bytes(), out.Bytes());
}

}  // namespace
}  // namespace opal
