/*
 * Measures label-track text lines with the label control's font code. When no font manager is
 * given, it builds and owns one over a null font backend.
 */
#include "film/label_measurer.h"

#include <algorithm>
#include <exception>

#include "components/opal_label.h"
#include "platform/font_backend.h"
#include "text/font_pixel.h"

namespace opal {

TLabelMeasurer::TLabelMeasurer(TFontPixelManager* fonts) : Fonts_(fonts) {
  if (Fonts_ == nullptr) {
    // OwnBackend_ is declared before OwnFonts_, so it is destroyed after the manager that was
    // built on it.
    OwnBackend_ = CreateNullFontBackend();
    OwnFonts_ = std::make_unique<TFontPixelManager>(*OwnBackend_);
    Fonts_ = OwnFonts_.get();
  }
}

TLabelMeasurer::~TLabelMeasurer() = default;

int32_t TLabelMeasurer::LineWidth(const TLabelFrameList& label, std::string_view line) {
  try {
    const TLabelFont font(*Fonts_, label.FontName, label.FontStyle, label.FontHeight, label.AntiAlias != 0);
    // Widths are capped at the label's largest side; any std::exception while building or
    // measuring the font gives 0.
    return static_cast<int32_t>(std::min<int64_t>(font.Measure(line), TOpalLabel::kMaxSide));
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace opal
