// TOpalParticle (kind 14): an emitter that makes small image objects
// (TOpalParticleImages) at positions its expressions give and moves each
// along one of four paths: 1 sway and fall, 2 outward spiral, 3 throw,
// 4 rising sway with depth. The particles share the emitter's frames (a
// ".bri") or its one motion film (a ".omt"); they are children of the
// emitter, named by the system, never saved.
//
// Time runs in steps of 16 ms. The warm-up simulated at once and the
// particles alive per emitter are capped, so no setting makes an update
// simulate or allocate without bound; positions are computed in reals and
// clipped to 32 bits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/custom_images.h"
#include "components/image_list.h"
#include "common/ext80.h"
#include "expr/opal_parser.h"
#include "stage/opal_control.h"

namespace opal {

class TMotionSource;
class TOpalParticleImages;

// An emission given by a film's particle track: a position drawn in a
// range and an interval drawn in a range, instead of the expressions.
struct TOpalParticleParam {
  int32_t EmitX = 0, EmitY = 0, RangeX = 0, RangeY = 0, IntervalBase = 0, IntervalRange = 0;
};

class TOpalParticle : public TOpalControl {
 public:
  static constexpr int32_t kStepMs = 16;
  // At most this much warm-up (and time of one update) is simulated.
  static constexpr int32_t kMaxWarmUpMs = 60000;
  // Particles alive per emitter; emissions beyond are drawn but not made.
  static constexpr size_t kMaxParticles = 4096;
  enum TPhase : int32_t { kStart = 0, kEmitting = 1, kDraining = 2 };

  explicit TOpalParticle(TOpalBaseList* owner);
  ~TOpalParticle() override;

  uint8_t Kind() const override { return LT_PARTICLE; }
  uint32_t ClassBit() const override { return pc::Particle; }
  const TPropertyTable& Properties() const override;
  std::string IdleHandler() const override { return OnIdle; }
  bool Paused() const override { return PausedFlag; }

  void SetSource(const std::string& v);
  const std::string& Source() const { return Source_; }
  void SetMotionType(int32_t v);
  bool Playing() const { return !PausedFlag && !AniPaused; }

  // Evaluated at every emission (PR_APPEARX, PR_APPEARY, PR_DELAY of
  // ParticleNew).
  TOpalParser AppearX, AppearY, Interval;
  std::optional<TOpalParticleParam> Emission;
  std::array<Extended, 3> Param{0, 0, 0};
  int32_t Alpha = 255;
  int32_t WarmUp = 0;
  int32_t Duration = 0;
  bool PausedFlag = false;
  std::string OnIdle;

  int32_t Phase() const { return Phase_; }
  const std::vector<TOpalParticleImages*>& Particles() const { return Particles_; }
  TOpalImageList* Frames() { return &Frames_; }
  TMotionSource* SharedMotion() const { return SharedMotion_.get(); }
  uint8_t MotionType() const { return MotionType_; }

  bool Update(int32_t elapsedMs) override;
  void SaveToStream(TStream& s) const override;
  void LoadFromStream(TStream& s, int32_t version) override;

 private:
  friend class TOpalParticleImages;
  // n steps: the particles advance, and with `emit` new ones are made.
  void Step(int32_t n, bool emit);
  void Emit(int64_t& left);
  int32_t Evaluate(TOpalParser& e, bool& given);
  void DropParticles();

  std::string Source_;
  TOpalImageList Frames_;
  std::unique_ptr<TMotionSource> SharedMotion_;
  std::vector<TOpalParticleImages*> Particles_;
  uint8_t MotionType_ = 0;
  int32_t Phase_ = kStart;
  int32_t Countdown_ = 0;
  int32_t Remainder_ = 0;
  // Every particle name number below this is taken (names are the prefix
  // and the first free number; a particle that goes frees its number).
  size_t FreeFrom_ = 0;
};

// One particle: an image showing its emitter's frames or film, moved by
// its motion. Kind 0: never saved, never named automatically.
class TOpalParticleImages : public TOpalCustomImages {
 public:
  explicit TOpalParticleImages(TOpalBaseList* owner);
  ~TOpalParticleImages() override;

  uint8_t Kind() const override { return LT_NONE; }
  bool AutoName() const override { return false; }
  bool Repeats() const override { return true; }
  TOpalImageList* ShownList() const override;
  bool HasMotion() const override;
  const TPropertyTable& Properties() const override;

  // Sets the motion's starting state from the particle's place (drawing
  // from the stage's generator).
  void Init();
  // n steps of 16 ms of its motion.
  void Advance(int32_t n);
  bool Update(int32_t elapsedMs) override;

  TOpalParticle* Emitter = nullptr;
  size_t Serial = 0;  // the number of its name
  uint8_t MotionType = 0;
  std::array<double, 3> P{0, 0, 0};
  int32_t X0 = 0, Y0 = 0;
  double Sway = 0, Speed = 0, SwayPhase = 0, Fall = 0, Angle = 0, Radius = 0, MaxDist = 0, PosX = 0, PosY = 0,
         Time = 0, AngleSpeed = 0;
  int64_t Age = 0;
  bool Dead = false;

 private:
  int32_t ParentWidth() const;
  int32_t ParentHeight() const;
  // Death by the screen rectangle, for particles that a film moves.
  bool OutOfParent() const;
};

}  // namespace opal
