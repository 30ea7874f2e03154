/*
 * Implements TCellPicture on a TOpalImageList whose frame 0 holds the strip's pixels and its
 * optional mask. Load fills the list from the cache. The size queries, Opaque and Tile each read
 * frame 0 afresh on every call, so with no picture loaded they answer 0, true or draw nothing.
 * Tile takes the cell rectangle from CellWidth and CellHeight, lays copies on a grid fixed by the
 * anchor, and picks a draw call by mask presence and alpha.
 */
#include "components/cell_picture.h"

#include <algorithm>
#include <exception>

#include "common/diagnostics.h"
#include "components/brio_collection.h"
#include "raster/custom_dibx.h"

namespace opal {

namespace {

// The first copy position at or before `from` on the grid anchor + k·step.
int64_t FirstCopy(int64_t from, int64_t anchor, int64_t step) {
  // C++ % truncates toward zero, so when `from` lies below the anchor the remainder is negative,
  // and adding step brings it into 0 … step−1. Example: from 5, anchor 10, step 8 gives (5−10)%8 =
  // −5, so r = 3 and the result is 2, the copy at 10 − 8. Step must be positive; Tile checks this
  // before calling.
  int64_t r = (from - anchor) % step;
  if (r < 0) r += step;
  return from - r;
}

}  // namespace

void TCellPicture::Load(TBrioCollection* cache, const std::string& name) {
  // The list is cleared and the name recorded before the early return. An empty name or a missing
  // cache therefore leaves no picture, while Source still reports the name.
  List_.Clear();
  Source_ = name;
  if (name.empty() || cache == nullptr) return;
  try {
    List_.Load(*cache, name, false);
  } catch (const std::exception& e) {
    // A load failure is reported here and not passed on to the caller.
    ReportError("picture " + name + ": " + e.what());
  }
}

bool TCellPicture::Loaded() const {
  TOpalImageData* d = List_.Data(0);
  return d != nullptr && d->Pixels() != nullptr && !d->Pixels()->Empty();
}

int32_t TCellPicture::CellWidth() const {
  TOpalImageData* d = List_.Data(0);
  TCustomDIBX* p = d != nullptr ? d->Pixels() : nullptr;
  // Integer division drops leftover columns. For example, width 100 over 3 cells gives 33.
  return p != nullptr ? p->Width() / Cells_ : 0;
}

int32_t TCellPicture::CellHeight() const {
  TOpalImageData* d = List_.Data(0);
  TCustomDIBX* p = d != nullptr ? d->Pixels() : nullptr;
  return p != nullptr ? p->Height() : 0;
}

bool TCellPicture::HasMask() const {
  TOpalImageData* d = List_.Data(0);
  return d != nullptr && d->Mask() != nullptr;
}

bool TCellPicture::Opaque(int32_t cell, int32_t x, int32_t y) const {
  TOpalImageData* d = List_.Data(0);
  TCustomDIBX* mask = d != nullptr ? d->Mask() : nullptr;
  if (mask == nullptr) return true;
  const int32_t cw = CellWidth();
  // Points outside the cell count as transparent, so a neighbouring cell's mask is never read.
  if (x < 0 || y < 0 || x >= cw || y >= CellHeight()) return false;
  // The 64-bit product cannot overflow before it is checked against the mask width. Example: cell
  // 2, cw 33, x 5 reads mask column 71.
  const int64_t mx = int64_t{cell} * cw + x;
  if (mx >= mask->Width() || y >= mask->Height()) return false;
  return mask->GetPixel(static_cast<int32_t>(mx), y) > 127;
}

void TCellPicture::Tile(TCustomDIBX& canvas, int32_t cell, const TRect& dest, int64_t anchorX, int64_t anchorY,
                        int32_t alpha, bool flipH, bool flipV) const {
  TOpalImageData* d = List_.Data(0);
  TCustomDIBX* src = d != nullptr ? d->Pixels() : nullptr;
  const int32_t cw = CellWidth(), ch = CellHeight();
  // A cell outside 0 … Cells_−1, or an alpha of 0 or less, draws nothing.
  if (src == nullptr || cw <= 0 || ch <= 0 || alpha <= 0 || cell < 0 || cell >= Cells_) return;
  const TRect clip = Intersect(canvas.EffectiveClip(), dest);
  if (clip.IsEmpty()) return;
  TCustomDIBX* mask = d->Mask();
  const bool key = src->TransparentColor != -1;
  // Clamping at 511 keeps the additive strength a − 256 within 0 … 255.
  const int32_t a = std::min(alpha, 511);
  const TRect part{cell * cw, 0, cell * cw + cw, ch};
  // The canvas clip is narrowed to the intersection while drawing and restored afterwards. Copies
  // that start left of or above dest are therefore cut at its edges.
  const TRect saved = canvas.ClipRect;
  canvas.SetClipRect(clip);
  // Starting from the grid copy at or before the clip's edge makes the partial copies along the
  // top and left appear. Copies then advance by one cell until they pass the clip.
  for (int64_t y = FirstCopy(clip.Top, anchorY, ch); y < clip.Bottom; y += ch) {
    for (int64_t x = FirstCopy(clip.Left, anchorX, cw); x < clip.Right; x += cw) {
      const auto cx = static_cast<int32_t>(x), cy = static_cast<int32_t>(y);
      if (mask != nullptr) {
        if (a == 255) canvas.DrawMask(cx, cy, mask, flipV, flipH, part, src);
        else if (a > 255) canvas.DrawAddMask(cx, cy, a - 256, mask, flipV, flipH, part, src);
        else canvas.DrawAlphaMask(cx, cy, a, mask, flipV, flipH, part, src);
      } else {
        if (a == 255) canvas.Draw(cx, cy, flipV, flipH, key, part, src);
        else if (a > 255) canvas.DrawAdd(cx, cy, a - 256, flipV, flipH, key, part, src);
        else canvas.DrawAlpha(cx, cy, a, flipV, flipH, key, part, src);
      }
    }
  }
  canvas.SetClipRect(saved);
}

}  // namespace opal
