/*
 * Runs a particle emitter and the particles it makes. Update turns elapsed time into whole 16 ms
 * steps through Phase_: a start that simulates the warm-up at once, then emitting until Duration
 * runs out, then draining until no particle is left. Step advances every live particle and emits
 * while Countdown_ is not positive. Each emission creates a TOpalParticleImages child with a
 * system name, copies Param into P, runs its motion's Init and advances it by the time left in the
 * step. Emitter and particles hold raw pointers to each other, and whichever is destroyed first
 * unlinks itself from the other.
 */
#include "components/opal_particle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "components/brio_collection.h"
#include "expr/param_collection.h"
#include "stage/base_list.h"
#include "stage/motion.h"
#include "stage/property_table.h"
#include "storage/stream.h"

namespace opal {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// A real position as a 32-bit coordinate: saturated, NaN as 0.
int32_t Clip32(double v) {
  if (std::isnan(v)) return 0;
  // Clamping before the cast keeps the conversion defined: 3e9 becomes 2147483647 and -1e12
  // becomes -2147483648.
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}
// To the nearest integer, halves to even.
int32_t Round32(double v) { return Clip32(std::nearbyint(v)); }
// Toward zero: -2.7 becomes -2 and 2.7 becomes 2.
int32_t Trunc32(double v) { return Clip32(std::trunc(v)); }
// Widened so that a coordinate plus an anchor cannot overflow before Clip32 saturates the sum.
int64_t Sum64(int32_t a, int32_t b) { return int64_t{a} + b; }

// The four motions: how a particle starts and how it moves n steps.
struct TParticleMotion {
  // Sets the motion's own fields from the particle's place and its P values.
  void (*Init)(TOpalParticleImages& p, TRandomGenerator& random);
  // Moves the particle n steps and sets Dead once it has left the area its motion allows.
  void (*Advance)(TOpalParticleImages& p, int32_t n, int32_t parentWidth, int32_t parentHeight);
};

// X0 is the anchor the sway swings around. P[0] is the fall per step and defaults to 0.2 when not
// positive. P[1] is the base sway amplitude, and when P[2] exceeds it a random extra amplitude is
// drawn from the difference.
void InitSwayFall(TOpalParticleImages& p, TRandomGenerator& random) {
  p.X0 = p.Left(), p.Y0 = p.Top();
  p.Sway = 0;
  p.Speed = random.NextReal() * 0.02 + 0.02;
  if (p.P[0] <= 0) p.P[0] = 0.2;
  if (p.P[2] > p.P[1]) p.Sway = random.NextReal() * (p.P[2] - p.P[1]);
}

// The horizontal place is X0 plus the rounded sine swing. Fall collects fractional descent so Top
// moves only by whole pixels: with P[0] = 0.2 and n = 3, Fall reaches 0.6 and nothing moves; after
// three more steps it reaches 1.2, Top gains 1 and about 0.2 is kept.
void AdvanceSwayFall(TOpalParticleImages& p, int32_t n, int32_t, int32_t parentHeight) {
  p.SwayPhase += p.Speed * n;
  p.SetLeft(Clip32(static_cast<double>(Sum64(Round32(std::sin(p.SwayPhase) * (p.P[1] + p.Sway)), p.X0))));
  p.Fall += n * p.P[0];
  if (p.Fall >= 1) {
    const double whole = std::trunc(p.Fall);
    p.SetTop(Clip32(p.Top() + whole));
    p.Fall -= whole;
  }
  // The particle dies once Top less OffsetY reaches the parent's height.
  if (int64_t{p.Top()} - p.OffsetY() >= parentHeight) p.Dead = true;
}

// Starts at radius P[0] + 0.1 in a random direction around the anchor. MaxDist is the distance to
// the parent corner on the far side: for a 640x480 parent and an anchor of (100, 400), the corner
// is (640, 0) and MaxDist is about 672. With no parent, both sizes are 0.
void InitSpiral(TOpalParticleImages& p, TRandomGenerator& random) {
  p.X0 = p.Left(), p.Y0 = p.Top();
  p.Angle = random.NextReal() * kTwoPi;
  p.Radius = p.P[0] + 0.1;
  p.SetLeft(Clip32(static_cast<double>(Sum64(Round32(p.Radius * std::cos(p.Angle)), p.X0))));
  p.SetTop(Clip32(static_cast<double>(Sum64(Round32(p.Radius * std::sin(p.Angle)), p.Y0))));
  const TOpalControl* parent = p.GetParent();
  const double w = parent != nullptr ? parent->Width() : 0, h = parent != nullptr ? parent->Height() : 0;
  const double cx = p.X0 >= w / 2 ? 0 : w, cy = p.Y0 >= h / 2 ? 0 : h;
  p.MaxDist = std::hypot(cx - p.X0, cy - p.Y0);
  // The angular step P[2] is randomized to between 0.7 and 1.0 times its set value.
  p.P[2] = random.NextReal() * 0.3 * p.P[2] + 0.7 * p.P[2];
}

// P[1] is the radius factor per step. For n > 1, the first n - 1 factors are applied before
// placing and the last one after it, so the radius grows by P[1]^n in total.
void AdvanceSpiral(TOpalParticleImages& p, int32_t n, int32_t, int32_t) {
  if (n > 1) p.Radius *= std::pow(p.P[1], n - 1);
  // A radius that is outside the 32-bit range or NaN ends the particle rather than pinning it at
  // the clipped edge.
  if (!(std::fabs(p.Radius) <= 2147483647.0)) {  // NaN too
    p.Dead = true;
    return;
  }
  p.SetLeft(Clip32(static_cast<double>(Sum64(Round32(std::cos(p.Angle) * p.Radius), p.X0))));
  p.SetTop(Clip32(static_cast<double>(Sum64(Round32(std::sin(p.Angle) * p.Radius), p.Y0))));
  p.Radius *= p.P[1];
  if (p.Radius >= p.MaxDist) p.Dead = true;
  p.Angle += p.P[2];
}

// P[1] is replaced by a random horizontal speed drawn between P[1] and P[2]. PosX keeps the
// fractional x, and Y0 is the launch height.
void InitThrow(TOpalParticleImages& p, TRandomGenerator& random) {
  p.P[1] = (p.P[2] - p.P[1]) * random.NextReal() + p.P[1];
  p.PosX = p.Left();
  p.Y0 = p.Top();
}

// x moves P[1] per step. y is Y0 less trunc(P[0]·t²), where t is the steps since Init. With P[0] =
// 0.5 and Time = 4, Top becomes Y0 - 8.
void AdvanceThrow(TOpalParticleImages& p, int32_t n, int32_t parentWidth, int32_t) {
  p.PosX += n * p.P[1];
  p.SetLeft(Trunc32(p.PosX));
  p.Time += n;
  p.SetTop(Clip32(p.Y0 - std::trunc(p.P[0] * p.Time * p.Time)));
  const int64_t left = int64_t{p.Left()} - p.OffsetX(), top = int64_t{p.Top()} - p.OffsetY();
  const bool above = top + p.Height() < 0;
  // The particle dies when it leaves by the side it travels toward (the right for P[1] >= 0,
  // otherwise the left) or when it passes above the top.
  if (p.P[1] >= 0 ? left >= parentWidth || above : left + p.Width() < 0 || above) p.Dead = true;
}

// Sway is close to half of P[1], at 0.95·P[1]/2 plus a random share of 0.05·P[1]/2. AngleSpeed is
// P[2]/2 plus a random share of P[2]/2.
void InitRising(TOpalParticleImages& p, TRandomGenerator& random) {
  p.X0 = p.Left();
  p.PosY = p.Top();
  p.Sway = random.NextReal() * (0.05 * p.P[1] / 2) + 0.95 * p.P[1] / 2;
  p.AngleSpeed = random.NextReal() * p.P[2] / 2 + p.P[2] / 2;
}

// g runs from 0.5 to 1 with |cos(Angle/2)|. At Angle 0, g is 1, giving zoom 256 and priority 1000;
// at Angle π, g is 0.5, giving zoom 128 and priority -1000. The particle rises P[0] per step.
void AdvanceRising(TOpalParticleImages& p, int32_t n, int32_t, int32_t) {
  p.Angle += n * p.AngleSpeed;
  // A single subtraction keeps Angle within about one turn as long as a batch adds less than 2π.
  if (p.Angle > kTwoPi) p.Angle -= kTwoPi;
  const double g = std::fabs(std::cos(p.Angle / 2)) * 0.5 + 0.5;
  p.SetZoom(0, Round32(g * 256));
  p.SetZoom(1, Round32(g * 256));
  p.SetLeft(Clip32(static_cast<double>(Sum64(Trunc32(g * std::sin(p.Angle) * p.Sway), p.X0))));
  p.PosY -= n * p.P[0];
  p.SetTop(Trunc32(p.PosY));
  // Larger particles draw in front; the emitter sorts its children once
  // the step is over.
  p.TOpalObject::SetPriority(Round32((g - 0.5) / 0.5 * 2000 - 1000));
  // The particle dies once its bottom edge, Top less OffsetY plus Height, is above 0.
  if (int64_t{p.Top()} - p.OffsetY() + p.Height() < 0) p.Dead = true;
}

// Indexed by motion type less one.
constexpr TParticleMotion kMotions[] = {
    {&InitSwayFall, &AdvanceSwayFall},
    {&InitSpiral, &AdvanceSpiral},
    {&InitThrow, &AdvanceThrow},
    {&InitRising, &AdvanceRising},
};

// Types 0 and anything above 4 give nullptr, and Advance then marks the particle Dead.
const TParticleMotion* MotionOf(uint8_t type) {
  return type >= 1 && type <= std::size(kMotions) ? &kMotions[type - 1] : nullptr;
}

}  // namespace

// --- the emitter ---

TOpalParticle::TOpalParticle(TOpalBaseList* owner) : TOpalControl(owner) {}

// The particles belong to the stage and may outlive the emitter, so they are unlinked to keep
// their destructors from touching it.
TOpalParticle::~TOpalParticle() {
  for (TOpalParticleImages* p : Particles_) p->Emitter = nullptr;
}

// Emitter is cleared first, so a particle's destructor, whenever it runs, does not erase from
// Particles_ while this loop walks it. FreeFrom_ = 0 restarts the name numbering.
void TOpalParticle::DropParticles() {
  for (TOpalParticleImages* p : Particles_) {
    p->Emitter = nullptr;
    if (Owner() != nullptr) Owner()->DeleteObject(p);
  }
  Particles_.clear();
  FreeFrom_ = 0;
}

// An equal value changes nothing. Otherwise the particles, frames and film are dropped. A ".bri"
// loads frames and a ".omt" loads the shared film, while any other name leaves neither. The start
// phase makes the next Update run the warm-up again.
void TOpalParticle::SetSource(const std::string& v) {
  if (v == Source_) return;
  DropParticles();
  Frames_.Clear();
  SharedMotion_.reset();
  Source_ = v;
  const TStageServices* services = Owner() != nullptr ? &Owner()->Services() : nullptr;
  if (services != nullptr && HasExtension(v, ".bri") && services->ImageCache != nullptr) {
    Frames_.Load(*services->ImageCache, v, false);
  } else if (services != nullptr && HasExtension(v, ".omt") && services->Motions != nullptr) {
    SharedMotion_ = services->Motions->LoadMotion(v);
  }
  Phase_ = kStart;
}

// The value is compared and stored as a byte, so 260 counts as 4. Particles already alive keep the
// type they copied at emission.
void TOpalParticle::SetMotionType(int32_t v) {
  if (static_cast<uint8_t>(v) == MotionType_) return;
  MotionType_ = static_cast<uint8_t>(v);
  Phase_ = kStart;
}

// Returns 0 with given false when the expression is empty, there is no variable store, or it
// yields no result.
int32_t TOpalParticle::Evaluate(TOpalParser& e, bool& given) {
  given = false;
  TParamCollection* vars = Owner() != nullptr ? Owner()->Services().Vars : nullptr;
  if (e.Ops.empty() || vars == nullptr) return 0;
  e.Execute(*vars);
  const TCustomParam* r = e.Result();
  given = r != nullptr;
  return given ? r->AsInteger() : 0;
}

bool TOpalParticle::Update(int32_t elapsedMs) {
  // A true result from the base update means the object is finished, and it is passed straight up.
  if (TOpalControl::Update(elapsedMs)) return true;
  // While paused, no time accumulates, so nothing catches up afterward.
  if (AniPaused) return false;
  // A long frame is cut to kMaxWarmUpMs, so one update never simulates more than that.
  const int32_t elapsed = std::clamp(elapsedMs, 0, kMaxWarmUpMs);
  switch (Phase_) {
    case kStart: {
      // WarmUp = 100 runs 6 steps at once and keeps 4 ms in Remainder_. Countdown_ = 0 makes the
      // first Step emit immediately.
      const int32_t warm = std::clamp(WarmUp, 0, kMaxWarmUpMs);
      Phase_ = kEmitting;
      Countdown_ = 0;
      Remainder_ = warm % kStepMs;
      Step(warm / kStepMs, true);
      break;
    }
    case kEmitting:
      Remainder_ += elapsed;
      Step(Remainder_ / kStepMs, true);
      Remainder_ %= kStepMs;
      // A Duration of 0 or less emits forever. With Duration 50 and 16 ms updates, it reaches -14
      // on the fourth update and draining begins.
      if (Duration > 0) {
        Duration -= elapsed;
        if (Duration <= 0) Phase_ = kDraining;
      }
      break;
    default:
      // Draining reports completion only when the last particle is gone.
      if (Particles_.empty()) return true;
      Remainder_ += elapsed;
      Step(Remainder_ / kStepMs, false);
      Remainder_ %= kStepMs;
      break;
  }
  return false;
}

// Step time is taken off Countdown_ and each emission adds its interval back, so the loop emits
// one particle per interval that has elapsed. Intervals are at least 2 ms, so the loop ends.
void TOpalParticle::Step(int32_t n, bool emit) {
  if (emit) Countdown_ -= kStepMs * n;
  if (n > 0) {
    // Last to first: a particle may be made while another dies.
    for (size_t i = Particles_.size(); i-- > 0;) Particles_[i]->Advance(n);
    // Rising particles change their priorities while advancing, so the children are re-sorted
    // afterward.
    if (MotionType_ == 4) SortChildren();
  }
  if (!emit || MotionType_ == 0) return;
  // left starts at this call's milliseconds and each emission subtracts its interval, so the
  // particles of one batch get progressively less catch-up advance.
  int64_t left = int64_t{kStepMs} * n;
  while (Countdown_ <= 0) Emit(left);
}

// The position and interval come from the film's particle track when Emission is set, and
// otherwise from the three expressions. Beyond kMaxParticles the interval is still consumed but no
// particle is created.
void TOpalParticle::Emit(int64_t& left) {
  TOpalBaseList* stage = Owner();
  TRandomGenerator& random = stage->Random();
  int32_t x = 0, y = 0;
  if (Emission) {
    const TOpalParticleParam& e = *Emission;
    // Negative ranges count as 0.
    x = ClampToInt32(int64_t{e.EmitX} + random.Next(std::max(0, e.RangeX)));
    y = ClampToInt32(int64_t{e.EmitY} + random.Next(std::max(0, e.RangeY)));
    const int32_t interval = ClampToInt32(std::max<int64_t>(2, int64_t{e.IntervalBase} + random.Next(std::max(0, e.IntervalRange))));
    Countdown_ += interval;
    left -= interval;
  } else {
    bool given = false;
    const int32_t interval = std::max(2, Evaluate(Interval, given));
    if (given) {
      Countdown_ += interval;
      left -= interval;
    } else {
      // With no interval given, exactly one emission happens per step.
      Countdown_ = kStepMs;
      left -= kStepMs;
    }
    x = Evaluate(AppearX, given);
    y = Evaluate(AppearY, given);
  }
  if (Particles_.size() >= kMaxParticles) return;
  auto* p = stage->Create<TOpalParticleImages>();
  const std::string prefix = std::string(1, kSystemNamePrefix) + Name() + kSystemNamePrefix;
  // The name is the prefix plus the first number UniqueName finds from FreeFrom_; that number is
  // read back into Serial.
  const std::string name = stage->UniqueName(prefix, FreeFrom_);
  p->Serial = std::stoull(name.substr(prefix.size()));
  FreeFrom_ = p->Serial + 1;
  p->SetName(name);
  p->Emitter = this;
  Particles_.push_back(p);
  p->IgnoreMouse = 1;
  p->MotionType = MotionType_;
  p->SetParent(this);
  p->SetLeft(x);
  p->SetTop(y);
  p->SetAlpha(Alpha);
  for (size_t i = 0; i < Param.size(); ++i) p->P[i] = static_cast<double>(Param[i]);
  if (!Frames_.Empty()) p->SelectFrame(0);
  p->Init();
  // The new particle catches up the time still left in the step, and the step count is bounded.
  if (left > 0) p->Advance(static_cast<int32_t>(std::min<int64_t>(left / kStepMs, kMaxWarmUpMs)));
}

const TPropertyTable& TOpalParticle::Properties() const {
  using R = TPropertyRows<TOpalParticle>;
  using T = TOpalParticle;
  // Built once on first use, shared by all emitters, and chained after the control's rows.
  static const TPropertyRow rows[] = {
      R::Field<PR_SOURCE, &T::Source_, &T::SetSource>(),
      R::Field<PR_PARTMOTION, &T::MotionType_, &T::SetMotionType>(),
      R::Item<PR_PARAM1, &T::Param, 0>(),
      R::Item<PR_PARAM2, &T::Param, 1>(),
      R::Item<PR_PARAM3, &T::Param, 2>(),
      R::Field<PR_ALPHA, &T::Alpha, TOnSet::Look>(),
      R::Field<PR_INDEX, &T::WarmUp>(),
      R::Field<PR_DURATION, &T::Duration>(),
      R::Field<PR_PAUSED, &T::PausedFlag>(),
      R::Field<PR_ONIDLE, &T::OnIdle>(),
      R::Computed<PR_PLAYING, &T::Playing>(),
  };
  static const TPropertyTable table(TOpalControl::Properties(), rows);
  return table;
}

// The field order must match LoadFromStream exactly; particles are never written.
void TOpalParticle::SaveToStream(TStream& s) const {
  TOpalControl::SaveToStream(s);
  AppearX.SaveToStream(s);
  AppearY.SaveToStream(s);
  Interval.SaveToStream(s);
  WriteString(s, Source_);
  WriteByte(s, MotionType_);
  for (Extended p : Param) WriteExtended(s, p);
  WriteInt32(s, Alpha);
  WriteInt32(s, WarmUp);
  WriteString(s, OnIdle);
  WriteByte(s, PausedFlag);
  WriteInt32(s, Duration);
}

void TOpalParticle::LoadFromStream(TStream& s, int32_t version) {
  TOpalControl::LoadFromStream(s, version);
  AppearX.LoadFromStream(s);
  AppearY.LoadFromStream(s);
  Interval.LoadFromStream(s);
  // SetSource drops any particles and loads the frames or film.
  SetSource(ReadString(s));
  MotionType_ = ReadByte(s);
  for (Extended& p : Param) p = ReadExtended(s);
  Alpha = ReadInt32(s);
  // Older records stop after Alpha and leave the last four fields as they were.
  if (version > 103) {
    WarmUp = ReadInt32(s);
    OnIdle = ReadString(s);
    PausedFlag = ReadByte(s) != 0;
    Duration = ReadInt32(s);
  }
  // Any load restarts the emitter with its warm-up.
  Phase_ = kStart;
}

// --- one particle ---

TOpalParticleImages::TOpalParticleImages(TOpalBaseList* owner) : TOpalCustomImages(owner) { IgnoreMouse = 1; }

// Lowering FreeFrom_ lets the next emission reuse the number. If serials 0 to 4 exist and 2 goes,
// FreeFrom_ becomes 2.
TOpalParticleImages::~TOpalParticleImages() {
  if (Emitter == nullptr) return;
  Emitter->FreeFrom_ = std::min(Emitter->FreeFrom_, Serial);
  auto& list = Emitter->Particles_;
  if (auto it = std::find(list.begin(), list.end(), this); it != list.end()) list.erase(it);
}

TOpalImageList* TOpalParticleImages::ShownList() const { return Emitter != nullptr ? &Emitter->Frames_ : nullptr; }

bool TOpalParticleImages::HasMotion() const { return Emitter != nullptr && Emitter->SharedMotion_ != nullptr; }

// Particles always report repeat as 1.
const TPropertyTable& TOpalParticleImages::Properties() const {
  using R = TPropertyRows<TOpalParticleImages>;
  static const TPropertyRow rows[] = {R::Fixed<PR_REPEAT, 1>()};
  static const TPropertyTable table(TOpalCustomImages::Properties(), rows);
  return table;
}

int32_t TOpalParticleImages::ParentWidth() const { return GetParent() != nullptr ? GetParent()->Width() : 0; }
int32_t TOpalParticleImages::ParentHeight() const { return GetParent() != nullptr ? GetParent()->Height() : 0; }

// The offsets are set to half the width and height before the motion reads Left and Top. Init
// needs the stage's random generator, so without an owner the motion state stays zero.
void TOpalParticleImages::Init() {
  SetOffsetX(Width() / 2);
  SetOffsetY(Height() / 2);
  const TParticleMotion* m = MotionOf(MotionType);
  if (m != nullptr && Owner() != nullptr) m->Init(*this, Owner()->Random());
}

void TOpalParticleImages::Advance(int32_t n) {
  // Age in milliseconds picks the film frame in Update.
  Age += int64_t{TOpalParticle::kStepMs} * n;
  const TParticleMotion* m = MotionOf(MotionType);
  if (m == nullptr) {
    Dead = true;
    return;
  }
  m->Advance(*this, n, ParentWidth(), ParentHeight());
}

// Uses the screen rectangle relative to the parent, so it also works when a film moves the
// particle. Motion 2 and unknown types never leave by this test.
bool TOpalParticleImages::OutOfParent() const {
  const TOpalControl* parent = GetParent();
  if (parent == nullptr) return false;
  const TRect r = ScreenRect();
  const int64_t top = int64_t{r.Top} - parent->ScreenTop(), bottom = int64_t{r.Bottom} - parent->ScreenTop();
  const int64_t left = int64_t{r.Left} - parent->ScreenLeft(), right = int64_t{r.Right} - parent->ScreenLeft();
  switch (MotionType) {
    case 1: return top >= parent->Height();
    case 3: return bottom < 0 || (P[1] >= 0 ? left >= parent->Width() : right < 0);
    case 4: return bottom < 0;
    default: return false;
  }
}

bool TOpalParticleImages::Update(int32_t elapsedMs) {
  // A dead particle reports done so the stage removes it.
  if (Dead) return true;
  TMotionSource* film = Emitter != nullptr ? Emitter->SharedMotion_.get() : nullptr;
  if (film == nullptr) return TOpalCustomImages::Update(elapsedMs);
  if (TOpalControl::Update(elapsedMs)) return true;
  const int32_t length = film->FilmLength();
  // Frame = round(Age / kFrameMs), and past the film's end the last frame is held while Update
  // reports done.
  const double at = std::nearbyint(static_cast<double>(Age) / TOpalMotion::kFrameMs);
  if (length < 1) return true;
  const bool beyond = at >= length;
  film->SetFrame(beyond ? length - 1 : static_cast<int32_t>(at), *this);
  return beyond || OutOfParent();
}

}  // namespace opal
