/*
 * Draws nothing itself: every drawing operation is passed on to Target, with each row of the area
 * shifted sideways by its own entry in RowOffsets. All coordinates, the clip and WaveRect
 * (OriginX, OriginY, Width_ × Height_) are in Target's coordinates. Forward finds the requested
 * rows inside the clip and splits them into runs of rows that share one offset. For each run it
 * clips Target to that run's strip, moved by the offset, and repeats the whole operation with its
 * x coordinates moved the same way. Target's clip is saved in SavedClip and restored afterwards,
 * and clip changes made here are mirrored onto Target.
 */
#include "raster/dibx_wave.h"

#include <algorithm>

namespace opal {

namespace {

// Saturates a 64-bit sum to int32, so moving a coordinate near the limits cannot wrap: INT32_MAX +
// 5 gives INT32_MAX.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Only left and right move, since rows are shifted sideways and never up or down.
TRect Moved(const TRect& r, int32_t dx) { return {Clamp32(int64_t{r.Left} + dx), r.Top, Clamp32(int64_t{r.Right} + dx), r.Bottom}; }

int32_t MovedX(int32_t x, int32_t dx) { return Clamp32(int64_t{x} + dx); }

}  // namespace

// Pixels are in Target's format when there is one, as every drawing lands there.
int32_t TDIBXWave::ColorToPixel(int32_t colour) const {
  return Target != nullptr ? Target->ColorToPixel(colour) : TCustomDIBX::ColorToPixel(colour);
}

// The bit count is ignored because nothing is stored. Negative sizes become 0, the height is
// capped at kMaxRows, and every row offset is reset to 0, so a freshly sized area draws unshifted.
void TDIBXWave::SetSize(int32_t width, int32_t height, int32_t) {
  Width_ = std::max(0, width);
  Height_ = std::clamp(height, 0, kMaxRows);
  RowOffsets.assign(static_cast<size_t>(Height_), 0);
}

// E.g. origin (10, 20) and 100 × 50 give {10, 20, 110, 70}; the clamp keeps Right and Bottom
// within int32.
TRect TDIBXWave::WaveRect() const {
  return {OriginX, OriginY, Clamp32(int64_t{OriginX} + Width_), Clamp32(int64_t{OriginY} + Height_)};
}

TRect TDIBXWave::EffectiveClip() const {
  // Right == 0 marks no clip, as in the base class; a set clip is still cut to the area.
  if (ClipRect.Right == 0) return WaveRect();
  return Intersect(ClipRect, WaveRect());
}

void TDIBXWave::ResetClip() {
  ClipRect.Right = 0;
  // Target's clip is reset too, so the two stay in step.
  if (Target != nullptr) Target->ResetClip();
}

void TDIBXWave::AddClipRect(const TRect& rect) {
  // The rectangle is first cut to the area, so a part outside adds nothing. The clip grows as the
  // bounding box of what was added, so two rectangles that lie apart also cover the gap between
  // them.
  const TRect r = Intersect(rect, WaveRect());
  if (!r.IsEmpty()) ClipRect = ClipRect.Right == 0 ? r : BoundingBox(ClipRect, r);
  // Target receives the combined clip even when nothing was added.
  if (Target != nullptr) Target->SetClipRect(ClipRect);
}

template <class F>
void TDIBXWave::Forward(int64_t top, int64_t bottom, F&& draw) {
  if (Target == nullptr) return;
  const TRect clip = EffectiveClip();
  // Bounds are 64-bit so ForwardAll's INT32_MIN..INT32_MAX and sums with OriginY cannot overflow.
  // The clip lies inside WaveRect and the bottom is also capped at OriginY + RowOffsets.size(), so
  // row − OriginY below indexes RowOffsets within its size.
  top = std::max<int64_t>(top, clip.Top);
  bottom = std::min<int64_t>({bottom, clip.Bottom, int64_t{OriginY} + static_cast<int64_t>(RowOffsets.size())});
  if (top >= bottom || clip.IsEmpty()) return;
  // Target's own clip is kept to be restored. Its effective clip bounds every strip, so a shifted
  // strip never widens what Target allowed.
  SavedClip = Target->ClipRect;
  const TRect outer = Target->EffectiveClip();
  // E.g. offsets {0, 0, 3, 3, 3, -1} from row OriginY draw three times: two rows at dx 0, three at
  // dx 3 and one at dx −1.
  for (int64_t row = top; row < bottom;) {
    const int32_t dx = RowOffsets[static_cast<size_t>(row - OriginY)];
    int64_t end = row + 1;
    while (end < bottom && RowOffsets[static_cast<size_t>(end - OriginY)] == dx) ++end;
    // The clip is moved with the pixels, so a strip covers where its rows land after the shift
    // rather than where they were.
    TRect strip = Moved(clip, dx);
    strip.Top = static_cast<int32_t>(row), strip.Bottom = static_cast<int32_t>(end);
    strip = Intersect(strip, outer);
    if (!strip.IsEmpty()) {
      Target->SetClipRect(strip);
      // The whole operation is repeated for each run; Target's clip keeps only the strip's rows of
      // it.
      draw(dx);
    }
    row = end;
  }
  // Target ends with the clip it had before the call.
  Target->SetClipRect(SavedClip);
}

template <class F>
void TDIBXWave::ForwardAt(int32_t y, const TRect& srcRect, F&& draw) {
  // Rows y up to y plus the source height; an inverted source rectangle covers none. E.g. y = 5
  // and srcRect rows 2..10 cover rows 5..13.
  Forward(y, int64_t{y} + std::max<int64_t>(0, int64_t{srcRect.Bottom} - srcRect.Top), draw);
}

template <class F>
void TDIBXWave::ForwardIn(const TRect& destRect, F&& draw) {
  // The rows of the destination; the callers move its left and right per run.
  Forward(destRect.Top, destRect.Bottom, draw);
}

template <class F>
void TDIBXWave::ForwardAll(F&& draw) {
  // Every row of the clip, for operations whose covered rows are not worked out here; they repeat
  // once per run of equal offsets.
  Forward(INT32_MIN, INT32_MAX, draw);
}

// Covers the whole area through FillRect, so it is shifted and clipped like any other fill.
void TDIBXWave::Clear(uint32_t pixel) { FillRect(WaveRect(), pixel); }

void TDIBXWave::FillRect(const TRect& rect, uint32_t pixel) {
  // Only the rectangle moves; the pixel value passes unchanged in Target's format.
  ForwardIn(rect, [&](int32_t dx) { Target->FillRect(Moved(rect, dx), pixel); });
}
void TDIBXWave::FillRectAlpha(const TRect& rect, uint32_t pixel, int32_t opacity) {
  ForwardIn(rect, [&](int32_t dx) { Target->FillRectAlpha(Moved(rect, dx), pixel, opacity); });
}
void TDIBXWave::FillRectAdd(const TRect& rect, uint32_t pixel) {
  ForwardIn(rect, [&](int32_t dx) { Target->FillRectAdd(Moved(rect, dx), pixel); });
}
void TDIBXWave::FillRectSub(const TRect& rect, uint32_t pixel) {
  ForwardIn(rect, [&](int32_t dx) { Target->FillRectSub(Moved(rect, dx), pixel); });
}
void TDIBXWave::FrameRect(const TRect& rect, int32_t thickness, uint32_t pixel) {
  ForwardIn(rect, [&](int32_t dx) { Target->FrameRect(Moved(rect, dx), thickness, pixel); });
}
void TDIBXWave::FrameRectAlpha(const TRect& rect, int32_t thickness, uint32_t pixel, int32_t opacity) {
  ForwardIn(rect, [&](int32_t dx) { Target->FrameRectAlpha(Moved(rect, dx), thickness, pixel, opacity); });
}
void TDIBXWave::FrameRectAdd(const TRect& rect, int32_t thickness, uint32_t pixel) {
  ForwardIn(rect, [&](int32_t dx) { Target->FrameRectAdd(Moved(rect, dx), thickness, pixel); });
}

void TDIBXWave::Assign(TCustomDIBX* src) {
  // Always draws, as there is no storage to copy bytes into; (0, 0) is in Target's coordinates,
  // not the area's.
  if (src != nullptr) Draw(0, 0, false, false, false, src->BoundsRect(), src);
}

void TDIBXWave::Draw(int32_t x, int32_t y, bool flipV, bool flipH, bool useKey, const TRect& srcRect,
                     TCustomDIBX* src) {
  // Only x moves by the run's offset; y and the source rectangle pass unchanged.
  ForwardAt(y, srcRect, [&](int32_t dx) { Target->Draw(MovedX(x, dx), y, flipV, flipH, useKey, srcRect, src); });
}
void TDIBXWave::DrawMask(int32_t x, int32_t y, TCustomDIBX* mask, bool flipV, bool flipH, const TRect& srcRect,
                         TCustomDIBX* src) {
  ForwardAt(y, srcRect, [&](int32_t dx) { Target->DrawMask(MovedX(x, dx), y, mask, flipV, flipH, srcRect, src); });
}
void TDIBXWave::DrawAlpha(int32_t x, int32_t y, int32_t opacity, bool flipV, bool flipH, bool useKey,
                          const TRect& srcRect, TCustomDIBX* src) {
  ForwardAt(y, srcRect,
            [&](int32_t dx) { Target->DrawAlpha(MovedX(x, dx), y, opacity, flipV, flipH, useKey, srcRect, src); });
}
void TDIBXWave::DrawAlphaMask(int32_t x, int32_t y, int32_t opacity, TCustomDIBX* mask, bool flipV, bool flipH,
                              const TRect& srcRect, TCustomDIBX* src) {
  ForwardAt(y, srcRect,
            [&](int32_t dx) { Target->DrawAlphaMask(MovedX(x, dx), y, opacity, mask, flipV, flipH, srcRect, src); });
}
void TDIBXWave::DrawAdd(int32_t x, int32_t y, int32_t amount, bool flipV, bool flipH, bool useKey,
                        const TRect& srcRect, TCustomDIBX* src) {
  ForwardAt(y, srcRect,
            [&](int32_t dx) { Target->DrawAdd(MovedX(x, dx), y, amount, flipV, flipH, useKey, srcRect, src); });
}
void TDIBXWave::DrawAddMask(int32_t x, int32_t y, int32_t amount, TCustomDIBX* mask, bool flipV, bool flipH,
                            const TRect& srcRect, TCustomDIBX* src) {
  ForwardAt(y, srcRect,
            [&](int32_t dx) { Target->DrawAddMask(MovedX(x, dx), y, amount, mask, flipV, flipH, srcRect, src); });
}

void TDIBXWave::DrawRotate(int32_t cx, int32_t cy, int32_t opacity, bool flipV, bool flipH, bool useKey,
                           int32_t angle, int32_t pivotY, int32_t pivotX, const TRect& srcRect, TCustomDIBX* src,
                           int32_t scaleY, int32_t scaleX) {
  // The rows a rotated picture covers are not computed here, so every run of the clip repeats the
  // rotation; only the centre moves.
  ForwardAll([&](int32_t dx) {
    Target->DrawRotate(MovedX(cx, dx), cy, opacity, flipV, flipH, useKey, angle, pivotY, pivotX, srcRect, src, scaleY,
                       scaleX);
  });
}
void TDIBXWave::DrawRotateMask(int32_t cx, int32_t cy, int32_t opacity, bool flipV, bool flipH, TCustomDIBX* mask,
                               int32_t angle, int32_t pivotY, int32_t pivotX, const TRect& srcRect, TCustomDIBX* src,
                               int32_t scaleY, int32_t scaleX) {
  ForwardAll([&](int32_t dx) {
    Target->DrawRotateMask(MovedX(cx, dx), cy, opacity, flipV, flipH, mask, angle, pivotY, pivotX, srcRect, src,
                           scaleY, scaleX);
  });
}

void TDIBXWave::StretchDraw(const TRect& destRect, TCustomDIBX* src, int32_t opacity, bool flipV, bool flipH,
                            bool useKey, const TRect& srcRect) {
  // The destination moves and keeps its size, so the stretch factor is the same for every run.
  ForwardIn(destRect, [&](int32_t dx) {
    Target->StretchDraw(Moved(destRect, dx), src, opacity, flipV, flipH, useKey, srcRect);
  });
}
void TDIBXWave::StretchDrawMask(const TRect& destRect, TCustomDIBX* src, int32_t opacity, TCustomDIBX* mask,
                                bool flipV, bool flipH, const TRect& srcRect) {
  ForwardIn(destRect, [&](int32_t dx) {
    Target->StretchDrawMask(Moved(destRect, dx), src, opacity, mask, flipV, flipH, srcRect);
  });
}
void TDIBXWave::StretchDrawAdd(const TRect& destRect, TCustomDIBX* src, int32_t amount, bool flipV, bool flipH,
                               bool useKey, const TRect& srcRect) {
  ForwardIn(destRect, [&](int32_t dx) {
    Target->StretchDrawAdd(Moved(destRect, dx), src, amount, flipV, flipH, useKey, srcRect);
  });
}
void TDIBXWave::StretchDrawAddMask(const TRect& destRect, TCustomDIBX* src, int32_t amount, TCustomDIBX* mask,
                                   bool flipV, bool flipH, const TRect& srcRect) {
  ForwardIn(destRect, [&](int32_t dx) {
    Target->StretchDrawAddMask(Moved(destRect, dx), src, amount, mask, flipV, flipH, srcRect);
  });
}

void TDIBXWave::DrawMonoReduced(int32_t x, int32_t y, int32_t factor, int32_t opacity, bool flipV, bool flipH,
                                uint32_t pixel, const TRect& srcRect, TCustomDIBX* src) {
  // Like the rotations, every run of the clip repeats the reduced drawing.
  ForwardAll([&](int32_t dx) {
    Target->DrawMonoReduced(MovedX(x, dx), y, factor, opacity, flipV, flipH, pixel, srcRect, src);
  });
}
void TDIBXWave::DrawLevelsReduced(int32_t x, int32_t y, int32_t factor, int32_t opacity, bool flipV, bool flipH,
                                  const std::array<uint32_t, 3>& colours, const TRect& srcRect, TCustomDIBX* src) {
  ForwardAll([&](int32_t dx) {
    Target->DrawLevelsReduced(MovedX(x, dx), y, factor, opacity, flipV, flipH, colours, srcRect, src);
  });
}

void TDIBXWave::TileDraw(const TRect& destRect, int32_t gapX, int32_t offsetY, int32_t offsetX, bool useKey,
                         const TRect& srcRect, TCustomDIBX* src, int32_t gapY) {
  // Only the destination rectangle moves; offsets and gaps pass unchanged to Target.
  ForwardIn(destRect, [&](int32_t dx) {
    Target->TileDraw(Moved(destRect, dx), gapX, offsetY, offsetX, useKey, srcRect, src, gapY);
  });
}
void TDIBXWave::TileDrawAlpha(const TRect& destRect, int32_t gapX, int32_t offsetY, int32_t offsetX, int32_t opacity,
                              bool useKey, const TRect& srcRect, TCustomDIBX* src, int32_t gapY) {
  ForwardIn(destRect, [&](int32_t dx) {
    Target->TileDrawAlpha(Moved(destRect, dx), gapX, offsetY, offsetX, opacity, useKey, srcRect, src, gapY);
  });
}
void TDIBXWave::TileDrawAdd(const TRect& destRect, int32_t gapX, int32_t offsetY, int32_t offsetX, int32_t amount,
                            bool useKey, const TRect& srcRect, TCustomDIBX* src, int32_t gapY) {
  ForwardIn(destRect, [&](int32_t dx) {
    Target->TileDrawAdd(Moved(destRect, dx), gapX, offsetY, offsetX, amount, useKey, srcRect, src, gapY);
  });
}
void TDIBXWave::TileDrawMask(const TRect& destRect, int32_t gapX, int32_t offsetY, int32_t offsetX,
                             TCustomDIBX* mask, const TRect& srcRect, TCustomDIBX* src, int32_t gapY) {
  ForwardIn(destRect, [&](int32_t dx) {
    Target->TileDrawMask(Moved(destRect, dx), gapX, offsetY, offsetX, mask, srcRect, src, gapY);
  });
}
void TDIBXWave::TileDrawAlphaMask(const TRect& destRect, int32_t gapX, int32_t offsetY, int32_t offsetX,
                                  int32_t opacity, TCustomDIBX* mask, const TRect& srcRect, TCustomDIBX* src,
                                  int32_t gapY) {
  ForwardIn(destRect, [&](int32_t dx) {
    Target->TileDrawAlphaMask(Moved(destRect, dx), gapX, offsetY, offsetX, opacity, mask, srcRect, src, gapY);
  });
}
void TDIBXWave::TileDrawAddMask(const TRect& destRect, int32_t gapX, int32_t offsetY, int32_t offsetX,
                                int32_t amount, TCustomDIBX* mask, const TRect& srcRect, TCustomDIBX* src,
                                int32_t gapY) {
  ForwardIn(destRect, [&](int32_t dx) {
    Target->TileDrawAddMask(Moved(destRect, dx), gapX, offsetY, offsetX, amount, mask, srcRect, src, gapY);
  });
}
void TDIBXWave::TileStretchDraw(const TRect& destRect, int32_t stepX, int32_t offsetY, int32_t offsetX,
                                int32_t blend, bool useKey, const TRect& srcRect, TCustomDIBX* src, int32_t zoomY,
                                int32_t zoomX, int32_t stepY) {
  // Zooms and steps pass unchanged; each run draws the same tiling moved sideways.
  ForwardIn(destRect, [&](int32_t dx) {
    Target->TileStretchDraw(Moved(destRect, dx), stepX, offsetY, offsetX, blend, useKey, srcRect, src, zoomY, zoomX,
                            stepY);
  });
}
void TDIBXWave::TileStretchDrawMask(const TRect& destRect, int32_t stepX, int32_t offsetY, int32_t offsetX,
                                    int32_t blend, TCustomDIBX* mask, const TRect& srcRect, TCustomDIBX* src,
                                    int32_t zoomY, int32_t zoomX, int32_t stepY) {
  ForwardIn(destRect, [&](int32_t dx) {
    Target->TileStretchDrawMask(Moved(destRect, dx), stepX, offsetY, offsetX, blend, mask, srcRect, src, zoomY,
                                zoomX, stepY);
  });
}
void TDIBXWave::FrameTile(const TRect& rect, int32_t thickness, int32_t offsetY, int32_t offsetX, TCustomDIBX* src) {
  // The frame's rows are those of rect; each run draws the full frame and keeps only its strip.
  ForwardIn(rect, [&](int32_t dx) { Target->FrameTile(Moved(rect, dx), thickness, offsetY, offsetX, src); });
}

void TDIBXWave::DrawIndexed4(int32_t x, int32_t y, const uint32_t* colourTable, int32_t blend, bool flipV, bool flipH,
                             const TRect& srcRect, TCustomDIBX* src) {
  // Rows follow srcRect as for Draw; the colour table passes unchanged.
  ForwardAt(y, srcRect, [&](int32_t dx) {
    Target->DrawIndexed4(MovedX(x, dx), y, colourTable, blend, flipV, flipH, srcRect, src);
  });
}
void TDIBXWave::DrawIndexedAdd(int32_t x, int32_t y, const uint32_t* colourTable, int32_t amount, bool flipV,
                               bool flipH, const TRect& srcRect, TCustomDIBX* src) {
  ForwardAt(y, srcRect, [&](int32_t dx) {
    Target->DrawIndexedAdd(MovedX(x, dx), y, colourTable, amount, flipV, flipH, srcRect, src);
  });
}
void TDIBXWave::StretchDrawIndexed(const TRect& destRect, TCustomDIBX* src, const uint32_t* colourTable,
                                   int32_t opacity, bool flipV, bool flipH, const TRect& srcRect) {
  // Like StretchDraw, the moved destination keeps its size.
  ForwardIn(destRect, [&](int32_t dx) {
    Target->StretchDrawIndexed(Moved(destRect, dx), src, colourTable, opacity, flipV, flipH, srcRect);
  });
}

void TDIBXWave::ZoomTile(const TRect& destRect, int32_t zoomX, int32_t blend, bool flipV, bool flipH, int32_t offsetY,
                         int32_t offsetX, TCustomDIBX* src, int32_t zoomY) {
  // Source, zooms and offsets pass unchanged; only the destination moves.
  ForwardIn(destRect, [&](int32_t dx) {
    Target->ZoomTile(Moved(destRect, dx), zoomX, blend, flipV, flipH, offsetY, offsetX, src, zoomY);
  });
}
void TDIBXWave::ZoomTileMask(const TRect& destRect, int32_t zoomX, int32_t blend, bool flipV, bool flipH,
                             int32_t offsetY, int32_t offsetX, TCustomDIBX* src, int32_t zoomY, TCustomDIBX* mask) {
  ForwardIn(destRect, [&](int32_t dx) {
    Target->ZoomTileMask(Moved(destRect, dx), zoomX, blend, flipV, flipH, offsetY, offsetX, src, zoomY, mask);
  });
}
void TDIBXWave::TileFill(const TRect& rect, TCustomDIBX* src, bool flipV, bool flipH, int32_t offsetY,
                         int32_t offsetX) {
  // As with ZoomTile, only the rectangle moves.
  ForwardIn(rect, [&](int32_t dx) { Target->TileFill(Moved(rect, dx), src, flipV, flipH, offsetY, offsetX); });
}

void TDIBXWave::FillMask(int32_t x, int32_t y, int32_t opacity, uint32_t pixel, bool flipV, bool flipH,
                         const TRect& srcRect, TCustomDIBX* mask) {
  // The rows are those of srcRect within the mask, placed from y.
  ForwardAt(y, srcRect,
            [&](int32_t dx) { Target->FillMask(MovedX(x, dx), y, opacity, pixel, flipV, flipH, srcRect, mask); });
}

}  // namespace opal
