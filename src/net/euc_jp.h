// EUC-JP bytes as the download object's text reads them, in CP932.
#pragma once

#include <string>
#include <string_view>

namespace opal {

// Byte by byte: 0x00 becomes a space; 0x01..0x80 and 0xFF are copied; 0x8E
// and the byte after it give that byte (a half-width katakana); any other
// byte c and the byte d after it are the JIS X 0208 character of row
// c & 0x7F, cell d & 0x7F, written in Shift-JIS. A byte that would begin a
// pair at the very end is dropped. Any input converts (a document in
// another encoding comes out garbled, never longer than it went in).
std::string EucJpToShiftJis(std::string_view euc);

}  // namespace opal
