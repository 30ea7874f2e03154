/*
 * Keeps its own copy of the pixels last presented, in the buffer's own depth when that depth is
 * 15, 16, 24 or 32. Update first remakes the storage when the size or depth changes. It then
 * either copies the clipped rows byte for byte or, for a depth the texture holds at 32, lets View_
 * draw and convert them. Each Remake raises Generation_, so anything made over Bits() can tell
 * that it must be made again.
 */
#include "platform/panel_texture.h"

#include <cstring>

namespace opal {

namespace {

// The depth a texture keeps a buffer of `bits` bits in.
int32_t TextureDepth(int32_t bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32 ? bits : 32; }

}  // namespace

void TPanelTexture::Remake(int32_t width, int32_t height, int32_t bits) {
  // Both 15 and 16 bits take two bytes a pixel; other depths take bits / 8.
  const int32_t bytes = bits == 15 ? 2 : bits / 8;
  Width_ = width;
  Height_ = height;
  BitCount_ = bits;
  // Rows are padded to a multiple of four bytes: 3 pixels at 24 bits give (9 + 3) / 4 * 4 = 12
  // bytes a row.
  Pitch_ = static_cast<int32_t>((int64_t{width} * bytes + 3) / 4 * 4);
  Bits_.assign(static_cast<size_t>(Pitch_) * static_cast<size_t>(height), 0);
  View_.AttachShared(Bits_.data(), width, height, bits, Pitch_);
  ++Generation_;
}

TRect TPanelTexture::Update(TCustomDIBX& buffer, const TRect& rect) {
  if (buffer.Empty()) return {};
  const int32_t bits = TextureDepth(buffer.BitCount());
  if (buffer.Width() != Width_ || buffer.Height() != Height_ || bits != BitCount_) {
    Remake(buffer.Width(), buffer.Height(), bits);
  }
  const TRect r = Intersect(rect, TRect{0, 0, Width_, Height_});
  if (r.IsEmpty()) return {};
  // Only a buffer whose depth TextureDepth turned into 32 gets here; View_ converts its pixels
  // while drawing them into the storage.
  if (bits != buffer.BitCount()) {
    View_.Draw(r.Left, r.Top, false, false, false, r, &buffer);
    return r;
  }
  const size_t bytes = bits == 32 ? 4 : bits == 24 ? 3 : 2;
  const size_t length = static_cast<size_t>(r.Right - r.Left) * bytes;
  for (int32_t y = r.Top; y < r.Bottom; ++y) {
    const uint8_t* src = buffer.PixelAddress(r.Left, y);
    // A row without an address ends the copy, and the rows below keep what they held.
    if (src == nullptr) break;
    std::memcpy(Bits_.data() + static_cast<size_t>(y) * static_cast<size_t>(Pitch_) + r.Left * bytes, src, length);
    buffer.Unlock();
  }
  return r;
}

bool TPanelTexture::CopyTo32(TDIBX& out) {
  if (Empty()) return false;
  out.SetSize(Width_, Height_, 32);
  out.Assign(&View_);
  return true;
}

}  // namespace opal
