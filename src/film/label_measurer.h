// The text measurer a film's label tracks get from the cinema: the label
// control's own font measuring, so a track's frame has the size its label
// draws at.
#pragma once

#include <memory>

#include "film/film_manager.h"

namespace opal {

class FontBackend;
class TFontPixelManager;

class TLabelMeasurer : public TFilmTextMeasurer {
 public:
  // Measures with `fonts`; without them, with glyphs of no size.
  explicit TLabelMeasurer(TFontPixelManager* fonts);
  ~TLabelMeasurer() override;

  // A font that cannot be had measures 0 (the label reports it when drawn).
  int32_t LineWidth(const TLabelFrameList& label, std::string_view line) override;

 private:
  std::unique_ptr<FontBackend> OwnBackend_;
  std::unique_ptr<TFontPixelManager> OwnFonts_;
  TFontPixelManager* Fonts_;
};

}  // namespace opal
