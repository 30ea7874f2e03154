// Every opaltool command and subcommand answers --help with its usage on
// stdout, and a wrong command line with the usage on stderr and exit 2.
#include <gtest/gtest.h>

#include "test_util.h"

namespace opal {
namespace {

using testing::ProgramPath;
using testing::ShellQuote;
using testing::TempDir;

// Outcome of one run; ExitCode stays -1 when popen fails or the process does not end with a normal
// exit.
struct TStreams {
  int ExitCode = -1;
  std::string Out, Err;
};

// Runs opaltool with stdout and stderr kept apart.
TStreams RunSplit(const std::vector<std::string>& args) {
  // The temporary directory holds the file that stderr goes to, and it lives until the function
  // returns, after that file has been read.
  TempDir dir;
  std::string cmd = ShellQuote(ProgramPath("OPALTOOL"));
  for (const std::string& a : args) cmd += " " + ShellQuote(a);
  // The shell sends stderr into that file while stdout comes through the pipe, so the two never
  // mix; each argument is quoted so a path with spaces stays one word.
  cmd += " 2>" + ShellQuote(dir / "err");
  TStreams r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.Out.append(buf, n);
  // pclose returns a wait status, not the exit code; WEXITSTATUS only means something when
  // WIFEXITED holds.
  const int status = ::pclose(p);
  r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read after pclose, once the child has exited and its stderr is complete.
  r.Err = testing::ReadFile(dir / "err");
  return r;
}

// Every command and subcommand, with arguments that would otherwise be
// complete enough to run.
const std::vector<std::vector<std::string>> kCommands = {
    {"archive"},
    {"archive", "list", "a.dat"},
    {"archive", "extract", "a.dat"},
    {"archive", "pack", "dir", "-o", "a.dat"},
    {"archive", "verify", "a.dat"},
    {"expr"},
    {"expr", "compile", "1"},
    {"expr", "eval", "1"},
    {"expr", "roundtrip", "1"},
    {"project"},
    {"project", "build", "p.txt", "-o", "opal.opb"},
    {"project", "dump", "opal.opb"},
    {"page"},
    {"page", "build", "a.ost", "-o", "a.osb"},
    {"page", "dump", "a.osb"},
    {"image"},
    {"image", "encode", "a.png", "-o", "a.bri"},
    {"image", "decode", "a.bri", "-o", "a.png"},
    {"image", "info", "a.bri"},
    {"text"},
    {"text", "render", "a.txt", "-o", "a.png"},
    {"db"},
    {"db", "tsv", "a.tsv"},
    {"net"},
    {"net", "get", "http://127.0.0.1:1/"},
    {"save"},
    {"save", "dump", "save.dat"},
    {"wipe"},
    {"wipe", "render", "1", "a.png", "b.png", "-o", "c.png"},
    {"film"},
    {"film", "build", "a.txt", "-o", "a.ocm"},
    {"film", "dump", "a.ocm"},
    {"film", "info", "a.ocm"},
    {"menu"},
    {"menu", "build", "a.txt", "-o", "a.menu"},
    {"menu", "dump", "a.menu"},
    {"video"},
    {"video", "make", "-o", "a.avi"},
    {"build", "src", "-o", "out"},
};

// Space-separated command line for failure messages, with no leading space: {"page", "dump"} gives
// "page dump".
std::string Joined(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

// Both help spellings on every command must exit 0 with the usage on stdout and nothing on stderr,
// even though the other arguments would be enough to run.
TEST(ToolUsage, EveryCommandAnswersHelp) {
  for (const auto& command : kCommands) {
    for (const char* help : {"--help", "-h"}) {
      std::vector<std::string> args = command;
      args.push_back(help);
      const TStreams r = RunSplit(args);
      EXPECT_EQ(r.ExitCode, 0) << Joined(args) << "\n" << r.Err;
      EXPECT_NE(r.Out.find("usage:"), std::string::npos) << Joined(args) << "\n" << r.Out;
      EXPECT_EQ(r.Err, "") << Joined(args);
    }
  }
  // The bare top-level help, with no command before it.
  for (const char* help : {"--help", "-h"}) {
    const TStreams r = RunSplit({help});
    EXPECT_EQ(r.ExitCode, 0) << help;
    EXPECT_NE(r.Out.find("usage:"), std::string::npos) << help;
  }
}

// An unknown option makes even a complete command line a usage error: exit 2, the usage on stderr,
// and nothing on stdout.
TEST(ToolUsage, ABogusOptionIsAUsageError) {
  for (const auto& command : kCommands) {
    std::vector<std::string> args = command;
    args.push_back("--bogus");
    const TStreams r = RunSplit(args);
    EXPECT_EQ(r.ExitCode, 2) << Joined(args) << "\n" << r.Out << r.Err;
    EXPECT_NE(r.Err.find("usage:"), std::string::npos) << Joined(args) << "\n" << r.Err;
    EXPECT_EQ(r.Out, "") << Joined(args);
  }
}

// Exit 2 marks a malformed command line and exit 1 a well-formed one whose input fails; Says is
// matched as a substring of stderr, so an empty Says always matches.
TEST(ToolUsage, WrongCommandLinesExitTwoAndBadInputOne) {
  struct TCase {
    std::vector<std::string> Args;
    int ExitCode;
    const char* Says;  // in stderr
  };
  TempDir dir;
  // A file with the page extension but no page content, for the damaged-input case of page dump.
  testing::WriteFile(dir / "bad.osb", "not a page");
  const TCase cases[] = {
      {{}, 2, "usage:"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{"page", "frobnicate"}, 2, "unknown subcommand frobnicate"},
      {{"archive"}, 2, "missing subcommand"},
      {{"page", "build", "a.ost"}, 2, "build needs a text and -o PAGE"},
      {{"page", "build", "a.ost", "-o"}, 2, "-o needs a value"},
      {{"page", "dump", "a.osb", "b.osb"}, 2, "unexpected argument b.osb"},
      {{"archive", "list"}, 2, "list takes one archive"},
      {{"expr", "eval", "--decl"}, 2, "--decl needs a value"},
      {{"expr", "compile", "1", "2"}, 2, "one expression at a time"},
      {{"expr", "eval", "--seed"}, 2, "--seed needs a value"},
      {{"expr", "eval", "--seed", "x", "1"}, 2, "--seed needs an integer"},
      {{"expr", "eval", "--data", dir / "missing", "1"}, 1, "no such folder"},
      {{"image", "encode", "a.png", "--depth"}, 2, "--depth needs a value"},
      {{"build", "src"}, 2, "needs SRC_DIR and -o OUT_DIR"},
      {{"wipe", "render", "1", "a.png", "-o", "c.png"}, 2, "render needs KIND OLD.png NEW.png"},
      {{"wipe", "render", "1", "a.png", "b.png", "-o", "c.png", "--depth", "24"}, 2, "--depth must be 15, 16 or 32"},
      // An expression that starts like an option goes after "--".
      {{"expr", "eval", "--", "-1"}, 0, ""},
      {{"page", "dump", dir / "bad.osb"}, 1, "bad.osb"},
      {{"page", "dump", dir / "missing.osb"}, 1, "missing.osb"},
  };
  for (const TCase& c : cases) {
    const TStreams r = RunSplit(c.Args);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << Joined(c.Args) << "\n" << r.Err;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << Joined(c.Args) << "\n" << r.Err;
    // A failure of the input itself is not a usage error, so its stderr must not carry the usage
    // text.
    if (c.ExitCode == 1) {
      EXPECT_EQ(r.Err.find("usage:"), std::string::npos) << Joined(c.Args) << "\n" << r.Err;
    }
  }
}

}  // namespace
}  // namespace opal
