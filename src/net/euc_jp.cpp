#include "net/euc_jp.h"

#include <cstdint>

namespace opal {

namespace {

constexpr uint8_t kSingleShift2 = 0x8E;  // a half-width katakana follows

bool Copied(uint8_t b) { return (b >= 0x01 && b <= 0x80) || b == 0xFF; }

}  // namespace

std::string EucJpToShiftJis(std::string_view euc) {
  // Never longer than the input: written in place of a buffer of its size.
  std::string out(euc.size(), '\0');
  size_t n = 0;
  for (size_t i = 0; i < euc.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(euc[i]);
    if (c == 0) {
      out[n++] = ' ';
      continue;
    }
    if (Copied(c)) {
      out[n++] = static_cast<char>(c);
      continue;
    }
    if (i + 1 >= euc.size()) break;  // a pair cut at the end
    const uint8_t d = static_cast<uint8_t>(euc[++i]);
    if (c == kSingleShift2) {
      out[n++] = static_cast<char>(d);
      continue;
    }
    const unsigned row = c & 0x7F, cell = d & 0x7F;
    const unsigned first = ((row + 1) >> 1) + (row <= 94 ? 112 : 176);
    unsigned second;
    if (row & 1) {
      second = cell + (cell < 96 ? 31 : 32);
    } else {
      second = cell + 126;
    }
    out[n++] = static_cast<char>(static_cast<uint8_t>(first));
    out[n++] = static_cast<char>(static_cast<uint8_t>(second));
  }
  out.resize(n);
  return out;
}

}  // namespace opal
