// Timers and property motions on a stage at fixed frames, with a stand-in
// interpreter that runs each queued handler for a given time: when events
// are queued, how the interval catches up, the value tables of the three
// curves, the exact end value and a vanished target; and their records.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "common/run_state.h"
#include "components/opal_prop_motion.h"
#include "components/opal_timer.h"
#include "components/timing_components.h"
#include "stage/base_list.h"
#include "stage/creation.h"
#include "stage/opal_box.h"
#include "storage/stream.h"

namespace opal {
namespace {

struct TTimingStage {
  TOpalBaseList Stage;
  // How long each handler runs, in game time; when the running one began.
  uint32_t HandlerMs = 0;
  uint32_t RunStart = 0;
  // The game time of every frame at whose end an event was newly queued.
  std::vector<uint32_t> Queued;

  TTimingStage() {
    RunState().GameTimeMs = 0;
    Stage.SetSize(640, 480);
    RegisterTimingComponents(Stage);
  }

  TOpalTimer* Timer(int32_t delay, bool autoScrap = false) {
    auto* t = static_cast<TOpalTimer*>(Stage.CreateByKind(LT_TIMER));
    SetPropValue(*t, PR_ONNOTIFY, TPropValue::OfStr("tick.osb"));
    SetPropValue(*t, PR_DELAY, TPropValue::OfInt(delay));
    SetPropValue(*t, PR_AUTOSCRAP, TPropValue::OfFlag(autoScrap));
    return t;
  }

  // One frame: the interpreter ends a finished run and starts the next
  // pending one (a run of 0 ms ends at once), then the stage updates.
  void Frame(uint32_t ms) {
    RunState().GameTimeMs += ms;
    const uint32_t now = RunState().GameTimeMs;
    if (Running() && now - RunStart >= HandlerMs) Stage.Events.RemoveLevel(1);
    if (!Running()) {
      if (TTimerData* next = Stage.Events.NextPending()) {
        next->State = 1;
        RunStart = now;
        if (HandlerMs == 0) Stage.Events.RemoveLevel(1);
      }
    }
    const size_t before = Pending();
    Stage.Update(static_cast<int32_t>(ms));
    if (Pending() > before) Queued.push_back(now);
  }
  void Frames(int n, uint32_t ms = 15) {
    for (int i = 0; i < n; ++i) Frame(ms);
  }
  bool Running() const {
    for (const TTimerData& t : Stage.Events.Items) {
      if (t.State != 0) return true;
    }
    return false;
  }
  size_t Pending() const {
    size_t n = 0;
    for (const TTimerData& t : Stage.Events.Items) n += t.State == 0 ? 1 : 0;
    return n;
  }
};

TEST(Timer, ASlowHandlerGetsOneEventAtATimeAndTheIntervalDoesNotDrift) {
  TTimingStage s;
  s.HandlerMs = 2500;
  TOpalTimer* timer = s.Timer(1000);
  s.Frames(500);  // 7.5 s
  // Queued at 1005; its run (1020…3525) holds the next ticks back, which
  // only move the interval on: 4005, then the run 4020…6525, then 7005.
  EXPECT_EQ(s.Queued, (std::vector<uint32_t>{1005, 4005, 7005}));
  EXPECT_EQ(timer->LastTick(), 7000u);
  EXPECT_LE(s.Stage.Events.Items.size(), 1u);
}

TEST(Timer, AFrameThatJumpsCatchesUpOneIntervalPerUpdate) {
  TTimingStage s;
  s.HandlerMs = 100000;  // the first run holds every later event back
  TOpalTimer* timer = s.Timer(1000);
  s.Frame(1000);
  EXPECT_EQ(timer->LastTick(), 1000u);
  s.Frame(4500);
  const uint32_t expected[] = {2000, 3000, 4000, 5000, 5000};
  for (uint32_t tick : expected) {
    EXPECT_EQ(timer->LastTick(), tick);
    s.Frame(0);
  }
  EXPECT_EQ(s.Queued, (std::vector<uint32_t>{1000}));
}

TEST(Timer, DelayZeroQueuesWheneverThePreviousRunHasFinished) {
  const struct {
    uint32_t HandlerMs;
    std::vector<uint32_t> Queued;
  } cases[] = {
      {0, {15, 30, 45, 60, 75, 90}},
      {20, {15, 60}},  // the run 30…60 holds the frames of 30 and 45 back
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.HandlerMs);
    TTimingStage s;
    s.HandlerMs = c.HandlerMs;
    s.Timer(0);
    s.Frames(6);
    EXPECT_EQ(s.Queued, c.Queued);
  }
}

TEST(Timer, NegativeDelayAndPauseStopIt) {
  TTimingStage s;
  TOpalTimer* stopped = s.Timer(-1);
  TOpalTimer* paused = s.Timer(100);
  SetPropValue(*paused, PR_PAUSED, TPropValue::OfFlag(true));
  s.Frames(20);
  EXPECT_TRUE(s.Queued.empty());
  EXPECT_FALSE(stopped->Fired());
  // Unpausing starts the interval from now.
  SetPropValue(*paused, PR_PAUSED, TPropValue::OfFlag(false));
  EXPECT_EQ(paused->LastTick(), 300u);
  s.Frames(7);
  EXPECT_EQ(s.Queued, (std::vector<uint32_t>{405}));
}

TEST(Timer, WritingTheDelayDropsThePendingEventAndRestarts) {
  TTimingStage s;
  s.HandlerMs = 1000;
  TOpalTimer* timer = s.Timer(15);
  s.Stage.Events.Post(nullptr, "busy.osb", {}, PR_ONLBTNDOWN);  // holds the interpreter
  s.Frames(1);
  ASSERT_EQ(s.Stage.Events.PendingOf(timer, PR_ONNOTIFY), 1u);
  SetPropValue(*timer, PR_DELAY, TPropValue::OfInt(45));
  EXPECT_EQ(s.Stage.Events.PendingOf(timer, PR_ONNOTIFY), 0u);
  EXPECT_EQ(timer->LastTick(), 15u);
}

TEST(Timer, AutoScrapGoesAfterTheFirstRunHasFinished) {
  TTimingStage s;
  s.HandlerMs = 100;
  const uint64_t id = s.Timer(30, true)->Id();
  s.Frames(2);  // queued at 30
  s.Frames(5);  // runs 45…145
  EXPECT_NE(s.Stage.ById(id), nullptr);
  s.Frames(3);
  EXPECT_EQ(s.Stage.ById(id), nullptr);
  EXPECT_EQ(s.Queued, (std::vector<uint32_t>{30}));
}

// A box "b" at left `left` and a motion of its PR_LEFT.
struct TMotionStage : TTimingStage {
  TOpalBox* Box;
  TOpalPropMotion* Motion;
  TMotionStage(int32_t left, Extended end, int32_t time, int32_t curve) {
    Box = Stage.Create<TOpalBox>();
    Box->SetName("b");
    Box->SetParent(Stage.ActiveBase());
    Box->SetBounds(left, 0, 10, 10);
    Motion = static_cast<TOpalPropMotion*>(Stage.CreateByKind(LT_PROPMOTION));
    Motion->SetTargetName("b");
    Motion->SetPropId(PR_LEFT);
    Motion->SetEndValue(end);
    Motion->SetTime(time);
    Motion->SetCurve(curve);
  }
};

TEST(PropMotion, ValueTablesOfTheThreeCurves) {
  // From 0 to 100000 over 1000 ms in updates of 16 ms, at e = 16·k:
  //   curve 0: 100000·e/1000
  //   curve 1: 100000 − sin((999 − e)·(π/2)/1000)·100000
  //   curve 2: sin(e·(π/2)/1000)·100000
  // written to an integer property (truncated).
  const struct {
    int32_t Curve;
    int32_t Left[5];  // at e = 0, 16, 160, 496, 992
  } cases[] = {
      {0, {0, 1600, 16000, 49600, 99200}},
      {1, {0, 35, 3180, 28956, 98900}},
      {2, {0, 2513, 24868, 70264, 99992}},
      {7, {0, 1600, 16000, 49600, 99200}},  // any other curve is linear
  };
  const int at[] = {0, 1, 10, 31, 62};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Curve);
    TMotionStage s(0, 100000, 1000, c.Curve);
    int update = 0;
    for (int i = 0; i < 5; ++i) {
      for (; update <= at[i]; ++update) s.Frame(16);
      EXPECT_EQ(s.Box->Left(), c.Left[i]) << "e = " << at[i] * 16;
    }
    // e = 1008 ≥ 999: the exact end value, and the motion is gone.
    const uint64_t id = s.Motion->Id();
    s.Frame(16);
    EXPECT_EQ(s.Stage.ById(id), nullptr);
    EXPECT_EQ(s.Box->Left(), 100000);
  }
}

TEST(PropMotion, StartsFromTheTargetsValueAndEndsExactlyOnTime) {
  // Time 1000 over 16 ms updates: e reaches 992 on the 63rd update and the
  // 64th writes the end value.
  TMotionStage s(500, 1500.75L, 1000, 0);
  s.Frames(1, 16);
  EXPECT_EQ(s.Motion->StartValue(), 500);
  s.Frames(31, 16);  // e = 496
  EXPECT_EQ(s.Box->Left(), 996);  // 500 + 1000.75 · 496 / 1000, truncated
  const uint64_t id = s.Motion->Id();
  s.Frames(31, 16);
  EXPECT_NE(s.Stage.ById(id), nullptr);
  s.Frames(1, 16);
  EXPECT_EQ(s.Stage.ById(id), nullptr);
  EXPECT_EQ(s.Box->Left(), 1500);
}

TEST(PropMotion, AVanishedTargetEndsItAndAnotherOfTheSameNameIsLeftAlone) {
  TMotionStage s(0, 1000, 1000, 0);
  s.Frames(3, 16);
  const uint64_t id = s.Motion->Id();
  s.Stage.Destroy(s.Box);
  TOpalBox* other = s.Stage.Create<TOpalBox>();
  other->SetName("b");
  other->SetParent(s.Stage.ActiveBase());
  s.Frames(1, 16);
  EXPECT_EQ(s.Stage.ById(id), nullptr);
  EXPECT_EQ(other->Left(), 0);
}

TEST(PropMotion, NoTargetOrNoPropertyEndsItAtItsFirstUpdate) {
  const struct {
    const char* Target;
    int32_t Prop;
  } cases[] = {{"missing", PR_LEFT}, {"b", 163}, {"b", 255}, {"b", -1}, {"b", 256 + PR_LEFT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Target << " " << c.Prop);
    TMotionStage s(7, 1000, 1000, 0);
    s.Motion->SetTargetName(c.Target);
    s.Motion->SetPropId(c.Prop);
    const uint64_t id = s.Motion->Id();
    s.Frames(1, 16);
    EXPECT_EQ(s.Stage.ById(id), nullptr);
    EXPECT_EQ(s.Box->Left(), 7);
  }
}

TEST(PropMotion, PausedItStandsStill) {
  TMotionStage s(0, 1000, 1000, 0);
  s.Frames(2, 16);
  SetPropValue(*s.Motion, PR_PAUSED, TPropValue::OfFlag(true));
  s.Frames(10, 16);
  EXPECT_EQ(s.Motion->Elapsed(), 32);
  EXPECT_EQ(s.Box->Left(), 16);
}

TEST(PropMotion, ARefusedWriteEndsIt) {
  TMotionStage s(0, 1000, 1000, 0);
  s.Motion->SetPropId(PR_APPEARX);
  const uint64_t id = s.Motion->Id();
  s.Frames(1, 16);
  EXPECT_EQ(s.Stage.ById(id), nullptr);
}

// Saves `obj`, loads the record into a new object of its kind on `stage`
// at `version`, and answers the new object.
template <class T>
T* Reload(TOpalBaseList& stage, const T& obj, int32_t version) {
  TMemoryStream s;
  obj.SaveToStream(s);
  s.SetPosition(0);
  auto* copy = static_cast<T*>(stage.CreateByKind(obj.Kind()));
  copy->LoadFromStream(s, version);
  EXPECT_EQ(s.Position(), s.Size());
  return copy;
}

TEST(TimingRecords, ATimerComesBackWithItsHandlerAndState) {
  TTimingStage s;
  s.HandlerMs = 100000;  // still running when saved
  TOpalTimer* timer = s.Timer(250, true);
  timer->SetName("t");
  s.Frames(20);
  ASSERT_TRUE(timer->Fired());
  TOpalBaseList other;
  RegisterTimingComponents(other);
  RunState().GameTimeMs = 9000;
  TOpalTimer* copy = Reload(other, *timer, kSaveVersion);
  EXPECT_EQ(copy->Name(), "t");
  EXPECT_EQ(copy->OnNotify(), "tick.osb");
  EXPECT_EQ(copy->Delay(), 250);
  EXPECT_TRUE(copy->Fired());
  EXPECT_EQ(GetPropValue(*copy, PR_AUTOSCRAP).Flag, true);
  EXPECT_EQ(copy->LastTick(), 9000u);
}

TEST(TimingRecords, AMotionGoesOnFromItsSavedStartAfterLoading) {
  TMotionStage s(100, 1100, 1000, 2);
  s.Motion->SetName("m");
  s.Frames(11, 16);  // e = 176, left moved on from 100
  TMemoryStream rec;
  s.Motion->SaveToStream(rec);
  s.Stage.Destroy(s.Motion);
  rec.SetPosition(0);
  auto* copy = static_cast<TOpalPropMotion*>(s.Stage.CreateByKind(LT_PROPMOTION));
  copy->LoadFromStream(rec, kSaveVersion);
  EXPECT_EQ(copy->TargetName(), "b");
  EXPECT_EQ(copy->StartValue(), 100);
  EXPECT_EQ(copy->Elapsed(), 176);
  EXPECT_EQ(copy->Curve(), 2);
  s.Frames(1, 16);
  const Extended expected = std::sin(176 * (std::numbers::pi_v<Extended> / 2) / 1000) * 1000 + 100;
  EXPECT_EQ(s.Box->Left(), static_cast<int32_t>(expected));
}

TEST(TimingRecords, OlderVersionsLackTheLaterFields) {
  TTimingStage s;
  TMemoryStream t;
  WriteString(t, "old");
  WriteInt32(t, 0);
  WriteString(t, "n.osb");
  WriteInt32(t, 40);
  WriteByte(t, 1);
  t.SetPosition(0);
  auto* timer = static_cast<TOpalTimer*>(s.Stage.CreateByKind(LT_TIMER));
  timer->LoadFromStream(t, 103);
  EXPECT_EQ(t.Position(), t.Size());
  EXPECT_EQ(timer->Delay(), 40);
  EXPECT_FALSE(timer->Fired());

  TMemoryStream m;
  WriteString(m, "motion");
  WriteInt32(m, 0);
  WriteInt32(m, 0);
  WriteString(m, "");
  WriteString(m, "b");
  WriteInt32(m, 1000);  // an id beyond the table: moves nothing
  WriteExtended(m, 5);
  WriteInt32(m, 100);
  WriteInt32(m, -3);
  WriteExtended(m, 1);
  WriteInt32(m, 10);
  m.SetPosition(0);
  auto* motion = static_cast<TOpalPropMotion*>(s.Stage.CreateByKind(LT_PROPMOTION));
  motion->LoadFromStream(m, 125);
  EXPECT_EQ(m.Position(), m.Size());
  EXPECT_EQ(motion->PropId(), TOpalPropMotion::kNoProperty);
  EXPECT_EQ(motion->Curve(), 0);
}

}  // namespace
}  // namespace opal
