// TOpalLabel (kind 9): plain text of one or more lines in one face, size,
// style and colour, rendered once into private colour and coverage buffers
// and drawn like an image (blended or additive, zoomed, mirrored, rotated).
// TOpalCGLabel (kind 24): text drawn from the cells of a glyph sheet.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/image_list.h"
#include "raster/dibx.h"
#include "stage/opal_control.h"

namespace opal {

class FontBackend;
class TFontPixelManager;

class TOpalLabel : public TOpalControl {
 public:
  // Bounds of a rendered text; a larger one renders nothing.
  static constexpr int64_t kMaxLines = 4096;
  static constexpr int64_t kMaxSide = 8192;
  static const char kEmptyFace[];  // "ＭＳ ゴシック"

  explicit TOpalLabel(TOpalBaseList* owner);
  ~TOpalLabel() override;

  uint8_t Kind() const override { return LT_LABEL; }
  uint32_t ClassBit() const override { return pc::Label; }
  const TPropertyTable& Properties() const override;
  bool Paused() const override { return PausedFlag; }
  std::string IdleHandler() const override { return OnIdle; }
  int32_t ZoomX() const override { return ZoomX_; }
  int32_t ZoomY() const override { return ZoomY_; }
  bool FlipH() const override { return FlipH_; }
  bool FlipV() const override { return FlipV_; }
  TRect ScreenRect() const override;
  bool PointOnSelf(int32_t x, int32_t y) const override;
  bool Update(int32_t elapsedMs) override;
  void Draw(TCustomDIBX& canvas) override;
  void ShowMotionPicture(TCustomDIBX*, TCustomDIBX*) override {}
  void RecreatePixels() override { Rebuild(); }

  // PR_TEXT: the lines joined with CR LF.
  std::string Text() const;
  void SetText(const std::string& v);
  void SetFontName(const std::string& v);
  void SetFontHeight(int32_t v);
  void SetFontStyle(int32_t v);
  void SetFontColor(int32_t v);
  void SetLineSpace(int32_t v);
  void SetHAlign(int32_t v);
  void SetAntialias(bool v);
  void SetAlpha(int32_t v);
  void SetZoom(int axis, int32_t v);
  void SetFlip(int axis, bool v);
  void SetAngle(int32_t v);
  void SetSource(const std::string& v);
  void SetRepeat(bool v);
  // Renders the text again with the current settings.
  void Rebuild();

  const std::vector<std::string>& Lines() const { return Lines_; }
  int32_t TextWidth() const { return TextWidth_; }
  int32_t TextHeight() const { return TextHeight_; }
  const std::vector<TRect>& LineRects() const { return LineRects_; }
  const TDIBX& ColorBuffer() const { return ColorBuffer_; }
  const TDIBX& CoverageBuffer() const { return CoverageBuffer_; }

  std::string FontName;
  int32_t FontHeight = 12;
  int32_t LineSpace = 0;
  uint8_t FontStyle = 0;
  int32_t FontColor = 0;
  int32_t Alpha = 255;
  uint8_t HAlign = 0;
  bool Antialias = false;
  int32_t Angle = 0;
  std::string Source;
  bool Repeat = false, AutoScrap = false, PausedFlag = false;
  std::string OnPlayEnd, OnIdle;

  void SaveToStream(TStream& s) const override;
  void LoadFromStream(TStream& s, int32_t version) override;

 private:
  void AnchorOnScreen(double& cx, double& cy) const;
  TRect PlainRect() const { return TOpalControl::ScreenRect(); }
  int32_t CanvasDepth();
  void DrawText(TCustomDIBX& canvas);

  std::unique_ptr<FontBackend> OwnBackend_;
  std::unique_ptr<TFontPixelManager> OwnFonts_;
  TFontPixelManager* Fonts_ = nullptr;
  std::vector<std::string> Lines_;
  int32_t ZoomX_ = 256, ZoomY_ = 256;
  bool FlipH_ = false, FlipV_ = false;
  int32_t TextWidth_ = 0, TextHeight_ = 0;
  TDIBX ColorBuffer_, CoverageBuffer_;
  std::vector<TRect> LineRects_;
};

class TOpalCGLabel : public TOpalControl {
 public:
  static constexpr int64_t kMaxSide = 1 << 20;

  explicit TOpalCGLabel(TOpalBaseList* owner);

  uint8_t Kind() const override { return LT_CGLABEL; }
  uint32_t ClassBit() const override { return pc::CGLabel; }
  const TPropertyTable& Properties() const override;
  bool Paused() const override { return PausedFlag; }
  std::string IdleHandler() const override { return OnIdle; }
  bool Update(int32_t elapsedMs) override;
  void Draw(TCustomDIBX& canvas) override;
  void ReleasePixels() override { Sheet_.ReleasePixels(); }

  void SetSource(const std::string& v);
  void SetText(const std::string& v);
  void SetMapText(const std::string& v);
  void SetGlyphWidth(int32_t v);
  void SetGlyphHeight(int32_t v);
  void SetLineSpace(int32_t v);
  void SetHAlign(int32_t v) { ChangeLook(HAlign, static_cast<uint8_t>(v)); }
  void SetAlpha(int32_t v) { ChangeLook(Alpha, v); }
  bool Playing() const { return !PausedFlag && !AniPaused; }
  int32_t FrameWidth() const;
  int32_t FrameHeight() const;

  const std::vector<std::vector<int32_t>>& Cells() const { return Cells_; }

  std::string Source, Text, MapText;
  int32_t GlyphWidth = 1, GlyphHeight = 1, LineSpace = 0, Alpha = 255;
  uint8_t HAlign = 0;
  bool PausedFlag = false;
  std::string OnIdle;

  void SaveToStream(TStream& s) const override;
  void LoadFromStream(TStream& s, int32_t version) override;

 private:
  void RebuildCells();
  void RebuildSize();

  TOpalImageList Sheet_;
  int32_t Frame_ = -1;
  std::vector<std::vector<int32_t>> Cells_;
};

// The face, style and size a label draws its text in, and the widths of
// its characters measured with the glyphs themselves.
struct TLabelFont {
  // An empty name is TOpalLabel::kEmptyFace; the height is clamped to the
  // glyph cache's sizes. Sets the cache's quality for `antialias`.
  TLabelFont(TFontPixelManager& fonts, const std::string& name, uint8_t style, int32_t height, bool antialias);
  // The width of `line` in pixels (past TOpalLabel::kMaxSide it stops
  // adding); each character code with its width goes to `chars`.
  int64_t Measure(std::string_view line, std::vector<std::pair<uint16_t, int32_t>>* chars = nullptr) const;

  TFontPixelManager& Fonts;
  std::string Face;
  uint8_t Style;
  int32_t Size;
};

// The lines of a text: CR LF, CR or LF end a line, and a last empty line is
// dropped.
std::vector<std::string> SplitTextLines(const std::string& text);

}  // namespace opal
