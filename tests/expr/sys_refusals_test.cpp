// The host functions that reach the disk or the desktop refuse whatever
// would leave the save folder or hand a script's text to the system: each
// refusal does nothing, and the files around the save folder stay as they
// were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "common/cp932.h"
#include "expr/file_func_host.h"
#include "expr/sys_library.h"
#include "expr_test_util.h"
#include "storage/vr_file_manager.h"

namespace opal {
namespace {

namespace fs = std::filesystem;

// Stands in for the desktop: a screenshot encodes as 'B', 'R', then width and height cut to one
// byte each, and opened addresses and trace lines are recorded instead of reaching the system.
class TRecordingHost : public TFileFuncHost {
 public:
  using TFileFuncHost::TFileFuncHost;
  std::vector<uint8_t> EncodeScreen(const TScreenShotRequest& r) override {
    return {'B', 'R', static_cast<uint8_t>(r.Width), static_cast<uint8_t>(r.Height)};
  }
  void OpenAddress(std::string_view address) override { Opened.emplace_back(address); }
  void Trace(std::string_view line) override { Lines.emplace_back(line); }
  std::vector<std::string> Opened, Lines;
};

// Every file below `root` with its bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
  // Keys are paths relative to root. Directories map to an empty string, so a folder that one of
  // the calls creates also counts as a change.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string bytes;
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    files[fs::relative(e.path(), root).string()] = bytes;
  }
  return files;
}

class RefusalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id makes the root folder unique, and anything left over from an earlier run is
    // removed first.
    Root = fs::temp_directory_path() / ("opal-refusals-" + std::to_string(::getpid()));
    fs::remove_all(Root);
    fs::create_directories(Root / "save" / "sub");
    fs::create_directories(Root / "outside");
    std::ofstream(Root / "save" / "keep.txt") << "one\r\ntwo\r\n";
    std::ofstream(Root / "outside" / "x.txt") << "x";
    // The save folder is given with a trailing slash; outside is a sibling folder that the refused
    // calls must not reach.
    Files.AddArchive("");
    Files.SetDataFolder((Root / "save").string() + "/");
    Vars.SysFuncs = &Funcs;
    Vars.CreateSystemVars();
    // The host getter returns this fixture's recorder; no generator is passed.
    RegisterSysLibrary(Funcs, {[this] { return &Host; }, nullptr});
    Vars.Declare("s", kTagStr, kScopeGlobal)->Value->SetAsString("keep");
    Vars.Declare("a", kTagStr, kScopeGlobal);
  }
  void TearDown() override { fs::remove_all(Root); }
  std::string Eval(const std::string& utf8) {
    TOpalParser list;
    test::LoadList(list, test::CompileBytes(cp932::FromUtf8(utf8)));
    list.Execute(Vars);
    // On failure the error message is returned after "none: ", so it can never be mistaken for a
    // value.
    return list.Result() ? list.Result()->AsString() : "none: " + cp932::ToUtf8(list.LastError());
  }

  fs::path Root;
  TVrFileManager Files;
  // Host takes Files in its initializer, so Files has to stay declared above Host to be
  // constructed first.
  TRecordingHost Host{Files};
  TParamCollection Vars;
  TSysFuncMan Funcs;
};

TEST_F(RefusalTest, RefusedCallsChangeNothing) {
  const char* const kRefused[] = {
      "SaveScreen(\"..\\\\out.bri\")",
      "SaveScreen(\"/tmp/out.bri\")",
      "SaveScreen(\"c:\\\\out.bri\")",
      "SaveScreen(\"CON.bri\")",
      "SaveScreen(\"sub\\\\..\\\\..\\\\out.bri\")",
      "SaveScreen(\"none\\\\out.bri\")",
      "SaveScreen(\"shot.png\")",
      "SaveScreen(\"shot.bri\", -1)",
      "ExtractFile(\"keep.txt\", FALSE, \"..\\\\outside\")",
      "ExtractFile(\"keep.txt\", FALSE, \"/tmp\")",
      "ExtractFile(\"keep.txt\", FALSE, \"d:\\\\x\")",
      "ExtractFile(\"keep.txt\")",
      "ExtractFile(\"..\\\\outside\\\\x.txt\", FALSE, \"sub\")",
      "ExtractFile(\"keep.txt\", TRUE, \"\")",
      "SetWallPaper(\"keep.txt\", 0)",
      "SetWallPaper(\"\", 2)",
      "OpenUrl(\"httpd.sh\")",
      "OpenUrl(\"ftp.txt\")",
      "OpenUrl(\"http://a b\")",
      "OpenUrl(\"http://\")",
      "OpenUrl(\"HTTP://example.org\")",
      "OpenUrl(\"file:///etc/passwd\")",
      "OpenUrl(\"sub\")",
      "OpenUrl(\"https://例.jp\")",
      "SelectOpenFile(s, \"*.*\")",
      "SelectSaveFile(s)",
      "SelectDirectory(s)",
      "FileExists(\"..\\\\outside\\\\x.txt\")",
      "LoadTextFile(a, \"/etc/passwd\")",
      "LoadTextFile(a, \"..\\\\outside\\\\x.txt\")",
  };
  // A snapshot of every file taken before the refused calls; it is compared with a second one
  // taken after them.
  const auto before = Tree(Root);
  for (const char* text : kRefused) {
    // Each refusal answers FALSE rather than failing with an error.
    EXPECT_EQ(Eval(text), "FALSE") << text;
  }
  EXPECT_EQ(Tree(Root), before);
  EXPECT_TRUE(Host.Opened.empty());
  EXPECT_TRUE(Host.Lines.empty());
  // The out-arguments keep their values from before the calls, so s is still "keep" and a is still
  // empty.
  EXPECT_EQ(Eval("s"), "keep");
  EXPECT_EQ(Eval("a"), "");
}

TEST_F(RefusalTest, AllowedCallsWriteBelowTheSaveFolder) {
  EXPECT_EQ(Eval("FileExists(\"keep.txt\")"), "TRUE");
  // The lookup ignores the case of the file name, and the CRLF text splits into two lines, so a[1]
  // is "two".
  EXPECT_EQ(Eval("LoadTextFile(a, \"KEEP.TXT\")"), "TRUE");
  EXPECT_EQ(Eval("GetArraySize(a) ++ a[1]"), "2two");
  EXPECT_EQ(Eval("SaveScreen(\"shot.bri\", 7, 5)"), "TRUE");
  EXPECT_EQ(Eval("SaveScreen(\"sub\\\\shot.BRI\", 7, 5)"), "TRUE");
  // A "mem:" target is stored in memory and does not show up in the folder tree below.
  EXPECT_EQ(Eval("SaveScreen(\"mem:shot.bri\", 7, 5)"), "TRUE");
  EXPECT_EQ(Eval("FileExists(\"mem:shot.bri\")"), "TRUE");
  EXPECT_EQ(Eval("SaveScreen(\"save:shot.bri\")"), "FALSE");  // no save archive here
  EXPECT_EQ(Eval("ExtractFile(\"keep.txt\", FALSE, \"out\\\\deep\")"), "TRUE");
  // The wildcard matches keep.txt, which the previous call already extracted; it is not
  // overwritten, so the answer is FALSE.
  EXPECT_EQ(Eval("ExtractFile(\"k*.t?t\", TRUE, \"out\\\\deep\")"), "FALSE");  // exists: not overwritten
  // The address is still handed to the host and traced, even though the call answers FALSE.
  EXPECT_EQ(Eval("OpenUrl(\"https://example.org/a?b=1\")"), "FALSE");
  const auto tree = Tree(Root);
  EXPECT_EQ(tree.at("save/shot.bri"), std::string("BR\x07\x05"));
  EXPECT_EQ(tree.at("save/sub/shot.BRI"), std::string("BR\x07\x05"));
  EXPECT_EQ(tree.at("save/out/deep/keep.txt"), "one\r\ntwo\r\n");
  EXPECT_EQ(Host.Opened, std::vector<std::string>{"https://example.org/a?b=1"});
  EXPECT_EQ(Host.Lines, std::vector<std::string>{"OpenUrl: https://example.org/a?b=1"});
  size_t outside = 0;
  // Only the outside folder and its x.txt start with "outside", so a count of 2 means nothing was
  // written there.
  for (const auto& entry : tree) outside += entry.first.rfind("outside", 0) == 0;
  EXPECT_EQ(outside, 2u);
}

}  // namespace
}  // namespace opal
