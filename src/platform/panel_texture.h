// TPanelTexture: the picture a window's panel shows, kept in the format of
// the screen buffer presented to it (15, 16, 24 or 32 bits; buffers of
// other depths are kept at 32). A present copies the rows of its rectangle
// as they are, so a 15- or 16-bit screen is never converted pixel by pixel
// on the way: the window system converts what it shows, and a read-back
// converts to 32 bits.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/dibx.h"
#include "raster/rect.h"

namespace opal {

class TPanelTexture {
 public:
  // Copies `rect` of the buffer (clipped to it) to the same place. A
  // buffer of another size or depth first makes the texture anew, black.
  // The rectangle presented, or an empty one.
  TRect Update(TCustomDIBX& buffer, const TRect& rect);

  bool Empty() const { return Width_ == 0 || Height_ == 0; }
  int32_t Width() const { return Width_; }
  int32_t Height() const { return Height_; }
  // 15, 16, 24 or 32; 0 while empty.
  int32_t BitCount() const { return BitCount_; }
  // Rows top first, Pitch() bytes apart.
  uint8_t* Bits() { return Bits_.data(); }
  int32_t Pitch() const { return Pitch_; }
  // Counts the times the storage was made anew: what the window system
  // keeps over Bits() must then be made again.
  uint32_t Generation() const { return Generation_; }

  // The texture as 32-bit pixels, converted as ConvertPixel does; false
  // while empty.
  bool CopyTo32(TDIBX& out);

 private:
  void Remake(int32_t width, int32_t height, int32_t bits);

  std::vector<uint8_t> Bits_;
  int32_t Width_ = 0, Height_ = 0, BitCount_ = 0, Pitch_ = 0;
  uint32_t Generation_ = 0;
  TDIBX View_;  // the storage seen as a pixel buffer
};

}  // namespace opal
