// The glow and distortion kinds: Spot, Ripple, BlurWhite and BlurBlack.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/dibx.h"
#include "wipes/custom_wipe.h"

namespace opal {

// Each channel of each pixel becomes the truncated mean of that channel
// over the (2r + 1)² window about it, clipped to the picture. 15-, 16- and
// 32-bit pictures; the fourth byte of a 32-bit pixel comes out 0. r ≤ 0
// copies the picture. `out` gets the size and depth of `in`.
void BoxBlur(TCustomDIBX& in, TDIBX& out, int32_t r);

// Kind 18: a bright ring spreads from the centre (R: from the corners) and
// leaves new behind. Per pixel of distance d: old while b < d + 256, then
// new; gray b − d, then d − b + 511, added while d ≤ b < d + 512;
// b = t·(round(D) + 512) div T.
class TWipeSpot : public TCustomWipe {
 public:
  using TCustomWipe::TCustomWipe;
  void SetReverse(bool reverse) override;
  const std::vector<int32_t>& Distances() const { return Distance_; }
 protected:
  void DoPrepare() override;
  void Draw() override;
 private:
  void BuildDistances();
  std::vector<int32_t> Distance_;
  int32_t Range_ = 512;
  int32_t MapW_ = -1, MapH_ = -1;
  bool MapReverse_ = false;
};

// Kind 24: a wave front runs out from the centre; pixels within n of the
// front show new displaced outwards by a sawtooth of amplitude p0.
class TWipeRipple : public TCustomWipe {
 public:
  using TCustomWipe::TCustomWipe;
  void SetParam(int32_t index, int32_t value) override;
  const std::vector<int32_t>& Profile() const { return Profile_; }
 protected:
  void DoPrepare() override;
  void Draw() override;
 private:
  void BuildProfile();
  // Per pixel of the quarter from the centre to the bottom right: the
  // distance and the direction's cosine and sine in 16.16.
  struct TPolar {
    int32_t Distance, Cos, Sin;
  };
  std::vector<TPolar> Polar_;
  int32_t QuarterW_ = 0, QuarterH_ = 0;
  int32_t N_ = 0, Range_ = 1;
  std::vector<int32_t> Profile_;
};

// Kinds 25 and 26: old blurs, brightens to white (BlurBlack: darkens to
// black), switches to blurred new and comes back sharp. b = t·639 div T.
// The blurred pictures (r = min(W, H) div 20) are made before the first
// step and again when the screen's size or depth has changed.
class TWipeBlurWhite : public TCustomWipe {
 public:
  using TCustomWipe::TCustomWipe;
  const TDIBX& BlurredOld() const { return BlurredOld_; }
  const TDIBX& BlurredNew() const { return BlurredNew_; }
 protected:
  void DoPrepare() override;
  void Draw() override;
  virtual bool Subtracts() const { return false; }
 private:
  void MakeBlurred();
  TDIBX BlurredOld_, BlurredNew_;
};

class TWipeBlurBlack : public TWipeBlurWhite {
 public:
  using TWipeBlurWhite::TWipeBlurWhite;
 protected:
  bool Subtracts() const override { return true; }
};

}  // namespace opal
