// The label and the image-glyph label.
#include "components/opal_label.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

#include "common/cp932.h"
#include "common/diagnostics.h"
#include "common/error.h"
#include "components/brio_collection.h"
#include "components/custom_images.h"
#include "platform/font_backend.h"
#include "stage/base_list.h"
#include "stage/motion.h"
#include "stage/property_table.h"
#include "storage/stream.h"
#include "text/font_pixel.h"
#include "text/sk_label.h"

namespace opal {

namespace {

// A rectangle of 64-bit sides, each clamped to 32 bits.
TRect Rect32(int64_t l, int64_t t, int64_t r, int64_t b) {
  // Each side is clamped to the 32-bit range separately, so a rectangle computed in 64 bits can
  // only be cut short, never wrapped around.
  return {ClampToInt32(l), ClampToInt32(t), ClampToInt32(r), ClampToInt32(b)};
}

// Stream version from which a label's file also holds its idle handler, source, repeat,
// auto-scrap, play-end handler, paused flag and vertical zoom; LoadFromStream reads them when the
// version is at least this value.
constexpr int32_t kMoreSince = 104;      // the label's idle handler, source, …
// Stream version from which a glyph-sheet label's file holds its idle handler.
constexpr int32_t kCGIdleSince = 125;

struct TTurn {
  double Cos, Sin;
};

// The drawing turns the picture by −angle/256 of a full turn.
TTurn TurnOf(int32_t angle) {
  // Only the low 8 bits of the angle count, so 320 turns the same as 64, which is a quarter turn
  // (theta = −π/2).
  const double theta = -static_cast<double>(angle & 0xFF) * 2.0 * std::numbers::pi / 256.0;
  return {std::cos(theta), std::sin(theta)};
}

// The double is clamped before the cast because converting an out-of-range double to int32_t is
// undefined behaviour.
int32_t Clamp32(double v) { return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)); }

// CR LF goes between lines and not after the last one; an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\r\n";
    out += lines[i];
  }
  return out;
}

}  // namespace

// Dropping a trailing empty line makes "a\r\n" give just ["a"], so Joined later returns "a".
std::vector<std::string> SplitTextLines(const std::string& text) {
  std::vector<std::string> lines = cp932::SplitLines(text);
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// --- TOpalLabel ---

const char TOpalLabel::kEmptyFace[] = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";

// Without an owner, or without a font service from it, the label builds a private null backend and
// glyph cache. OwnBackend_ is declared before OwnFonts_, so the cache, which refers to the
// backend, is destroyed first.
TOpalLabel::TOpalLabel(TOpalBaseList* owner) : TOpalControl(owner), FontName(TSkLabelList::kDefaultFace) {
  Fonts_ = owner != nullptr ? owner->Services().Fonts : nullptr;
  if (Fonts_ == nullptr) {
    OwnBackend_ = CreateNullFontBackend();
    OwnFonts_ = std::make_unique<TFontPixelManager>(*OwnBackend_);
    Fonts_ = OwnFonts_.get();
  }
}

// Defined here, where FontBackend is a complete type, because the header only forward-declares it
// and std::unique_ptr needs the full type to delete it.
TOpalLabel::~TOpalLabel() = default;

std::string TOpalLabel::Text() const { return Joined(Lines_); }

// The comparison is against the CR LF joined form. So "a\nb" still differs from a stored "a\r\nb"
// and causes a rebuild, even though it splits into the same lines.
void TOpalLabel::SetText(const std::string& v) {
  if (v == Text()) return;
  Lines_ = SplitTextLines(v);
  Rebuild();
}

// Returns true only when the value really changed, so each setter below rebuilds the text only on
// a real change.
template <class V>
static bool Store(V& field, const V& v) {
  if (field == v) return false;
  field = v;
  return true;
}

void TOpalLabel::SetFontName(const std::string& v) {
  if (Store(FontName, v)) Rebuild();
}
void TOpalLabel::SetFontHeight(int32_t v) {
  if (Store(FontHeight, v)) Rebuild();
}
void TOpalLabel::SetFontStyle(int32_t v) {
  // The value is cut to uint8_t before the comparison, so 256 is stored and compared as 0.
  if (Store(FontStyle, static_cast<uint8_t>(v))) Rebuild();
}
void TOpalLabel::SetFontColor(int32_t v) {
  if (Store(FontColor, v)) Rebuild();
}
void TOpalLabel::SetLineSpace(int32_t v) {
  if (Store(LineSpace, v)) Rebuild();
}
void TOpalLabel::SetHAlign(int32_t v) {
  if (Store(HAlign, static_cast<uint8_t>(v))) Rebuild();
}
void TOpalLabel::SetAntialias(bool v) {
  if (Store(Antialias, v)) Rebuild();
}
void TOpalLabel::SetAlpha(int32_t v) { ChangeLook(Alpha, v); }
void TOpalLabel::SetAngle(int32_t v) { ChangePlace(Angle, v); }
void TOpalLabel::SetFlip(int axis, bool v) { ChangeLook(axis == 0 ? FlipH_ : FlipV_, v); }

// A zoom of 256 is 1:1 and the smallest allowed value is 1. For example, TextWidth_ 100 with zoom
// 384 gives a width of 150. Invalidate is called with the old size and again with the new one.
void TOpalLabel::SetZoom(int axis, int32_t v) {
  v = std::max(1, v);
  if (axis == 0) {
    if (v == ZoomX_) return;
    Invalidate();
    ZoomX_ = v;
    SetWidth(ClampToInt32(int64_t{TextWidth_} * v / 256));
  } else {
    if (v == ZoomY_) return;
    Invalidate();
    ZoomY_ = v;
    SetHeight(ClampToInt32(int64_t{TextHeight_} * v / 256));
  }
  Invalidate();
}

// Any change drops the current motion. A new one is attached only when the source ends in ".omt";
// any other source leaves the label without a motion.
void TOpalLabel::SetSource(const std::string& v) {
  if (v == Source) return;
  Source = v;
  DestroyMotion();
  if (HasExtension(v, ".omt")) AttachMotion(v);
}

// Turning repeat on restarts a motion that has already finished; turning it off does not stop a
// motion that is running.
void TOpalLabel::SetRepeat(bool v) {
  Repeat = v;
  if (v && Motion != nullptr && Motion->Finished) Motion->Restart();
}

// Uses 32 bits when there is no canvas or the canvas reports no bit count.
int32_t TOpalLabel::CanvasDepth() {
  TCustomDIBX* canvas = GetCanvas();
  return canvas != nullptr && canvas->BitCount() > 0 ? canvas->BitCount() : 32;
}

TLabelFont::TLabelFont(TFontPixelManager& fonts, const std::string& name, uint8_t style, int32_t height,
                       bool antialias)
    : Fonts(fonts),
      Face(name.empty() ? std::string(TOpalLabel::kEmptyFace) : name),
      Style(style),
      Size(std::clamp(height, 1, TFontPixelManager::kMaxSize)) {
  // This sets the quality on the glyph cache itself, which may be shared, so later glyph fetches
  // through it use the same quality.
  Fonts.SetQuality(antialias ? 3 : 0);
}

int64_t TLabelFont::Measure(std::string_view line, std::vector<std::pair<uint16_t, int32_t>>* chars) const {
  int64_t width = 0;
  for (uint16_t code : cp932::CharCodes(line)) {
    const TFontPixelRef g = Fonts.GetGlyph(code, Face, Style, Size);
    // A character's width is its bitmap width plus left bearing plus the rest of its advance, and
    // it is never less than 0.
    const int32_t w = std::max(0, g->Bitmap.Width() + g->LeftBearing + g->AdvanceRest);
    if (chars != nullptr) chars->push_back({code, w});
    width += w;
    // Stopping once the width passes kMaxSide leaves `chars` holding only part of the line; the
    // returned width is still over the limit, and Rebuild takes that as not fitting.
    if (width > TOpalLabel::kMaxSide) break;
  }
  return width;
}

// Measures every line, decides whether the text fits the size limits, sets the bounds from the
// text size and zoom, then composes each glyph into the colour and coverage buffers and records
// the area each line covers.
void TOpalLabel::Rebuild() {
  const TLabelFont font(*Fonts_, FontName, FontStyle, FontHeight, Antialias);
  const std::string& face = font.Face;
  const int32_t size = font.Size;
  // Character widths of every line, measured with the glyphs themselves.
  std::vector<std::vector<std::pair<uint16_t, int32_t>>> chars(Lines_.size());
  int64_t widest = 0;
  // With more than kMaxLines lines nothing is measured at all.
  bool fits = static_cast<int64_t>(Lines_.size()) <= kMaxLines;
  // A failure while fetching glyphs is reported and then handled like text that is too large.
  try {
    for (size_t l = 0; fits && l < Lines_.size(); ++l) {
      const int64_t width = font.Measure(Lines_[l], &chars[l]);
      if (width > kMaxSide) fits = false;
      widest = std::max(widest, width);
    }
  } catch (const std::exception& e) {
    ReportError("label font: " + std::string(e.what()));
    fits = false;
  }
  // Every line, the last one included, takes FontHeight + LineSpace. For example, 3 lines of
  // height 12 with space 2 give 42. A negative line space can make the total negative, and then
  // the text does not fit.
  const int64_t height = (int64_t{FontHeight} + LineSpace) * static_cast<int64_t>(Lines_.size());
  if (height < 0 || height > kMaxSide) fits = false;
  if (!fits) {
    // Beyond the size limit nothing is rendered.
    chars.assign(Lines_.size(), {});
    widest = 0;
  }
  TextWidth_ = static_cast<int32_t>(widest);
  TextHeight_ = fits ? static_cast<int32_t>(height) : 0;
  // The bounds are the text size scaled by zoom/256 on each axis, keeping the current left and
  // top.
  SetBounds(Left_, Top_, ClampToInt32(int64_t{ZoomX_} * TextWidth_ / 256), ClampToInt32(int64_t{ZoomY_} * TextHeight_ / 256));
  LineRects_.clear();
  if (TextWidth_ > 0 && TextHeight_ > 0) {
    const int32_t depth = CanvasDepth();
    // The buffers are reallocated only when the size or the canvas depth changed. Coverage is
    // always 8 bits per pixel.
    if (ColorBuffer_.Width() != TextWidth_ || ColorBuffer_.Height() != TextHeight_ || ColorBuffer_.BitCount() != depth) {
      ColorBuffer_.SetSize(TextWidth_, TextHeight_, depth);
      CoverageBuffer_.SetSize(TextWidth_, TextHeight_, 8);
    }
    CoverageBuffer_.Clear(0);
    const auto colour = static_cast<uint32_t>(ColorBuffer_.ColorToPixel(FontColor));
    int64_t y = 0;
    for (size_t l = 0; l < chars.size(); ++l) {
      int64_t lineWidth = 0;
      for (const auto& c : chars[l]) lineWidth += c.second;
      int64_t x = HAlign == 1 ? (TextWidth_ - lineWidth) / 2 : HAlign == 2 ? TextWidth_ - lineWidth : 0;
      TRect line;
      for (size_t i = 0; i < chars[l].size(); ++i) {
        const TFontPixelRef g = Fonts_->GetGlyph(chars[l][i].first, face, FontStyle, size);
        TRect touched;
        // The glyph's cell is as wide as its measured width and FontHeight tall; the line space is
        // not part of the cell.
        const TRect cell = Rect32(x, y, x + chars[l][i].second, y + FontHeight);
        // The last two booleans before the cell tell whether this glyph is the last and the first
        // on its line.
        Fonts_->ComposeGlyph(*g, ColorBuffer_, CoverageBuffer_, false, touched, 0, 0, colour, i + 1 == chars[l].size(), i == 0,
                             0, 0, cell);
        // The line's rectangle grows to the union of every area the glyphs touched.
        if (!touched.IsEmpty()) line = line.IsEmpty() ? touched : BoundingBox(line, touched);
        x += chars[l][i].second;
      }
      // A line that touched nothing adds no rectangle, so LineRects_ can have fewer entries than
      // there are lines.
      line = Intersect(line, CoverageBuffer_.BoundsRect());
      if (!line.IsEmpty()) LineRects_.push_back(line);
      y += int64_t{FontHeight} + LineSpace;
    }
  } else {
    // Empty text or text over the limits frees both buffers, and DrawText then draws nothing.
    ColorBuffer_.ReleaseImage();
    CoverageBuffer_.ReleaseImage();
  }
  Invalidate();
}

// The anchor is the unrotated rectangle's top-left plus the offset scaled by zoom, taken from the
// far edge when mirrored. For example, zoom 512 and offset 10 give 20; mirrored with a width of
// 100 this becomes 79.
void TOpalLabel::AnchorOnScreen(double& cx, double& cy) const {
  const TRect plain = PlainRect();
  auto term = [](int64_t zoom, int64_t offset, int64_t size, bool flip) {
    const int64_t a = zoom == 256 ? offset : zoom * offset / 256;
    return flip ? size - a - 1 : a;
  };
  cx = static_cast<double>(plain.Left + term(ZoomX_, OffsetX_, Width_, FlipH_));
  cy = static_cast<double>(plain.Top + term(ZoomY_, OffsetY_, Height_, FlipV_));
}

// With a rotation, the four corners of the zoomed text are turned about the anchor and their
// bounding box is returned. The maximum is rounded up and then extended by 1, so the right and
// bottom edges are exclusive.
TRect TOpalLabel::ScreenRect() const {
  if ((Angle & 0xFF) == 0 || TextWidth_ == 0 || TextHeight_ == 0) return PlainRect();
  double cx = 0, cy = 0;
  AnchorOnScreen(cx, cy);
  const double sx = ZoomX_ / 256.0, sy = ZoomY_ / 256.0;
  // The pivot is in unzoomed text coordinates, mirrored the same way as the anchor.
  const double px = FlipH_ ? TextWidth_ - 1.0 - OffsetX_ : OffsetX_;
  const double py = FlipV_ ? TextHeight_ - 1.0 - OffsetY_ : OffsetY_;
  const TTurn t = TurnOf(Angle);
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (int corner = 0; corner < 4; ++corner) {
    const double x = ((corner & 1) ? TextWidth_ : 0) * sx - px * sx;
    const double y = ((corner & 2) ? TextHeight_ : 0) * sy - py * sy;
    const double rx = x * t.Cos - y * t.Sin + cx, ry = x * t.Sin + y * t.Cos + cy;
    minX = std::min(minX, rx), maxX = std::max(maxX, rx);
    minY = std::min(minY, ry), maxY = std::max(maxY, ry);
  }
  return {Clamp32(std::floor(minX)), Clamp32(std::floor(minY)), Clamp32(std::ceil(maxX) + 1), Clamp32(std::ceil(maxY) + 1)};
}

// Turns the point back about the anchor by the inverse rotation (swapping the signs of the sine
// terms), then tests it against the unrotated rectangle, which is half-open on the right and
// bottom.
bool TOpalLabel::PointOnSelf(int32_t x, int32_t y) const {
  double px = x, py = y;
  if ((Angle & 0xFF) != 0) {
    double cx = 0, cy = 0;
    AnchorOnScreen(cx, cy);
    const TTurn t = TurnOf(Angle);
    const double dx = x - cx, dy = y - cy;
    px = cx + dx * t.Cos + dy * t.Sin;
    py = cy - dx * t.Sin + dy * t.Cos;
  }
  const TRect plain = PlainRect();
  return px >= plain.Left && px < plain.Right && py >= plain.Top && py < plain.Bottom;
}

void TOpalLabel::Draw(TCustomDIBX& canvas) {
  // Empty text or zero alpha also skips the children.
  if (Lines_.empty() || Alpha == 0) return;
  DrawText(canvas);
  DrawChildren(canvas);
}

void TOpalLabel::DrawText(TCustomDIBX& canvas) {
  if (ColorBuffer_.Empty() || CoverageBuffer_.Empty()) return;
  const TRect whole = ColorBuffer_.BoundsRect();
  // Alpha is capped at 511; values above 255 draw additively with strength a − 256.
  const int32_t a = std::min(Alpha, 511);
  if ((Angle & 0xFF) != 0) {
    double cx = 0, cy = 0;
    AnchorOnScreen(cx, cy);
    const int32_t pivotX = ClampToInt32(FlipH_ ? int64_t{TextWidth_} - 1 - OffsetX_ : OffsetX_);
    const int32_t pivotY = ClampToInt32(FlipV_ ? int64_t{TextHeight_} - 1 - OffsetY_ : OffsetY_);
    // A rotated draw caps alpha at 255 and passes the negated low byte of the angle. Its vertical
    // and horizontal arguments come in y-then-x order.
    canvas.DrawRotateMask(Clamp32(cx), Clamp32(cy), std::min(a, 255), FlipV_, FlipH_, &CoverageBuffer_, -(Angle & 0xFF),
                          pivotY, pivotX, whole, &ColorBuffer_, ZoomY_, ZoomX_);
    return;
  }
  const TRect plain = PlainRect();
  // At 1:1 size each recorded line rectangle is filled with the font colour, converted to the
  // canvas format, through the coverage mask; the colour buffer is not used on this path.
  if (Width_ == TextWidth_ && Height_ == TextHeight_) {
    const auto pixel = static_cast<uint32_t>(canvas.ColorToPixel(FontColor));
    for (const TRect& r : LineRects_) {
      canvas.FillMask(ClampToInt32(int64_t{plain.Left} + r.Left), ClampToInt32(int64_t{plain.Top} + r.Top), a, pixel, false, false, r,
                      &CoverageBuffer_);
    }
    return;
  }
  // A zoomed size of zero or less draws nothing.
  if (Width_ <= 0 || Height_ <= 0) return;
  if (a > 255) {
    canvas.StretchDrawAddMask(plain, &ColorBuffer_, a - 256, &CoverageBuffer_, FlipV_, FlipH_, whole);
  } else {
    canvas.StretchDrawMask(plain, &ColorBuffer_, a, &CoverageBuffer_, FlipV_, FlipH_, whole);
  }
}

bool TOpalLabel::Update(int32_t elapsedMs) {
  // When the base update returns true, the motion is not stepped in this call.
  if (TOpalControl::Update(elapsedMs)) return true;
  return StepMotion(elapsedMs, Repeat, AutoScrap, OnPlayEnd);
}

const TPropertyTable& TOpalLabel::Properties() const {
  using R = TPropertyRows<TOpalLabel>;
  using L = TOpalLabel;
  static const TPropertyRow rows[] = {
      R::Computed<PR_TEXT, &L::Text, &L::SetText>(),
      R::Field<PR_FONTNAME, &L::FontName, &L::SetFontName>(),
      R::Field<PR_FONTHEIGHT, &L::FontHeight, &L::SetFontHeight>(),
      R::Field<PR_FONTSTYLE, &L::FontStyle, &L::SetFontStyle>(),
      R::Field<PR_FONTCOLOR, &L::FontColor, &L::SetFontColor>(),
      R::Field<PR_LINESPACE, &L::LineSpace, &L::SetLineSpace>(),
      R::Field<PR_HALIGN, &L::HAlign, &L::SetHAlign>(),
      R::Field<PR_ANTIALIAS, &L::Antialias, &L::SetAntialias>(),
      R::Field<PR_ALPHA, &L::Alpha, &L::SetAlpha>(),
      R::Field<PR_ZOOMX, &L::ZoomX_, Axis<&L::SetZoom, 0>>(),
      R::Field<PR_ZOOMY, &L::ZoomY_, Axis<&L::SetZoom, 1>>(),
      R::Field<PR_FLIPH, &L::FlipH_, Axis<&L::SetFlip, 0>>(),
      R::Field<PR_FLIPV, &L::FlipV_, Axis<&L::SetFlip, 1>>(),
      R::Field<PR_ANGLE, &L::Angle, &L::SetAngle>(),
      R::Field<PR_SOURCE, &L::Source, &L::SetSource>(),
      R::Field<PR_REPEAT, &L::Repeat, &L::SetRepeat>(),
      R::Field<PR_AUTOSCRAP, &L::AutoScrap>(),
      R::Field<PR_ONPLAYEND, &L::OnPlayEnd>(),
      R::Field<PR_PAUSED, &L::PausedFlag>(),
      R::Field<PR_ONIDLE, &L::OnIdle>(),
  };
  // Built once on first use, on top of the base control's table, and shared by every label.
  static const TPropertyTable table(TOpalControl::Properties(), rows);
  return table;
}

// The write order must match LoadFromStream exactly. The fields after Text(), ZoomY_ last, are the
// ones a reader only expects from version kMoreSince on.
void TOpalLabel::SaveToStream(TStream& s) const {
  TOpalControl::SaveToStream(s);
  WriteString(s, FontName);
  WriteInt32(s, FontHeight);
  WriteInt32(s, LineSpace);
  WriteByte(s, FontStyle);
  WriteInt32(s, Alpha);
  WriteInt32(s, FontColor);
  WriteByte(s, HAlign);
  WriteByte(s, Antialias);
  WriteByte(s, FlipH_);
  WriteByte(s, FlipV_);
  WriteInt32(s, Angle);
  WriteInt32(s, ZoomX_);
  WriteString(s, Text());
  WriteString(s, OnIdle);
  WriteString(s, Source);
  WriteByte(s, Repeat);
  WriteByte(s, AutoScrap);
  WriteString(s, OnPlayEnd);
  WriteByte(s, PausedFlag);
  WriteInt32(s, ZoomY_);
}

void TOpalLabel::LoadFromStream(TStream& s, int32_t version) {
  TOpalControl::LoadFromStream(s, version);
  FontName = ReadString(s);
  FontHeight = ReadInt32(s);
  LineSpace = ReadInt32(s);
  FontStyle = ReadByte(s);
  Alpha = ReadInt32(s);
  FontColor = ReadInt32(s);
  HAlign = ReadByte(s);
  Antialias = ReadByte(s) != 0;
  FlipH_ = ReadByte(s) != 0;
  FlipV_ = ReadByte(s) != 0;
  Angle = ReadInt32(s);
  // A zoom read from the stream is never less than 1.
  ZoomX_ = std::max(1, ReadInt32(s));
  Lines_.clear();
  const std::string text = ReadString(s);
  Lines_ = SplitTextLines(text);
  // The rebuild runs with the vertical zoom the label already had. When the stream then brings a
  // different one, only the height is redone.
  Rebuild();
  if (version > kMoreSince - 1) {
    OnIdle = ReadString(s);
    // Going through SetSource attaches the motion when the source names an ".omt" file.
    SetSource(ReadString(s));
    Repeat = ReadByte(s) != 0;
    AutoScrap = ReadByte(s) != 0;
    OnPlayEnd = ReadString(s);
    PausedFlag = ReadByte(s) != 0;
    const int32_t zoomY = std::max(1, ReadInt32(s));
    if (zoomY != ZoomY_) {
      ZoomY_ = zoomY;
      SetHeight(ClampToInt32(int64_t{TextHeight_} * ZoomY_ / 256));
    }
  }
}

// --- TOpalCGLabel ---

TOpalCGLabel::TOpalCGLabel(TOpalBaseList* owner) : TOpalControl(owner) {}

// Clears the sheet and sets the frame to −1 first, so a missing cache, an empty name or a failed
// load leaves nothing to draw. Frame 0 is chosen only when the sheet has frames.
void TOpalCGLabel::SetSource(const std::string& v) {
  if (v == Source) return;
  Invalidate();
  Source = v;
  Frame_ = -1;
  Sheet_.Clear();
  TBrioCollection* cache = Owner() != nullptr ? Owner()->Services().ImageCache : nullptr;
  if (!v.empty() && cache != nullptr) {
    try {
      Sheet_.Load(*cache, v, false);
    } catch (const std::exception& e) {
      ReportError("glyph sheet " + v + ": " + e.what());
    }
  }
  if (!Sheet_.Empty()) {
    Sheet_.SetFrame(0);
    Frame_ = 0;
  }
  Invalidate();
}

// The cells come from the text and the size comes from the cells, so the order of these two calls
// matters.
void TOpalCGLabel::SetText(const std::string& v) {
  if (v == Text) return;
  Text = v;
  RebuildCells();
  RebuildSize();
}

// Only the cells change: their count per line depends on the text alone, so the size stays the
// same.
void TOpalCGLabel::SetMapText(const std::string& v) {
  if (v == MapText) return;
  MapText = v;
  RebuildCells();
  Invalidate();
}

// The minimum of 1 keeps the divisions by GlyphWidth in Draw away from zero.
void TOpalCGLabel::SetGlyphWidth(int32_t v) {
  v = std::max(1, v);
  if (v == GlyphWidth) return;
  GlyphWidth = v;
  RebuildSize();
}

void TOpalCGLabel::SetGlyphHeight(int32_t v) {
  v = std::max(1, v);
  if (v == GlyphHeight) return;
  GlyphHeight = v;
  RebuildSize();
}

void TOpalCGLabel::SetLineSpace(int32_t v) {
  if (v == LineSpace) return;
  LineSpace = v;
  RebuildSize();
}

// Each text character becomes the byte offset of the first equal character in the map, or −1 when
// the map lacks it. For example, with map "0123", '2' gives 2. With map "あ1", '1' gives 2, because
// a two-byte character advances the offset by two.
void TOpalCGLabel::RebuildCells() {
  Cells_.clear();
  // The map's characters by their byte offsets, found only where a
  // character starts (a trail byte is never taken for a character).
  std::vector<std::pair<std::string_view, int32_t>> map;
  const std::string_view m(MapText);
  // When a character appears twice in the map, the first occurrence wins, since the search below
  // stops at the first match.
  for (size_t at = 0; at < m.size(); at = cp932::NextChar(m, at)) map.push_back({m.substr(at, cp932::CharLen(m, at)), static_cast<int32_t>(at)});
  for (const std::string& line : SplitTextLines(Text)) {
    std::vector<int32_t> cells;
    const std::string_view l(line);
    for (size_t at = 0; at < l.size(); at = cp932::NextChar(l, at)) {
      const std::string_view c = l.substr(at, cp932::CharLen(l, at));
      int32_t cell = -1;
      for (const auto& [text, offset] : map) {
        if (text == c) {
          cell = offset;
          break;
        }
      }
      cells.push_back(cell);
    }
    Cells_.push_back(std::move(cells));
  }
}

// The width is the longest line's cell count times GlyphWidth. The height adds LineSpace only
// between lines; for example, 3 lines of 16 with space 4 give 56. Empty text gives 0 × 0.
void TOpalCGLabel::RebuildSize() {
  size_t widest = 0;
  for (const auto& line : Cells_) widest = std::max(widest, line.size());
  const int64_t lines = static_cast<int64_t>(Cells_.size());
  const int64_t width = static_cast<int64_t>(widest) * GlyphWidth;
  const int64_t height = lines * GlyphHeight + (lines > 1 ? int64_t{LineSpace} * (lines - 1) : 0);
  // The width is clamped to 0 … kMaxSide, while the height may be as low as −kMaxSide because
  // LineSpace can be negative.
  SetBounds(Left_, Top_, ClampToInt32(std::clamp<int64_t>(width, 0, kMaxSide)), ClampToInt32(std::clamp<int64_t>(height, -kMaxSide, kMaxSide)));
  Invalidate();
}

int32_t TOpalCGLabel::FrameWidth() const {
  // With no frame chosen, index −1 is asked for; any missing data or pixels makes the result 0.
  TOpalImageData* d = const_cast<TOpalImageList&>(Sheet_).Data(Frame_ >= 0 ? Sheet_.Index : -1);
  TCustomDIBX* p = d != nullptr ? d->Pixels() : nullptr;
  return p != nullptr ? p->Width() : 0;
}

int32_t TOpalCGLabel::FrameHeight() const {
  TOpalImageData* d = const_cast<TOpalImageList&>(Sheet_).Data(Frame_ >= 0 ? Sheet_.Index : -1);
  TCustomDIBX* p = d != nullptr ? d->Pixels() : nullptr;
  return p != nullptr ? p->Height() : 0;
}

void TOpalCGLabel::Draw(TCustomDIBX& canvas) {
  // These early returns, and the one for a sheet narrower than a glyph, also skip the children.
  if (Width_ == 0 || Height_ == 0 || Frame_ < 0) return;
  TOpalImageData* d = Sheet_.Current();
  TCustomDIBX* src = d != nullptr ? d->Pixels() : nullptr;
  if (src == nullptr || src->Width() < GlyphWidth) return;
  if (Alpha > 0) {
    TCustomDIBX* mask = d->Mask();
    // Without a mask, the sheet's transparent colour is used only when it is not −1.
    const bool key = src->TransparentColor != -1;
    const int64_t cols = src->Width() / GlyphWidth;
    // Only whole cells count. For example, a sheet 100 × 50 with 16 × 16 glyphs has 6 columns and
    // 3 rows, which is 18 cells.
    const int64_t count = (src->Height() / GlyphHeight) * cols;
    const int32_t a = std::min(Alpha, 511);
    int64_t y = ScreenTop64();
    for (const auto& line : Cells_) {
      const int64_t used = static_cast<int64_t>(line.size()) * GlyphWidth;
      int64_t x = ScreenLeft64();
      // Each line is aligned on its own within Width_ using its own cell count: 1 centres it, 2
      // right-aligns it.
      if (HAlign == 1) x += (Width_ - used) / 2;
      else if (HAlign == 2) x += Width_ - used;
      for (int32_t c : line) {
        if (c >= 0 && c < count) {
          // Cell c sits at column c % cols and row c / cols. For example, c = 7 with 6 columns is
          // column 1, row 1.
          const TRect part = Rect32((c % cols) * GlyphWidth, (c / cols) * GlyphHeight, (c % cols + 1) * GlyphWidth,
                                    (c / cols + 1) * GlyphHeight);
          const int32_t dx = ClampToInt32(x), dy = ClampToInt32(y);
          // Below 255 the glyph is blended, at 255 it is copied, and above 255 it is added with
          // strength a − 256; the mask picks the masked variant of each draw.
          if (mask != nullptr) {
            if (a < 255) canvas.DrawAlphaMask(dx, dy, a, mask, false, false, part, src);
            else if (a == 255) canvas.DrawMask(dx, dy, mask, false, false, part, src);
            else canvas.DrawAddMask(dx, dy, a - 256, mask, false, false, part, src);
          } else {
            if (a < 255) canvas.DrawAlpha(dx, dy, a, false, false, key, part, src);
            else if (a == 255) canvas.Draw(dx, dy, false, false, key, part, src);
            else canvas.DrawAdd(dx, dy, a - 256, false, false, key, part, src);
          }
        }
        // The pen advances for unmapped characters too, so they leave a blank cell.
        x += GlyphWidth;
      }
      y += int64_t{GlyphHeight} + LineSpace;
    }
  }
  DrawChildren(canvas);
}

bool TOpalCGLabel::Update(int32_t elapsedMs) {
  if (TOpalControl::Update(elapsedMs)) return true;
  // The sheet is advanced only when animation is not paused, a frame is chosen and there are at
  // least two frames; the screen is invalidated only when the frame changed.
  if (AniPaused || Frame_ < 0 || Sheet_.Count() < 2) return false;
  if (Sheet_.Advance(elapsedMs)) Invalidate();
  return false;
}

const TPropertyTable& TOpalCGLabel::Properties() const {
  using R = TPropertyRows<TOpalCGLabel>;
  using G = TOpalCGLabel;
  static const TPropertyRow rows[] = {
      R::Field<PR_SOURCE, &G::Source, &G::SetSource>(),
      R::Field<PR_TEXT, &G::Text, &G::SetText>(),
      R::Field<PR_MAPTEXT, &G::MapText, &G::SetMapText>(),
      R::Field<PR_GLYPHWIDTH, &G::GlyphWidth, &G::SetGlyphWidth>(),
      R::Field<PR_GLYPHHEIGHT, &G::GlyphHeight, &G::SetGlyphHeight>(),
      R::Field<PR_LINESPACE, &G::LineSpace, &G::SetLineSpace>(),
      R::Field<PR_HALIGN, &G::HAlign, &G::SetHAlign>(),
      R::Field<PR_ALPHA, &G::Alpha, &G::SetAlpha>(),
      R::Field<PR_PAUSED, &G::PausedFlag>(),
      R::Field<PR_ONIDLE, &G::OnIdle>(),
      R::Computed<PR_PLAYING, &G::Playing>(),
      R::Computed<PR_ORIGWIDTH, &G::FrameWidth>(),
      R::Computed<PR_ORIGHEIGHT, &G::FrameHeight>(),
  };
  static const TPropertyTable table(TOpalControl::Properties(), rows);
  return table;
}

void TOpalCGLabel::SaveToStream(TStream& s) const {
  TOpalControl::SaveToStream(s);
  WriteString(s, Source);
  WriteString(s, Text);
  WriteString(s, MapText);
  // Glyph width, glyph height and line space are written in this order, matching the reads in
  // LoadFromStream.
  for (int32_t v : {GlyphWidth, GlyphHeight, LineSpace}) WriteInt32(s, v);
  WriteByte(s, PausedFlag);
  WriteByte(s, HAlign);
  WriteInt32(s, Alpha);
  WriteString(s, OnIdle);
}

void TOpalCGLabel::LoadFromStream(TStream& s, int32_t version) {
  TOpalControl::LoadFromStream(s, version);
  // The source goes through SetSource so the sheet is loaded. The later fields are stored
  // directly, and the cells and size are rebuilt once at the end.
  SetSource(ReadString(s));
  Text = ReadString(s);
  MapText = ReadString(s);
  GlyphWidth = std::max(1, ReadInt32(s));
  GlyphHeight = std::max(1, ReadInt32(s));
  LineSpace = ReadInt32(s);
  PausedFlag = ReadByte(s) != 0;
  HAlign = ReadByte(s);
  Alpha = ReadInt32(s);
  // The idle handler is present only from stream version kCGIdleSince on.
  if (version > kCGIdleSince - 1) OnIdle = ReadString(s);
  RebuildCells();
  RebuildSize();
}

}  // namespace opal
