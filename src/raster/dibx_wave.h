// TDIBXWave: a pixel buffer without pixels that forwards every drawing
// operation to a target buffer, shifting each row sideways by an offset of
// its own, so what is drawn into it appears waved.
//
// Contract:
// - Coordinates are the target's. The wave covers the rectangle of its size
//   at (OriginX, OriginY); row r of the target uses RowOffsets[r − OriginY],
//   and rows outside the offsets are not drawn.
// - An operation is forwarded once per strip of consecutive rows with one
//   offset (within the rows it can touch), with its destination moved by
//   the offset and the target's clip set to the strip: the wave's own clip
//   (in unshifted coordinates) moved by the offset, cut by the target's
//   clip as it was. The target's clip is restored after every operation.
// - Without a target nothing is drawn. The target is not owned.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/custom_dibx.h"

namespace opal {

class TDIBXWave : public TCustomDIBX {
 public:
  TCustomDIBX* Target = nullptr;
  TRect SavedClip;
  // The buffer is at most as tall as the largest stage; rows below that
  // are not drawn.
  static constexpr int32_t kMaxRows = 8192;
  std::vector<int32_t> RowOffsets;
  int32_t OriginX = 0, OriginY = 0;

  bool Empty() const override { return Target == nullptr || TCustomDIBX::Empty(); }
  int32_t BitCount() const override { return Target != nullptr ? Target->BitCount() : 0; }
  int32_t SurfaceBitCount() const override { return Target != nullptr ? Target->SurfaceBitCount() : 0; }
  int32_t ColorToPixel(int32_t colour) const override;
  // Records the size (negative sides as 0) and sizes the offsets.
  void SetSize(int32_t width, int32_t height, int32_t bitCount) override;
  // The wave's rectangle on the target, cut by its clip when one is set.
  TRect EffectiveClip() const override;
  TRect WaveRect() const;

  void ResetClip() override;
  void AddClipRect(const TRect& rect) override;

  void Clear(uint32_t pixel) override;
  void FillRect(const TRect& rect, uint32_t pixel) override;
  void FillRectAlpha(const TRect& rect, uint32_t pixel, int32_t opacity) override;
  void FillRectAdd(const TRect& rect, uint32_t pixel) override;
  void FillRectSub(const TRect& rect, uint32_t pixel) override;
  void FrameRect(const TRect& rect, int32_t thickness, uint32_t pixel) override;
  void FrameRectAlpha(const TRect& rect, int32_t thickness, uint32_t pixel, int32_t opacity) override;
  void FrameRectAdd(const TRect& rect, int32_t thickness, uint32_t pixel) override;
  void Assign(TCustomDIBX* src) override;

  void Draw(int32_t x, int32_t y, bool flipV, bool flipH, bool useKey, const TRect& srcRect,
            TCustomDIBX* src) override;
  void DrawMask(int32_t x, int32_t y, TCustomDIBX* mask, bool flipV, bool flipH, const TRect& srcRect,
                TCustomDIBX* src) override;
  void DrawAlpha(int32_t x, int32_t y, int32_t opacity, bool flipV, bool flipH, bool useKey, const TRect& srcRect,
                 TCustomDIBX* src) override;
  void DrawAlphaMask(int32_t x, int32_t y, int32_t opacity, TCustomDIBX* mask, bool flipV, bool flipH,
                     const TRect& srcRect, TCustomDIBX* src) override;
  void DrawAdd(int32_t x, int32_t y, int32_t amount, bool flipV, bool flipH, bool useKey, const TRect& srcRect,
               TCustomDIBX* src) override;
  void DrawAddMask(int32_t x, int32_t y, int32_t amount, TCustomDIBX* mask, bool flipV, bool flipH,
                   const TRect& srcRect, TCustomDIBX* src) override;
  void DrawRotate(int32_t cx, int32_t cy, int32_t opacity, bool flipV, bool flipH, bool useKey, int32_t angle,
                  int32_t pivotY, int32_t pivotX, const TRect& srcRect, TCustomDIBX* src, int32_t scaleY,
                  int32_t scaleX) override;
  void DrawRotateMask(int32_t cx, int32_t cy, int32_t opacity, bool flipV, bool flipH, TCustomDIBX* mask,
                      int32_t angle, int32_t pivotY, int32_t pivotX, const TRect& srcRect, TCustomDIBX* src,
                      int32_t scaleY, int32_t scaleX) override;
  void StretchDraw(const TRect& destRect, TCustomDIBX* src, int32_t opacity, bool flipV, bool flipH, bool useKey,
                   const TRect& srcRect) override;
  void StretchDrawMask(const TRect& destRect, TCustomDIBX* src, int32_t opacity, TCustomDIBX* mask, bool flipV,
                       bool flipH, const TRect& srcRect) override;
  void StretchDrawAdd(const TRect& destRect, TCustomDIBX* src, int32_t amount, bool flipV, bool flipH, bool useKey,
                      const TRect& srcRect) override;
  void StretchDrawAddMask(const TRect& destRect, TCustomDIBX* src, int32_t amount, TCustomDIBX* mask, bool flipV,
                          bool flipH, const TRect& srcRect) override;
  void DrawMonoReduced(int32_t x, int32_t y, int32_t factor, int32_t opacity, bool flipV, bool flipH,
                       uint32_t pixel, const TRect& srcRect, TCustomDIBX* src) override;
  void DrawLevelsReduced(int32_t x, int32_t y, int32_t factor, int32_t opacity, bool flipV, bool flipH,
                         const std::array<uint32_t, 3>& colours, const TRect& srcRect, TCustomDIBX* src) override;
  void TileDraw(const TRect& destRect, int32_t gapX, int32_t offsetY, int32_t offsetX, bool useKey,
                const TRect& srcRect, TCustomDIBX* src, int32_t gapY) override;
  void TileDrawAlpha(const TRect& destRect, int32_t gapX, int32_t offsetY, int32_t offsetX, int32_t opacity,
                     bool useKey, const TRect& srcRect, TCustomDIBX* src, int32_t gapY) override;
  void TileDrawAdd(const TRect& destRect, int32_t gapX, int32_t offsetY, int32_t offsetX, int32_t amount,
                   bool useKey, const TRect& srcRect, TCustomDIBX* src, int32_t gapY) override;
  void TileDrawMask(const TRect& destRect, int32_t gapX, int32_t offsetY, int32_t offsetX, TCustomDIBX* mask,
                    const TRect& srcRect, TCustomDIBX* src, int32_t gapY) override;
  void TileDrawAlphaMask(const TRect& destRect, int32_t gapX, int32_t offsetY, int32_t offsetX, int32_t opacity,
                         TCustomDIBX* mask, const TRect& srcRect, TCustomDIBX* src, int32_t gapY) override;
  void TileDrawAddMask(const TRect& destRect, int32_t gapX, int32_t offsetY, int32_t offsetX, int32_t amount,
                       TCustomDIBX* mask, const TRect& srcRect, TCustomDIBX* src, int32_t gapY) override;
  void TileStretchDraw(const TRect& destRect, int32_t stepX, int32_t offsetY, int32_t offsetX, int32_t blend,
                       bool useKey, const TRect& srcRect, TCustomDIBX* src, int32_t zoomY, int32_t zoomX,
                       int32_t stepY) override;
  void TileStretchDrawMask(const TRect& destRect, int32_t stepX, int32_t offsetY, int32_t offsetX, int32_t blend,
                           TCustomDIBX* mask, const TRect& srcRect, TCustomDIBX* src, int32_t zoomY, int32_t zoomX,
                           int32_t stepY) override;
  void FrameTile(const TRect& rect, int32_t thickness, int32_t offsetY, int32_t offsetX, TCustomDIBX* src) override;
  void DrawIndexed4(int32_t x, int32_t y, const uint32_t* colourTable, int32_t blend, bool flipV, bool flipH,
                    const TRect& srcRect, TCustomDIBX* src) override;
  void DrawIndexedAdd(int32_t x, int32_t y, const uint32_t* colourTable, int32_t amount, bool flipV, bool flipH,
                      const TRect& srcRect, TCustomDIBX* src) override;
  void StretchDrawIndexed(const TRect& destRect, TCustomDIBX* src, const uint32_t* colourTable, int32_t opacity,
                          bool flipV, bool flipH, const TRect& srcRect) override;
  void ZoomTile(const TRect& destRect, int32_t zoomX, int32_t blend, bool flipV, bool flipH, int32_t offsetY,
                int32_t offsetX, TCustomDIBX* src, int32_t zoomY) override;
  void ZoomTileMask(const TRect& destRect, int32_t zoomX, int32_t blend, bool flipV, bool flipH, int32_t offsetY,
                    int32_t offsetX, TCustomDIBX* src, int32_t zoomY, TCustomDIBX* mask) override;
  void TileFill(const TRect& rect, TCustomDIBX* src, bool flipV, bool flipH, int32_t offsetY,
                int32_t offsetX) override;
  void FillMask(int32_t x, int32_t y, int32_t opacity, uint32_t pixel, bool flipV, bool flipH, const TRect& srcRect,
                TCustomDIBX* mask) override;

 private:
  // Calls `draw(dx)` once per strip of rows top..bottom (target rows, cut
  // to the wave) with the target's clip set to the strip.
  template <class F>
  void Forward(int64_t top, int64_t bottom, F&& draw);
  // The rows a drawing at y of srcRect's height can touch.
  template <class F>
  void ForwardAt(int32_t y, const TRect& srcRect, F&& draw);
  template <class F>
  void ForwardIn(const TRect& destRect, F&& draw);
  // Operations whose reach is not worked out here (rotation, reduction)
  // run over every row of the wave.
  template <class F>
  void ForwardAll(F&& draw);
};

}  // namespace opal
