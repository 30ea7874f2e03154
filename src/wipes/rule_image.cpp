/*
 * Turns a named rule image into a screen-sized grid of 8-bit levels. ReadRule loads the file
 * through the context's files and decodes it with the context's seed. Any failure becomes an empty
 * picture plus a warning. BuildRuleLevels then tiles the picture's grey rows across and down the
 * screen, optionally inverted.
 */
#include "wipes/rule_image.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "imagefiles/image_loading.h"
#include "stage/stage_services.h"
#include "storage/stream.h"

namespace opal {

namespace {

// The decoded picture, or an empty one.
void ReadRule(const TWipeContext& context, const std::string& name, TDIBSurface& picture) {
  if (name.empty()) return;
  auto warn = [&](const std::string& why) {
    if (context.Warn) context.Warn("rule image \"" + name + "\": " + why);
  };
  if (context.Files == nullptr) {
    warn("no game files to read it from");
    return;
  }
  try {
    TMemoryStream bytes;
    context.Files->Load(name, bytes);
    bytes.SetPosition(0);
    // A failed or empty decode is reset, so callers see a single failure state.
    if (!LoadPictureFromStream(&bytes, context.Seed, picture) || picture.Empty()) {
      picture = TDIBSurface();
      warn("not a picture, or an empty one");
    }
  } catch (const std::exception& e) {
    picture = TDIBSurface();
    warn(e.what());
  }
}

}  // namespace

std::vector<uint8_t> BuildRuleLevels(const TWipeContext& context, const std::string& name,
                                     bool reverse, int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const size_t w = static_cast<size_t>(width);
  // Every level starts at 255, so a missing or unreadable rule gives all 255.
  std::vector<uint8_t> out(w * static_cast<size_t>(height), 255);
  TDIBSurface picture;
  ReadRule(context, name, picture);
  if (picture.Empty() || width == 0) return out;
  // Each picture row the screen shows is read once, as levels, and laid
  // along its screen row; the rows below repeat the rows above.
  const TGreyRows grey(picture);
  const int32_t pw = std::min(picture.Width(), width);
  const int32_t rows = std::min(picture.Height(), height);
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* row = out.data() + static_cast<size_t>(y) * w;
    grey.Row(y, row, pw);
    if (reverse) {
      // XOR with 255 inverts a level, so 40 becomes 215. It runs before tiling, so the copies are
      // inverted too.
      for (int32_t x = 0; x < pw; ++x) row[x] = static_cast<uint8_t>(row[x] ^ 255);
    }
    // Each pass doubles the bytes already laid. With pw 3 and width 10, x goes from 3 to 6 copying
    // 3 bytes, then from 6 to 10 copying 4.
    for (size_t x = static_cast<size_t>(pw); x < w;) {
      const size_t n = std::min(x, w - x);  // doubles what is laid already
      std::memcpy(row + x, row, n);
      x += n;
    }
  }
  // Rows below the picture repeat with period `rows`. Row y copies row y − rows, which is already
  // complete.
  for (int32_t y = rows; y < height; ++y) {
    std::memcpy(out.data() + static_cast<size_t>(y) * w, out.data() + static_cast<size_t>(y - rows) * w, w);
  }
  return out;
}

}  // namespace opal
