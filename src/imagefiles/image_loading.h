// Filling pixel buffers from image files and saving them as bitmaps. The
// raster library cannot depend on the decoders, so these are free functions
// over TCustomDIBX.
#pragma once

#include <cstdint>
#include <string>

#include "imagefiles/dib_surface.h"

namespace opal {

class TStream;

// Decodes a ".bmp" file (extension compared ignoring case) into the buffer,
// which keeps its own depth. A missing file or another extension does
// nothing; decoder errors propagate.
void LoadDIBXFromFile(TCustomDIBX& buffer, const std::string& name);

// Recognises the stream by its signature: "BM" at offset 0 (bitmap), "PNG"
// at offset 1, "Brio" at offset 0 (layered file, read with `seed` as its
// tile seed, first frame only). The picture replaces the buffer's contents
// at the buffer's own depth; transparency and alpha are not used. A null
// stream or an unknown signature does nothing; an empty picture leaves the
// buffer's size alone.
void LoadDIBXFromStream(TCustomDIBX& buffer, TStream* stream, int32_t seed);

// The first picture of a stream LoadDIBXFromStream recognises, as decoded:
// its own depth and colour table. False for a null stream or an unknown
// signature; decoder errors propagate.
bool LoadPictureFromStream(TStream* stream, int32_t seed, TDIBSurface& picture);

// A picture's rows as grey levels, one row a call: the values an 8-bit
// buffer takes from it through CopySurfaceToDIBX (a palette value through
// its colour, every colour as the truncated mean of its channels at 8
// bits), without making that buffer.
class TGreyRows {
 public:
  // The picture must outlive this reader and stay unchanged.
  explicit TGreyRows(const TDIBSurface& picture);
  // Levels of pixels 0..count − 1 of row y (count at most the width).
  void Row(int32_t y, uint8_t* out, int32_t count) const;

 private:
  const TDIBSurface& Picture_;
  uint8_t Palette_[256] = {};  // the level of each colour table entry
};

// Writes the buffer as a 24-bit bitmap when the extension is ".bmp"
// (ignoring case); other names write nothing.
void SaveDIBXToFile(TCustomDIBX& buffer, const std::string& name);

// Copies a picture into the buffer, sized to it at the buffer's own depth,
// converting each pixel: palette values through their colour, then as
// ConvertPixel does between the byte-addressed depths; 1- and 4-bit buffers
// take the nearest entry of their palette. Nothing for an empty picture.
void CopySurfaceToDIBX(const TDIBSurface& picture, TCustomDIBX& buffer);

// The lower-cased extension of a file name, with its dot ("" for none).
std::string LowerExtension(const std::string& name);

}  // namespace opal
