/*
 * Loads bitmap, PNG and layered "Brio" pictures into pixel buffers, and saves buffers as 24-bit
 * bitmaps. LoadPictureFromStream picks a decoder by the stream's signature. CopySurfaceToDIBX
 * converts the decoded picture pixel by pixel to the buffer's depth, caching nearest palette
 * entries for 1- to 8-bit buffers that have no pixel format. TGreyRows reads a picture row by row
 * as the grey levels an 8-bit buffer would get, without building that buffer.
 */
#include "imagefiles/image_loading.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "imagefiles/bmp_codec.h"
#include "imagefiles/brio_frame_list.h"
#include "imagefiles/png_codec.h"
#include "raster/pixel_format.h"
#include "storage/stream.h"

namespace opal {
namespace {

// The 24-bit pixel (0x00RRGGBB) of a 0x00BBGGRR colour.
uint32_t ColourToRgb(int32_t colour) {
  // Swaps the red and blue bytes: 0x00336699 becomes 0x00996633.
  const auto c = static_cast<uint32_t>(colour);
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Uses squared Euclidean distance in RGB. The strict comparison keeps the first of equally near
// entries, and a count of 0 returns entry 0.
uint32_t NearestEntry(const TRGBQuad* palette, int32_t count, uint32_t rgb) {
  const int64_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  uint32_t best = 0;
  int64_t bestDist = INT64_MAX;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t dr = palette[i].Red - r, dg = palette[i].Green - g, db = palette[i].Blue - b;
    const int64_t d = dr * dr + dg * dg + db * db;
    if (d < bestDist) bestDist = d, best = static_cast<uint32_t>(i);
  }
  return best;
}

// Reads into an 8-byte array, so a signature may be at most 8 bytes. A short read is false. The
// stream is left past the bytes read, which is why callers seek back to 0.
bool SignatureAt(TStream& stream, int64_t offset, std::string_view signature) {
  char got[8] = {};
  stream.Seek(offset, SeekOrigin::Begin);
  const auto n = static_cast<int64_t>(signature.size());
  return stream.Read(got, n) == n && std::string_view(got, signature.size()) == signature;
}

bool FileExists(const std::string& name) {
  std::error_code ec;
  // The error_code overload reports failure as false instead of throwing; a directory is also
  // false.
  return std::filesystem::is_regular_file(name, ec);
}

}  // namespace

std::string LowerExtension(const std::string& name) {
  std::string ext = std::filesystem::path(name).extension().string();
  // Only ASCII capitals are lowered.
  for (char& c : ext) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return ext;
}

void CopySurfaceToDIBX(const TDIBSurface& picture, TCustomDIBX& buffer) {
  if (picture.Empty()) return;
  const int32_t w = picture.Width(), h = picture.Height();
  buffer.SetSize(w, h, buffer.BitCount());
  const int32_t bits = buffer.BitCount();
  const TPixelFormat* to = FormatOf(bits);
  const TPixelFormat* rgb = FormatOf(24);
  // A null `from` marks a paletted picture, whose values go through ValueToColor instead.
  const TPixelFormat* from = picture.BitCount() > 8 ? FormatOf(picture.BitCount()) : nullptr;
  TRGBQuad palette[256];
  // Only a buffer with no pixel format and 1 to 8 bits uses its palette: 4 bits give 16 entries.
  // Any other unconverted case writes 0.
  const int32_t entries = to == nullptr && bits >= 1 && bits <= 8 ? 1 << bits : 0;
  if (entries > 0) buffer.GetPalette(palette);
  std::unordered_map<uint32_t, uint32_t> nearest;
  uint32_t lastColour = 0xFFFFFFFFu, lastEntry = 0;  // no colour is all ones: they are 0x00RRGGBB
  std::vector<uint32_t> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t v = picture.GetPixel(x, y);
      uint32_t out = 0;
      if (to != nullptr && from != nullptr) {
        out = ConvertPixel(*from, *to, v);
      } else {
        const uint32_t colour = ColourToRgb(picture.ValueToColor(v));
        if (to != nullptr) {
          out = ConvertPixel(*rgb, *to, colour);
        } else if (entries > 0) {
          // Runs of one colour are common (rule pictures, flat areas): the
          // last answer saves the look-up.
          if (colour != lastColour) {
            // Each distinct colour is searched for once; later pixels of that colour reuse the
            // cached entry.
            auto [it, fresh] = nearest.try_emplace(colour, 0);
            if (fresh) it->second = NearestEntry(palette, entries, colour);
            lastColour = colour;
            lastEntry = it->second;
          }
          out = lastEntry;
        }
      }
      row[static_cast<size_t>(x)] = out;
    }
    buffer.SetRow(y, row.data(), w);
  }
}

void LoadDIBXFromFile(TCustomDIBX& buffer, const std::string& name) {
  // A missing file or another extension returns silently, leaving the buffer as it was.
  if (!FileExists(name) || LowerExtension(name) != ".bmp") return;
  TFileStream file(name, fm::OpenRead | fm::ShareDenyNone);
  TDIBSurface picture;
  LoadBmp(file, picture);
  CopySurfaceToDIBX(picture, buffer);
}

bool LoadPictureFromStream(TStream* stream, int32_t seed, TDIBSurface& picture) {
  if (stream == nullptr) return false;
  // Checks run in order, and each one moves the stream, so every decoder seeks back to 0 first.
  if (SignatureAt(*stream, 0, "BM")) {
    stream->Seek(0, SeekOrigin::Begin);
    LoadBmp(*stream, picture);
  } else if (SignatureAt(*stream, 1, "PNG")) {
    stream->Seek(0, SeekOrigin::Begin);
    // The PNG's transparent index is read but discarded.
    int32_t transparent = -1;
    LoadPng(*stream, picture, transparent);
  } else if (SignatureAt(*stream, 0, "Brio")) {
    TBrioFrameList list(seed);
    stream->Seek(0, SeekOrigin::Begin);
    list.LoadFromStream(*stream, true);
    // An empty layered file still counts as recognised and yields an empty picture, which
    // CopySurfaceToDIBX then ignores.
    picture = list.Count() > 0 ? std::move(list.Frames(0)->Picture) : TDIBSurface();
  } else {
    return false;
  }
  return true;
}

void LoadDIBXFromStream(TCustomDIBX& buffer, TStream* stream, int32_t seed) {
  TDIBSurface picture;
  if (LoadPictureFromStream(stream, seed, picture)) CopySurfaceToDIBX(picture, buffer);
}

TGreyRows::TGreyRows(const TDIBSurface& picture) : Picture_(picture) {
  // The table is built only for pictures of 8 bits or fewer. It covers all 256 values, whatever
  // the colour table's real size.
  if (picture.BitCount() > 8) return;
  const TPixelFormat& rgb = *FormatOf(24);
  const TPixelFormat& grey = *FormatOf(8);
  for (uint32_t v = 0; v < 256; ++v) {
    Palette_[v] = static_cast<uint8_t>(ConvertPixel(rgb, grey, ColourToRgb(picture.ValueToColor(v))));
  }
}

void TGreyRows::Row(int32_t y, uint8_t* out, int32_t count) const {
  // The count is clamped to the width. A row outside the picture, or a count of 0 or less, writes
  // nothing to `out`.
  count = std::min(count, Picture_.Width());
  if (y < 0 || y >= Picture_.Height() || count <= 0) return;
  const uint8_t* row = Picture_.Row(y);
  switch (Picture_.BitCount()) {
    case 8:
      for (int32_t x = 0; x < count; ++x) out[x] = Palette_[row[x]];
      break;
    case 24:
    case 32: {
      // ConvertPixel's mean of blue, green and red, inlined.
      const int32_t step = Picture_.BitCount() / 8;
      for (int32_t x = 0; x < count; ++x) {
        const uint8_t* p = row + int64_t{x} * step;
        // The mean is truncated: bytes 30, 60 and 91 give 181 / 3 = 60.
        out[x] = static_cast<uint8_t>((uint32_t{p[0]} + p[1] + p[2]) / 3);
      }
      break;
    }
    case 15:
    case 16: {
      const TPixelFormat& from = *FormatOf(Picture_.BitCount());
      const TPixelFormat& grey = *FormatOf(8);
      for (int32_t x = 0; x < count; ++x) {
        // The 15- and 16-bit pixels are two bytes each and are converted individually through
        // ConvertPixel.
        out[x] = static_cast<uint8_t>(ConvertPixel(from, grey, LoadPixel(row + int64_t{x} * 2, 2)));
      }
      break;
    }
    default:  // 1 and 4 bits
      // Bits below a byte are read through GetPixel and mapped through the table.
      for (int32_t x = 0; x < count; ++x) out[x] = Palette_[Picture_.GetPixel(x, y)];
      break;
  }
}

void SaveDIBXToFile(TCustomDIBX& buffer, const std::string& name) {
  // Only the extension is checked; the file is created or overwritten as SaveToFile does.
  if (LowerExtension(name) != ".bmp") return;
  const int32_t w = buffer.Width(), h = buffer.Height(), bits = buffer.BitCount();
  TDIBSurface picture;
  picture.SetSize(w, h, 24);
  const TPixelFormat* from = FormatOf(bits);
  const TPixelFormat* rgb = FormatOf(24);
  TRGBQuad palette[256];
  if (from == nullptr) buffer.GetPalette(palette);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t v = buffer.GetPixel(x, y);
      if (from != nullptr) {
        picture.SetPixel(x, y, ConvertPixel(*from, *rgb, v));
      } else {
        // Paletted buffers are mapped through their palette, with the value masked to its low byte
        // so the index stays within the 256 entries.
        const TRGBQuad& q = palette[v & 0xFF];
        picture.SetPixel(x, y, (uint32_t{q.Red} << 16) | (uint32_t{q.Green} << 8) | q.Blue);
      }
    }
  TMemoryStream data;
  // The bitmap is encoded fully in memory and then written out in one call.
  SaveBmp(picture, data);
  data.SaveToFile(name);
}

}  // namespace opal
