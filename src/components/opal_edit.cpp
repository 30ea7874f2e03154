// The text inputs: keys, typed text, composition, layout and the overlay.
#include "components/opal_edit.h"

#include <algorithm>
#include <exception>

#include "common/cp932.h"
#include "common/diagnostics.h"
#include "platform/font_backend.h"
#include "raster/custom_dibx.h"
#include "stage/base_list.h"
#include "stage/property_table.h"
#include "storage/stream.h"
#include "text/font_pixel.h"
#include "text/sk_label.h"

namespace opal {

namespace {

// The keys TextKeyDown acts on. Any other code only posts the notify.
constexpr int32_t kLeft = 37, kRight = 39, kHome = 36, kEnd = 35, kBack = 8, kDelete = 46, kEnter = 13;
// The overlay's colours: the background when BackColor is −1, the disabled background and text,
// and the multiline scroll bar's track and thumb.
constexpr int32_t kWindowColour = 0xFFFFFF, kDisabledBack = 0xF0F0F0, kGreyText = 0x808080;
constexpr int32_t kTrackColour = 0xE0E0E0, kThumbColour = 0xA0A0A0;
// A composition longer than this is cut at a whole character by TextCompose.
constexpr size_t kMaxComposition = 1024;

// Start and end (before the break) of each line; a break always starts
// another line, so a text ending in a break has an empty last line.
std::vector<std::pair<size_t, size_t>> LineSpans(const std::string& t, bool multiline) {
  std::vector<std::pair<size_t, size_t>> spans;
  // A single-line control is one span covering the whole text, breaks included.
  if (!multiline) return {{0, t.size()}};
  size_t start = 0;
  // Stepping by CharLen keeps a trail byte from being read as a break.
  for (size_t at = 0; at < t.size(); at += cp932::CharLen(t, at)) {
    if (t[at] != '\r' && t[at] != '\n') continue;
    spans.emplace_back(start, at);
    // CR LF is one break. Example: "ab\r\ncd" gives spans (0,2) and (4,6), and "ab\r\n" gives
    // (0,2) and (4,4).
    if (t[at] == '\r' && at + 1 < t.size() && t[at + 1] == '\n') ++at;
    start = at + 1;
  }
  spans.emplace_back(start, t.size());
  return spans;
}

}  // namespace

TOpalTextControl::TOpalTextControl(TOpalBaseList* owner, bool multiline)
    : TOpalControl(owner), Multiline_(multiline), Buffer_(multiline) {
  // As in the button, without the owner's font manager a null backend and an own manager are used.
  TFontPixelManager* fonts = owner != nullptr ? owner->Services().Fonts : nullptr;
  if (fonts == nullptr) {
    OwnBackend_ = CreateNullFontBackend();
    OwnFonts_ = std::make_unique<TFontPixelManager>(*OwnBackend_);
    fonts = OwnFonts_.get();
  }
  Labels_ = std::make_unique<TSkLabelList>(*fonts);
  // Quality 0: the text labels render without antialiasing.
  Labels_->Quality = 0;
  HandleKey = true;
}

TOpalTextControl::~TOpalTextControl() = default;

// --- text and keys ---

void TOpalTextControl::Changed() {
  // KeepCaretShown reaches Layout through CaretPlace, so the labels are rebuilt here before the
  // redraw.
  LayoutDirty_ = true;
  KeepCaretShown();
  Invalidate();
}

void TOpalTextControl::SetText(const std::string& v) {
  Buffer_.SetText(v);
  Changed();
}

void TOpalTextControl::TakeNativeFocus() {
  if (Owner() != nullptr) Owner()->ClearInput();
  Invalidate();
}

void TOpalTextControl::Notify(int32_t code, const std::string& before) {
  if (OnNotify.empty() || Owner() == nullptr) return;
  Owner()->Events.Post(this, OnNotify, {std::to_string(code), before}, kNotifyEvent);
}

void TOpalTextControl::TextKeyDown(int32_t code) {
  const std::string before = Buffer_.Text();
  // The notify carries the key code and the text before the key. It is posted for every key, even
  // during composition or when the key changes nothing.
  Notify(code, before);
  // While an input method composes, the keys are its own.
  if (!Composition_.empty()) return;
  const size_t caret = Buffer_.Caret();
  switch (code) {
    case kLeft: Buffer_.Left(); break;
    case kRight: Buffer_.Right(); break;
    case kHome: Buffer_.Home(); break;
    case kEnd: Buffer_.End(); break;
    case kBack: if (!ReadOnly) Buffer_.Backspace(); break;
    case kDelete: if (!ReadOnly) Buffer_.Delete(); break;
    // The edit never takes Enter (nor Escape or Tab) into its text.
    case kEnter: if (Multiline_ && !ReadOnly) Buffer_.Insert("\r\n"); break;
    // Unhandled keys skip the relayout.
    default: return;
  }
  // Relayout happens only if the text or the caret actually moved.
  if (Buffer_.Text() != before || Buffer_.Caret() != caret) Changed();
}

void TOpalTextControl::TextInput(const std::string& cp932) {
  // Committed text ends the composition, even in a read-only control.
  if (!Composition_.empty()) {
    Composition_.clear();
    Changed();
  }
  // Inserting nothing (Insert returns 0) leaves the layout alone.
  if (ReadOnly || Buffer_.Insert(cp932) == 0) return;
  Changed();
}

void TOpalTextControl::TextCompose(const std::string& cp932, int32_t cursor) {
  std::string shown;
  for (size_t at = 0; at < cp932.size();) {
    const size_t len = cp932::CharLen(cp932, at);
    if (shown.size() + len > kMaxComposition) break;
    shown.append(cp932, at, len);
    at += len;
  }
  // An unchanged composition and cursor cause no redraw.
  if (shown == Composition_ && cursor == CompositionCursor_) return;
  Composition_ = std::move(shown);
  CompositionCursor_ = cursor;
  Changed();
}

void TOpalTextControl::DoLeftDown(TMouseState& m) {
  TOpalControl::DoLeftDown(m);
  // A disabled control gets the base reaction but keeps its caret.
  if (Disabled) return;
  Buffer_.SetCaret(CaretAt(m.PointerX, m.PointerY));
  Changed();
}

// --- setters ---

void TOpalTextControl::SetFontName(const std::string& v) {
  // These setters relayout even when the value is unchanged.
  FontName_ = v;
  Changed();
}

void TOpalTextControl::SetFontHeight(int32_t v) {
  FontHeight_ = v;
  Changed();
}

void TOpalTextControl::SetFontStyle(int32_t v) {
  FontStyle = static_cast<uint8_t>(v);
  Changed();
}

void TOpalTextControl::SetFontColor(int32_t v) { ChangeLook(FontColor, v); }
void TOpalTextControl::SetBackColor(int32_t v) { ChangeLook(BackColor, v); }
void TOpalTextControl::SetReadOnly(bool v) { ChangeLook(ReadOnly, v); }
void TOpalTextControl::SetHAlign(int32_t v) { ChangeLook(HAlign, static_cast<uint8_t>(v)); }

void TOpalTextControl::SetDisabled(bool v) {
  if (v == Disabled) return;
  Disabled = v;
  Invalidate();
  // A disabled control takes no focus.
  if (v && Owner() != nullptr && Owner()->Focus == this) {
    Owner()->SetFocus(nullptr);
    Owner()->RequestFocusSearch();
  }
}

void TOpalTextControl::SetVisible(bool v) {
  TOpalControl::SetVisible(v);
  // Shown again, it takes the focus as the window it stands for would.
  if (v && !Disabled && Owner() != nullptr && ShownOnScreen()) Owner()->SetFocus(this);
}

void TOpalTextControl::RecreatePixels() {
  // Every label is rendered again with the new pixels.
  Labels_->MarkAllDirty();
  Invalidate();
}

// --- layout ---

std::vector<std::string> TOpalTextControl::ShownLines() const {
  const std::string& t = Buffer_.Text();
  std::vector<std::string> lines;
  for (const auto& [start, end] : LineSpans(t, Multiline_)) {
    std::string line = t.substr(start, end - start);
    const size_t caret = Buffer_.Caret();
    // The composition is shown inside the line holding the caret, at the caret's offset. Since a
    // break's bytes belong to no span, only one line matches.
    if (!Composition_.empty() && caret >= start && caret <= end) line.insert(caret - start, Composition_);
    lines.push_back(std::move(line));
  }
  return lines;
}

void TOpalTextControl::Layout() const {
  if (!LayoutDirty_) return;
  // Dirty is cleared before measuring, so a failing Measure is reported once rather than on every
  // call.
  LayoutDirty_ = false;
  TSkLabelList& l = *Labels_;
  l.Face = FontName_.empty() ? TSkLabelList::kDefaultFace : FontName_;
  // The height is at least 1, and an empty font name uses the default face.
  l.FontHeight = std::max(1, FontHeightAbs());
  l.Style = FontStyle;
  const std::vector<std::string> lines = ShownLines();
  while (l.Count() > lines.size()) l.Delete(l.Count() - 1);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i < l.Count()) l.Item(i).SetText(lines[i]);
    else l.Add(lines[i]);
  }
  try {
    l.Measure();
  } catch (const std::exception& e) {
    ReportError("text input font: " + std::string(e.what()));
  }
}

int32_t TOpalTextControl::LineHeight() const {
  Layout();
  // At least 1, so KeepCaretShown and CaretAt never divide by zero. Without labels, the font
  // height stands in.
  return Labels_->Count() > 0 ? std::max(1, Labels_->Item(0).Height) : std::max(1, FontHeightAbs());
}

TRect TOpalTextControl::TextArea() const {
  TRect r = ScreenRect();
  // The left gets a full margin and the top half of one. The right also gives up the scroll bar's
  // width, and the bottom is untouched.
  r.Left += kMargin;
  r.Top += kMargin / 2;
  r.Right -= kMargin + (HasScrollBar() ? kScrollBarWidth : 0);
  return r;
}

// Sums per-character widths for each character starting before `bytes`. Example: "aあb" with widths
// 6, 12, 6 and bytes 3 gives 18. A byte count inside a character counts that whole character.
int32_t TOpalTextControl::PrefixWidth(size_t line, size_t bytes) const {
  Layout();
  if (line >= Labels_->Count()) return 0;
  const TSkLabelDIB& label = Labels_->Item(line);
  int64_t w = 0;
  size_t at = 0;
  for (size_t i = 0; at < bytes && at < label.Text().size() && i < label.Widths.size(); ++i) {
    w += label.Widths[i];
    at += cp932::CharLen(label.Text(), at);
  }
  return ClampToInt32(w);
}

int32_t TOpalTextControl::LineX(size_t line, int32_t width) const {
  // Only multiline text is aligned. HAlign 1 puts all free space on the left, and any other
  // nonzero value splits it. Example: width 200, label 120: 80 or 40.
  if (!Multiline_ || HAlign == 0 || line >= Labels_->Count()) return 0;
  const int32_t free = width - Labels_->Item(line).Width;
  return HAlign == 1 ? free : free / 2;
}

void TOpalTextControl::CaretPlace(int32_t& line, int32_t& x) const {
  const auto spans = LineSpans(Buffer_.Text(), Multiline_);
  const size_t caret = Buffer_.Caret();
  size_t i = 0;
  while (i + 1 < spans.size() && caret > spans[i].second) ++i;
  const TRect area = TextArea();
  size_t bytes = caret - spans[i].first;
  if (!Composition_.empty()) {
    // Inside the composition, at its cursor (counted in characters).
    size_t at = 0;
    // The composition cursor counts characters, so it is turned into bytes here.
    for (int32_t n = 0; n < CompositionCursor_ && at < Composition_.size(); ++n) at += cp932::CharLen(Composition_, at);
    bytes += at;
  }
  line = static_cast<int32_t>(i);
  x = LineX(i, area.Right - area.Left) + PrefixWidth(i, bytes);
}

void TOpalTextControl::KeepCaretShown() {
  if (!Multiline_) return;
  int32_t line = 0, x = 0;
  CaretPlace(line, x);
  const TRect area = TextArea();
  const int32_t rows = std::max(1, (area.Bottom - area.Top) / LineHeight());
  if (line < TopLine_) TopLine_ = line;
  else if (line >= TopLine_ + rows) TopLine_ = line - rows + 1;
}

TRect TOpalTextControl::CaretRect() const {
  int32_t line = 0, x = 0;
  CaretPlace(line, x);
  const TRect area = TextArea();
  const int32_t h = LineHeight();
  // The caret is one pixel wide and one line tall, placed relative to the first shown line. It is
  // worked out in 64 bits, then clamped.
  const int64_t top = int64_t{area.Top} + int64_t{line - TopLine_} * h;
  return {ClampToInt32(int64_t{area.Left} + x), ClampToInt32(top), ClampToInt32(int64_t{area.Left} + x + 1),
          ClampToInt32(top + h)};
}

size_t TOpalTextControl::CaretAt(int32_t x, int32_t y) const {
  const auto spans = LineSpans(Buffer_.Text(), Multiline_);
  const TRect area = TextArea();
  const int64_t row = (int64_t{y} - area.Top) / LineHeight() + TopLine_;
  // A click above or below the text lands on the first or last line.
  const size_t i = static_cast<size_t>(std::clamp<int64_t>(row, 0, static_cast<int64_t>(spans.size()) - 1));
  const auto [start, end] = spans[i];
  const std::string& t = Buffer_.Text();
  int64_t left = int64_t{area.Left} + LineX(i, area.Right - area.Left);
  Layout();
  const TSkLabelDIB* label = i < Labels_->Count() ? &Labels_->Item(i) : nullptr;
  size_t at = start;
  for (size_t c = 0; at < end; ++c) {
    const int32_t w = label != nullptr && c < label->Widths.size() ? label->Widths[c] : 0;
    // A click on a character's right half puts the caret after it. Example: left 10, width 8: x 13
    // lands before the character and x 15 lands after it.
    if (x < left + w / 2) break;
    left += w;
    at += cp932::CharLen(t, at);
  }
  // Never past the line's end, so a click right of the text stops before the break.
  return std::min(at, end);
}

// --- drawing ---

void TOpalTextControl::DrawOverlay(TCustomDIBX& canvas) {
  const TRect r = ScreenRect();
  const TRect saved = canvas.ClipRect;
  // Drawing stays inside both the control and the canvas clip. The clip is put back at the end.
  const TRect clip = Intersect(canvas.EffectiveClip(), r);
  if (clip.IsEmpty()) return;
  Layout();
  canvas.SetClipRect(clip);
  // Disabled overrides any colour, and BackColor −1 means the window colour.
  const int32_t back = Disabled ? kDisabledBack : BackColor == -1 ? kWindowColour : BackColor;
  canvas.FillRect(clip, static_cast<uint32_t>(canvas.ColorToPixel(back)));
  const int32_t textColour = Disabled ? kGreyText : FontColor;
  const uint32_t textPixel = static_cast<uint32_t>(canvas.ColorToPixel(textColour));
  Labels_->Color = textColour;
  const TRect area = TextArea();
  const int32_t h = LineHeight();
  const TRect textClip = Intersect(clip, area);
  if (!textClip.IsEmpty()) {
    canvas.SetClipRect(textClip);
    int64_t y = area.Top;
    // Lines are drawn from the first shown line until the area's bottom.
    for (size_t i = static_cast<size_t>(std::max(0, TopLine_)); i < Labels_->Count() && y < area.Bottom; ++i, y += h) {
      Labels_->Draw(canvas, ClampToInt32(int64_t{area.Left} + LineX(i, area.Right - area.Left)), ClampToInt32(y),
                    Labels_->Item(i));
    }
    int32_t line = 0, x = 0;
    CaretPlace(line, x);
    const TRect caret = CaretRect();
    if (!Composition_.empty()) {
      // The composition underlined where it stands in the caret's line.
      const auto spans = LineSpans(Buffer_.Text(), Multiline_);
      // The underline runs from the composition's start to its end on the shown line, which
      // contains the composition.
      const size_t from = Buffer_.Caret() - spans[static_cast<size_t>(line)].first;
      const int32_t x0 = area.Left + LineX(static_cast<size_t>(line), area.Right - area.Left) +
                         PrefixWidth(static_cast<size_t>(line), from);
      const int32_t x1 = x0 + PrefixWidth(static_cast<size_t>(line), from + Composition_.size()) -
                         PrefixWidth(static_cast<size_t>(line), from);
      canvas.FillRect({x0, caret.Bottom - 1, x1, caret.Bottom}, textPixel);
    }
    // The caret shows only while the control has focus and is enabled.
    if (Owner() != nullptr && Owner()->Focus == this && !Disabled) canvas.FillRect(caret, textPixel);
  }
  if (HasScrollBar()) {
    canvas.SetClipRect(clip);
    const TRect track{r.Right - kScrollBarWidth, r.Top, r.Right, r.Bottom};
    canvas.FillRect(track, static_cast<uint32_t>(canvas.ColorToPixel(kTrackColour)));
    const int64_t lines = std::max<int64_t>(1, static_cast<int64_t>(Labels_->Count()));
    const int64_t rows = std::max<int64_t>(1, (area.Bottom - area.Top) / h);
    // The thumb's length follows rows/lines, at least 8 pixels, and its offset follows TopLine_
    // over lines − rows. Example: track 100, 5 rows, 20 lines: thumb 25, and TopLine_ 15 puts it
    // at track top + 75.
    if (lines > rows) {
      const int64_t len = track.Bottom - track.Top;
      const int64_t thumb = std::max<int64_t>(8, len * rows / lines);
      const int64_t top = track.Top + (len - thumb) * TopLine_ / (lines - rows);
      canvas.FillRect({track.Left + 2, ClampToInt32(top), track.Right - 2, ClampToInt32(top + thumb)},
                      static_cast<uint32_t>(canvas.ColorToPixel(kThumbColour)));
    }
  }
  canvas.SetClipRect(saved);
}

// --- properties ---

const TPropertyTable& TOpalTextControl::Properties() const {
  using R = TPropertyRows<TOpalTextControl>;
  using T = TOpalTextControl;
  // PR_PAUSED maps to Disabled, the key flag always reads 1, and the font height reads through
  // FontHeightAbs.
  static const TPropertyRow rows[] = {
      R::Computed<PR_TEXT, &T::Text, &T::SetText>(),
      R::Computed<PR_FONTNAME, &T::FontName, &T::SetFontName>(),
      R::Computed<PR_FONTHEIGHT, &T::FontHeightAbs, &T::SetFontHeight>(),
      R::Field<PR_FONTSTYLE, &T::FontStyle, &T::SetFontStyle>(),
      R::Field<PR_FONTCOLOR, &T::FontColor, &T::SetFontColor>(),
      R::Field<PR_COLOR, &T::BackColor, &T::SetBackColor>(),
      R::Field<PR_READONLY, &T::ReadOnly, &T::SetReadOnly>(),
      R::Field<PR_PAUSED, &T::Disabled, &T::SetDisabled>(),
      R::Fixed<PR_HANDLEKEY, 1>(),
      R::Field<PR_ONNOTIFY, &T::OnNotify>(),
  };
  static const TPropertyTable table(TOpalControl::Properties(), rows);
  return table;
}

const TPropertyTable& TOpalMemo::Properties() const {
  using R = TPropertyRows<TOpalMemo>;
  static const TPropertyRow rows[] = {
      R::Field<PR_HALIGN, &TOpalMemo::HAlign, &TOpalMemo::SetHAlign>(),
  };
  // The memo adds only its alignment row to the text control's table.
  static const TPropertyTable table(TOpalTextControl::Properties(), rows);
  return table;
}

// --- record ---

void TOpalTextControl::SaveRecord(TStream& s, bool withAlign) const {
  // The order of writes is what LoadRecord reads. HAlign is written only for the memo.
  TOpalControl::SaveToStream(s);
  WriteByte(s, Disabled);
  WriteString(s, Text());
  WriteString(s, FontName_);
  WriteInt32(s, FontHeight_);
  WriteByte(s, FontStyle);
  WriteInt32(s, FontColor);
  WriteInt32(s, BackColor);
  WriteByte(s, ReadOnly);
  if (withAlign) WriteByte(s, HAlign);
  WriteString(s, OnNotify);
}

void TOpalTextControl::LoadRecord(TStream& s, int32_t version, bool withAlign) {
  TOpalControl::LoadFromStream(s, version);
  // Disabled is assigned directly, so loading never moves the focus.
  Disabled = ReadByte(s) != 0;
  SetText(ReadString(s));
  SetFontName(ReadString(s));
  SetFontHeight(ReadInt32(s));
  SetFontStyle(ReadByte(s));
  SetFontColor(ReadInt32(s));
  SetBackColor(ReadInt32(s));
  SetReadOnly(ReadByte(s) != 0);
  if (withAlign) SetHAlign(ReadByte(s));
  OnNotify = ReadString(s);
  // HandleKey is set again after the base record is read, and the layout is redone once everything
  // is loaded.
  HandleKey = true;
  Changed();
}

// The plain input's record has no alignment byte, and the memo's has one.
void TOpalTextControl::SaveToStream(TStream& s) const { SaveRecord(s, false); }
void TOpalTextControl::LoadFromStream(TStream& s, int32_t version) { LoadRecord(s, version, false); }
void TOpalMemo::SaveToStream(TStream& s) const { SaveRecord(s, true); }
void TOpalMemo::LoadFromStream(TStream& s, int32_t version) { LoadRecord(s, version, true); }

}  // namespace opal
