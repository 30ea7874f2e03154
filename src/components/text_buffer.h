// TTextBuffer: the CP932 text of a text control with its caret, a byte
// offset that always stands on a character boundary. Boundaries are found
// by reading from the start (a trail byte may look like '\' or a letter);
// a lead byte at the very end counts as one character. In a multi-line
// buffer CR LF is one character and Home and End keep to the caret's line.
// The text never grows beyond kMaxBytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace opal {

class TTextBuffer {
 public:
  static constexpr size_t kMaxBytes = 65536;

  explicit TTextBuffer(bool multiline) : Multiline_(multiline) {}

  const std::string& Text() const { return Text_; }
  size_t Caret() const { return Caret_; }
  // Replaces the text (cut to kMaxBytes before a character that does not
  // fit); the caret goes to its end.
  void SetText(std::string_view v);
  // The caret at the boundary at or before `pos`.
  void SetCaret(size_t pos);

  void Left() { Caret_ = PrevBoundary(Caret_); }
  void Right() { Caret_ = NextBoundary(Caret_); }
  void Home();
  void End();
  // Delete the character before or after the caret; false when none.
  bool Backspace();
  bool Delete();
  // Inserts the whole characters of `cp932` that fit, at the caret, which
  // moves past them; control characters are left out, except CR LF in a
  // multi-line buffer. Returns the bytes inserted.
  size_t Insert(std::string_view cp932);

  size_t PrevBoundary(size_t pos) const;
  size_t NextBoundary(size_t pos) const;
  // The start of the line that holds `pos` and the end of it (before its
  // line break).
  size_t LineStart(size_t pos) const;
  size_t LineEnd(size_t pos) const;

 private:
  // Bytes of the character at `pos` (CR LF counts as one when multi-line).
  size_t UnitLen(size_t pos) const;

  bool Multiline_;
  std::string Text_;
  size_t Caret_ = 0;
};

}  // namespace opal
