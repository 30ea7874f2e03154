// The wipe kinds that move, stretch or turn the pictures: Mosaic, Sudare,
// Rubber, Small, Big, Twist, Crack and Zoomin. t is Time, T the duration,
// p0 and p1 the parameters, W × H the screen, R Reverse.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/dibx.h"
#include "wipes/custom_wipe.h"

namespace opal {

// Kind 15: both pictures reduced into a scratch buffer and stretched back
// (nearest neighbour), which shows blocks. b = t·1023 div T; the reduction
// k/256 of a quarter of the screen shrinks over the first half and grows
// over the second, while new comes in over old (opacity (b − 256) div 4,
// then (b − 256) div 2).
class TWipeMosaic : public TCustomWipe {
 public:
  using TCustomWipe::TCustomWipe;
  // The reduction k (in 1/256 of a quarter of the screen) at progress b.
  static int32_t Reduction(int32_t b);
 protected:
  void DoPrepare() override;
  void Draw() override;
 private:
  TDIBX Scratch_;
};

// Kinds 16, 17, 32 and 33: one column (row) of the source, or for Rubber a
// band of g columns ending at it, is stretched from the edge to it; the rest
// shows the source. a = (2W − 1)·t div T; old while a < W (p = a), then new
// (p = 2W − a − 1). R works from the other edge.
class TWipeSudareH : public TCustomWipe {
 public:
  using TCustomWipe::TCustomWipe;
 protected:
  void Draw() override;
  // The width of the stretched band at position p (1 for Sudare).
  virtual int32_t Band(int32_t p) const { (void)p; return 1; }
  // Along columns (false) or rows (true).
  virtual bool Vertical() const { return false; }
};

class TWipeSudareV : public TWipeSudareH {
 public:
  using TWipeSudareH::TWipeSudareH;
 protected:
  bool Vertical() const override { return true; }
};

// g = round(|t − T/2|·(p/2)/(T/2)), at least 1: the g columns ending at p
// (from max(0, p − g + 1), so that g = 1 is Sudare's one column). The
// halves are taken in floating point: a duration of 1 has a half of 0.5.
class TWipeRubberH : public TWipeSudareH {
 public:
  using TWipeSudareH::TWipeSudareH;
 protected:
  int32_t Band(int32_t p) const override;
};

class TWipeRubberV : public TWipeRubberH {
 public:
  using TWipeRubberH::TWipeRubberH;
 protected:
  bool Vertical() const override { return true; }
};

// Kind 22: new, with old turned and shrunk about the centre over it:
// opacity and scale d = round((T − t − 1)/T·255), angle round(p0·t/T)
// (R: −p0) in 1/256 turns.
class TWipeSmall : public TCustomWipe {
 public:
  using TCustomWipe::TCustomWipe;
 protected:
  void Draw() override;
};

// Kind 23: old, with new growing over it: d = round(t/T·255), angle
// round(p0·(T − t − 1)/T) (R: −p0).
class TWipeBig : public TCustomWipe {
 public:
  using TCustomWipe::TCustomWipe;
 protected:
  void Draw() override;
};

// Kinds 27 and 28: the rows (columns) turn over one after another,
// θ = 3π/2·t/T, row y (from the bottom when R) at e = θ − (y/H)·π/2. Rows
// not yet turning show old, turning rows show old (cos e > 0) or new
// squeezed to |round(cos e·W)| and centred on black, turned rows show new.
class TWipeTwistH : public TCustomWipe {
 public:
  using TCustomWipe::TCustomWipe;
  enum class TRowClass : uint8_t { Waiting, SqueezedOld, SqueezedNew, Done };
  // The class of row (column) `line` of `lines` at Time and, for the
  // squeezed classes, the squeezed length (positive).
  TRowClass Classify(int32_t line, int32_t lines, int32_t length, int32_t& squeezed) const;
 protected:
  void Draw() override;
  virtual bool Vertical() const { return false; }
};

class TWipeTwistV : public TWipeTwistH {
 public:
  using TWipeTwistH::TWipeTwistH;
 protected:
  bool Vertical() const override { return true; }
};

// Kind 29: tiles of p0 (at least 16) fall off the old picture one after
// another, p1 (at least 0) apart, in a random order of the run-time
// generator, each with its own sideways speed; new shows behind them.
class TWipeCrack : public TCustomWipe {
 public:
  using TCustomWipe::TCustomWipe;
  struct TTile {
    int32_t Left = 0, Top = 0;  // its place on the screen
    int64_t Start = 0;          // progress at which it starts to fall
    int32_t Speed = 0;          // sideways, −100..99
  };
  void SetParam(int32_t index, int32_t value) override;
  const std::vector<TTile>& Tiles() const { return Tiles_; }
  // The fall length L: the first n with (5n² − 1500n) div 1000 ≥ height.
  static int64_t FallLength(int32_t height);
  // Where a tile is after falling for `a` progress units: its offset.
  static void Fall(int64_t a, int32_t speed, int64_t& dx, int64_t& dy);
 protected:
  void DoPrepare() override;
  void Draw() override;
 private:
  // Starts from the delay p1 now in force; the order and speeds stay.
  void SetStarts();
  std::vector<TTile> Tiles_;
  int64_t Span_ = 1;
  bool TilesMade_ = false;
};

// Kind 30: the screen zooms into point (p0, p1) of old and back out of the
// same point of new. c = 2t/T; the sub-rectangle of W·k × H·k (k = 1 − c,
// then c − 1) about the centre moved towards (p0, p1) by m is stretched
// over the screen.
class TWipeZoomin : public TCustomWipe {
 public:
  using TCustomWipe::TCustomWipe;
  // The source rectangle and picture (false old, true new) at Time.
  TRect SourceRect(bool& fromNew) const;
 protected:
  void Draw() override;
};

}  // namespace opal
