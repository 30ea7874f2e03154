// opaltool check GAME_DIR [--json]: every entry of a game read as the player
// reads it and every literal target of its pages followed; a line a problem
// and a summary, exit 1 when anything is damaged or missing.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "arguments.h"
#include "commands.h"
#include "common/cp932.h"
#include "game_checker.h"

namespace opaltool {

namespace {

constexpr const char* kUsage =
    "usage: opaltool check GAME_DIR [--json]\n"
    "Opens the game in GAME_DIR as opalplay does (its game.dat and its loose files), reads\n"
    "the project, every page, picture, film and sound with the player's own readers, and\n"
    "follows every page's literal targets: the pages and labels of jumps and calls, the\n"
    "pages and labels of event handlers, and the pictures, films and sounds that object\n"
    "properties name. Prints a line a problem:\n"
    "  damaged|missing|unsupported ENTRY[(LINE)]: what\n"
    "then a summary. --json prints one JSON object instead. Exit code 1 when anything is\n"
    "damaged or missing.\n";

std::string JsonText(const std::string& cp932) {
  std::string out = "\"";
  for (const char c : opal::cp932::ToUtf8(cp932)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Takes exactly one GAME_DIR operand, with --json allowed anywhere. A second operand, or none, is
// a usage error.
int Run(const Args& args) {
  std::string dir;
  bool json = false;
  TArgWalker w(args);
  while (w.Next()) {
    if (w.Flag("--json")) {
      json = true;
      continue;
    }
    const std::string& operand = w.Operand();
    if (!dir.empty()) throw EUsageError("unexpected argument " + operand);
    dir = operand;
  }
  if (dir.empty()) throw EUsageError("check needs a game folder");

  TGameChecker checker(dir);
  // Progress is drawn only when stderr is a terminal, so redirected stderr gets none of the
  // carriage-return lines.
  const bool terminal = ::isatty(2) != 0;
  bool shown = false;
  // The callback's index is zero-based and is shown as index + 1 of total. "\r\033[K" returns to
  // the start of the line and clears it, so each entry overwrites the last.
  checker.Run([&](int index, int total, const std::string& entry) {
    if (!terminal) return;
    std::fprintf(stderr, "\r\033[K%d/%d %s", index + 1, total, opal::cp932::ToUtf8(entry).c_str());
    std::fflush(stderr);
    shown = true;
  });
  // Clears the last progress line so the report starts on a clean line.
  if (shown) std::fprintf(stderr, "\r\033[K");

  // Counts are indexed by the integer value of Kind. Slot 0 is printed as damaged, 1 as missing
  // and 2 as unsupported, so Kind's values must keep that order and stay below 3.
  int counts[3] = {};
  for (const TCheckProblem& p : checker.Problems) ++counts[static_cast<int>(p.Kind)];
  if (json) {
    std::printf("{\"entries\": %d, \"damaged\": %d, \"missing\": %d, \"unsupported\": %d, \"problems\": [",
                checker.EntriesRead, counts[0], counts[1], counts[2]);
    for (size_t i = 0; i < checker.Problems.size(); ++i) {
      const TCheckProblem& p = checker.Problems[i];
      // Each object but the first is preceded by a comma, so no comma trails the list, and each
      // problem sits on its own line.
      std::printf("%s\n  {\"kind\": \"%s\", \"entry\": %s, \"line\": %d, \"message\": %s}", i == 0 ? "" : ",",
                  ProblemKindName(p.Kind), JsonText(p.Entry).c_str(), p.Line, JsonText(p.Message).c_str());
    }
    // The closing bracket gets a line of its own only after objects; with no problems the output
    // ends in "problems": []}.
    std::printf("%s]}\n", checker.Problems.empty() ? "" : "\n");
  } else {
    for (const TCheckProblem& p : checker.Problems) {
      const std::string place = p.Line > 0 ? "(" + std::to_string(p.Line) + ")" : "";
      std::printf("%s %s%s: %s\n", ProblemKindName(p.Kind), opal::cp932::ToUtf8(p.Entry).c_str(), place.c_str(),
                  opal::cp932::ToUtf8(p.Message).c_str());
    }
    std::printf("%d entries read: %d damaged, %d missing, %d unsupported\n", checker.EntriesRead, counts[0],
                counts[1], counts[2]);
  }
  // Only damaged and missing problems give exit code 1; unsupported ones are reported but leave it
  // at 0.
  return counts[0] + counts[1] > 0 ? 1 : 0;
}

}  // namespace

int CmdCheck(const Args& args) { return RunCommand("check", kUsage, args, Run); }

}  // namespace opaltool
