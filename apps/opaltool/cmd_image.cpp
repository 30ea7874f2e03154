// opaltool image encode|decode|info: layered images (".bri") from and to
// PNG pictures, through the player's own reader and the authoring encoder.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "arguments.h"
#include "commands.h"
#include "common/error.h"
#include "imagefiles/brio_encoder.h"
#include "imagefiles/brio_frame_list.h"
#include "imagefiles/png_codec.h"
#include "stage/cursor_file.h"
#include "storage/stream.h"

namespace opaltool {

namespace {

using opal::EOpalError;
using opal::Format;
using opal::TDIBSurface;

constexpr const char* kUsage =
    "usage: opaltool image encode [options] IN.png [IN2.png ...] -o OUT.bri\n"
    "         --layers          the pictures are layers of one frame (else frames)\n"
    "         --version N       0 (no magic), 100 ... 106 (default 106)\n"
    "         --mode 0|1|2      zlib, raw, JPEG colour (default 0)\n"
    "         --scramble        rows or tile tables in seed order\n"
    "         --seed N          the tile seed (the project's ImageTileSeed)\n"
    "         --tiles WxH       cut the pictures into tiles, reusing repeated ones\n"
    "         --depth N         1, 4, 8, 15, 16, 24 or 32 (default: the PNG's)\n"
    "         --quality N       JPEG quality (default 70)\n"
    "         --time MS         display time of every frame (default 100)\n"
    "         --times A,B,...   display time of each frame in turn (overrides --time)\n"
    "         --key V           transparent value: 0xRRGGBB, or an index at 1/4/8 bits\n"
    "         --background V    background colour 0xRRGGBB\n"
    "       opaltool image decode [--seed N] IN.bri -o OUT.png   (OUT-N.png per frame N\n"
    "                                                             when there are several)\n"
    "       opaltool image info [--seed N] IN.bri\n"
    "       opaltool image cursor [--hotspot X,Y] IN.png -o OUT.cur   (its alpha, or opaque)\n";


// Reads the whole file into memory, then decodes it. Decoder errors get the path in front. The
// transparent value LoadPng reports is not used.
TDIBSurface ReadPng(const std::string& path) {
  opal::TMemoryStream data;
  data.LoadFromFile(path);
  TDIBSurface picture;
  int32_t transparent = -1;
  try {
    opal::LoadPng(data, picture, transparent);
  } catch (const EOpalError& e) {
    throw EOpalError(path + ": " + e.what());
  }
  return picture;
}

// The picture at another depth. Palette depths keep the indices and table
// of a palette picture whose indices fit; otherwise its distinct colours
// become the table, refused when there are more than the depth holds.
// 15 and 16 bits truncate the channels.
TDIBSurface ToDepth(const TDIBSurface& in, int32_t depth, const std::string& path) {
  // Depth 0 means "keep the PNG's depth". In that case, and when the depths already match, a copy
  // of the input is returned.
  if (depth == 0 || depth == in.BitCount()) return in;
  TDIBSurface out;
  out.SetSize(in.Width(), in.Height(), depth);
  // The alpha plane is copied on its own, so the converted picture keeps its transparency.
  if (in.AlphaPlane) out.AlphaPlane = std::make_unique<TDIBSurface>(*in.AlphaPlane);
  if (depth <= 8) {
    // The number of table entries the target depth holds: 16 at 4 bits, 256 at 8.
    const uint32_t entries = 1u << depth;
    uint32_t maxIndex = 0;
    // Only palette inputs are scanned. For direct-colour inputs maxIndex stays 0, and the test
    // below rejects them anyway.
    if (in.BitCount() <= 8)
      for (int32_t y = 0; y < in.Height(); ++y)
        for (int32_t x = 0; x < in.Width(); ++x) maxIndex = std::max(maxIndex, in.GetPixel(x, y));
    // For example, an 8-bit palette picture whose indices are all at most 15, taken to 4 bits,
    // keeps its table and every index unchanged.
    if (in.BitCount() <= 8 && maxIndex < entries) {
      out.ColorTable = in.ColorTable;
      for (int32_t y = 0; y < in.Height(); ++y)
        for (int32_t x = 0; x < in.Width(); ++x) out.SetPixel(x, y, in.GetPixel(x, y));
      return out;
    }
    // Maps each distinct colour to a new index in order of first appearance, scanning rows from
    // top to bottom, each left to right. try_emplace reads index.size() before inserting, so the
    // first colour gets 0, the next 1, and so on.
    std::map<int32_t, uint32_t> index;
    for (int32_t y = 0; y < in.Height(); ++y)
      for (int32_t x = 0; x < in.Width(); ++x) {
        const int32_t c = in.ValueToColor(in.GetPixel(x, y));
        auto [it, fresh] = index.try_emplace(c, static_cast<uint32_t>(index.size()));
        // Checked right after an insertion. At depth 1 there are 2 entries: a third distinct
        // colour makes the size 3 and throws, while exactly two colours fit.
        if (fresh && index.size() > entries)
          throw EOpalError(Format("%s: more than %u colours do not fit a depth of %d bits",
                                  path.c_str(), entries, depth));
        // A new table entry takes bits 16 to 23, 8 to 15 and 0 to 7 of the colour, in that order,
        // with 0 in the fourth byte.
        if (fresh) out.ColorTable[it->second] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                                 static_cast<uint8_t>(c), 0};
        out.SetPixel(x, y, it->second);
      }
    return out;
  }
  // Direct-colour targets: each pixel goes through its colour and into the target's pixel value.
  for (int32_t y = 0; y < in.Height(); ++y)
    for (int32_t x = 0; x < in.Width(); ++x)
      out.SetPixel(x, y, out.ColorToValue(in.ValueToColor(in.GetPixel(x, y))));
  return out;
}

// Strips everything up to the last "/" and the last extension: "art/bg.title.png" becomes
// "bg.title". Only "/" counts as a separator.
std::string Basename(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

int Encode(const Args& args) {
  opal::TBrioEncodeOptions o;
  std::vector<std::string> inputs;
  std::string out, keyText;
  bool layers = false;
  int32_t depth = 0, time = 100;
  std::vector<int32_t> times;
  TArgWalker w(args);
  std::string v;
  while (w.Next()) {
    // -o and --key are stored as text. The key is parsed per picture, because its meaning depends
    // on that picture's depth.
    if (w.Option("-o", out) || w.Option("--key", keyText)) continue;
    if (w.Flag("--layers")) layers = true;
    else if (w.Option("--version", v)) o.Version = OptionNumber("--version", v);
    else if (w.Option("--mode", v)) o.Mode = OptionNumber("--mode", v);
    else if (w.Flag("--scramble")) o.Scrambled = true;
    else if (w.Option("--seed", v)) o.TileSeed = OptionNumber("--seed", v);
    else if (w.Option("--quality", v)) o.Quality = OptionNumber("--quality", v);
    else if (w.Option("--time", v)) time = OptionNumber("--time", v);
    else if (w.Option("--times", v)) {
      times.clear();
      // Splits at commas: "100,200" gives {100, 200}. Each later --times replaces the earlier
      // list.
      for (size_t at = 0; at <= v.size();) {
        const size_t comma = std::min(v.find(',', at), v.size());
        times.push_back(OptionNumber("--times", v.substr(at, comma - at)));
        at = comma + 1;
      }
    }
    else if (w.Option("--depth", v)) depth = OptionNumber("--depth", v);
    else if (w.Option("--background", v)) o.BackgroundColor = RgbToColour(OptionNumber("--background", v));
    else if (w.Option("--tiles", v)) {
      const size_t x = v.find('x');
      if (x == std::string::npos) throw EOpalError("--tiles: expected WxH, got " + v);
      o.TileWidth = OptionNumber("--tiles", v.substr(0, x));
      o.TileHeight = OptionNumber("--tiles", v.substr(x + 1));
      if (o.TileWidth <= 0 || o.TileHeight <= 0) throw EOpalError("--tiles: sides must be positive");
    } else inputs.push_back(w.Operand());
  }
  if (inputs.empty() || out.empty()) throw EUsageError("encode needs IN.png and -o OUT.bri");
  // With --layers all the inputs form one frame, so --times must then list exactly one time.
  const size_t frames = layers ? 1 : inputs.size();
  if (!times.empty() && times.size() != frames)
    throw EOpalError(Format("--times: %zu times for %zu frames", times.size(), frames));
  // The frame's own time from --times, or else the common --time.
  auto timeOf = [&](size_t frame) { return times.empty() ? time : times[frame]; };
  // The depth is checked before any picture is read.
  if (depth != 0 && !TDIBSurface::ValidBitCount(depth)) throw EOpalError(Format("--depth: %d is not a depth", depth));

  opal::TBrioFrameList list(o.TileSeed);
  // With --layers a single frame is created up front and each picture is appended to it as a
  // layer.
  opal::TBrioFrame* shared = layers ? list.AddFrame() : nullptr;
  for (const std::string& path : inputs) {
    TDIBSurface picture = ToDepth(ReadPng(path), depth, path);
    int32_t key = -1;
    if (!keyText.empty()) {
      const int32_t v = OptionNumber("--key", keyText);
      // For palette pictures the value is an index. Otherwise it is read as 0xRRGGBB and turned
      // into the picture's own pixel value.
      key = picture.BitCount() <= 8 ? v : static_cast<int32_t>(picture.ColorToValue(RgbToColour(v)));
      // A 4-bit picture accepts indices 0 to 15; 16 throws.
      if (picture.BitCount() <= 8 && (v < 0 || v >= (1 << picture.BitCount())))
        throw EOpalError(Format("--key: index %d does not fit %d bits", v, picture.BitCount()));
    }
    if (shared != nullptr) {
      auto layer = std::make_unique<opal::TBrioLayer>();
      layer->Name = Basename(path);
      layer->UseAlpha = picture.HasAlpha();
      layer->TransparentValue = key;
      layer->Image = std::move(picture);
      shared->Layers.push_back(std::move(layer));
      // The frame's transparent value and time are set again with each layer. The key text is
      // shared by all pictures, and the time is always frame 0's.
      shared->TransparentValue = key;
      shared->DisplayTime = timeOf(0);
    } else {
      opal::TBrioFrame* f = list.AddFrame();
      f->Name = Basename(path);
      f->Picture = std::move(picture);
      f->TransparentValue = key;
      // Right after AddFrame the new frame is the last one, so the third picture gets times[2].
      f->DisplayTime = timeOf(static_cast<size_t>(list.Count() - 1));
    }
  }
  opal::TMemoryStream data;
  // The whole file is encoded in memory first, so a failing encode throws before any output file
  // is written.
  opal::TBrioEncoder(o).Write(list, data);
  data.SaveToFile(out);
  return 0;
}

// Collects --seed (0 when absent) and, when out is given, -o. Everything else goes to rest. With a
// null out, -o is not taken as an option.
int32_t SeedOption(const Args& args, std::vector<std::string>& rest, std::string* out) {
  int32_t seed = 0;
  TArgWalker w(args);
  std::string v;
  while (w.Next()) {
    if (w.Option("--seed", v)) seed = OptionNumber("--seed", v);
    else if (out == nullptr || !w.Option("-o", *out)) rest.push_back(w.Operand());
  }
  return seed;
}

// Reads the whole file into memory first. Reader errors get the path in front.
void Load(opal::TBrioFrameList& list, const std::string& path) {
  opal::TMemoryStream data;
  data.LoadFromFile(path);
  try {
    list.LoadFromStream(data, false);
  } catch (const EOpalError& e) {
    throw EOpalError(path + ": " + e.what());
  }
}

int Decode(const Args& args) {
  std::vector<std::string> rest;
  std::string out;
  const int32_t seed = SeedOption(args, rest, &out);
  if (rest.size() != 1 || out.empty()) throw EUsageError("decode needs IN.bri and -o OUT.png");
  opal::TBrioFrameList list(seed);
  Load(list, rest[0]);
  std::string stem = out;
  // Strips a lower-case ".png" only when something is left before it: "shot.png" becomes "shot",
  // while "out.PNG" stays as it is.
  if (stem.size() > 4 && stem.substr(stem.size() - 4) == ".png") stem.resize(stem.size() - 4);
  for (int32_t i = 0; i < list.Count(); ++i) {
    opal::TMemoryStream png;
    opal::SavePng(list.Frames(i)->Picture, png);
    // A single frame is written under the -o name as given. With several frames, "shot.png"
    // becomes shot-0.png, shot-1.png, and so on.
    png.SaveToFile(list.Count() == 1 ? out : Format("%s-%d.png", stem.c_str(), i));
  }
  return 0;
}

int Info(const Args& args) {
  std::vector<std::string> rest;
  const int32_t seed = SeedOption(args, rest, nullptr);
  if (rest.size() != 1) throw EUsageError("info needs IN.bri");
  opal::TBrioFrameList list(seed);
  // Set before Load, so the reader sees it while reading.
  list.KeepLayers = true;
  Load(list, rest[0]);
  const opal::TBrioHeader& h = list.Header;
  // Prints the list's version beside the header's own version, then the header fields and the
  // first frame's size and depth.
  std::printf("version %d\nheader version %d\nframes %d\nmode %d\nscrambled %d\ntiles %dx%d\n"
              "background 0x%06X\nopaque bottom %d\nquality %d\nfirst frame %dx%dx%d\n",
              list.Version, h.Version, list.Count(), h.Mode, h.Scrambled ? 1 : 0, h.TileWidth,
              h.TileHeight, static_cast<unsigned>(list.BackgroundColor), list.OpaqueBottom ? 1 : 0,
              h.Quality, h.Width, h.Height, h.BitCount);
  for (int32_t i = 0; i < list.Count(); ++i) {
    const opal::TBrioFrame& f = *list.Frames(i);
    std::printf("frame %d: %dx%dx%d time %d transparent %d alpha %d layers %zu rects %zu/%zu name \"%s\"\n", i,
                f.Picture.Width(), f.Picture.Height(), f.Picture.BitCount(), f.DisplayTime,
                f.TransparentValue, f.HasAlpha() ? 1 : 0, f.Layers.size(), f.DrawRects.size(),
                f.AuxRects.size(), f.Name.c_str());
    // Prints each layer of the frame, numbered from 0.
    for (size_t l = 0; l < f.Layers.size(); ++l) {
      const opal::TBrioLayer& layer = *f.Layers[l];
      std::printf("  layer %zu: visible %d opacity %d transparent %d alpha %d use alpha %d name \"%s\"\n", l,
                  layer.Visible ? 1 : 0, layer.Opacity, layer.TransparentValue,
                  layer.Image.HasAlpha() ? 1 : 0, layer.UseAlpha ? 1 : 0, layer.Name.c_str());
    }
  }
  return 0;
}

// A PNG as a one-picture cursor file, its hot spot given or at 0, 0.
int Cursor(const Args& args) {
  std::string in, out, hot;
  TArgWalker w(args);
  while (w.Next()) {
    if (w.Option("-o", out) || w.Option("--hotspot", hot)) continue;
    // Only one input; a second operand is a usage error.
    if (!in.empty()) throw EUsageError("unexpected argument " + w.Operand());
    in = w.Operand();
  }
  if (in.empty() || out.empty()) throw EUsageError("cursor needs IN.png and -o OUT.cur");
  const TDIBSurface picture = ReadPng(in);
  // The size limit is checked before the hot spot is parsed.
  if (picture.Width() > opal::kMaxCursorSide || picture.Height() > opal::kMaxCursorSide)
    throw EOpalError(Format("%s: a cursor is at most %d pixels a side", in.c_str(), opal::kMaxCursorSide));
  // The hot spot starts at 0, 0; the pixels are filled in below, row by row from the top.
  opal::TCursorImage image{picture.Width(), picture.Height(), 0, 0, {}};
  if (!hot.empty()) {
    const size_t comma = hot.find(',');
    if (comma == std::string::npos) throw EOpalError("--hotspot: expected X,Y, got " + hot);
    image.HotX = OptionNumber("--hotspot", hot.substr(0, comma));
    image.HotY = OptionNumber("--hotspot", hot.substr(comma + 1));
    // The hot spot must lie inside the picture: for a 32 by 32 picture, 0 to 31 on each axis.
    if (image.HotX < 0 || image.HotX >= image.Width || image.HotY < 0 || image.HotY >= image.Height)
      throw EOpalError("--hotspot: the point lies outside the picture");
  }
  for (int32_t y = 0; y < picture.Height(); ++y)
    for (int32_t x = 0; x < picture.Width(); ++x) {
      const auto c = static_cast<uint32_t>(picture.ValueToColor(picture.GetPixel(x, y)));
      // Alpha is the low byte of the alpha plane. Without an alpha plane, every pixel is opaque
      // (0xFF).
      const uint32_t alpha = picture.HasAlpha() ? picture.AlphaPlane->GetPixel(x, y) & 0xFF : 0xFF;
      // Packs the alpha at the top and swaps the colour's outer bytes: colour 0x112233 with alpha
      // 0xFF becomes 0xFFFF332211 truncated to 32 bits, that is 0xFF332211.
      image.Pixels.push_back(alpha << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
    }
  // The whole file is built in memory, then written.
  const std::vector<uint8_t> bytes = opal::WriteCursorFile(image);
  opal::TMemoryStream data;
  data.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  data.SaveToFile(out);
  return 0;
}

}  // namespace

int CmdImage(const Args& args) {
  return RunSubcommands("image", kUsage, args,
                        {{"encode", Encode}, {"decode", Decode}, {"info", Info}, {"cursor", Cursor}});
}

}  // namespace opaltool
