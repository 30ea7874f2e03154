/*
 * Moves one property of a named object toward an end value, one step per Update. The first Update
 * binds the target by name and, unless a loaded record had already advanced, reads its current
 * value as the start. Each step then writes ValueAt for the elapsed time and only afterwards
 * advances the clock, so the first write is the start itself. Update returns true once the end
 * value is written, the target is gone, or a write throws. Records keep the target by name plus
 * the start and elapsed time, so a reloaded motion continues.
 */
#include "components/opal_prop_motion.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "common/diagnostics.h"
#include "common/error.h"
#include "stage/base_list.h"
#include "stage/property_table.h"
#include "storage/stream.h"

namespace opal {

namespace {

uint8_t ByteOr(int32_t v, uint8_t otherwise) { return v >= 0 && v <= 255 ? static_cast<uint8_t>(v) : otherwise; }

}  // namespace

void TOpalPropMotion::SetPropId(int32_t id) { PropId_ = id >= 0 && id < kNoProperty ? static_cast<uint8_t>(id) : kNoProperty; }

void TOpalPropMotion::SetCurve(int32_t curve) { Curve_ = ByteOr(curve, 0); }

Extended TOpalPropMotion::ValueAt(uint8_t curve, Extended start, Extended end, int32_t elapsed, int32_t time) {
  const Extended e = elapsed, l = time;
  // Elapsed 0 gives exactly start, and anything from time−1 on gives exactly end. For time 100 and
  // elapsed 50, linear is halfway, curve 2 is sin(π/4)≈0.71 of the way and curve 1 is about 0.30
  // of the way.
  if (elapsed == 0) return start;
  if (e >= l - 1) return end;
  constexpr Extended kQuarter = std::numbers::pi_v<Extended> / 2;
  switch (curve) {
    case 1: return end - std::sin((l - e - 1) * kQuarter / l) * (end - start);
    case 2: return std::sin(e * kQuarter / l) * (end - start) + start;
    default: return (end - start) * e / l + start;
  }
}

bool TOpalPropMotion::Bind() {
  TOpalBaseList* stage = Owner();
  TOpalObject* target = stage != nullptr ? stage->FindObject(TargetName_) : nullptr;
  if (target == nullptr || PropId_ >= kPropertyTableSize) return false;
  Target_ = target;
  if (!StartKnown_) {
    GetProp(*target, PropId_, Value_);
    StartValue_ = Value_.AsFloat();
  }
  return true;
}

bool TOpalPropMotion::Update(int32_t elapsedMs) {
  // A bound id that no longer resolves finishes the motion without rebinding by name; only an
  // unbound motion tries Bind.
  if (Target_.Id() != 0 ? Target_.Get() == nullptr : !Bind()) return true;
  const bool last = Elapsed_ != 0 && int64_t{Elapsed_} >= int64_t{Time_} - 1;
  Value_.SetAsFloat(ValueAt(Curve_, StartValue_, EndValue_, Elapsed_, Time_));
  try {
    SetProp(*Target_.Get(), PropId_, Value_);
  } catch (const EOpalError& e) {
    // A property that refuses writes ends the motion.
    ReportError(e.what());
    return true;
  }
  if (last) return true;
  const int64_t next = int64_t{Elapsed_} + std::max(0, elapsedMs);
  Elapsed_ = static_cast<int32_t>(std::min<int64_t>(next, std::numeric_limits<int32_t>::max()));
  return false;
}

const TPropertyTable& TOpalPropMotion::Properties() const {
  using R = TPropertyRows<TOpalPropMotion>;
  static const TPropertyRow rows[] = {
      R::Field<PR_PAUSED, &TOpalPropMotion::Paused_>(),
  };
  static const TPropertyTable table(TOpalComponent::Properties(), rows);
  return table;
}

void TOpalPropMotion::SaveToStream(TStream& s) const {
  TOpalComponent::SaveToStream(s);
  const TOpalObject* target = Target_.Get();
  // A destroyed target saves an empty name, so a reload cannot bind a newer object that took the
  // old name.
  WriteString(s, target != nullptr ? target->Name() : Target_.Id() != 0 ? std::string() : TargetName_);
  WriteInt32(s, PropId_);
  WriteExtended(s, EndValue_);
  WriteInt32(s, Time_);
  WriteInt32(s, Curve_);
  WriteExtended(s, StartValue_);
  WriteInt32(s, Elapsed_);
  WriteByte(s, Paused_);
}

void TOpalPropMotion::LoadFromStream(TStream& s, int32_t version) {
  TOpalComponent::LoadFromStream(s, version);
  TargetName_ = ReadString(s);
  Target_ = nullptr;
  SetPropId(ReadInt32(s));
  EndValue_ = ReadExtended(s);
  Time_ = ReadInt32(s);
  SetCurve(ReadInt32(s));
  StartValue_ = ReadExtended(s);
  Elapsed_ = std::max(0, ReadInt32(s));
  // Records up to version 125 carry no paused byte.
  Paused_ = version > 125 && ReadByte(s) != 0 ? 1 : 0;
  StartKnown_ = Elapsed_ > 0;
}

}  // namespace opal
