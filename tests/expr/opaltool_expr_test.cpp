// opaltool expr, run as the program the user runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

struct TRun {
  int Code;
  std::string Out;
};

// Builds the command from the OPALTOOL variable plus " expr " and the arguments, passed through
// the shell as they are, so callers wrap each text in single quotes; "2>&1" puts error messages
// into Out as well.
TRun RunTool(const std::string& args) {
  const char* tool = std::getenv("OPALTOOL");
  // With no tool set, nothing runs and the code is -1; the tests skip before they get here.
  if (tool == nullptr) return {-1, ""};
  FILE* p = popen((std::string(tool) + " expr " + args + " 2>&1").c_str(), "r");
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int status = pclose(p);
  // A process that did not exit normally, for example one killed by a signal, reports -1 rather
  // than an exit status.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(OpaltoolExprTest, CompileEvalRoundtrip) {
  if (std::getenv("OPALTOOL") == nullptr) GTEST_SKIP() << "OPALTOOL not set";
  // The listing names the temporaries ____0 and ____1 in evaluation order, so the multiplication
  // is listed before the addition.
  TRun r = RunTool("compile 'x = 1 + 2 * 3'");
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Out, "ocMul ____0 = 2, 3\nocPlus ____1 = 1, ____0\nocTo x = ____1\n");
  r = RunTool("compile --hex '1'");
  EXPECT_EQ(r.Out, "01 00 00 00 01 07 00 00 00 5F 5F 5F 5F 61 72 67 01 00 00 00 01 01 00 00 00\n");
  // An assignment leaves no result, so the exit code is 1; the variables then print in row order,
  // which puts a[1, 0] = 6 third.
  r = RunTool("eval --decl 'a:int[2,2]' --decl 'n:int=3' --vars 'a[1, 0] = n * 2'");
  EXPECT_EQ(r.Code, 1);
  EXPECT_EQ(r.Out, "no result\na: int [2,2] 0, 0, 6, 0\nn: int [] 3\n");
  // The sum prints as int 3: the fraction of 2.5 is dropped.
  r = RunTool("eval '1 + 2.5'");
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Out, "int [] 3\n");
  r = RunTool("eval '\"\xE3\x81\x82\" ++ 1'");  // UTF-8 in and out
  EXPECT_EQ(r.Out, "str [] \"\xE3\x81\x82" "1\"\n");
  EXPECT_EQ(RunTool("roundtrip 'x = 1' 'Sin(0.1) ++ \"a\"'").Code, 0);
  // A chained assignment does not compile, and the syntax error message appears in the captured
  // output.
  r = RunTool("compile 'a = b = c'");
  EXPECT_NE(r.Code, 0);
  EXPECT_NE(r.Out.find("\xE6\xA7\x8B\xE6\x96\x87\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC"), std::string::npos);  // 構文エラー
}

// Several texts run in order on one table; --data opens a game folder and
// --seed sets the generator.
TEST(OpaltoolExprTest, EvalRunsTextsInOrderOnOneTable) {
  if (std::getenv("OPALTOOL") == nullptr) GTEST_SKIP() << "OPALTOOL not set";
  // mkdtemp rewrites the XXXXXX in place, so the template has to be a writable array and not a
  // literal.
  char tmpl[] = "/tmp/opal-eval-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  if (FILE* f = std::fopen((dir + "/note.txt").c_str(), "wb")) {
    std::fputs("first\r\nsecond\r\n", f);
    std::fclose(f);
  }
  // LoadTextFile finds note.txt under the name NOTE.TXT and splits it at CRLF, so a[1] is
  // "second"; the undeclared zz fails, yet Random still runs afterwards.
  TRun r = RunTool("eval --decl a:str --data " + dir +
                   " 'LoadTextFile(a, \"NOTE.TXT\")' 'a[1]' 'SaveScreen(\"x.bri\")' 'zz' 'Random(1000)'");
  // Code 1 because one of the texts failed.
  EXPECT_EQ(r.Code, 1);
  EXPECT_EQ(r.Out, "bool [] TRUE\nstr [] \"second\"\nbool [] FALSE\nno result\n"
                   "\"zz\" \xE5\xA4\x89\xE6\x95\xB0\xE3\x81\x8C\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\n"
                   "int [] 0\n");
  // The same seed gives the same values as seed 12345 in RandomFollowsTheGenerator.
  r = RunTool("eval --seed 12345 'Random(100)' 'Random(100)'");
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Out, "int [] 38\nint [] 28\n");
  // The file is removed before the folder, because remove deletes only an empty directory.
  std::remove((dir + "/note.txt").c_str());
  std::remove(dir.c_str());
}

}  // namespace
