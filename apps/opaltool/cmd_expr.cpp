// opaltool expr compile|eval|roundtrip: thin commands over the player's own
// compiler, record reader and evaluator. Text on the command line and on
// the terminal is UTF-8; the expression language sees CP932.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "common/cp932.h"
#include "common/error.h"
#include "expr/build_parser.h"
#include "expr/convert.h"
#include "expr/opal_parser.h"
#include "expr/param_collection.h"
#include "expr/sys_funcs.h"
#include "expr/file_func_host.h"
#include "expr/sys_library.h"
#include "storage/disk_path.h"
#include "storage/vr_file_manager.h"
#include "expr/value_text.h"
#include "storage/stream.h"

namespace opaltool {

namespace {

using namespace opal;

constexpr const char* kUsage =
    "usage:\n"
    "  opaltool expr compile [--hex] [--] TEXT\n"
    "  opaltool expr eval [--decl NAME:TYPE[DIMS][=EXPR]]... [--data DIR] [--seed N] [--vars] [--] TEXT...\n"
    "      TYPE is int, float, bool, str or ref; DIMS like [3,4]; the texts run in order on one table;\n"
    "      DIR is opened as a game folder (and is the save folder)\n"
    "  opaltool expr roundtrip TEXT...\n";


// CP932 to UTF-8 for terminal output.
std::string Utf8(std::string_view cp932) { return cp932::ToUtf8(cp932); }

// A variable reference prints its name, or "<empty>" when the name is empty. Any other operand
// prints its element 0 through ElementText.
std::string OperandText(const TCustomParam& v) {
  if (const TParamVar* r = v.AsVarRef()) return r->RefName.empty() ? "<empty>" : Utf8(r->RefName);
  return ElementText(v, 0);
}

// Prints one line per record: the code name, the target, "=", then the operands. For ocFunc the
// operands appear as the call's arguments under the function's name, taken from kSysFuncTable by
// FuncId, or "?" when FuncId is out of the table's range.
void PrintRecords(const TOpalParser& list) {
  for (const TOpeData& op : list.Ops) {
    std::string line = OpeCodeName(op.Code) + " " + Utf8(op.Target) + " =";
    std::string args;
    // Only the first operand has no ", " in front.
    for (size_t k = 0; k < op.Operands.size(); ++k) args += (k ? ", " : "") + OperandText(*op.Operands[k]);
    if (op.Code == ocFunc) {
      const char* name = op.FuncId < kSysFuncCount ? kSysFuncTable[op.FuncId].Name : "?";
      line += " " + std::string(name) + "(" + args + ")";
    } else if (!args.empty()) {
      line += " " + args;
    }
    std::printf("%s\n", line.c_str());
  }
}

// The UTF-8 text is converted to CP932, compiled, and its records are serialised to bytes.
// Anything Build throws propagates; Eval catches it per text, while Compile and Roundtrip let it
// end the command.
std::vector<uint8_t> CompileToBytes(const std::string& utf8) {
  TBuildOpalParser compiler;
  compiler.Build(cp932::FromUtf8(utf8));
  TMemoryStream stream;
  compiler.WriteOps(stream);
  return stream.Bytes();
}

// Takes the bytes by value and moves them into the stream, so callers that still need their copy
// pass it in as a copy.
void LoadList(TOpalParser& list, std::vector<uint8_t> bytes) {
  TMemoryStream stream(std::move(bytes));
  list.LoadFromStream(stream);
}

// Takes one expression. With --hex it prints the compiled bytes. Otherwise it loads them back
// through the player's reader and lists the records, so the listing shows what the reader sees.
int Compile(const Args& args) {
  bool hex = false;
  std::string text;
  bool haveText = false;
  TArgWalker w(args);
  while (w.Next()) {
    if (w.Flag("--hex")) {
      hex = true;
      continue;
    }
    const std::string& operand = w.Operand();
    if (haveText) throw EUsageError("one expression at a time");
    text = operand;
    haveText = true;
  }
  if (!haveText) throw EUsageError("missing expression");
  const std::vector<uint8_t> bytes = CompileToBytes(text);
  if (hex) {
    std::string line;
    // The first byte has no leading space: "0A 1F 00".
    for (size_t i = 0; i < bytes.size(); ++i) line += Format(i ? " %02X" : "%02X", bytes[i]);
    std::printf("%s\n", line.c_str());
    return 0;
  }
  TOpalParser list;
  LoadList(list, bytes);
  PrintRecords(list);
  return 0;
}

// NAME:TYPE[DIMS][=EXPR]
void Declare(TParamCollection& vars, const std::string& decl) {
  // Splits NAME at the first colon, then =EXPR, then [DIMS], leaving the type name. For example,
  // "hp:int[3,4]=5" gives name "hp", dims {3, 4}, init "5" and type "int".
  const size_t colon = decl.find(':');
  if (colon == std::string::npos) throw EOpalError("declaration needs NAME:TYPE: " + decl);
  const std::string name = cp932::FromUtf8(decl.substr(0, colon));
  std::string rest = decl.substr(colon + 1);
  std::string init;
  // The "=" part is cut off before the brackets are searched, so brackets inside the initial
  // expression are never read as dimensions.
  if (const size_t eq = rest.find('='); eq != std::string::npos) {
    init = rest.substr(eq + 1);
    rest.resize(eq);
  }
  std::vector<int32_t> dims;
  if (const size_t br = rest.find('['); br != std::string::npos) {
    const size_t end = rest.find(']', br);
    if (end == std::string::npos) throw EOpalError("unclosed dimensions: " + decl);
    std::string list = rest.substr(br + 1, end - br - 1);
    // Splits on commas up to the end of the list. For "3,4": the comma is at 1, giving "3" and p =
    // 2; no comma is found after that, so the end is at 3, giving "4"; then p = 4 exceeds the size
    // and the loop stops.
    for (size_t p = 0; p <= list.size();) {
      const size_t comma = std::min(list.find(',', p), list.size());
      const auto d = conv::ParseInt(list.substr(p, comma - p));
      if (!d) throw EOpalError("bad dimension in " + decl);
      dims.push_back(*d);
      p = comma + 1;
    }
    // The type name is the text before "[".
    rest.resize(br);
  }
  // A type's position in this array is used as its tag. The loop runs up to kTagStr, so each tag
  // value up to kTagStr must index its name here.
  static const char* const kTypes[] = {"ref", "int", "float", "bool", "str"};
  int tag = -1;
  for (int t = 0; t <= kTagStr; ++t) {
    if (rest == kTypes[t]) tag = t;
  }
  if (tag < 0) throw EOpalError("unknown type '" + rest + "' in " + decl);
  TParamCollectionItem* var = vars.Declare(name, static_cast<uint8_t>(tag), kScopeGlobal);
  // When Declare gives no item, the dimensions and initial value are not applied.
  if (var == nullptr) return;
  if (!dims.empty()) var->Value->SetDims(dims);
  if (init.empty()) return;
  TOpalParser list;
  LoadList(list, CompileToBytes(init));
  // The initial expression runs on the same table, so it can read variables declared by earlier
  // --decl options.
  list.Execute(vars);
  const TCustomParam* result = list.Result();
  if (result == nullptr) throw EOpalError("initial value of " + decl + " gives no result");
  // The result is converted to the declared type. Ref and any other tag take no initial value.
  switch (tag) {
    case kTagInt: var->Value->SetAsInteger(result->AsInteger()); break;
    case kTagFloat: var->Value->SetAsFloat(result->AsFloat()); break;
    case kTagFlag: var->Value->SetAsFlag(result->AsFlag()); break;
    case kTagStr: var->Value->SetAsString(result->AsString()); break;
    default: break;
  }
}

// Runs each text in order on one table; a line per text, its result or
// "no result" (the failure's message goes to stderr).
int Eval(const Args& args) {
  // Texts run in command-line order and all --decl options are applied before any text, wherever
  // they appear among the texts.
  std::vector<std::string> texts, decls;
  std::string dataDir, seedText;
  bool dumpVars = false;
  TArgWalker w(args);
  std::string value;
  while (w.Next()) {
    if (w.Option("--decl", value)) {
      decls.push_back(value);
    } else if (w.Option("--data", value)) {
      dataDir = value;
    } else if (w.Option("--seed", value)) {
      seedText = value;
    } else if (w.Flag("--vars")) {
      dumpVars = true;
    } else {
      texts.push_back(w.Operand());
    }
  }
  if (texts.empty()) throw EUsageError("missing expression");
  // Seed 0 by default, so runs without --seed repeat the same random sequence. The parsed seed is
  // cast to uint32_t, so -1 becomes 4294967295.
  TRandomGenerator random(0);
  if (!seedText.empty()) {
    const auto seed = conv::ParseInt(seedText);
    if (!seed) throw EUsageError("--seed needs an integer");
    random.Seed = static_cast<uint32_t>(*seed);
  }
  std::unique_ptr<TVrFileManager> files;
  std::unique_ptr<TFileFuncHost> host;
  // Without --data there is no file host, and the lambda below hands the library a null host.
  if (!dataDir.empty()) {
    if (!TDiskPath::IsDir(dataDir)) throw EOpalError("no such folder: " + dataDir);
    files = std::make_unique<TVrFileManager>();
    // The in-memory archive is added before the data folder and game.dat.
    files->AddArchive("");  // the in-memory files
    files->SetDataFolder(dataDir);
    const std::string dat = TDiskPath::WithSlash(dataDir) + "game.dat";
    // game.dat is optional; without it, only the loose files of the folder are seen.
    if (TDiskPath::IsFile(dat)) files->AddArchive(dat);
    host = std::make_unique<TFileFuncHost>(*files);
  }
  TParamCollection vars;
  TSysFuncMan funcs;
  TSysFuncHost* hostPtr = host.get();
  // The lambda keeps a raw pointer to the host. files and host are declared before vars and funcs,
  // so they are destroyed after them.
  RegisterSysLibrary(funcs, {[hostPtr] { return hostPtr; }, &random});
  vars.SysFuncs = &funcs;
  vars.CreateSystemVars();
  for (const std::string& d : decls) Declare(vars, d);
  int failures = 0;
  for (const std::string& text : texts) {
    TOpalParser list;
    // Compile errors are caught per text, so the later texts still run, and each one counts as a
    // failure.
    try {
      LoadList(list, CompileToBytes(text));
    } catch (const std::exception& e) {
      std::printf("no result\n");
      // stdout is flushed before writing to stderr, so "no result" shows ahead of its message when
      // both streams reach the same terminal.
      std::fflush(stdout);
      std::fprintf(stderr, "%s\n", Utf8(e.what()).c_str());
      ++failures;
      continue;
    }
    list.Execute(vars);
    if (const TCustomParam* result = list.Result()) {
      std::printf("%s\n", DescribeValue(*result).c_str());
    } else if (!list.LastError().empty()) {
      std::printf("no result\n");
      std::fflush(stdout);
      std::fprintf(stderr, "%s\n", Utf8(list.LastError()).c_str());
      ++failures;
    } else {
      // No result and no error still counts as a failure.
      std::printf("no result\n");
      ++failures;
    }
  }
  if (dumpVars) {
    std::fputs(DescribeVariables(vars).c_str(), stdout);
  }
  // --vars dumps the variables even when texts failed. Any failure gives exit code 1.
  return failures ? 1 : 0;
}

// Compiles each text, loads the bytes, saves them again and compares the two byte runs. Matching
// texts print "ok", others "DIFFER", both followed by the UTF-8 text as given.
int Roundtrip(const Args& args) {
  std::vector<std::string> texts;
  TArgWalker w(args);
  while (w.Next()) texts.push_back(w.Operand());
  if (texts.empty()) throw EUsageError("missing expression");
  int failures = 0;
  for (const std::string& text : texts) {
    const std::vector<uint8_t> first = CompileToBytes(text);
    TOpalParser list;
    LoadList(list, first);
    TMemoryStream again;
    list.SaveToStream(again);
    if (again.Bytes() == first) {
      std::printf("ok %s\n", text.c_str());
    } else {
      std::printf("DIFFER %s\n", text.c_str());
      ++failures;
    }
  }
  return failures ? 1 : 0;
}

}  // namespace

int CmdExpr(const Args& args) {
  // Maps each subcommand name to its function, with the shared usage text.
  return RunSubcommands("expr", kUsage, args, {{"compile", Compile}, {"eval", Eval}, {"roundtrip", Roundtrip}});
}

}  // namespace opaltool
