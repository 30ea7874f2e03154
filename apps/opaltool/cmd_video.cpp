// opaltool video make: a short video of solid-coloured pictures with a
// tone, written by the player's own writer on FFmpeg (what the example's
// video and the video tests are made of).
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "common/error.h"
#include "platform/video_writer.h"
#include "storage/stream.h"

namespace opaltool {

namespace {

using opal::EOpalError;

constexpr const char* kUsage =
    "usage: opaltool video make -o OUT [options]\n"
    "         --colours LIST    the pictures' colours, 0xRRGGBB separated by commas\n"
    "                           (default 0xFF0000,0x00FF00,0x0000FF)\n"
    "         --size WxH        the picture size (default 64x48)\n"
    "         --fps N           pictures a second (default 10)\n"
    "         --tone HZ         a sine tone of this pitch; 0 for no sound (default 440)\n"
    "         --compressed      ASF with WMV 8 and WMA 2 (default: AVI, uncompressed)\n";

// Builds a TVideoSpec from the options, asks WriteVideo for the bytes and writes them to OUT only
// when encoding succeeded. Options may come in any order, and a later option of the same name
// overwrites an earlier one.
int Make(const Args& args) {
  opal::TVideoSpec spec;
  spec.Colours = {0xFF0000, 0x00FF00, 0x0000FF};
  spec.ToneHz = 440;
  std::string out, v;
  TArgWalker w(args);
  while (w.Next()) {
    if (w.Option("-o", out)) continue;
    if (w.Flag("--compressed")) {
      spec.Kind = opal::TVideoSpec::TKind::Compressed;
      continue;
    }
    if (w.Option("--fps", v)) {
      spec.FramesPerSecond = OptionNumber("--fps", v);
      if (spec.FramesPerSecond < 1 || spec.FramesPerSecond > 120) throw EOpalError("--fps: 1 to 120");
      continue;
    }
    if (w.Option("--tone", v)) {
      spec.ToneHz = OptionNumber("--tone", v);
      if (spec.ToneHz < 0 || spec.ToneHz > 20000) throw EOpalError("--tone: 0 to 20000");
      continue;
    }
    if (w.Option("--size", v)) {
      // The split is at the first 'x', so a hexadecimal width such as "0x40x48" splits into "0"
      // and "40x48" and is rejected.
      const size_t x = v.find('x');
      if (x == std::string::npos) throw EOpalError("--size: WxH");
      spec.Width = OptionNumber("--size", v.substr(0, x));
      spec.Height = OptionNumber("--size", v.substr(x + 1));
      if (spec.Width < 2 || spec.Height < 2 || spec.Width > 8192 || spec.Height > 8192)
        throw EOpalError("--size: each side 2 to 8192");
      continue;
    }
    if (w.Option("--colours", v)) {
      // A --colours option replaces the three default colours rather than adding to them.
      spec.Colours.clear();
      std::istringstream list(v);
      // Each comma-separated item is a number in any form OptionNumber accepts, cut to its low 24
      // bits: 0x1FF0000 becomes 0xFF0000 and -1 becomes 0xFFFFFF. An empty item, as in
      // "0xFF,,0x00", throws.
      for (std::string c; std::getline(list, c, ',');) spec.Colours.push_back(static_cast<uint32_t>(OptionNumber("--colours", c)) & 0xFFFFFF);
      if (spec.Colours.empty() || spec.Colours.size() > 10000) throw EOpalError("--colours: 1 to 10000 colours");
      continue;
    }
    // Anything that is none of the options above, an operand included, is a usage error.
    throw EUsageError("unexpected argument " + w.Operand());
  }
  if (out.empty()) throw EUsageError("make needs -o OUT");
  std::string why;
  std::vector<uint8_t> bytes = opal::WriteVideo(spec, why);
  // WriteVideo signals failure with an empty result and fills why; in that case no file is
  // written.
  if (bytes.empty()) throw EOpalError(out + ": " + why);
  opal::TMemoryStream(std::move(bytes)).SaveToFile(out);
  return 0;
}

}  // namespace

int CmdVideo(const Args& args) { return RunSubcommands("video", kUsage, args, {{"make", Make}}); }

}  // namespace opaltool
