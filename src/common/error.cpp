/*
 * Formats printf-style arguments into a std::string, measuring the length first, then writing.
 */
#include "common/error.h"

#include <cstdarg>
#include <cstdio>

namespace opal {

std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list copy;
  va_copy(copy, ap);
  // Measures on a copy, since a va_list can be walked only once.
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    // One more byte holds the terminator vsnprintf writes; it is trimmed after, and n <= 0 gives
    // an empty string.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    out.resize(static_cast<size_t>(n));
  }
  va_end(ap);
  return out;
}

}  // namespace opal
