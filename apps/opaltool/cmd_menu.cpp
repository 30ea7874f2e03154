// opaltool menu build|dump: preview menu files (".menu") from and to the
// menu text (see components/cont_sel_text.h).
#include <cstdio>
#include <string>

#include "arguments.h"
#include "commands.h"
#include "common/error.h"
#include "components/cont_sel_list.h"
#include "components/cont_sel_text.h"
#include "storage/stream.h"

namespace opaltool {

namespace {

using opal::EOpalError;
using opal::Format;

constexpr const char* kUsage =
    "usage: opaltool menu build TEXT -o FILE [--version N]   the menu file of a menu text, written as\n"
    "                                                        version N (100 ... 106; default the\n"
    "                                                        text's); a set field N lacks is an error\n"
    "       opaltool menu dump FILE [-o TEXT]                the menu text of a menu file (stdout\n"
    "                                                        without -o)\n"
    "\n"
    "The menu text: 'OpalPrevMenu VERSION', 'Size W H', then per item a line 'item'\n"
    "and its fields, one 'Name value' a line: X Y Normal CaptureMask Name Hover Leave\n"
    "Click Disabled DisabledHover DisabledLeave HoverEffect LeaveEffect ClickEffect\n"
    "DisabledHoverEffect DisabledLeaveEffect EffectX EffectY Cursor Selected\n"
    "SelectedHover SelectedLeave SelectedHoverEffect SelectedLeaveEffect Group\n"
    "SelectEffect DeselectEffect. Numbers are decimal, strings double-quoted UTF-8\n"
    "(\\\\ \\\" \\n \\r \\t \\xHH); fields left out are empty or 0; '#' starts a comment.\n";

// Takes one menu text and -o. Without --version, 0 is passed to the converter.
int Build(const Args& args) {
  std::string in, out, v;
  int32_t version = 0;
  TArgWalker w(args);
  while (w.Next()) {
    if (w.Option("-o", out)) continue;
    if (w.Option("--version", v)) {
      version = OptionNumber("--version", v);
      // Only versions from kContSelFirstVersion to kContSelLastVersion pass; anything else is
      // refused before the input is read.
      if (version < opal::kContSelFirstVersion || version > opal::kContSelLastVersion)
        throw EOpalError(Format("--version: %d is not a menu file version (100 to 106)", version));
      continue;
    }
    const std::string& operand = w.Operand();
    if (!in.empty()) throw EUsageError("unexpected argument " + operand);
    in = operand;
  }
  if (in.empty() || out.empty()) throw EUsageError("build needs a menu text and -o FILE");
  opal::TMemoryStream text;
  text.LoadFromFile(in);
  std::vector<uint8_t> bytes;
  try {
    // The loaded bytes are read in place as text. Conversion errors get the input path in front.
    bytes = opal::ContSelBytesOfText(
        std::string_view(reinterpret_cast<const char*>(text.Bytes().data()), text.Bytes().size()), version);
  } catch (const EOpalError& e) {
    throw EOpalError(in + ": " + e.what());
  }
  // The output is written only after the conversion succeeded.
  opal::TMemoryStream(std::move(bytes)).SaveToFile(out);
  return 0;
}

// Takes one menu file and an optional -o.
int Dump(const Args& args) {
  std::string in, out;
  TArgWalker w(args);
  while (w.Next()) {
    if (w.Option("-o", out)) continue;
    const std::string& operand = w.Operand();
    if (!in.empty()) throw EUsageError("unexpected argument " + operand);
    in = operand;
  }
  if (in.empty()) throw EUsageError("dump needs a menu file");
  opal::TMemoryStream data;
  data.LoadFromFile(in);
  opal::TContSelList menu;
  try {
    // Reader errors get the input path in front.
    menu.Read(data);
  } catch (const EOpalError& e) {
    throw EOpalError(in + ": " + e.what());
  }
  const std::string text = opal::DumpContSelText(menu);
  if (out.empty()) {
    // Without -o the text goes to stdout as raw bytes, unchanged.
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else {
    // With -o the same bytes are written to the file.
    opal::TMemoryStream(std::vector<uint8_t>(text.begin(), text.end())).SaveToFile(out);
  }
  return 0;
}

}  // namespace

// Maps each subcommand name to its function, with the shared usage text.
int CmdMenu(const Args& args) { return RunSubcommands("menu", kUsage, args, {{"build", Build}, {"dump", Dump}}); }

}  // namespace opaltool
