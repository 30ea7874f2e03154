// TOpalEdit (kind 5, one line) and TOpalMemo (kind 11, several lines with
// a vertical scroll bar): text inputs drawn by the player itself, above the
// composed stage, while they are shown on screen. The focused one takes
// the keys (Left, Right, Home, End, Backspace, Delete; the memo also
// Enter as CR LF), typed text and the composition of an input method,
// which is shown underlined at the caret and never enters the text until
// it is committed. Every key-down queues the notify handler with the key
// code and the text from before the key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/text_buffer.h"
#include "stage/opal_control.h"

namespace opal {

class FontBackend;
class TFontPixelManager;
class TSkLabelList;

class TOpalTextControl : public TOpalControl {
 public:
  static constexpr uint8_t kNotifyEvent = PR_ONNOTIFY;
  static constexpr int32_t kMargin = 2;
  static constexpr int32_t kScrollBarWidth = 16;

  TOpalTextControl(TOpalBaseList* owner, bool multiline);
  ~TOpalTextControl() override;

  const TPropertyTable& Properties() const override;
  bool Paused() const override { return Disabled; }
  bool TakesText() const override { return true; }
  void TakeNativeFocus() override;
  void TextKeyDown(int32_t code) override;
  void TextInput(const std::string& cp932) override;
  void TextCompose(const std::string& cp932, int32_t cursor) override;
  TRect CaretRect() const override;
  void DrawOverlay(TCustomDIBX& canvas) override;
  void DoLeftDown(TMouseState& m) override;
  void SetVisible(bool v) override;
  void RecreatePixels() override;

  // --- text ---
  const std::string& Text() const { return Buffer_.Text(); }
  void SetText(const std::string& v);
  TTextBuffer& Buffer() { return Buffer_; }
  const std::string& Composition() const { return Composition_; }

  // --- font and colours ---
  const std::string& FontName() const { return FontName_; }
  void SetFontName(const std::string& v);
  // |height| (a negative height is the character height), in 64 bits so
  // that the lowest int32 has one too.
  int32_t FontHeightAbs() const { return ClampToInt32(FontHeight_ < 0 ? -int64_t{FontHeight_} : FontHeight_); }
  int32_t FontHeight() const { return FontHeight_; }
  void SetFontHeight(int32_t v);
  void SetFontStyle(int32_t v);
  void SetFontColor(int32_t v);
  void SetBackColor(int32_t v);
  void SetReadOnly(bool v);
  void SetDisabled(bool v);
  void SetHAlign(int32_t v);

  uint8_t FontStyle = 0;
  int32_t FontColor = 0;
  int32_t BackColor = -1;
  bool ReadOnly = false;
  bool Disabled = false;
  uint8_t HAlign = 0;  // the memo's: 0 left, 1 right, 2 centre
  std::string OnNotify;

  // --- layout (for tests and drawing) ---
  // The lines as shown: the text split at its breaks, with the composition
  // in the caret's line.
  std::vector<std::string> ShownLines() const;
  int32_t LineHeight() const;
  int32_t TopLine() const { return TopLine_; }
  // The caret's line and its x offset inside the text area.
  void CaretPlace(int32_t& line, int32_t& x) const;
  // The caret boundary nearest to a point of the stage.
  size_t CaretAt(int32_t x, int32_t y) const;

  void SaveToStream(TStream& s) const override;
  void LoadFromStream(TStream& s, int32_t version) override;

 protected:
  bool Multiline() const { return Multiline_; }
  void LoadRecord(TStream& s, int32_t version, bool withAlign);
  void SaveRecord(TStream& s, bool withAlign) const;

 private:
  void Changed();
  void Layout() const;
  void KeepCaretShown();
  void Notify(int32_t code, const std::string& before);
  TRect TextArea() const;
  int32_t LineX(size_t line, int32_t width) const;
  // Width of the first `bytes` bytes of shown line `line`.
  int32_t PrefixWidth(size_t line, size_t bytes) const;
  bool HasScrollBar() const { return Multiline_; }

  bool Multiline_;
  TTextBuffer Buffer_;
  std::string Composition_;
  int32_t CompositionCursor_ = 0;
  std::string FontName_;
  int32_t FontHeight_ = 16;
  int32_t TopLine_ = 0;
  std::unique_ptr<FontBackend> OwnBackend_;
  std::unique_ptr<TFontPixelManager> OwnFonts_;
  std::unique_ptr<TSkLabelList> Labels_;
  mutable bool LayoutDirty_ = true;
};

class TOpalEdit : public TOpalTextControl {
 public:
  explicit TOpalEdit(TOpalBaseList* owner) : TOpalTextControl(owner, false) {}
  uint8_t Kind() const override { return LT_EDIT; }
  uint32_t ClassBit() const override { return pc::Edit; }
};

class TOpalMemo : public TOpalTextControl {
 public:
  explicit TOpalMemo(TOpalBaseList* owner) : TOpalTextControl(owner, true) {}
  uint8_t Kind() const override { return LT_MEMO; }
  uint32_t ClassBit() const override { return pc::Memo; }
  const TPropertyTable& Properties() const override;
  void SaveToStream(TStream& s) const override;
  void LoadFromStream(TStream& s, int32_t version) override;
};

}  // namespace opal
