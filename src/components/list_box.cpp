// The list box: items, frame geometry, drawing, mouse and keys.
#include "components/list_box.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>

#include "common/cp932.h"
#include "common/diagnostics.h"
#include "common/error.h"
#include "components/brio_collection.h"
#include "expr/param_collection.h"
#include "platform/font_backend.h"
#include "stage/base_list.h"
#include "stage/property_table.h"
#include "storage/stream.h"
#include "text/font_pixel.h"

namespace opal {

namespace {

// A rectangle of 64-bit sides, each clamped to 32 bits.
TRect Rect32(int64_t l, int64_t t, int64_t r, int64_t b) {
  return {ClampToInt32(l), ClampToInt32(t), ClampToInt32(r), ClampToInt32(b)};
}

// Records of an older version than this hold one extra byte after the top index, which
// LoadFromStream reads and drops.
constexpr int32_t kStrayByteBefore = 104;  // a byte after the top index
// From this record version on the OnIdle handler is stored; LoadFromStream tests version > 130.
constexpr int32_t kIdleSince = 131;
// From this version on the OnMapIn and OnMapOut handlers follow OnIdle in the record.
constexpr int32_t kMapHandlersSince = 134;
// Bit of TMouseState::Pressed that DoLeftDown sets and DoLeftUp clears while the left button is
// held on the box.
constexpr uint8_t kLeftCapture = 4;
// Key codes that KeyStep asks the keyboard state about.
constexpr uint8_t kUp = 38, kDown = 40, kPageUp = 33, kPageDown = 34;

// Integer division that truncates toward zero and yields 0 for a zero divisor, so ThumbTop needs
// no guard.
int64_t Div(int64_t a, int64_t b) { return b != 0 ? a / b : 0; }

// A phase of tiling taken modulo the frame size, negative values wrapped.
int32_t Wrapped(int64_t v, int32_t m) {
  // A non-positive size gives 0; otherwise the result lies in [0, m), e.g. v = −3 and m = 10 give
  // r = −3 and then 7.
  if (m <= 0) return 0;
  int64_t r = v % m;
  if (r < 0) r += m;
  return static_cast<int32_t>(r);
}

// The start column (or row) of a piece's tiling by its alignment.
int32_t AlignPhase(uint8_t align, int32_t rect, int32_t frame) {
  // Align 1 centres and 2 ends the tiling, anything else starts it at 0; frame 10 and rect 25 give
  // −2 (case 1) and −5 (case 2), frame 30 and rect 20 give 5 and 10. DrawPieces wraps the result
  // afterwards.
  if (frame <= 0) return 0;
  switch (align) {
    case 1: return frame < rect ? -((rect % frame) / 2) : (frame - rect) / 2;
    case 2: return frame < rect ? -(rect % frame) : frame - rect;
    default: return 0;
  }
}

// The lines of an items text: CR LF, CR or LF end a line.
std::vector<std::string> SplitLines(const std::string& text) {
  // Empty text yields no lines; "a\r\nb" yields "a" and "b", and a text ending in a line break
  // gets a last empty line, which SetItemsText avoids by trimming first.
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!text.empty()) lines.push_back(line);
  return lines;
}

// Strips characters below 32 at both ends.
std::string Trimmed(const std::string& v) {
  // Tabs, CR and LF are below 32 too, so text made only of them becomes empty.
  size_t b = 0, e = v.size();
  while (b < e && static_cast<unsigned char>(v[b]) < 32) ++b;
  while (e > b && static_cast<unsigned char>(v[e - 1]) < 32) --e;
  return v.substr(b, e - b);
}

// Only the bytes A–Z are folded to lower case, so all other bytes must match exactly; strings of
// different lengths never match.
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Draws with the colour rule of images: 255 opaque, above additive with
// strength alpha − 256, below blended.
void FillByAlpha(TCustomDIBX& canvas, const TRect& r, int32_t colour, int32_t alpha) {
  const auto pixel = static_cast<uint32_t>(canvas.ColorToPixel(colour));
  if (alpha == 255) {
    canvas.FillRect(r, pixel);
  } else if (alpha > 255) {
    canvas.FillRectAdd(r, pixel);
  } else {
    canvas.FillRectAlpha(r, pixel, alpha);
  }
}

}  // namespace

void FirstFrameSize(TOpalImageList& list, int32_t& w, int32_t& h) {
  // Both sizes are zeroed first, so a list without a first frame or pixels reports 0 × 0, which
  // the geometry treats as a missing piece. Only frame 0 is measured, whatever frame is current.
  w = h = 0;
  TOpalImageData* d = list.Data(0);
  TCustomDIBX* p = d != nullptr ? d->Pixels() : nullptr;
  if (p == nullptr) return;
  w = p->Width();
  h = p->Height();
}

TOpalCustomListBox::TOpalCustomListBox(TOpalBaseList* owner) : TOpalControl(owner) {
  // Without an owner, or an owner without a font manager, the box makes its own font manager on a
  // null backend, so both label lists have fonts to measure with.
  TFontPixelManager* fonts = owner != nullptr ? owner->Services().Fonts : nullptr;
  if (fonts == nullptr) {
    OwnBackend_ = CreateNullFontBackend();
    OwnFonts_ = std::make_unique<TFontPixelManager>(*OwnBackend_);
    fonts = OwnFonts_.get();
  }
  Normal_ = std::make_unique<TSkLabelList>(*fonts);
  Hover_List_ = std::make_unique<TSkLabelList>(*fonts);
  // −1 means no background fill; DrawSelf skips the fill for it.
  Color_ = -1;
}

TOpalCustomListBox::~TOpalCustomListBox() = default;

TBrioCollection* TOpalCustomListBox::Cache() const {
  // No owner means no cache, and LoadPicture then leaves pictures empty.
  return Owner() != nullptr ? Owner()->Services().ImageCache : nullptr;
}

// --- items ---

void TOpalCustomListBox::SetItemsText(const std::string& v) {
  // Replaces all items: both label lists get the same lines, every check mark is reset to one zero
  // per line and the list scrolls back to the top; "a\r\nb\r\n" gives two items after trimming.
  // SizeDirty makes the next Update run AutoSize.
  Invalidate();
  Normal_->Clear();
  Hover_List_->Clear();
  ItemsText_ = Trimmed(v);
  const std::vector<std::string> lines = SplitLines(ItemsText_);
  Checks_.assign(lines.size(), 0);
  for (const std::string& line : lines) {
    Normal_->Add(line);
    Hover_List_->Add(line);
  }
  TopIndex_ = 0;
  // A hover or choice beyond the new items no longer exists.
  if (Hover_ >= Count()) Hover_ = -1;
  if (ChosenIndex >= Count()) ChosenIndex = -1;
  SizeDirty = true;
}

// SetItemsText fills Normal_ and Hover_List_ with the same lines, so either gives the count.
int32_t TOpalCustomListBox::Count() const { return static_cast<int32_t>(Normal_->Count()); }

const std::string& TOpalCustomListBox::ItemText(int32_t i) const {
  static const std::string kNone;
  // Out-of-range indices, −1 included, get a static empty string, which lets SetHover pass
  // ItemText(Hover_) when nothing is hovered.
  if (i < 0 || i >= Count()) return kNone;
  return Normal_->Item(static_cast<size_t>(i)).Text();
}

bool TOpalCustomListBox::GetCheck(int32_t item) const {
  // Indices outside the check array read as unchecked.
  return item >= 0 && item < static_cast<int32_t>(Checks_.size()) && Checks_[static_cast<size_t>(item)] != 0;
}

void TOpalCustomListBox::SetCheck(int32_t item, bool b) {
  // Out-of-range items are ignored, and an unchanged mark causes no redraw.
  if (item < 0 || item >= static_cast<int32_t>(Checks_.size())) return;
  uint8_t& c = Checks_[static_cast<size_t>(item)];
  if ((c != 0) == b) return;
  c = b ? 1 : 0;
  Invalidate();
}

int32_t TOpalCustomListBox::IndexOfItem(const std::string& text) const {
  // Returns the first item equal to text apart from ASCII case, or −1.
  for (int32_t i = 0; i < Count(); ++i) {
    if (EqualIgnoringCase(ItemText(i), text)) return i;
  }
  return -1;
}

// --- geometry ---

TListBoxGeometry TOpalCustomListBox::Geometry() const {
  // Pieces form a 3 × 3 grid in row order: 0–2 top, 3–5 middle, 6–8 bottom, column i % 3. Each
  // side's thickness is the largest first-frame size among the three pieces along it.
  TListBoxGeometry g;
  std::array<int32_t, kPieces> w{}, h{};
  for (int i = 0; i < kPieces; ++i) FirstFrameSize(const_cast<TOpalImageList&>(Pieces_[static_cast<size_t>(i)]), w[i], h[i]);
  g.Lw = std::max({w[0], w[3], w[6]});
  g.Rw = std::max({w[2], w[5], w[8]});
  g.Th = std::max({h[0], h[1], h[2]});
  g.Bh = std::max({h[6], h[7], h[8]});
  const TRect r = ScreenRect();
  // A border read from a saved game can be anything: the sums are made in
  // 64 bits and kept within the coordinates a rectangle can hold.
  const auto inset = [this](int32_t edge, int32_t sign) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{edge} + sign * int64_t{BorderWidth}, INT32_MIN, INT32_MAX));
  };
  // Inner is the screen rectangle inset by the border width on every side.
  g.Inner = {inset(r.Left, 1), inset(r.Top, 1), inset(r.Right, -1), inset(r.Bottom, -1)};
  // Scrolling depends only on the item and row counts; ScrollShown also needs a scroll picture.
  g.Scrolling = RowCount < Count();
  int32_t scrollW = 0, scrollH = 0;
  FirstFrameSize(const_cast<TOpalImageList&>(Scroll_), scrollW, scrollH);
  g.ScrollShown = g.Scrolling && scrollW > 0;
  if (g.Scrolling) {
    // The scroll picture is a strip of seven equal cells that DrawScrollBar uses for arrows, lit
    // arrows, track, lit track and thumb, so one cell is a seventh of its width.
    g.Sw = scrollW / 7;
    g.Sh = scrollH;
  }
  // Travel is the room the thumb moves in: height minus both borders, the top and bottom pieces,
  // two arrows and the thumb; Height 200, border 2, Th = Bh = 10 and Sh = 16 give 200 − 4 − 20 −
  // 48 = 128.
  g.Travel = int64_t{Height_} - 2 * int64_t{BorderWidth} - g.Th - g.Bh - 3 * int64_t{g.Sh};
  return g;
}

// Left pieces end at the left side's thickness and reach back by their own width, centre pieces
// stretch between the sides, right pieces start at the right side; rows work the same way
// vertically.
TRect TOpalCustomListBox::PieceRect(const TListBoxGeometry& g, int i) const {
  int32_t w = 0, h = 0;
  FirstFrameSize(const_cast<TOpalImageList&>(Pieces_[static_cast<size_t>(i)]), w, h);
  const TRect& in = g.Inner;
  TRect r;
  switch (i % 3) {
    case 0: r.Right = in.Left + g.Lw, r.Left = r.Right - w; break;
    case 1: r.Left = in.Left + g.Lw, r.Right = in.Right - g.Rw; break;
    default: r.Left = in.Right - g.Rw, r.Right = r.Left + w; break;
  }
  switch (i / 3) {
    case 0: r.Bottom = in.Top + g.Th, r.Top = r.Bottom - h; break;
    case 1: r.Top = in.Top + g.Th, r.Bottom = in.Bottom - g.Bh; break;
    default:
      r.Top = in.Bottom - g.Bh, r.Bottom = r.Top + h;
      // A box lower than the top side gets a bottom row of zero height.
      if (in.Bottom - in.Top < g.Th) r.Bottom = r.Top;
      break;
  }
  // Only the vertical sides are clamped into the inner rectangle; the upper bound uses max so
  // clamp keeps lo ≤ hi even when the inner rectangle is inverted.
  r.Top = std::clamp(r.Top, in.Top, std::max(in.Top, in.Bottom));
  r.Bottom = std::clamp(r.Bottom, in.Top, std::max(in.Top, in.Bottom));
  return r;
}

int32_t TOpalCustomListBox::RowH() const {
  // Row height comes from item 0 of both lists, the larger one; with no items it is 0.
  if (Count() == 0) return 0;
  return std::max(Normal_->Item(0).Height, Hover_List_->Item(0).Height);
}

int32_t TOpalCustomListBox::ThumbTop(const TListBoxGeometry& g) const {
  // span is the number of rows beyond the visible ones; the thumb sits Travel × TopIndex_ / span
  // below the up arrow. Travel 128, 20 items and RowCount 4 give span 16, and TopIndex_ 8 puts the
  // thumb 64 pixels down; with span < 1 it stays at the top.
  const int64_t span = int64_t{Count()} - RowCount;
  const int64_t base = int64_t{ScreenTop()} + BorderWidth + g.Th + g.Sh;
  return ClampToInt32(base + (span < 1 ? 0 : Div(g.Travel * TopIndex_, span)));
}

int32_t TOpalCustomListBox::ThumbToTop(int32_t y) const {
  const TListBoxGeometry g = Geometry();
  const int64_t span = int64_t{Count()} - RowCount;
  if (span < 1) return 0;
  // A box too small for its scroll bar has no travel: the thumb stays.
  if (g.Travel <= 0) return std::clamp<int32_t>(TopIndex_, 0, static_cast<int32_t>(span));
  // The inverse of ThumbTop: y is taken as the thumb centre, since DragOffset was measured from
  // it, so half a thumb is subtracted; an offset of 64 with span 16 and Travel 128 gives 8.0, top
  // index 8, then clamped to [0, span].
  const double t = static_cast<double>(span) *
                   static_cast<double>(int64_t{y} - ScreenTop() - BorderWidth - g.Th - g.Sh - g.Sh / 2) /
                   static_cast<double>(g.Travel);
  const double r = std::nearbyint(t);  // halves to even
  return static_cast<int32_t>(std::clamp(r, 0.0, static_cast<double>(span)));
}

int32_t TOpalCustomListBox::ItemAt(int32_t x, int32_t y) const {
  const TListBoxGeometry g = Geometry();
  // The hit area reaches half the line space, never more than MarginY, above the first row and
  // below the last; the scroll bar column is excluded while scrolling.
  const int64_t h = std::min(LineSpace / 2, MarginY);
  const TRect r = ScreenRect();
  const int64_t left = int64_t{r.Left} + BorderWidth + g.Lw;
  const int64_t right = int64_t{r.Right} - BorderWidth - g.Rw - (g.Scrolling ? g.Sw : 0);
  const int64_t top = int64_t{r.Top} + BorderWidth + g.Th + MarginY - h;
  const int64_t bottom = int64_t{r.Bottom} - BorderWidth - g.Bh - MarginY + h;
  if (x < left || x >= right || y < top || y >= bottom) return -1;
  int64_t index = int64_t{TopIndex_} - 1;
  // boundary starts half a line space above the first row and moves one pitch per row; each
  // boundary at or above y moves index on by one. Boundary 100, pitch 20 and y 125 take two steps,
  // giving TopIndex_ + 1. Steps are capped at RowCount + 2, and a non-positive pitch stops after
  // one.
  int64_t boundary = int64_t{r.Top} + BorderWidth + g.Th + MarginY - LineSpace / 2;
  const int64_t pitch = int64_t{RowH()} + LineSpace;
  for (int64_t n = 0; boundary <= y && n <= int64_t{RowCount} + 1; ++n) {
    ++index;
    boundary += pitch;
    if (pitch <= 0) break;
  }
  if (index < 0 || index >= Count() || index >= int64_t{TopIndex_} + RowCount) return -1;
  return static_cast<int32_t>(index);
}

int32_t TOpalCustomListBox::PartAt(int32_t x, int32_t y) const {
  const TListBoxGeometry g = Geometry();
  // Without scrolling there is no scroll bar to hit.
  if (!g.Scrolling) return kElse;
  const int64_t right = int64_t{g.Inner.Right} - g.Rw, left = right - g.Sw;
  if (x < left || x >= right) return kElse;
  const int64_t upTop = int64_t{g.Inner.Top} + g.Th, upBottom = upTop + g.Sh;
  const int64_t downBottom = int64_t{g.Inner.Bottom} - g.Bh, downTop = downBottom - g.Sh;
  const int64_t thumb = ThumbTop(g);
  // The thumb is tested first, so it wins where it overlaps an arrow.
  if (y >= thumb && y < thumb + g.Sh) return kThumb;
  if (y >= upTop && y < upBottom) return kUpArrow;
  if (y >= downTop && y < downBottom) return kDownArrow;
  if (y >= upBottom && y < thumb) return kTrackUp;
  if (y >= thumb + g.Sh && y < downTop) return kTrackDown;
  return kElse;
}

void TOpalCustomListBox::MeasureLists() {
  // A font failure is reported, not thrown; the lists are marked dirty either way.
  try {
    Normal_->Measure();
    Hover_List_->Measure();
  } catch (const std::exception& e) {
    ReportError("menu font: " + std::string(e.what()));
  }
  Normal_->MarkAllDirty();
  Hover_List_->MarkAllDirty();
}

void TOpalCustomListBox::AutoSize() {
  // Recomputes width and height from the measured labels; Update calls it whenever SizeDirty is
  // set.
  SizeDirty = false;
  MeasureLists();
  const TListBoxGeometry g = Geometry();
  int64_t widest = 0;
  for (size_t i = 0; i < Normal_->Count(); ++i) {
    widest = std::max<int64_t>({widest, Normal_->Item(i).Width, Hover_List_->Item(i).Width});
  }
  int32_t checkW = 0, checkH = 0;
  FirstFrameSize(Check_, checkW, checkH);
  // Width: the widest label of either list, both borders, the side pieces, both margins, the
  // scroll bar when scrolling, and one cell of the two-cell check picture.
  const int64_t width = widest + 2 * int64_t{BorderWidth} + g.Lw + g.Rw + 2 * int64_t{MarginX} +
                        (g.Scrolling ? g.Sw : 0) + checkW / 2;
  const int64_t rows = std::min<int64_t>(RowCount, Count());
  const int64_t font = Normal_->FontHeight;
  // Row pitch is the font height plus an outline on both sides plus the shadow, the larger of the
  // two lists; font 16, outline 1 and shadow 2 give 20.
  const int64_t pitch = std::max(2 * int64_t{Normal_->OutlineWidth} + font + Normal_->ShadowWidth,
                                 2 * int64_t{Hover_List_->OutlineWidth} + font + Hover_List_->ShadowWidth);
  // Height covers min(RowCount, Count()) rows; three rows of 20 with LineSpace 4 give 60 + 8
  // before borders, pieces and margins.
  const int64_t height = rows * pitch + (rows - 1) * int64_t{LineSpace} + 2 * int64_t{BorderWidth} + g.Th + g.Bh +
                         2 * int64_t{MarginY};
  // Both sides are kept within ±kMaxSide before being set.
  SetWidth(ClampToInt32(std::clamp<int64_t>(width, -kMaxSide, kMaxSide)));
  SetHeight(ClampToInt32(std::clamp<int64_t>(height, -kMaxSide, kMaxSide)));
}

// --- state ---

void TOpalCustomListBox::Post(const std::string& handler, uint8_t kind, std::vector<std::string> args) {
  // Nothing is posted without a handler name or an owner, or while an event of the same kind from
  // this box is still queued, so at most one of each kind waits.
  if (handler.empty() || Owner() == nullptr || Owner()->Events.Queued(this, kind)) return;
  Owner()->Events.Post(this, handler, args, kind);
}

void TOpalCustomListBox::SetHover(int32_t i) {
  if (i == Hover_) return;
  // Only leaving every item posts map-out, with the old item's text and the chosen index from
  // before it is cleared; moving straight from one item to another posts only map-in.
  if (i < 0) Post(OnMapOut, kMapOutEvent, {ItemText(Hover_), std::to_string(ChosenIndex)});
  Hover_ = i;
  // Any change of hover drops the choice, so map-in always passes −1 as its index.
  ChosenIndex = -1;
  Invalidate();
  if (i < 0) return;
  Post(OnMapIn, kMapInEvent, {ItemText(i), std::to_string(ChosenIndex)});
  // The newly hovered item's text goes to the speech service when there is one.
  if (TSpeechSink* speech = Owner() != nullptr ? Owner()->Services().Speech : nullptr) speech->SpeakText(ItemText(i));
}

void TOpalCustomListBox::SetTopIndex(int32_t v) {
  // The top index stays in [0, max(0, Count() − RowCount)]; 10 items and 4 rows allow 0 to 6.
  const int32_t most = std::max(0, Count() - RowCount);
  v = std::clamp(v, 0, most);
  ChangeLook(TopIndex_, v);
}

void TOpalCustomListBox::SetSelection(const std::string& text, int32_t index) {
  // Writes the chosen text and index into the script variables; does nothing without an owner or
  // variables.
  TParamCollection* vars = Owner() != nullptr ? Owner()->Services().Vars : nullptr;
  if (vars == nullptr) return;
  vars->SelStr = text;
  vars->SelIndex = index;
}

void TOpalCustomListBox::Choose() {
  // Only a hovered, existing item can be chosen; the selection variables are set before the select
  // event is posted.
  if (Hover_ < 0 || Hover_ >= Count()) return;
  ChosenIndex = Hover_;
  SetSelection(ItemText(ChosenIndex), ChosenIndex);
  Post(OnSelect, kSelectEvent, {ItemText(ChosenIndex), std::to_string(ChosenIndex)});
}

// --- setters ---

void TOpalCustomListBox::LoadPicture(TOpalImageList& list, const std::string& v) {
  // The list is cleared first, so an empty name, no cache, a name the cache's Knows rejects or a
  // failed load all leave no picture; load errors are reported, not thrown.
  list.Clear();
  TBrioCollection* cache = Cache();
  if (v.empty() || cache == nullptr || (cache->Knows && !cache->Knows(v))) return;
  try {
    list.Load(*cache, v, false);
  } catch (const std::exception& e) {
    ReportError("menu picture " + v + ": " + e.what());
  }
}

void TOpalCustomListBox::SetPieceSource(int i, const std::string& v) {
  // i must lie in 0–8; an unchanged name keeps the loaded picture.
  if (v == PieceSources_[static_cast<size_t>(i)]) return;
  Invalidate();
  PieceSources_[static_cast<size_t>(i)] = v;
  LoadPicture(Pieces_[static_cast<size_t>(i)], v);
  SizeDirty = true;
}

// Horizontal alignment is kept per row and vertical alignment per column; the value is cut to a
// byte, so 257 becomes 1.
void TOpalCustomListBox::SetPieceHAlign(int i, int32_t v) { ChangeLook(PieceHAlign_[static_cast<size_t>(i)], static_cast<uint8_t>(v)); }
void TOpalCustomListBox::SetPieceVAlign(int i, int32_t v) { ChangeLook(PieceVAlign_[static_cast<size_t>(i)], static_cast<uint8_t>(v)); }

void TOpalCustomListBox::SetScrollSource(const std::string& v) {
  if (v == ScrollSource_) return;
  Invalidate();
  ScrollSource_ = v;
  LoadPicture(Scroll_, v);
  SizeDirty = true;
}

void TOpalCustomListBox::SetCheckSource(const std::string& v) {
  if (v == CheckSource_) return;
  Invalidate();
  CheckSource_ = v;
  LoadPicture(Check_, v);
  SizeDirty = true;
}

// For fields that change the box's size: a change redraws and makes the next Update run AutoSize.
void TOpalCustomListBox::SetSizeInt(int32_t& field, int32_t v) {
  if (v == field) return;
  field = v;
  Invalidate();
  SizeDirty = true;
}

void TOpalCustomListBox::SetRowCount(int32_t v) {
  SetSizeInt(RowCount, v);
  // The top index is re-clamped to the new row count; 10 items, top 6 and rows 4 → 8 give top 2.
  SetTopIndex(TopIndex_);
}

void TOpalCustomListBox::SetAlpha(int32_t v) {
  if (v == Alpha) return;
  Alpha = v;
  // Both label lists draw with the box's alpha.
  Normal_->Opacity = v;
  Hover_List_->Opacity = v;
  Invalidate();
}

void TOpalCustomListBox::SetHAlign(int32_t v) { ChangeLook(HAlign, static_cast<uint8_t>(v)); }

template <int Which, auto Field>
auto TOpalCustomListBox::LabelValue() const {
  const TSkLabelList& l = Which == 2 ? *Hover_List_ : *Normal_;
  return std::remove_cvref_t<decltype(l.*Field)>(l.*Field);
}

// Which is a mask: bit 1 is the normal list, bit 2 the hover list. Only lists whose value differs
// are changed and marked dirty; Sized also sets SizeDirty, for fields that change label size.
template <int Which, auto Field, bool Sized>
void TOpalCustomListBox::SetLabelValue(std::remove_cvref_t<decltype(std::declval<TSkLabelList&>().*Field)> v) {
  bool changed = false;
  for (TSkLabelList* l : {Normal_.get(), Hover_List_.get()}) {
    if ((l == Normal_.get() ? (Which & 1) : (Which & 2)) == 0 || l->*Field == v) continue;
    l->*Field = v;
    l->MarkAllDirty();
    changed = true;
  }
  if (!changed) return;
  Invalidate();
  if (Sized) SizeDirty = true;
}

// Reads the normal list only; SetAntialias keeps both lists alike.
bool TOpalCustomListBox::Antialias() const { return Normal_->Quality > 0; }

void TOpalCustomListBox::SetAntialias(bool v) {
  // On means quality 3, off means 0.
  const int32_t q = v ? 3 : 0;
  if (Normal_->Quality == q && Hover_List_->Quality == q) return;
  Normal_->Quality = Hover_List_->Quality = q;
  Normal_->MarkAllDirty();
  Hover_List_->MarkAllDirty();
  Invalidate();
}

// --- update ---

bool TOpalCustomListBox::Update(int32_t elapsedMs) {
  // Sizing waits for the first update after a change; the result is always false.
  if (SizeDirty) AutoSize();
  AnimatePieces(elapsedMs);
  return false;
}

void TOpalCustomListBox::AnimatePieces(int32_t elapsedMs) {
  // The clock advances even while animation is paused, and negative steps never move it back;
  // DragStep times its repeats on it.
  Clock_ += std::max(0, elapsedMs);
  if (!AniPaused) {
    const TListBoxGeometry g = Geometry();
    for (int i = 0; i < kPieces; ++i) {
      TOpalImageList& list = Pieces_[static_cast<size_t>(i)];
      // Only pieces with more than one frame animate, and when Advance returns true that piece's
      // non-empty rectangle is marked dirty on the base.
      if (list.Count() > 1 && list.Advance(elapsedMs)) {
        const TRect r = PieceRect(g, i);
        if (TOpalBase* base = GetBase(); base != nullptr && r.Right > r.Left && r.Bottom > r.Top) base->AddDirty(r);
      }
    }
  }
}

void TOpalCustomListBox::ReleasePixels() {
  // Only picture pixels are dropped; the label lists are kept.
  for (TOpalImageList& l : Pieces_) l.ReleasePixels();
  Scroll_.ReleasePixels();
  Check_.ReleasePixels();
}

void TOpalCustomListBox::RecreatePixels() {
  // Pictures are not reloaded here.
  Normal_->MarkAllDirty();
  Hover_List_->MarkAllDirty();
  Invalidate();
}

// --- drawing ---

void TOpalCustomListBox::DrawCell(TCustomDIBX& canvas, TOpalImageList& list, int32_t cell, int32_t cellW,
                                  int32_t cellH, const TRect& dest, int32_t phaseY) {
  // Draws cell number cell of a horizontal strip from the first frame (cell 4 of width 16 covers
  // source x 64–80) at dest.Left, repeated downward to fill dest; the first copy starts phaseY mod
  // cellH above dest.Top.
  TOpalImageData* d = list.Data(0);
  TCustomDIBX* src = d != nullptr ? d->Pixels() : nullptr;
  if (src == nullptr || cellW <= 0 || cellH <= 0 || dest.Right <= dest.Left || dest.Bottom <= dest.Top) return;
  TCustomDIBX* mask = d->Mask();
  // Without a mask, a transparent colour other than −1 selects colour-key drawing.
  const bool key = src->TransparentColor != -1;
  const TRect saved = canvas.ClipRect;
  const TRect clip = Intersect(canvas.EffectiveClip(), dest);
  // Returns before the clip is touched when dest lies outside it; otherwise the saved clip is
  // restored at the end.
  if (clip.Right <= clip.Left || clip.Bottom <= clip.Top) return;
  canvas.SetClipRect(clip);
  const TRect part{cell * cellW, 0, cell * cellW + cellW, cellH};
  for (int64_t y = int64_t{dest.Top} - Wrapped(phaseY, cellH); y < dest.Bottom; y += cellH) {
    const int32_t yy = ClampToInt32(y);
    if (mask != nullptr) {
      // Alpha follows FillByAlpha's rule: 255 plain, above it additive with strength Alpha − 256,
      // below it blended.
      if (Alpha == 255) canvas.DrawMask(dest.Left, yy, mask, false, false, part, src);
      else if (Alpha > 255) canvas.DrawAddMask(dest.Left, yy, Alpha - 256, mask, false, false, part, src);
      else canvas.DrawAlphaMask(dest.Left, yy, Alpha, mask, false, false, part, src);
    } else {
      if (Alpha == 255) canvas.Draw(dest.Left, yy, false, false, key, part, src);
      else if (Alpha > 255) canvas.DrawAdd(dest.Left, yy, Alpha - 256, false, false, key, part, src);
      else canvas.DrawAlpha(dest.Left, yy, Alpha, false, false, key, part, src);
    }
  }
  canvas.SetClipRect(saved);
}

void TOpalCustomListBox::DrawPieces(TCustomDIBX& canvas, const TListBoxGeometry& g) {
  for (int i = 0; i < kPieces; ++i) {
    TOpalImageList& list = Pieces_[static_cast<size_t>(i)];
    // Drawing uses the current animation frame, while sizes come from frame 0.
    TOpalImageData* d = list.Current();
    TCustomDIBX* src = d != nullptr ? d->Pixels() : nullptr;
    if (src == nullptr || src->Empty()) continue;
    TRect r = PieceRect(g, i);
    // While scrolling at Phase 0, the centre piece stops short of the scroll bar.
    if (i == 4 && g.Scrolling && Phase == 0) r.Right -= g.Sw;
    if (r.Right <= r.Left || r.Bottom <= r.Top) continue;
    int32_t px = 0, py = 0;
    // Only the middle column gets a horizontal phase, aligned by its row's setting, and only the
    // middle row a vertical one, aligned by its column's; every phase is then wrapped into the
    // picture size.
    if (i == 1 || i == 4 || i == 7) px = AlignPhase(PieceHAlign_[static_cast<size_t>(i / 3)], r.Right - r.Left, src->Width());
    if (i == 3 || i == 4 || i == 5) py = AlignPhase(PieceVAlign_[static_cast<size_t>(i % 3)], r.Bottom - r.Top, src->Height());
    px = Wrapped(px, src->Width());
    py = Wrapped(py, src->Height());
    if (TCustomDIBX* mask = d->Mask()) {
      canvas.ZoomTileMask(r, 256, Alpha, false, false, py, px, src, 256, mask);
    } else {
      canvas.ZoomTile(r, 256, Alpha, false, false, py, px, src, 256);
    }
  }
}

void TOpalCustomListBox::DrawScrollBar(TCustomDIBX& canvas, const TListBoxGeometry& g) {
  // Drawn only at Phase 0, while the list scrolls and a scroll picture is loaded.
  if (Phase != 0 || !g.ScrollShown) return;
  const int32_t right = g.Inner.Right - g.Rw, left = right - g.Sw;
  const int32_t upTop = g.Inner.Top + g.Th, upBottom = upTop + g.Sh;
  const int32_t downBottom = g.Inner.Bottom - g.Bh, downTop = downBottom - g.Sh;
  const int32_t thumb = ThumbTop(g);
  // Cells: 0 up, 1 up lit, 2 down, 3 down lit, 4 track, 5 track lit, 6 thumb; a part lights only
  // while it is pressed and under the pointer.
  const bool upLit = ScrollPart == kUpArrow && ArrowLit, downLit = ScrollPart == kDownArrow && ArrowLit;
  DrawCell(canvas, Scroll_, upLit ? 1 : 0, g.Sw, g.Sh, {left, upTop, right, upBottom}, 0);
  DrawCell(canvas, Scroll_, downLit ? 3 : 2, g.Sw, g.Sh, {left, downTop, right, downBottom}, 0);
  DrawCell(canvas, Scroll_, ScrollPart == kTrackUp && TrackLit ? 5 : 4, g.Sw, g.Sh, {left, upBottom, right, thumb}, 0);
  const int32_t lowerTop = thumb + g.Sh;
  // The lower track's phase continues the upper track's tiling across the thumb: upBottom 40,
  // thumb 70 and Sh 16 give lowerTop 86 and phase 14, so tiles start at 72 = 40 + 2 × 16.
  DrawCell(canvas, Scroll_, ScrollPart == kTrackDown && TrackLit ? 5 : 4, g.Sw, g.Sh, {left, lowerTop, right, downTop},
           (lowerTop - upBottom) % std::max(1, g.Sh));
  DrawCell(canvas, Scroll_, 6, g.Sw, g.Sh, {left, thumb, right, thumb + g.Sh}, 0);
}

void TOpalCustomListBox::DrawItems(TCustomDIBX& canvas, const TListBoxGeometry& g) {
  int32_t checkW = 0, checkH = 0;
  FirstFrameSize(Check_, checkW, checkH);
  // The check picture holds two cells, plain and hovered, so one cell is half its width; text
  // starts after that column.
  checkW /= 2;
  const int64_t x0 = int64_t{g.Inner.Left} + g.Lw + MarginX + checkW;
  int64_t y = int64_t{g.Inner.Top} + g.Th + MarginY;
  // avail is the text width left between the margins, the check column and the scroll bar.
  const int64_t avail = int64_t{g.Inner.Right} - g.Rw - MarginX - x0 - (g.Scrolling ? g.Sw : 0);
  const int32_t rowH = RowH();
  const int32_t hoverColour = HoverColorValue();
  // The rows of an opening or closing box stay inside its current height.
  const TRect saved = canvas.ClipRect;
  const TRect clip = Intersect(canvas.EffectiveClip(), g.Inner);
  if (clip.Right <= clip.Left || clip.Bottom <= clip.Top) return;
  canvas.SetClipRect(clip);
  // At most RowCount rows are drawn from TopIndex_; SetItemsText gives Checks_ one entry per item,
  // so i indexes it.
  for (int32_t row = 0, i = TopIndex_; row < RowCount && i < Count(); ++row, ++i) {
    const bool hovered = i == Hover_;
    if (hovered && hoverColour != -1) {
      const int64_t h = std::min(LineSpace / 2, MarginY);
      // The hover bar spans the row width and reaches h above and below the row, the same h as
      // ItemAt's hit area.
      const TRect r = Rect32(int64_t{g.Inner.Left} + g.Lw + 1, y - h,
                             int64_t{g.Inner.Left} + g.Lw + 1 + 2 * int64_t{MarginX} + avail + checkW - 2, y - h + rowH + 2 * h);
      FillByAlpha(canvas, r, hoverColour, Alpha);
    }
    TSkLabelList& list = hovered ? *Hover_List_ : *Normal_;
    TSkLabelDIB& label = list.Item(static_cast<size_t>(i));
    int64_t x = x0;
    // HAlign 1 centres the label in avail, 2 aligns it right, any other value left.
    if (HAlign == 1) x = x0 + (avail - label.Width) / 2;
    else if (HAlign == 2) x = x0 + avail - label.Width;
    list.Draw(canvas, ClampToInt32(x), ClampToInt32(y), label);
    if (Checks_[static_cast<size_t>(i)] != 0 && checkW > 0) {
      // The check cell is centred vertically on the row, in the column just left of x0.
      const int64_t cy = y + (rowH - checkH) / 2;
      DrawCell(canvas, Check_, hovered ? 1 : 0, checkW, checkH,
               Rect32(x0 - checkW, cy, x0, cy + checkH), 0);
    }
    y += int64_t{rowH} + LineSpace;
  }
  canvas.SetClipRect(saved);
}

void TOpalCustomListBox::DrawSelf(TCustomDIBX& canvas) {
  const TRect r = ScreenRect();
  // Zero or negative alpha or size draws nothing.
  if (Alpha <= 0 || Width_ <= 0 || Height_ <= 0) return;
  const TRect meet = Intersect(canvas.EffectiveClip(), r);
  if (meet.Right <= meet.Left || meet.Bottom <= meet.Top) return;
  // Layers go border, background, pieces, scroll bar, items; the border needs a width, a colour
  // other than −1 and a height of at least that width.
  if (BorderWidth > 0 && BorderColor != -1 && Height_ >= BorderWidth) {
    const auto pixel = static_cast<uint32_t>(canvas.ColorToPixel(BorderColor));
    if (Alpha == 255) canvas.FrameRect(r, BorderWidth, pixel);
    else if (Alpha > 255) canvas.FrameRectAdd(r, BorderWidth, pixel);
    else canvas.FrameRectAlpha(r, BorderWidth, pixel, Alpha);
  }
  const TListBoxGeometry g = Geometry();
  if (g.Inner.Right <= g.Inner.Left || g.Inner.Bottom <= g.Inner.Top) return;
  if (Color_ != -1) FillByAlpha(canvas, g.Inner, Color_, Alpha);
  DrawPieces(canvas, g);
  DrawScrollBar(canvas, g);
  try {
    // A failure in the items is reported, keeping what was already drawn.
    DrawItems(canvas, g);
  } catch (const std::exception& e) {
    ReportError("menu items: " + std::string(e.what()));
  }
}

// --- mouse ---

void TOpalCustomListBox::DoLeftDown(TMouseState& m) {
  // While paused the press goes to the base control.
  if (PausedFlag) {
    TOpalControl::DoLeftDown(m);
    return;
  }
  // The box takes the press, and the capture bit stays set until DoLeftUp.
  m.LeftNow = false;
  m.Pressed |= kLeftCapture;
  PointerX = m.PointerX, PointerY = m.PointerY;
  const TListBoxGeometry g = Geometry();
  // A box without scroll bar takes every press as a press on an item.
  const int32_t part = g.Scrolling ? PartAt(m.PointerX, m.PointerY) : kElse;
  ScrollPart = part;
  if (part == kThumb) {
    // DragOffset is the press's distance from the thumb centre, so the thumb does not jump; thumb
    // top 100, Sh 16 and pointer 110 give 2.
    DragOffset = m.PointerY - ThumbTop(g) - g.Sh / 2;
    return;
  }
  if (part >= kUpArrow && part <= kTrackDown) {
    // With zero elapsed time and a zero countdown, DragStep scrolls once straight away; the
    // countdown then waits kFirstRepeatMs before repeats start.
    RepeatLast = Clock_;
    RepeatCountdown = 0;
    DragStep();
    RepeatCountdown = kFirstRepeatMs;
  }
}

void TOpalCustomListBox::DragStep() {
  // Only an arrow or track press repeats.
  if (ScrollPart < kUpArrow || ScrollPart > kTrackDown) return;
  const bool on = PartAt(PointerX, PointerY) == ScrollPart;
  // The pressed part stays lit only while the pointer is over it.
  bool& lit = ScrollPart <= kDownArrow ? ArrowLit : TrackLit;
  if (on != lit) Invalidate();
  lit = on;
  // The countdown loses the clock time since the last call; once it reaches zero one step runs and
  // kRepeatMs is added, keeping the remainder so repeats hold their pace. Off the part the timer
  // still runs but nothing scrolls.
  RepeatCountdown -= Clock_ - RepeatLast;
  RepeatLast = Clock_;
  if (RepeatCountdown > 0) return;
  RepeatCountdown += kRepeatMs;
  if (!on) return;
  const int32_t count = Count();
  switch (ScrollPart) {
    case kUpArrow: if (TopIndex_ > 0) SetTopIndex(TopIndex_ - 1); break;
    case kDownArrow: if (int64_t{TopIndex_} + RowCount < count) SetTopIndex(TopIndex_ + 1); break;
    case kTrackUp: if (TopIndex_ > 0) SetTopIndex(std::max(0, TopIndex_ - RowCount)); break;
    default:
      // A page down stops at the last full page: top 3, rows 4 and 9 items give min(7, 5) = 5.
      if (int64_t{TopIndex_} + RowCount < count) SetTopIndex(static_cast<int32_t>(std::min<int64_t>(int64_t{TopIndex_} + RowCount, count - RowCount)));
      break;
  }
}

void TOpalCustomListBox::DoDrag(TMouseState& m) {
  PointerX = m.PointerX, PointerY = m.PointerY;
  // Each drag event re-checks the pressed part and runs the repeat timer.
  DragStep();
}

void TOpalCustomListBox::DoMouseMove(TMouseState& m) {
  PointerX = m.PointerX, PointerY = m.PointerY;
  // Dragging the thumb maps the pointer, less DragOffset, to a top index.
  if (ScrollPart == kThumb) {
    SetTopIndex(ThumbToTop(m.PointerY - DragOffset));
    return;
  }
  // While an arrow or track is held, hover does not change and the base control gets no move.
  if (ScrollPart >= kUpArrow && ScrollPart <= kTrackDown) return;
  // A paused box keeps its hover but still passes the move on.
  if (!PausedFlag) SetHover(ItemAt(m.PointerX, m.PointerY));
  TOpalControl::DoMouseMove(m);
}

void TOpalCustomListBox::DoLeftUp(TMouseState& m) {
  // Only a press that did not start on the scroll bar chooses, and only when not closing; kNone
  // then marks that no press is active.
  if (!Closing() && ScrollPart == kElse && Hover_ >= 0) Choose();
  ScrollPart = kNone;
  ArrowLit = TrackLit = false;
  m.Pressed &= static_cast<uint8_t>(~kLeftCapture);
  Invalidate();
}

void TOpalCustomListBox::DoMouseLeave(TMouseState& m) {
  // Hover is kept when paused or when IgnoreMouse is 1.
  if (!PausedFlag && IgnoreMouse != 1) SetHover(-1);
  TOpalControl::DoMouseLeave(m);
}

// --- keys ---

void TOpalCustomListBox::KeyStep(const TKeyboardState& keys) {
  const int32_t count = Count();
  const int32_t old = Hover_;
  int32_t next = Hover_;
  // Only the first held key in the order up, down, page up, page down acts in a step.
  if (keys.RepeatedAtPreviousStep(kUp)) {
    // Up stays at item 0 and from no hover goes to the last item; with no items next stays −1.
    if (Hover_ > 0) next = Hover_ - 1;
    else if (Hover_ < 0) next = count - 1;
  } else if (keys.RepeatedAtPreviousStep(kDown)) {
    // Down from no hover starts at item 0 and stops at the last item.
    if (Hover_ < 0) next = count > 0 ? 0 : -1;
    else if (Hover_ < count - 1) next = Hover_ + 1;
  } else if (keys.RepeatedAtPreviousStep(kPageUp)) {
    if (Hover_ > 0) next = std::max(0, Hover_ - RowCount);
    else if (Hover_ < 0) next = count - 1;
  } else if (keys.RepeatedAtPreviousStep(kPageDown)) {
    if (Hover_ < 0) next = count > 0 ? 0 : -1;
    else if (Hover_ < count - 1) next = static_cast<int32_t>(std::min<int64_t>(count - 1, int64_t{Hover_} + RowCount));
  }
  SetHover(next);
  // After a move the list scrolls just enough to show the hovered row; top 0, 4 rows and hover 5
  // give top 2.
  if (Hover_ == old || Hover_ < 0) return;
  if (Hover_ < TopIndex_) SetTopIndex(Hover_);
  else if (int64_t{Hover_} >= int64_t{TopIndex_} + RowCount) SetTopIndex(static_cast<int32_t>(int64_t{Hover_} - RowCount + 1));
}

void TOpalCustomListBox::DoKeyRepeat(const std::vector<uint8_t>& codes) {
  // Keys are read from the owner's keyboard state rather than from the codes passed in.
  if (Owner() != nullptr) KeyStep(Owner()->Keys);
  TOpalControl::DoKeyRepeat(codes);
}

// --- properties ---

const TPropertyTable& TOpalCustomListBox::Properties() const {
  using R = TPropertyRows<TOpalCustomListBox>;
  using L = TOpalCustomListBox;
  using S = TSkLabelList;
  // Built once and chained to the control's table. Font name and height are set on both lists,
  // other font settings on the normal or the hover list alone; getters of shared settings read the
  // normal list.
  static const TPropertyRow rows[] = {
      R::Field<PR_TEXT, &L::ItemsText_, &L::SetItemsText>(),
      R::Computed<PR_COUNT, &L::Count>(),
      R::Field<PR_INDEX, &L::ChosenIndex>(),
      R::Field<PR_TOPINDEX, &L::TopIndex_, &L::SetTopIndex>(),
      R::Field<PR_ROWCOUNT, &L::RowCount, &L::SetRowCount>(),
      R::Field<PR_LINESPACE, &L::LineSpace, &L::SetLineSpace>(),
      R::Field<PR_MARGINX, &L::MarginX, &L::SetMarginX>(),
      R::Field<PR_MARGINY, &L::MarginY, &L::SetMarginY>(),
      R::Field<PR_HALIGN, &L::HAlign, &L::SetHAlign>(),
      R::Field<PR_ALPHA, &L::Alpha, &L::SetAlpha>(),
      R::Field<PR_BORDERWIDTH, &L::BorderWidth, &L::SetBorderWidth>(),
      R::Field<PR_BORDERCOLOR, &L::BorderColor, TOnSet::Look>(),
      R::Item<PR_BORDERSOURCETL, &L::PieceSources_, 0, &L::SetPieceSource>(),
      R::Item<PR_BORDERSOURCETC, &L::PieceSources_, 1, &L::SetPieceSource>(),
      R::Item<PR_BORDERSOURCETR, &L::PieceSources_, 2, &L::SetPieceSource>(),
      R::Item<PR_BORDERSOURCECL, &L::PieceSources_, 3, &L::SetPieceSource>(),
      R::Item<PR_BORDERSOURCECC, &L::PieceSources_, 4, &L::SetPieceSource>(),
      R::Item<PR_BORDERSOURCECR, &L::PieceSources_, 5, &L::SetPieceSource>(),
      R::Item<PR_BORDERSOURCEBL, &L::PieceSources_, 6, &L::SetPieceSource>(),
      R::Item<PR_BORDERSOURCEBC, &L::PieceSources_, 7, &L::SetPieceSource>(),
      R::Item<PR_BORDERSOURCEBR, &L::PieceSources_, 8, &L::SetPieceSource>(),
      R::Item<PR_BORDERHALIGNT, &L::PieceHAlign_, 0, &L::SetPieceHAlign>(),
      R::Item<PR_BORDERHALIGNC, &L::PieceHAlign_, 1, &L::SetPieceHAlign>(),
      R::Item<PR_BORDERHALIGNB, &L::PieceHAlign_, 2, &L::SetPieceHAlign>(),
      R::Item<PR_BORDERVALIGNL, &L::PieceVAlign_, 0, &L::SetPieceVAlign>(),
      R::Item<PR_BORDERVALIGNC, &L::PieceVAlign_, 1, &L::SetPieceVAlign>(),
      R::Item<PR_BORDERVALIGNR, &L::PieceVAlign_, 2, &L::SetPieceVAlign>(),
      R::Field<PR_SCROLLSOURCE, &L::ScrollSource_, &L::SetScrollSource>(),
      R::Field<PR_CHECKSOURCE, &L::CheckSource_, &L::SetCheckSource>(),
      R::Computed<PR_FONTNAME, &L::LabelValue<1, &S::Face>, &L::SetLabelValue<3, &S::Face, true>>(),
      R::Computed<PR_FONTHEIGHT, &L::LabelValue<1, &S::FontHeight>, &L::SetLabelValue<3, &S::FontHeight, true>>(),
      R::Computed<PR_FONTSTYLE, &L::LabelValue<1, &S::Style>, &L::SetLabelValue<1, &S::Style, true>>(),
      R::Computed<PR_FONTCOLOR, &L::LabelValue<1, &S::Color>, &L::SetLabelValue<1, &S::Color, false>>(),
      R::Computed<PR_FONTBORDER, &L::LabelValue<1, &S::OutlineWidth>, &L::SetLabelValue<1, &S::OutlineWidth, true>>(),
      R::Computed<PR_FONTBORDERCOLOR, &L::LabelValue<1, &S::OutlineColor>, &L::SetLabelValue<1, &S::OutlineColor, false>>(),
      R::Computed<PR_FONTSHADOW, &L::LabelValue<1, &S::ShadowWidth>, &L::SetLabelValue<1, &S::ShadowWidth, true>>(),
      R::Computed<PR_FONTSHADOWCOLOR, &L::LabelValue<1, &S::ShadowColor>, &L::SetLabelValue<1, &S::ShadowColor, false>>(),
      R::Computed<PR_FONTHOVERSTYLE, &L::LabelValue<2, &S::Style>, &L::SetLabelValue<2, &S::Style, true>>(),
      R::Computed<PR_FONTHOVERCOLOR, &L::LabelValue<2, &S::Color>, &L::SetLabelValue<2, &S::Color, false>>(),
      R::Computed<PR_FONTHOVERBORDER, &L::LabelValue<2, &S::OutlineWidth>, &L::SetLabelValue<2, &S::OutlineWidth, true>>(),
      R::Computed<PR_FONTHOVERBORDERCOLOR, &L::LabelValue<2, &S::OutlineColor>, &L::SetLabelValue<2, &S::OutlineColor, false>>(),
      R::Computed<PR_FONTHOVERSHADOW, &L::LabelValue<2, &S::ShadowWidth>, &L::SetLabelValue<2, &S::ShadowWidth, true>>(),
      R::Computed<PR_FONTHOVERSHADOWCOLOR, &L::LabelValue<2, &S::ShadowColor>, &L::SetLabelValue<2, &S::ShadowColor, false>>(),
      R::Computed<PR_ANTIALIAS, &L::Antialias, &L::SetAntialias>(),
      R::Field<PR_PAUSED, &L::PausedFlag>(),
      R::Field<PR_ONSELECT, &L::OnSelect>(),
      R::Field<PR_ONMAPIN, &L::OnMapIn>(),
      R::Field<PR_ONMAPOUT, &L::OnMapOut>(),
      R::Field<PR_ONIDLE, &L::OnIdle>(),
  };
  static const TPropertyTable table(TOpalControl::Properties(), rows);
  return table;
}

// --- record ---

void TOpalCustomListBox::SaveToStream(TStream& s) const {
  // The field order here must match LoadFromStream exactly.
  TOpalControl::SaveToStream(s);
  Normal_->SaveSettings(s);
  Hover_List_->SaveSettings(s);
  WriteString(s, ItemsText_);
  for (int32_t v : {LineSpace, Alpha, MarginX, MarginY, BorderWidth, BorderColor, RowCount}) WriteInt32(s, v);
  for (int i = 0; i < kPieces; ++i) {
    WriteString(s, PieceSources_[static_cast<size_t>(i)]);
    // Each piece writes two alignment bytes: only middle-column pieces carry their row's
    // horizontal alignment and only middle-row pieces their column's vertical one, with zeros
    // elsewhere.
    WriteByte(s, i % 3 == 1 ? PieceHAlign_[static_cast<size_t>(i / 3)] : 0);
    WriteByte(s, i / 3 == 1 ? PieceVAlign_[static_cast<size_t>(i % 3)] : 0);
  }
  WriteString(s, ScrollSource_);
  WriteString(s, CheckSource_);
  WriteInt32(s, TopIndex_);
  WriteByte(s, HAlign);
  // One byte per item with no count: the reader takes the count from the items text.
  for (uint8_t c : Checks_) WriteByte(s, c);
  WriteString(s, OnSelect);
  WriteByte(s, PausedFlag);
  WriteInt32(s, ChosenIndex);
  WriteInt32(s, Phase);
  WriteString(s, OnIdle);
  WriteString(s, OnMapIn);
  WriteString(s, OnMapOut);
}

void TOpalCustomListBox::LoadFromStream(TStream& s, int32_t version) {
  TOpalControl::LoadFromStream(s, version);
  Normal_->LoadSettings(s, version);
  Hover_List_->LoadSettings(s, version);
  // Alpha first takes the label list's opacity, then the record's value, which is copied back to
  // both lists.
  Alpha = Normal_->Opacity;
  // Setting the items text here sizes Checks_ before the check bytes are read.
  SetItemsText(ReadString(s));
  for (int32_t* v : {&LineSpace, &Alpha, &MarginX, &MarginY, &BorderWidth, &BorderColor, &RowCount}) *v = ReadInt32(s);
  Normal_->Opacity = Hover_List_->Opacity = Alpha;
  for (int i = 0; i < kPieces; ++i) {
    const std::string source = ReadString(s);
    const uint8_t h = ReadByte(s), v = ReadByte(s);
    if (i % 3 == 1) PieceHAlign_[static_cast<size_t>(i / 3)] = h;
    if (i / 3 == 1) PieceVAlign_[static_cast<size_t>(i % 3)] = v;
    SetPieceSource(i, source);
  }
  SetScrollSource(ReadString(s));
  SetCheckSource(ReadString(s));
  TopIndex_ = ReadInt32(s);
  // Older records carry a byte here that is read and dropped.
  if (version < kStrayByteBefore) ReadByte(s);
  HAlign = ReadByte(s);
  // One check byte per item: the count comes from the items text, which
  // must not ask for more bytes than the record has left.
  if (static_cast<int64_t>(Checks_.size()) > s.Remaining()) throw EOpalError("list box record: check marks beyond the record");
  for (uint8_t& c : Checks_) c = ReadByte(s);
  OnSelect = ReadString(s);
  PausedFlag = ReadByte(s) != 0;
  ChosenIndex = ReadInt32(s);
  Phase = ReadInt32(s);
  // version > 130 means 131 and later.
  if (version > kIdleSince - 1) OnIdle = ReadString(s);
  if (version > kMapHandlersSince - 1) {
    OnMapIn = ReadString(s);
    OnMapOut = ReadString(s);
  }
  // The raw top index is clamped only now, once the item and row counts are known.
  TopIndex_ = std::clamp(TopIndex_, 0, std::max(0, Count() - RowCount));
  // The box is resized on the next Update.
  SizeDirty = true;
}

}  // namespace opal
