/*
 * Shifts each row that the children draw sideways by a sine of the row and a moving phase. Update
 * advances the phase by elapsed time and refreshes the wave buffer's per-row offsets; Draw sends
 * the children's drawing through that buffer onto the canvas. Every invalidation is widened by the
 * amplitude, because rows can move that far on either side.
 */
#include "components/opal_wave.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "stage/opal_base.h"
#include "stage/property_table.h"
#include "storage/stream.h"

namespace opal {

TOpalWave::TOpalWave(TOpalBaseList* owner) : TOpalControl(owner) {}

void TOpalWave::SetAmp(int32_t v) {
  if (v == Amp_) return;
  // The old area is invalidated before the change and the new one after, since the widening
  // depends on the amplitude.
  InvalidateWide(ScreenRect());
  Amp_ = v;
  ComputeOffsets();
  InvalidateWide(ScreenRect());
}

void TOpalWave::SetWaveLen(int32_t v) {
  // At least 1, because RowOffset divides by it.
  WaveLen_ = std::max(1, v);
  if (ComputeOffsets()) InvalidateWide(ScreenRect());
}

// At least 1, because Update divides by it.
void TOpalWave::SetPeriod(int32_t v) { Period_ = std::max(1, v); }

int32_t TOpalWave::RowOffset(int32_t row) const {
  constexpr double kTwoPi = 2 * std::numbers::pi;
  // For example Amp_ 10, WaveLen_ 200, phase 0 and row 50 give 10·sin(π/2) = 10; the result is
  // rounded and clamped to int32.
  const double v = Amp_ * std::sin(kTwoPi * Phase_ / 256 + kTwoPi * row / WaveLen_);
  return static_cast<int32_t>(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
}

void TOpalWave::SizeBuffer() {
  // The height is compared with Height_ limited to 0..kMaxRows, and new offsets are computed after
  // any resize.
  if (WaveBuffer_.Width() != Width_ || WaveBuffer_.Height() != std::clamp(Height_, 0, TDIBXWave::kMaxRows)) {
    WaveBuffer_.SetSize(Width_, Height_, 0);
    ComputeOffsets();
  }
}

bool TOpalWave::ComputeOffsets() {
  bool changed = false;
  for (size_t i = 0; i < WaveBuffer_.RowOffsets.size(); ++i) {
    const int32_t v = RowOffset(static_cast<int32_t>(i));
    // True when any row's offset differs from what the buffer held.
    changed = changed || WaveBuffer_.RowOffsets[i] != v;
    WaveBuffer_.RowOffsets[i] = v;
  }
  return changed;
}

void TOpalWave::InvalidateWide(const TRect& r) {
  TOpalBase* base = GetBase();
  if (base == nullptr || !Shown() || r.IsEmpty()) return;
  // In 64 bits so the absolute value of INT32_MIN does not overflow; r from 10 to 50 with Amp_ 10
  // dirties 0 to 60.
  const int64_t amp = std::abs(int64_t{Amp_});
  base->AddDirty({ClampToInt32(r.Left - amp), r.Top, ClampToInt32(r.Right + amp), r.Bottom});
}

void TOpalWave::DirtyClip(const TRect& r) { InvalidateWide(r); }

bool TOpalWave::Update(int32_t elapsedMs) {
  // The buffer targets the base's canvas before the base class runs its update.
  if (TOpalBase* base = GetBase()) WaveBuffer_.Target = base->GetCanvas();
  if (TOpalControl::Update(elapsedMs)) return true;
  if (AniPaused) return false;
  SizeBuffer();
  // Elapsed time is counted in 1/256 steps with the leftover carried: Period_ 2000 and 16 ms give
  // 4096, so 2 steps and a remainder of 96.
  const int64_t a = int64_t{std::max(elapsedMs, 0)} * 256 + Remainder_;
  Remainder_ = static_cast<int32_t>(a % Period_);
  const int64_t k = a / Period_;
  if (k != 0) {
    // The phase runs backwards and wraps into 0..kPhaseSteps - 1.
    int64_t phase = (Phase_ - k) % kPhaseSteps;
    if (phase < 0) phase += kPhaseSteps;
    Phase_ = static_cast<int32_t>(phase);
  }
  if (ComputeOffsets()) InvalidateWide(ScreenRect());
  return false;
}

// The children draw into the wave buffer, which takes the canvas's clip;
// its origin follows where the wave is drawn now, so a parent that moves
// takes the wave along.
void TOpalWave::Draw(TCustomDIBX& canvas) {
  // With no amplitude the children draw straight onto the canvas and the buffer is bypassed.
  if (Amp_ == 0) {
    TOpalControl::Draw(canvas);
    return;
  }
  SizeBuffer();
  WaveBuffer_.Target = &canvas;
  WaveBuffer_.OriginX = ScreenLeft();
  WaveBuffer_.OriginY = ScreenTop();
  WaveBuffer_.ClipRect = canvas.ClipRect;
  DrawChildren(WaveBuffer_);
}

const TPropertyTable& TOpalWave::Properties() const {
  using R = TPropertyRows<TOpalWave>;
  using T = TOpalWave;
  static const TPropertyRow rows[] = {
      R::Field<PR_AMP, &T::Amp_, &T::SetAmp>(),
      R::Field<PR_WAVELEN, &T::WaveLen_, &T::SetWaveLen>(),
      R::Field<PR_DELAY, &T::Period_, &T::SetPeriod>(),
      R::Field<PR_PAUSED, &T::PausedFlag>(),
      R::Field<PR_ONIDLE, &T::OnIdle>(),
      R::Computed<PR_PLAYING, &T::Playing>(),
  };
  static const TPropertyTable table(TOpalControl::Properties(), rows);
  return table;
}

void TOpalWave::SaveToStream(TStream& s) const {
  TOpalControl::SaveToStream(s);
  WriteInt32(s, Amp_);
  WriteInt32(s, WaveLen_);
  WriteInt32(s, Period_);
  WriteString(s, OnIdle);
  WriteByte(s, PausedFlag);
}

void TOpalWave::LoadFromStream(TStream& s, int32_t version) {
  TOpalControl::LoadFromStream(s, version);
  // Assigned directly, without the invalidation SetAmp does; the wave length and period still go
  // through their lower bounds.
  Amp_ = ReadInt32(s);
  SetWaveLen(ReadInt32(s));
  SetPeriod(ReadInt32(s));
  // Records up to version 103 have no idle handler or paused flag.
  if (version > 103) {
    OnIdle = ReadString(s);
    PausedFlag = ReadByte(s) != 0;
  }
  SizeBuffer();
  WaveBuffer_.OriginX = ScreenLeft();
  WaveBuffer_.OriginY = ScreenTop();
}

}  // namespace opal
