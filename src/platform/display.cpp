/*
 * Serves the headless display. Presents go into a texture made at the first present, and
 * screenshots copy that texture.
 */
#include "platform/display.h"

#include "platform/panel_texture.h"
#include "raster/dibx.h"
#include "raster/rect.h"

namespace opal {

THeadlessDisplay::THeadlessDisplay() = default;
THeadlessDisplay::~THeadlessDisplay() = default;

TDisplayFormat DisplayFormatOfDepth(int32_t bits) {
  switch (bits) {
    // 15 bits is 5-5-5 in 16-bit pixels; 16 bits is 5-6-5.
    case 15: return {16, 0x7C00, 0x03E0, 0x001F};
    case 16: return {16, 0xF800, 0x07E0, 0x001F};
    default: return {};
  }
}

void THeadlessDisplay::Present(TCustomDIBX& buffer, const TRect& rect) {
  if (Texture_ == nullptr) Texture_ = std::make_unique<TPanelTexture>();
  Texture_->Update(buffer, rect);
}

// False until something has been presented.
bool THeadlessDisplay::CopyPresented(TDIBX& out) { return Texture_ != nullptr && Texture_->CopyTo32(out); }

}  // namespace opal
