// TOpalPropMotion (kind 26): moves one numeric property of another object
// from its value at the first update to an end value over a time, linearly
// (curve 0) or on one of two sine curves (1 eases out at the end, 2 starts
// fast). The target is held by id, so a destroyed target ends the motion
// and a later object never inherits it.
#pragma once

#include <cstdint>
#include <string>

#include "common/ext80.h"
#include "expr/params.h"
#include "stage/object_ref.h"
#include "stage/opal_object.h"

namespace opal {

class TOpalPropMotion : public TOpalComponent {
 public:
  // The property id of a motion that moves nothing.
  static constexpr uint8_t kNoProperty = 255;

  using TOpalComponent::TOpalComponent;
  uint8_t Kind() const override { return LT_PROPMOTION; }
  uint32_t ClassBit() const override { return pc::PropMotion; }
  const TPropertyTable& Properties() const override;
  bool Paused() const override { return Paused_ != 0; }
  bool Update(int32_t elapsedMs) override;
  void SaveToStream(TStream& s) const override;
  void LoadFromStream(TStream& s, int32_t version) override;

  // What the PropMotion command sets. An id outside 0…254 moves nothing.
  void SetTargetName(const std::string& name) { TargetName_ = name; }
  void SetPropId(int32_t id);
  void SetEndValue(Extended v) { EndValue_ = v; }
  void SetTime(int32_t ms) { Time_ = ms; }
  void SetCurve(int32_t curve);

  // The value `elapsed` ms into a motion of `time` ms on `curve`.
  static Extended ValueAt(uint8_t curve, Extended start, Extended end, int32_t elapsed, int32_t time);

  const std::string& TargetName() const { return TargetName_; }
  uint8_t PropId() const { return PropId_; }
  uint8_t Curve() const { return Curve_; }
  Extended StartValue() const { return StartValue_; }
  Extended EndValue() const { return EndValue_; }
  int32_t Time() const { return Time_; }
  int32_t Elapsed() const { return Elapsed_; }

 private:
  // Finds the target by name and takes its value as the start (unless a
  // loaded record brought the start along); false when there is none.
  bool Bind();

  std::string TargetName_;
  TObjectRef<TOpalObject> Target_;
  uint8_t PropId_ = kNoProperty;
  uint8_t Curve_ = 0;
  Extended EndValue_ = 0, StartValue_ = 0;
  int32_t Time_ = 0, Elapsed_ = 0;
  uint8_t Paused_ = 0;
  // A loaded motion goes on from its saved start value.
  bool StartKnown_ = false;
  TParamFloat Value_;
};

}  // namespace opal
