// The reference row kernels: the per-pixel rules exactly as written, for any
// pair of byte-addressed formats. A source pixel is tested against the key in
// its own format and converted to the destination's before any comparison or
// blend.
#include <algorithm>

#include "raster/row_kernels.h"

namespace opal {
namespace {

// Indexes one row job: destination pixel i sits i × DstBytes past Dst, while source and mask pixel
// i sit i × Dir steps from their start. With Dir = −1 and 4-byte source pixels, pixel 3 is read 12
// bytes before Src, so flipped draws read backward while still writing forward.
struct TWalk {
  const TRowJob& J;
  int32_t DstBytes, SrcBytes;
  explicit TWalk(const TRowJob& j)
      : J(j), DstBytes(j.DstFormat->Bytes), SrcBytes(j.SrcFormat->Bytes) {}
  uint8_t* Dst(int32_t i) const { return J.Dst + static_cast<intptr_t>(i) * DstBytes; }
  uint32_t RawSrc(int32_t i) const {
    return LoadPixel(J.Src + static_cast<intptr_t>(i) * J.Dir * SrcBytes, SrcBytes);
  }
  uint32_t Src(uint32_t raw) const { return ConvertPixel(*J.SrcFormat, *J.DstFormat, raw); }
  uint32_t Mask(int32_t i) const { return J.Mask[static_cast<intptr_t>(i) * J.Dir]; }
  // The key is compared with the unconverted raw value, so Key must be given in the source's
  // format.
  bool Keyed(uint32_t raw) const { return J.UseKey && raw == J.Key; }
};

// Each rule returns false to leave the destination pixel alone.
bool RuleCopy(const TWalk& w, int32_t i, uint32_t, uint32_t& out) {
  out = w.Src(w.RawSrc(i));
  return true;
}
bool RuleCopyKey(const TWalk& w, int32_t i, uint32_t, uint32_t& out) {
  const uint32_t raw = w.RawSrc(i);
  if (w.Keyed(raw)) return false;
  out = w.Src(raw);
  return true;
}
bool RuleAlpha(const TWalk& w, int32_t i, uint32_t d, uint32_t& out) {
  const uint32_t raw = w.RawSrc(i);
  if (w.Keyed(raw)) return false;
  const uint32_t s = w.Src(raw);
  // A converted source equal to the destination skips the blend and the store.
  if (s == d) return false;
  out = BlendPixel(*w.J.DstFormat, s, d, w.J.Amount);
  return true;
}
bool RuleMask(const TWalk& w, int32_t i, uint32_t d, uint32_t& out) {
  const uint32_t m = w.Mask(i);
  if (m == 0) return false;
  const uint32_t s = w.Src(w.RawSrc(i));
  // A full mask of 255 writes the source outright, even when it equals the destination. Values
  // 1..254 use the mask itself as the blend weight.
  if (m == 255) {
    out = s;
    return true;
  }
  if (s == d) return false;
  out = BlendPixel(*w.J.DstFormat, s, d, m);
  return true;
}
bool RuleAlphaMask(const TWalk& w, int32_t i, uint32_t d, uint32_t& out) {
  const uint32_t m = w.Mask(i);
  if (m == 0) return false;
  // The mask and the opacity are combined into one weight. A zero weight returns before the source
  // is read or converted.
  const uint32_t weight = MaskWeight(m, w.J.Amount);
  if (weight == 0) return false;
  const uint32_t s = w.Src(w.RawSrc(i));
  if (s == d) return false;
  out = BlendPixel(*w.J.DstFormat, s, d, weight);
  return true;
}
bool RuleAdd(const TWalk& w, int32_t i, uint32_t d, uint32_t& out) {
  const uint32_t raw = w.RawSrc(i);
  if (w.Keyed(raw)) return false;
  const uint32_t s = w.Src(raw);
  // An 8-bit destination adds the source unscaled.
  out = w.J.DstFormat->Bits == 8 ? std::min(255u, d + s)
                                 : AddScaledPixel(*w.J.DstFormat, d, s, w.J.Amount);
  return true;
}
bool RuleAddMask(const TWalk& w, int32_t i, uint32_t d, uint32_t& out) {
  const uint32_t m = w.Mask(i);
  if (m == 0) return false;
  const uint32_t weight = MaskWeight(m, w.J.Amount);
  if (weight == 0) return false;
  // There is no key test and no skip for an equal pixel here; only a zero mask or zero weight
  // leaves the pixel alone.
  out = AddScaledPixel(*w.J.DstFormat, d, w.Src(w.RawSrc(i)), weight);
  return true;
}
bool RuleFillAlpha(const TWalk& w, int32_t, uint32_t d, uint32_t& out) {
  if (d == w.J.Color) return false;
  out = BlendPixel(*w.J.DstFormat, w.J.Color, d, w.J.Amount);
  return true;
}
bool RuleFillAdd(const TWalk& w, int32_t, uint32_t d, uint32_t& out) {
  out = AddPixel(*w.J.DstFormat, d, w.J.Color);
  return true;
}
bool RuleFillSub(const TWalk& w, int32_t, uint32_t d, uint32_t& out) {
  out = SubPixel(*w.J.DstFormat, d, w.J.Color);
  return true;
}
bool RuleFillMask(const TWalk& w, int32_t i, uint32_t d, uint32_t& out) {
  const uint32_t m = w.Mask(i);
  if (m == 0 || d == w.J.Color) return false;
  const uint32_t a = w.J.Amount;
  uint32_t weight;
  // At opacity 255 the mask is the weight. Word-storage formats scale it by shifting, so m 200 and
  // a 128 give (200 × 128) >> 8 = 100. Other formats use MaskWeight.
  if (a == 255) weight = m;
  else if (w.J.DstFormat->WordStorage()) weight = (m * a) >> 8;
  else weight = MaskWeight(m, a);
  out = BlendPixel(*w.J.DstFormat, w.J.Color, d, weight);
  return true;
}

// Without Under, the row is read from Dst and only pixels whose rule returns true are stored. With
// Under, each pixel is read from Under and every Dst pixel is stored.
template <bool (*Rule)(const TWalk&, int32_t, uint32_t, uint32_t&)>
void RunRow(const TRowJob& j) {
  const TWalk w(j);
  for (int32_t i = 0; i < j.Count; ++i) {
    uint8_t* p = w.Dst(i);
    if (j.Under == nullptr) {
      uint32_t out;
      if (Rule(w, i, LoadPixel(p, w.DstBytes), out)) StorePixel(p, w.DstBytes, out);
      continue;
    }
    const uint32_t under = LoadPixel(j.Under + static_cast<intptr_t>(i) * w.DstBytes, w.DstBytes);
    uint32_t out = under;
    // A declined pixel stores the under value, so the whole destination row is still written.
    if (!Rule(w, i, under, out)) out = under;
    StorePixel(p, w.DstBytes, out);
  }
}

// ReferenceKernel indexes this table by the enum value, so the entries must stay in TRowOp order.
// Count itself has no entry.
constexpr TRowKernel kReference[kRowOpCount] = {
    RunRow<RuleCopy>,      RunRow<RuleCopyKey>,   RunRow<RuleAlpha>,   RunRow<RuleMask>,
    RunRow<RuleAlphaMask>, RunRow<RuleAdd>,       RunRow<RuleAddMask>, RunRow<RuleFillAlpha>,
    RunRow<RuleFillAdd>,   RunRow<RuleFillSub>,   RunRow<RuleFillMask>,
};

}  // namespace

TRowKernel ReferenceKernel(TRowOp op) { return kReference[static_cast<int>(op)]; }

// A SIMD table is used only on x86-64, and only when both formats have the same depth of 32, 16 or
// 15 bits. Depth 32 maps to row 0, 16 to row 1 and 15 to row 2. A 16-bit destination with a 32-bit
// source, or the Reference level, gets the reference kernel.
TRowKernel SelectKernel(TRowOp op, const TPixelFormat& dst, const TPixelFormat& src) {
#if defined(__x86_64__)
  if (dst.Bits == src.Bits && (dst.Bits == 32 || dst.Bits == 16 || dst.Bits == 15)) {
    const int format = dst.Bits == 32 ? 0 : dst.Bits == 16 ? 1 : 2;
    switch (TSimdDispatch::Instance().Level()) {
      case TSimdLevel::Avx2: return kAvx2Kernels[format][static_cast<int>(op)];
      case TSimdLevel::Sse2: return kSse2Kernels[format][static_cast<int>(op)];
      case TSimdLevel::Reference: break;
    }
  }
#endif
  return ReferenceKernel(op);
}

}  // namespace opal
