// TOpalCustomListBox: a framed list of one-line items with a hover
// highlight, check marks and an optional scroll bar, answering the mouse and
// the keys. The frame is drawn from nine pieces (corners, edges, centre);
// the scroll bar from a picture of seven cells side by side.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "components/image_list.h"
#include "stage/opal_control.h"
#include "text/sk_label.h"

namespace opal {

class FontBackend;
class TBrioCollection;
class TKeyboardState;
class TFontPixelManager;
class TSkLabelList;

// The frame geometry of a list box at its current size.
struct TListBoxGeometry {
  int32_t Lw = 0, Rw = 0, Th = 0, Bh = 0;  // frame columns and rows
  TRect Inner;                             // inside the border
  int32_t Sw = 0, Sh = 0;                  // scroll cell, 0 without scroll bar
  bool Scrolling = false;                  // RowCount < Count
  bool ScrollShown = false;                // and a scroll picture is loaded
  int64_t Travel = 0;                      // thumb travel
};

class TOpalCustomListBox : public TOpalControl {
 public:
  static constexpr uint8_t kSelectEvent = PR_ONSELECT;
  static constexpr uint8_t kMapInEvent = PR_ONMAPIN;
  static constexpr uint8_t kMapOutEvent = PR_ONMAPOUT;
  static constexpr int kPieces = 9;
  // Bounds of the automatic size: items and font heights beyond these are
  // refused by the size computation (the box keeps its size).
  static constexpr int64_t kMaxSide = 1 << 15;
  // Scroll parts.
  enum TPart : int32_t { kNone = -1, kThumb = 0, kUpArrow = 1, kDownArrow = 2, kTrackUp = 3, kTrackDown = 4, kElse = 5 };
  static constexpr int32_t kFirstRepeatMs = 300, kRepeatMs = 50;

  explicit TOpalCustomListBox(TOpalBaseList* owner);
  ~TOpalCustomListBox() override;

  const TPropertyTable& Properties() const override;
  bool Paused() const override { return PausedFlag; }
  std::string IdleHandler() const override { return OnIdle; }
  bool Update(int32_t elapsedMs) override;
  void ReleasePixels() override;
  void RecreatePixels() override;

  // --- items ---
  void SetItemsText(const std::string& v);
  const std::string& ItemsText() const { return ItemsText_; }
  int32_t Count() const;
  const std::string& ItemText(int32_t i) const;
  bool GetCheck(int32_t item) const;
  void SetCheck(int32_t item, bool b);
  // −1, or the first item whose text equals `text` ignoring case.
  int32_t IndexOfItem(const std::string& text) const;

  // --- geometry ---
  TListBoxGeometry Geometry() const;
  // The rectangle of piece i inside the frame.
  TRect PieceRect(const TListBoxGeometry& g, int i) const;
  int32_t RowH() const;
  int32_t ThumbTop(const TListBoxGeometry& g) const;
  int32_t ThumbToTop(int32_t y) const;
  // The item at screen point (x, y), −1 none.
  int32_t ItemAt(int32_t x, int32_t y) const;
  // The scroll part at screen point (x, y) while scrolling.
  int32_t PartAt(int32_t x, int32_t y) const;
  // Recomputes Width and Height from the items, font, frame and scroll bar.
  void AutoSize();
  bool SizeDirty = true;

  // --- state ---
  void SetHover(int32_t i);
  int32_t Hover() const { return Hover_; }
  void SetTopIndex(int32_t v);
  int32_t TopIndex() const { return TopIndex_; }
  // Chooses the hovered item.
  virtual void Choose();
  // One step of the held arrow or track part at the game clock.
  void DragStep();
  // The clock the repeat of the scroll bar runs on: the sum of the
  // update times.
  int64_t Now() const { return Clock_; }

  // --- setters ---
  void SetPieceSource(int i, const std::string& v);
  void SetPieceHAlign(int i, int32_t v);
  void SetPieceVAlign(int i, int32_t v);
  void SetScrollSource(const std::string& v);
  void SetCheckSource(const std::string& v);
  void SetSizeInt(int32_t& field, int32_t v);
  void SetLineSpace(int32_t v) { SetSizeInt(LineSpace, v); }
  void SetMarginX(int32_t v) { SetSizeInt(MarginX, v); }
  void SetMarginY(int32_t v) { SetSizeInt(MarginY, v); }
  void SetBorderWidth(int32_t v) { SetSizeInt(BorderWidth, v); }
  void SetRowCount(int32_t v);
  void SetAlpha(int32_t v);
  void SetHAlign(int32_t v);
  // Label settings of the normal list (1), the hover list (2) or both (3);
  // `Sized` settings change the automatic size.
  template <int Which, auto Field>
  auto LabelValue() const;
  template <int Which, auto Field, bool Sized>
  void SetLabelValue(std::remove_cvref_t<decltype(std::declval<TSkLabelList&>().*Field)> v);
  bool Antialias() const;
  void SetAntialias(bool v);
  TSkLabelList& Normal() { return *Normal_; }
  TSkLabelList& HoverLabels() { return *Hover_List_; }
  const TSkLabelList& Normal() const { return *Normal_; }
  const TSkLabelList& HoverLabels() const { return *Hover_List_; }

  // --- reactions ---
  void DoLeftDown(TMouseState& m) override;
  void DoLeftUp(TMouseState& m) override;
  void DoMouseMove(TMouseState& m) override;
  void DoMouseLeave(TMouseState& m) override;
  void DoDrag(TMouseState& m) override;
  void DoKeyRepeat(const std::vector<uint8_t>& codes) override;
  // The list box's own key reaction (without the default one).
  void KeyStep(const TKeyboardState& keys);

  int32_t LineSpace = 0, Alpha = 255, MarginX = 0, MarginY = 0, BorderWidth = 0, BorderColor = -1, RowCount = 1;
  int32_t ChosenIndex = -1;
  uint8_t HAlign = 0;
  bool PausedFlag = false;
  std::string OnSelect, OnMapIn, OnMapOut, OnIdle;
  int32_t ScrollPart = kNone;
  int32_t DragOffset = 0;
  int64_t RepeatLast = 0, RepeatCountdown = 0;
  bool ArrowLit = false, TrackLit = false;
  int32_t Phase = 0;
  int32_t PointerY = 0, PointerX = 0;

  void SaveToStream(TStream& s) const override;
  void LoadFromStream(TStream& s, int32_t version) override;

 protected:
  void DrawSelf(TCustomDIBX& canvas) override;
  TBrioCollection* Cache() const;
  // Writes @SelStr and @SelIndex.
  void SetSelection(const std::string& text, int32_t index);
  void Post(const std::string& handler, uint8_t kind, std::vector<std::string> args);
  virtual int32_t HoverColorValue() const { return -1; }
  // Advances the frame pieces' animations (the game clock moves too).
  void AnimatePieces(int32_t elapsedMs);

  std::unique_ptr<FontBackend> OwnBackend_;
  std::unique_ptr<TFontPixelManager> OwnFonts_;
  std::unique_ptr<TSkLabelList> Normal_, Hover_List_;
  std::string ItemsText_;
  std::vector<uint8_t> Checks_;
  std::array<std::string, kPieces> PieceSources_;
  std::array<TOpalImageList, kPieces> Pieces_;
  // Pieces 1, 4, 7 (top, centre, bottom) and 3, 4, 5 (left, centre, right).
  std::array<uint8_t, 3> PieceHAlign_{}, PieceVAlign_{};
  std::string ScrollSource_, CheckSource_;
  TOpalImageList Scroll_, Check_;
  int32_t TopIndex_ = 0;
  int32_t Hover_ = -1;
  int64_t Clock_ = 0;

 private:
  void LoadPicture(TOpalImageList& list, const std::string& v);
  void DrawPieces(TCustomDIBX& canvas, const TListBoxGeometry& g);
  void DrawScrollBar(TCustomDIBX& canvas, const TListBoxGeometry& g);
  void DrawItems(TCustomDIBX& canvas, const TListBoxGeometry& g);
  void DrawCell(TCustomDIBX& canvas, TOpalImageList& list, int32_t cell, int32_t cellW, int32_t cellH,
                const TRect& dest, int32_t phaseY);
  void MeasureLists();
};

// The size of frame 0 of a list, 0 × 0 without frames.
void FirstFrameSize(TOpalImageList& list, int32_t& w, int32_t& h);

}  // namespace opal
