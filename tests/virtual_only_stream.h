// A stream that only has the virtual operations: the stream primitives and
// the readers built on them take their general path on it, and their
// in-place path on a memory stream holding the same bytes.
#pragma once

#include "storage/stream.h"

namespace opal::testing {

class TVirtualOnly : public TStream {
 public:
  int64_t Read(void* b, int64_t n) override { return M.Read(b, n); }
  int64_t Write(const void* b, int64_t n) override { return M.Write(b, n); }
  int64_t Seek(int64_t o, SeekOrigin from) override { return M.Seek(o, from); }
  TMemoryStream M;
};

}  // namespace opal::testing
