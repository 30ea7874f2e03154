// TCellPicture: one picture of a value control (slider bar, thumb, arrow
// buttons, gauge bar), a strip of equal cells side by side, taken from the
// image cache by file name. It answers its cell size, whether a point of a
// cell is opaque by its mask, and draws cells tiled over a rectangle with
// the image drawing rule of the control's alpha.
#pragma once

#include <cstdint>
#include <string>

#include "components/image_list.h"
#include "raster/rect.h"

namespace opal {

class TBrioCollection;
class TCustomDIBX;

class TCellPicture {
 public:
  explicit TCellPicture(int32_t cells) : Cells_(cells) {}

  // Releases the old picture and takes `name` from the cache (none when
  // the cache is missing or the name empty). A picture the project does
  // not know gets the cache's placeholder; a decoding failure is reported
  // once and leaves no picture.
  void Load(TBrioCollection* cache, const std::string& name);
  const std::string& Source() const { return Source_; }
  bool Loaded() const;
  // One cell: the picture's width divided by the cell count, its height.
  int32_t CellWidth() const;
  int32_t CellHeight() const;
  // True when the picture has no mask, or the mask pixel at (x, y) of cell
  // `cell` is above 127; false outside the cell.
  bool Opaque(int32_t cell, int32_t x, int32_t y) const;
  bool HasMask() const;

  // Tiles cell `cell` over `dest` (clipped to it and the canvas's clip),
  // the copies laid at anchorX + k·cw, anchorY + j·ch; mirrored
  // left-right or top-bottom inside each copy by the flips. `alpha`:
  // below 255 blended, 255 plain, from 256 additive with alpha − 256.
  void Tile(TCustomDIBX& canvas, int32_t cell, const TRect& dest, int64_t anchorX, int64_t anchorY, int32_t alpha,
            bool flipH = false, bool flipV = false) const;
  void ReleasePixels() { List_.ReleasePixels(); }

 private:
  int32_t Cells_;
  std::string Source_;
  mutable TOpalImageList List_;
};

}  // namespace opal
