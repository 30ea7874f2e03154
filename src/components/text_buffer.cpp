/*
 * Edits CP932 text around a byte caret, finding every character boundary by scanning from the
 * start of the text with UnitLen. Movement, line lookup and deletion all step by whole units, and
 * SetText and Insert keep the text within kMaxBytes.
 */
#include "components/text_buffer.h"

#include <algorithm>

#include "common/cp932.h"

namespace opal {

namespace {

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

size_t TTextBuffer::UnitLen(size_t pos) const {
  if (Multiline_ && pos + 1 < Text_.size() && Text_[pos] == '\r' && Text_[pos + 1] == '\n') return 2;
  return cp932::CharLen(Text_, pos);
}

// Returns the end of the unit that starts at or covers pos: with "a" followed by a two-byte
// character, both pos 1 and pos 2 give 3.
size_t TTextBuffer::NextBoundary(size_t pos) const {
  size_t at = 0;
  while (at < Text_.size() && at <= pos) {
    const size_t next = at + UnitLen(at);
    if (at == pos || next > pos) return next;
    at = next;
  }
  return std::min(at, Text_.size());
}

// Returns the start of the last unit that begins before pos: pos 3 in the example above gives 1,
// and pos 0 gives 0.
size_t TTextBuffer::PrevBoundary(size_t pos) const {
  size_t at = 0, prev = 0;
  while (at < Text_.size() && at < pos) {
    prev = at;
    at += UnitLen(at);
  }
  return prev;
}

void TTextBuffer::SetText(std::string_view v) {
  // Cut before the first character that would end beyond the bound.
  size_t keep = 0;
  while (keep < v.size()) {
    const size_t next = keep + cp932::CharLen(v, keep);
    // A two-byte character that would end at byte 65537 is dropped, leaving 65535 bytes.
    if (next > kMaxBytes) break;
    keep = next;
  }
  Text_.assign(v.substr(0, keep));
  Caret_ = Text_.size();
}

void TTextBuffer::SetCaret(size_t pos) {
  if (pos >= Text_.size()) {
    Caret_ = Text_.size();
    return;
  }
  size_t at = 0;
  // A pos inside a unit, such as a trail byte or the LF of CR LF, snaps back to that unit's start.
  while (at < Text_.size()) {
    const size_t next = at + UnitLen(at);
    if (next > pos) break;
    at = next;
  }
  Caret_ = at;
}

size_t TTextBuffer::LineStart(size_t pos) const {
  if (!Multiline_) return 0;
  size_t start = 0;
  for (size_t at = 0; at < Text_.size() && at < pos; at += UnitLen(at)) {
    // The start moves past each line break seen before pos.
    if (IsBreak(Text_[at])) start = at + UnitLen(at);
  }
  // When pos points at the LF of a CR LF, the start would lie beyond pos, so it is limited to pos.
  return std::min(start, pos);
}

size_t TTextBuffer::LineEnd(size_t pos) const {
  if (!Multiline_) return Text_.size();
  size_t at = LineStart(pos);
  while (at < Text_.size() && !IsBreak(Text_[at])) at += UnitLen(at);
  return at;
}

void TTextBuffer::Home() { Caret_ = LineStart(Caret_); }
void TTextBuffer::End() { Caret_ = LineEnd(Caret_); }

bool TTextBuffer::Backspace() {
  if (Caret_ == 0) return false;
  const size_t from = PrevBoundary(Caret_);
  // Removes the whole unit, so a CR LF goes as one.
  Text_.erase(from, Caret_ - from);
  Caret_ = from;
  return true;
}

bool TTextBuffer::Delete() {
  if (Caret_ >= Text_.size()) return false;
  Text_.erase(Caret_, UnitLen(Caret_));
  return true;
}

size_t TTextBuffer::Insert(std::string_view cp932) {
  std::string add;
  for (size_t at = 0; at < cp932.size();) {
    const size_t len = cp932::CharLen(cp932, at);
    const auto c = static_cast<unsigned char>(cp932[at]);
    const bool crlf = Multiline_ && c == '\r' && at + 1 < cp932.size() && cp932[at + 1] == '\n';
    const size_t take = crlf ? 2 : len;
    // A lead byte without its trail would join the next character.
    const bool control = len == 1 && (c < 0x20 || c == 0x7F || cp932::IsLeadByte(c));
    // A character that does not fit is skipped, but a shorter one after it may still be added.
    if ((crlf || !control) && Text_.size() + add.size() + take <= kMaxBytes) add.append(cp932.substr(at, take));
    at += take;
  }
  Text_.insert(Caret_, add);
  // After a lone lead byte the first inserted byte became its trail: the
  // caret is brought back onto a boundary.
  SetCaret(Caret_ + add.size());
  return add.size();
}

}  // namespace opal
