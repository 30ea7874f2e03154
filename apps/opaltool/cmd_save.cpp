// opaltool save dump: the entries of a save.dat and what their blocks say:
// a slot's header, its objects, its history formats, the interpreter's
// context and call stack and (when no command's run state follows them)
// its variables; the status data's variables, read marks, image-cache mode
// and tables. Texts are printed as UTF-8.
#include <cstdio>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "common/cp932.h"
#include "common/error.h"
#include "components/effect_components.h"
#include "components/image_components.h"
#include "components/input_components.h"
#include "components/opal_mes.h"
#include "components/opal_video.h"
#include "components/timing_components.h"
#include "db/db_manager.h"
#include "db/db_table.h"
#include "expr/param_collection.h"
#include "expr/value_text.h"
#include "history/history_format.h"
#include "history/read_list.h"
#include "platform/font_backend.h"
#include "stage/base_list.h"
#include "storage/save_file.h"
#include "text/font_pixel.h"

namespace opaltool {

namespace {

// The usage text that RunSubcommands is given for the save family; it names the one subcommand,
// its operand and the --entry filter that Dump reads.
constexpr const char* kUsage =
    "usage: opaltool save dump SAVE.DAT [--entry NAME]\n"
    "       Prints every entry of SAVE.DAT (its name, how it is stored, its\n"
    "       size) and the blocks of each saved game and of the status data;\n"
    "       with --entry only that entry. Other entries are listed, not decoded.\n";

// Entry names and stored texts are CP932, and every string this command prints goes through this,
// so the output is UTF-8.
std::string U(const std::string& cp932) { return opal::cp932::ToUtf8(cp932); }

// Prints one "name: value" line per variable and appends " (persistent)" when Persistent is
// nonzero. Variables whose IsSystem is true are left out, so an empty or all-system collection
// prints nothing under its heading.
void PrintVariables(const opal::TParamCollection& vars, const char* indent) {
  for (int32_t i = 0; i < vars.Count(); ++i) {
    const opal::TParamCollectionItem* v = vars.Var(i);
    if (v->IsSystem()) continue;
    std::printf("%s%s: %s%s\n", indent, U(v->Name()).c_str(), U(opal::DescribeValue(*v->Value)).c_str(),
                v->Persistent != 0 ? " (persistent)" : "");
  }
}

// Appends to the current line without a newline: for {"a", "b"} it prints ` args ["a", "b"]`, and
// for no arguments ` args []`.
void PrintArgs(const std::vector<std::string>& args) {
  std::printf(" args [");
  for (size_t i = 0; i < args.size(); ++i) std::printf("%s\"%s\"", i > 0 ? ", " : "", U(args[i]).c_str());
  std::printf("]");
}

// A negative count, or one larger than a quarter of the bytes left, throws EFormatError before the
// vector is sized, so a damaged count cannot request a huge allocation.
std::vector<std::string> ReadArgs(opal::TStream& s) {
  const int32_t n = opal::ReadInt32(s);
  if (n < 0 || n > s.Remaining() / 4) throw opal::EFormatError("bad argument count");
  std::vector<std::string> out(static_cast<size_t>(n));
  for (std::string& a : out) a = opal::ReadString(s);
  return out;
}

// Reads one saved call frame field by field in its stored order and prints it on one line,
// labelled with label.
void DumpFrame(opal::TStream& s, const char* label) {
  const std::string page = opal::ReadString(s);
  const int32_t index = opal::ReadInt32(s);
  const int started = opal::ReadByte(s), run_on = opal::ReadByte(s);
  const std::string result = opal::ReadString(s);
  const std::vector<std::string> args = ReadArgs(s);
  const std::string sender = opal::ReadString(s);
  const int32_t state = opal::ReadInt32(s);
  // The state block is not decoded. Its size must fit in what is left, and the stream is moved
  // past it, so only its length is printed.
  if (state < 0 || state > s.Remaining()) throw opal::EFormatError("bad state size");
  s.Seek(state, opal::SeekOrigin::Current);
  std::printf("    %s: page \"%s\" index %d started %d run-on %d result \"%s\"", label, U(page).c_str(), index,
              started, run_on, U(result).c_str());
  PrintArgs(args);
  std::printf(" sender \"%s\" state %d bytes", U(sender).c_str(), state);
  // A type byte of 0 means the frame has no value. Any other type must be accepted by CreateValue
  // and be no higher than kTagStr, or the dump of this entry stops with EFormatError.
  const uint8_t type = opal::ReadByte(s);
  if (type != 0) {
    std::unique_ptr<opal::TCustomParam> value = opal::CreateValue(type);
    if (value == nullptr || type > opal::kTagStr) throw opal::EFormatError("bad result type");
    value->LoadFromStream(s, nullptr);
    std::printf(" value %s", U(opal::DescribeValue(*value)).c_str());
  }
  std::printf("\n");
}

// The slot's blocks are read strictly in stored order: header, stage, history formats,
// interpreter, popped frame, frame list, depth, variables, tables. Each reader leaves the stream
// at the next block, so a step cannot be dropped or reordered without misreading everything after
// it.
void DumpSlot(opal::TStream& s) {
  const int32_t version = opal::ReadInt32(s);
  std::printf("  version %d\n", version);
  // A slot below version 107 prints only its version line, and nothing else of it is read.
  if (version < 107) {
    std::printf("  (too old to read)\n");
    return;
  }
  std::printf("  caption \"%s\"\n", U(opal::ReadString(s)).c_str());
  const std::string resume = opal::ReadString(s);
  const int32_t resume_index = opal::ReadInt32(s);
  std::printf("  resume page \"%s\" index %d\n", U(resume).c_str(), resume_index);
  // The component kinds are registered on the stage before LoadFromStream reads the slot's objects
  // with the version; each object is then listed by kind and name.
  opal::TOpalBaseList stage;
  opal::RegisterImageComponents(stage);
  opal::RegisterMessageComponents(stage);
  opal::RegisterTimingComponents(stage);
  opal::RegisterVideoComponents(stage);
  opal::RegisterEffectComponents(stage);
  opal::RegisterInputComponents(stage);
  stage.LoadFromStream(s, version);
  std::printf("  stage %dx%d, active base %d, %zu objects\n", stage.Width(), stage.Height(), stage.Active,
              stage.Objects().size());
  for (const auto& o : stage.Objects()) std::printf("    kind %u \"%s\"\n", o->Kind(), U(o->Name()).c_str());
  // The history's pages are read, never drawn: glyphs without faces do.
  std::unique_ptr<opal::FontBackend> backend = opal::CreateNullFontBackend();
  opal::TFontPixelManager fonts(*backend);
  opal::TOpalHistoryFormatManager history{opal::TOpalHistoryContext{&fonts, nullptr, nullptr}};
  history.LoadFormats(s, version);
  std::printf("  history: %zu formats\n", history.Count());
  for (size_t i = 0; i < history.Count(); ++i) {
    std::printf("    \"%s\": %d entries\n", U(history.Format(i).Name).c_str(),
                opal::HistoryCountOf(&history.Format(i)));
  }
  // The interpreter's own fields come in a different order from a frame's: run-on comes before
  // started, and its state is a plain number rather than a skipped block.
  std::printf("  interpreter\n");
  const std::string page = opal::ReadString(s);
  const int32_t index = opal::ReadInt32(s);
  const int run_on = opal::ReadByte(s), started = opal::ReadByte(s);
  const int32_t state = opal::ReadInt32(s);
  const std::string sender = opal::ReadString(s);
  std::printf("    page \"%s\" index %d run-on %d started %d state %d sender \"%s\"", U(page).c_str(), index, run_on,
              started, state, U(sender).c_str());
  PrintArgs(ReadArgs(s));
  std::printf("\n");
  // The popped frame is always present, ahead of the count of stacked frames.
  DumpFrame(s, "popped");
  const int32_t frames = opal::ReadInt32(s);
  // A negative count, or one above the remaining bytes divided by 27, throws before any frame is
  // read.
  if (frames < 0 || frames > s.Remaining() / 27) throw opal::EFormatError("bad frame count");
  for (int32_t i = 0; i < frames; ++i) DumpFrame(s, ("frame " + std::to_string(i)).c_str());
  // The depth field exists only from version 116; older slots go straight on to the next block.
  if (version >= 116) std::printf("    depth %d\n", opal::ReadInt32(s));
  if (started != 0) {
    // The command's run state needs the command (the game's page) to be read.
    std::printf("    the current command's run state and the variables after it: %lld bytes\n",
                static_cast<long long>(s.Remaining()));
    return;
  }
  // Reached only when started is 0. LoadGameVars is also given the version.
  opal::TParamCollection vars;
  vars.LoadGameVars(s, version);
  std::printf("  variables\n");
  PrintVariables(vars, "    ");
  // Game tables follow the variables only from version 123, and each is listed with its record
  // count.
  if (version >= 123) {
    opal::TDBManager tables;
    tables.LoadTables(s, opal::kDBGameTables);
    std::printf("  tables: %d\n", tables.Count());
    for (int32_t i = 0; i < tables.Count(); ++i)
      std::printf("    \"%s\": %d records\n", U(tables.Table(i)->Name).c_str(), tables.Table(i)->RecordCount());
  }
}

// The status entry may begin with a 9-byte header: "Status" followed by three characters read as
// the version, so "Status105" gives 105. Without that header, or when fewer than 9 bytes can be
// read, the stream is rewound to 0 and version stays 0, so only the variables and read marks are
// printed.
void DumpStatus(opal::TStream& s) {
  int32_t version = 0;
  char head[9] = {};
  if (s.Read(head, 9) == 9 && std::string(head, 6) == "Status") {
    version = std::atoi(std::string(head + 6, 3).c_str());
  } else {
    s.SetPosition(0);
  }
  std::printf("  status version %d\n", version);
  opal::TParamCollection vars;
  vars.LoadStatusVars(s);
  std::printf("  persistent variables\n");
  PrintVariables(vars, "    ");
  opal::TOpalReadList marks;
  marks.LoadMarks(s, version);
  std::printf("  read marks: %d pages\n", marks.Count());
  // The image-cache byte exists only above version 100 and the tables only from 103. For the
  // tables, only their count is printed.
  if (version > 100) std::printf("  image-cache mode %u\n", opal::ReadByte(s));
  if (version >= 103) {
    opal::TDBManager tables;
    tables.LoadTables(s, opal::kDBStatusTables);
    std::printf("  status tables: %d\n", tables.Count());
  }
}

// Parses the options, opens SAVE.DAT as an archive and walks its entries in order, printing each
// one's name, storage and size. Slot entries and the status entry are then loaded and decoded.
int Dump(const Args& args) {
  std::string file, only;
  TArgWalker w(args);
  while (w.Next()) {
    if (w.Option("--entry", only)) continue;
    const std::string& operand = w.Operand();
    // A second operand is a usage error, so one run reads only one file.
    if (!file.empty()) throw EUsageError("one file at a time");
    file = operand;
  }
  if (file.empty()) throw EUsageError("missing SAVE.DAT");
  opal::TVrFileCollection archive;
  archive.OpenStream(std::make_unique<opal::TSkBigFileStream>(file, opal::fm::OpenRead));
  // Archive names are CP932, so the --entry name is converted before comparing; an empty wanted
  // matches every entry.
  const std::string wanted = opal::cp932::FromUtf8(only);
  int code = 0;
  bool found = false;
  for (int32_t i = 0; i < archive.Count(); ++i) {
    const opal::TVrFile& e = *archive.Entry(i);
    // The end-of-file marker entry is never listed, even when --entry names it.
    if (e.Name() == opal::kEofEntryName || (!wanted.empty() && e.Name() != wanted)) continue;
    // found is set for any matching entry, decoded or not, so naming a listed-only entry with
    // --entry is not an error.
    found = true;
    std::printf("%s: %s, %lld bytes stored\n", U(e.Name()).c_str(), e.Stored != 0 ? "stored" : "compressed",
                static_cast<long long>(e.Size));
    int32_t slot = 0;
    const bool is_slot = opal::SlotOfEntry(e.Name(), slot);
    // SlotOfEntry decides whether the name is a slot's. An entry that is neither a slot nor the
    // status entry stops after its listing line.
    if (!is_slot && e.Name() != opal::TSaveFile::kStatusEntry) continue;
    try {
      opal::TMemoryStream content;
      archive.LoadEntry(e, content);
      if (is_slot) {
        DumpSlot(content);
      } else {
        DumpStatus(content);
      }
    } catch (const std::exception& ex) {
      // Flushing stdout first keeps the lines already printed for this entry ahead of the error
      // message on stderr.
      std::fflush(stdout);
      PrintError(e.Name() + ": " + ex.what());
      code = 1;
    }
  }
  // When --entry names nothing in the archive, the result is 1 whatever the other entries did.
  if (!wanted.empty() && !found) {
    PrintError("no entry " + wanted);
    return 1;
  }
  return code;
}

}  // namespace

// "dump" is the only subcommand.
int CmdSave(const Args& args) { return RunSubcommands("save", kUsage, args, {{"dump", Dump}}); }

}  // namespace opaltool
