// The library of system functions through the compiler and the evaluator:
// one table of cases, each run on a fresh variable table with the same
// declarations. Texts are written in UTF-8 and run as CP932.
#include <gtest/gtest.h>

#include <cmath>

#include "common/cp932.h"
#include "expr/date_value.h"
#include "expr/sys_func_host.h"
#include "expr/sys_library.h"
#include "expr_test_util.h"

namespace opal {
namespace {

// Converts a test's UTF-8 text to CP932, the encoding that the compiler and the table work in.
std::string J(const std::string& utf8) { return cp932::FromUtf8(utf8); }

// Each instance is a separate table with the same declared names. No host is given, so host
// functions run without a player, and the generator starts at seed 0, giving Random(100) the
// values 0, 3, 86.
class TLibraryEnv {
 public:
  TLibraryEnv() {
    // Points the table at this object's function manager before the system variables are created
    // and before the library is registered.
    Vars.SysFuncs = &Funcs;
    Vars.CreateSystemVars();
    RegisterSysLibrary(Funcs, {nullptr, &Random});
    for (const char* name : {"s", "t", "u"}) Vars.Declare(name, kTagStr, kScopeGlobal);
    for (const char* name : {"n", "m", "y", "mo", "d"}) Vars.Declare(name, kTagInt, kScopeGlobal);
    Vars.Declare("f", kTagFloat, kScopeGlobal);
    Vars.Declare("a", kTagStr, kScopeGlobal);
    Vars.Declare("b", kTagInt, kScopeGlobal);
    Vars.Declare("g", kTagFloat, kScopeGlobal);
  }
  // "TAG:VALUE" of the result, "none" with no result; the failure's message
  // (UTF-8) into *error.
  std::string Eval(const std::string& utf8, std::string* error = nullptr) {
    // Every call compiles the text into a new list, so a failure or result from one call never
    // carries over to the next.
    TOpalParser list;
    test::LoadList(list, test::CompileBytes(J(utf8)));
    list.Execute(Vars);
    if (error) *error = cp932::ToUtf8(list.LastError());
    // The prefix is the numeric value tag: the cases show 1 for int, 2 for float, 3 for bool and 4
    // for str.
    return list.Result() ? std::to_string(list.Result()->ValueType()) + ":" + cp932::ToUtf8(list.Result()->AsString())
                         : "none";
  }
  std::string Value(const std::string& name) { return cp932::ToUtf8(Vars.FindVar(J(name))->Value->AsString()); }
  TParamCollection Vars;
  TSysFuncMan Funcs;
  TRandomGenerator Random{0};
};

struct TCase {
  const char* Setup;   // run first, ';' between texts
  const char* Text;    // the call
  const char* Expect;  // "TAG:VALUE" or "none"
  const char* Check = nullptr;  // run afterwards, its result compared with CheckExpect
  const char* CheckExpect = nullptr;
};

// Length, Copy, Delete, Insert and Pos count CP932 bytes, so "アイ" has length 4, while the J
// variants count characters. Out-of-range starts and counts are clamped or give an empty string
// instead of failing, and "none" marks a call that fails, such as EncodeDate(2023, 2, 29) on a day
// that does not exist.
const TCase kCases[] = {
    // Strings.
    {"", "IntToStr(5, 3)", "4:005"},
    {"", "IntToStr(-5, 3)", "4:-005"},
    {"", "IntToStr(-2147483648)", "4:-2147483648"},
    {"", "IntToStr(7, -3)", "4:7"},
    {"", "IntToHex(255, 4)", "4:00FF"},
    {"", "IntToHex(-1, 2)", "4:FFFFFFFF"},
    {"", "Length(\"アイ\")", "1:4"},
    {"", "JLength(\"アイu\")", "1:3"},
    {"", "Copy(\"abcdef\", 3)", "4:cdef"},
    {"", "Copy(\"abcdef\", -4, 2)", "4:ab"},
    {"", "Copy(\"abcdef\", 5, 99)", "4:ef"},
    {"", "Copy(\"abcdef\", 9, 1)", "4:"},
    {"", "Copy(\"abc\", 2, -1)", "4:"},
    {"", "JCopy(\"アイ\", 2)", "4:イ"},
    {"", "JCopy(\"aアbイ\", 2, 2)", "4:アb"},
    {"s = \"abcdef\"", "Delete(s, 2, 3)", "4:", "s", "4:aef"},
    {"s = \"abcdef\"", "Delete(s, 3)", "4:", "s", "4:ab"},
    {"s = \"abc\"", "Delete(s, 0, 2)", "4:", "s", "4:abc"},
    {"s = \"abc\"", "Delete(s, 9, 2)", "4:", "s", "4:abc"},
    {"s = \"アイウ\"", "JDelete(s, 2, 1)", "4:", "s", "4:アウ"},
    {"s = \"abc\"", "Insert(\"XY\", s, 2)", "4:", "s", "4:aXYbc"},
    {"s = \"abc\"", "Insert(\"X\", s, -3)", "4:", "s", "4:Xabc"},
    {"s = \"abc\"", "Insert(\"X\", s, 99)", "4:", "s", "4:abcX"},
    {"s = \"アイ\"", "JInsert(\"x\", s, 2)", "4:", "s", "4:アxイ"},
    {"", "CompareStr(\"abc\", \"abd\")", "1:-1"},
    {"", "CompareStr(\"abc\", \"ab\")", "1:1"},
    {"", "CompareStr(\"a\", \"A\")", "1:32"},
    {"", "CompareText(\"ABC\", \"abc\")", "1:0"},
    {"", "Pos(\"c\", \"abcabc\")", "1:3"},
    {"", "Pos(\"x\", \"abc\")", "1:0"},
    {"", "Pos(\"\", \"abc\")", "1:0"},
    {"", "JPos(\"イ\", \"aアイ\")", "1:3"},
    // The trail byte of ア (83 41) is 'A': no match inside a character.
    {"", "JPos(\"A\", \"アA\")", "1:2"},
    {"", "Trim(\"  a b \")", "4:a b"},
    {"", "JTrim(\"　 a　\")", "4:a"},
    {"a = \"x\"; SetArray(a, 3); a[1] = \"y\"", "ArrayToString(a, \",\")", "4:x,y,"},
    {"", "StringToArray(\"a,b,,c\", a, \",\")", "1:0", "GetArraySize(a) ++ a[2] ++ a[3]", "4:4c"},
    {"", "StringToArray(\"a,b,\", a, \",\")", "1:0", "GetArraySize(a)", "1:2"},
    {"a = \"z\"", "StringToArray(\"\", a)", "1:0", "GetArraySize(a) ++ a", "4:1"},
    {"", "StringToArray(\"l1\r\nl2\rl3\nl4\r\n\", a)", "1:0", "GetArraySize(a) ++ a[3]", "4:4l4"},
    {"", "StringToArray(\"アxイ\", a, \"x\")", "1:0", "a[1]", "4:イ"},
    {"StringToArray(\"b,A,c\", a, \",\")", "IndexOfStr(a, \"a\")", "1:-1"},
    {"StringToArray(\"b,A,c\", a, \",\")", "IndexOfStr(a, \"a\", FALSE)", "1:1"},
    {"StringToArray(\"b,A,c\", a, \",\")", "SortStr(a)", "1:0", "ArrayToString(a, \",\")", "4:A,b,c"},
    {"", "LowerCase(\"ABアC\")", "4:abアc"},
    {"", "UpperCase(\"abアc\")", "4:ABアC"},
    {"", "StringOfChar(\"ab\", 3)", "4:ababab"},
    {"", "StringOfChar(\"ab\", -1)", "4:"},
    {"", "StringReplace(\"aXbXc\", \"X\", \"-\")", "4:a-bXc"},
    {"", "StringReplace(\"aXbxc\", \"x\", \"-\", TRUE, TRUE)", "4:a-b-c"},
    {"", "StringReplace(\"abc\", \"\", \"-\", TRUE)", "4:abc"},
    {"", "StringReplace(\"アA\", \"A\", \"-\", TRUE)", "4:ア-"},
    {"", "HanToZen(\"Ab1 ｶﾞﾊﾟｱ\")", "4:Ａｂ１　ガパア"},
    {"", "ZenToHan(\"Ａｂ１　ガパア漢\")", "4:Ab1 ｶﾞﾊﾟｱ漢"},
    {"", "HanToZen(\"ｳﾞﾞ\")", "4:ヴ゛"},
    {"", "AddDelimiter(\",\", \"x\")", "4:x,"},
    {"", "AddDelimiter(\",\", \"\")", "4:"},
    {"", "StrToIntDef(\"12\", 5) + StrToIntDef(\"x\", 5)", "1:17"},
    {"", "StrToFloatDef(\" 1.5 \", 2)", "2:1.5"},
    {"", "StrToFloatDef(\"abc\", 2)", "2:2"},
    {"", "Chr(65)", "4:A"},
    {"", "Ord(\"\")", "1:0"},
    {"", "Ord(\"a\")", "1:97"},
    // Numbers.
    {"", "Not(TRUE)", "3:FALSE"},
    {"", "Int(-2.7)", "1:-2"},
    {"", "Int(1.0E30)", "1:0"},
    {"", "Float(3)", "2:3"},
    {"", "Abs(-2147483648)", "1:2147483647"},
    {"", "Abs(-3)", "1:3"},
    {"", "Fabs(1.5 * -1)", "2:1.5"},
    {"", "Min(3, -2) ++ Max(3, -2)", "4:-23"},
    {"", "Fmin(1.5, 2) ++ \" \" ++ Fmax(1.5, 2)", "4:1.5 2"},
    {"", "Hypot(3, 4)", "2:5"},
    {"", "Int(ArcTan2(1, 0) * 1000)", "1:1570"},
    {"", "GetVarType(f) ++ GetVarType(s) ++ GetVarType(1 == 1)", "4:243"},
    // Dates.
    {"", "GetWeekStr(0)", "4:Saturday"},
    {"", "GetWeekJStr(0)", "4:土"},
    {"", "GetWeek(0)", "1:7"},
    {"", "EncodeDate(2024, 2, 29)", "2:45351"},
    {"", "EncodeDate(2023, 2, 29)", "none"},
    {"", "EncodeDate(1899, 12, 30)", "2:0"},
    {"", "EncodeTime(12, 0, 0)", "2:0.5"},
    {"", "EncodeTime(24, 0, 0)", "none"},
    {"", "DecodeDate(45351.75, y, mo, d)", "1:0", "y ++ \"-\" ++ mo ++ \"-\" ++ d", "4:2024-2-29"},
    {"", "DecodeTime(45351.75, y, mo, d)", "1:0", "y ++ \":\" ++ mo ++ \":\" ++ d", "4:18:0:0"},
    {"", "GetYear(-1)", "1:1899"},
    {"", "GetDay(1.0E300)", "none"},
    {"", "GetHour(0.999999999)", "1:0"},
    // Arrays and variables.
    {"SetArray(b, 3, 4)", "GetArraySize(b)", "1:12"},
    {"SetArray(b, 3, 4)", "GetArraySize(b, 0)", "1:4"},
    {"SetArray(b, 3, 4)", "GetArraySize(b, 1)", "1:3"},
    {"", "GetArraySize(5)", "none"},
    {"", "SetArray(b, 0)", "none"},
    {"", "SetArray(b, 100000, 100000)", "none"},
    {"SetArray(b, 4)", "FillMem(b, \"7\")", "1:0", "b[3]", "1:7"},
    {"SetArray(b, 2); b[1] = 5", "CopyMem(n, b)", "1:0", "GetArraySize(n) ++ n[1]", "4:25"},
    {"", "CopyMem(n, s)", "none"},
    {"SetArray(b, 4); b[0] = 1; b[1] = 2; b[2] = 3; b[3] = 4", "DeleteArray(b, 1, 99)", "1:1", "b", "1:1"},
    {"SetArray(b, 4)", "DeleteArray(b, 0, 4)", "none", "GetArraySize(b)", "1:4"},
    {"SetArray(b, 4); b[3] = 9", "DeleteArray(b, -5, 1)", "1:3", "b[2]", "1:9"},
    {"b = 1; n = 2", "InsertArray(b, -5, n)", "1:2", "b ++ b[1]", "4:21"},
    {"b = 1; n = 2", "InsertArray(b, 99, n)", "1:2", "b ++ b[1]", "4:12"},
    {"b = 1", "AddArray(b, b)", "1:2", "b[1]", "1:1"},
    {"a = \"x\"; SetArray(b, 2, 2)", "AddArray(b, a)", "1:4"},
    {"a = \"7\"", "AddArray(b, a)", "1:2", "b[1]", "1:7"},
    {"SetArray(a, 2, 3)", "CopyArray(b, a)", "3:TRUE", "GetArraySize(b, 1)", "1:2"},
    {"", "VarExists(\"s\") ++ VarExists(\"zz\")", "4:TRUEFALSE"},
    {"", "AssignTemp(\"s\")", "3:TRUE", "@Temp = \"via\"", "none"},
    {"", "AssignTemp(\"zz\")", "3:FALSE"},
    {"", "Calc(\"n = 1\")", "4:TRUE", "n", "1:1"},
    {"", "Calc(\" \")", "4:"},
    {"", "Calc(\"n = = 1\")", "4:"},
    {"t = \"Calc(t)\"", "Calc(t)", "4:TRUE"},
    // Paths.
    {"", "ExtractFilePath(\"a\\b\\c.png\")", "4:a\\b\\"},
    {"", "ExtractFilePath(\"c:x.png\")", "4:c:"},
    {"", "ExtractFileName(\"a\\b\\c.png\")", "4:c.png"},
    {"", "ExtractFileExt(\"a.b\\c\")", "4:"},
    {"", "ExtractFileExt(\"a\\c.tar.gz\")", "4:.gz"},
    // 表 is 95 5C: its trail byte is no folder delimiter.
    {"", "ExtractFileName(\"表\")", "4:表"},
    {"", "IsPathDelimiter(\"表\", 2) ++ IsPathDelimiter(\"a\\\", 2)", "4:FALSETRUE"},
    {"", "AddBackSlash(\"\")", "4:\\"},
    {"", "AddBackSlash(\"a\\\")", "4:a\\"},
    {"", "AddBackSlash(\"表\")", "4:表\\"},
    {"", "ChangeFileExt(\"a\\b.png\", \".bri\") ++ ChangeFileExt(\"x.y\\b\", \".c\")", "4:a\\b.brix.y\\b.c"},
    {"", "IsDelimiter(\",;\", \"a;b\", 2) ++ IsDelimiter(\",;\", \"a;b\", 3)", "4:TRUEFALSE"},
    // Host functions without a player: nothing found, nothing done.
    {"", "Exists(\"\") ++ Exists(\"box\")", "4:FALSEFALSE"},
    {"", "ToClientX(\"box\", 30) + ToScreenY(\"box\", 40)", "1:70"},
    {"", "GetProp(\"box\", 163)", "none"},
    {"", "SetProp(\"box\", 200, 1)", "none"},
    {"", "ListCompo(a)", "1:0", "GetArraySize(a) ++ a", "4:1"},
    {"n = 5", "GetDisplayMode(0, n, n, n, n)", "3:FALSE", "n", "1:5"},
    {"s = \"keep\"", "SelectOpenFile(s, \"*.txt\") ++ SelectDirectory(s)", "4:FALSEFALSE", "s", "4:keep"},
    {"", "OpenUrl(\"HTTP://x\")", "3:FALSE"},
    {"", "SaveScreen(\"shot.png\")", "3:FALSE"},
    {"", "SetWallPaper(\"a.bmp\", 0)", "3:FALSE"},
};

TEST(SysLibrary, TableOfCases) {
  // Each case gets a fresh TLibraryEnv, so variables set by one case cannot leak into the next.
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.Text);
    TLibraryEnv env;
    std::string setup = c.Setup;
    // Setup is split at "; ", semicolon then space, so no setup may contain that pair inside a
    // string literal. An empty setup skips the loop, and p = semi + 2 moves past the end after the
    // last piece.
    for (size_t p = 0; p < setup.size();) {
      const size_t semi = std::min(setup.find("; ", p), setup.size());
      std::string error;
      env.Eval(setup.substr(p, semi - p), &error);
      // ASSERT stops the whole test at the first setup text that fails, because later cases would
      // rest on a broken table.
      ASSERT_EQ(error, "") << setup.substr(p, semi - p);
      p = semi + 2;
    }
    EXPECT_EQ(env.Eval(c.Text), c.Expect);
    // The check runs only when a case defines one, and it reads the state the call left behind.
    if (c.Check) EXPECT_EQ(env.Eval(c.Check), c.CheckExpect);
  }
}

TEST(SysLibrary, FailuresCarryTheirMessages) {
  // Each failing call returns no result, and its message, converted to UTF-8, must match exactly,
  // including the function-name prefix where there is one.
  const std::pair<const char*, const char*> kFailures[] = {
      {"GetArraySize(5)", "GetArraySize:変数が見つかりません"},
      {"SetArray(1, 2)", "SetArray:変数が見つかりません"},
      {"FillMem(1, 2)", "FillMem:変数が見つかりません"},
      {"CopyMem(n, 2)", "CopyMem:変数が見つかりません"},
      {"CopyMem(n, s)", "CopyMem:変数の型があいません"},
      {"GetProp(\"o\", 163)", "GetPropの引数が違います"},
      {"SetProp(\"o\", 163, 1)", "SetPropエラー"},
      {"DeleteArray(b, 0, 1)", "配列の要素数[0]が不正です"},
      {"StringOfChar(\"abcdefgh\", 10000000)", "StringOfChar: result exceeds 64 MiB"},
      {"IntToStr(1, 100000000)", "IntToStr: result exceeds 64 MiB"},
      {"EncodeDate(2023, 2, 29)", "EncodeDate: invalid date"},
      {"GetWeek(1.0E300)", "GetWeek: date out of range"},
  };
  for (const auto& [text, message] : kFailures) {
    TLibraryEnv env;
    std::string error;
    EXPECT_EQ(env.Eval(text, &error), "none") << text;
    EXPECT_EQ(error, message) << text;
  }
}

// Delete and Insert get literals where a variable is expected. The list is run twice, and then no
// literal operand may hold the edited text, which shows that the edit never changes the compiled
// operands.
TEST(SysLibrary, LiteralOutArgumentsStayInThePage) {
  TLibraryEnv env;
  TOpalParser list;
  test::LoadList(list, test::CompileBytes("Delete(\"abc\", 1, 1) ++ Insert(\"x\", \"abc\", 1)"));
  list.Execute(env.Vars);
  list.Execute(env.Vars);
  ASSERT_EQ(list.LastError(), "");
  // Only literal string operands are checked; variable references are skipped.
  for (const TOpeData& op : list.Ops) {
    for (const auto& operand : op.Operands) {
      if (operand->AsVarRef() == nullptr && operand->ValueType() == kTagStr) {
        EXPECT_NE(operand->AsString(), "bc");
        EXPECT_NE(operand->AsString(), "xabc");
      }
    }
  }
}

// After AssignTemp, @Temp reports the size of a, and a write through @Temp shows up in a[1], so
// the two names refer to one variable.
TEST(SysLibrary, AssignTempAliasesTheVariable) {
  TLibraryEnv env;
  env.Eval("StringToArray(\"a,b,c\", a, \",\")");
  EXPECT_EQ(env.Eval("AssignTemp(\"a\")"), "3:TRUE");
  EXPECT_EQ(env.Eval("GetArraySize(@Temp)"), "1:3");
  env.Eval("@Temp[1] = \"z\"");
  EXPECT_EQ(env.Eval("a[1]"), "4:z");
}

TEST(SysLibrary, CalcThatCallsItselfEndsAtTheDepthCap) {
  TLibraryEnv env;
  // A text that calls itself: every level runs until the evaluator refuses
  // to nest deeper, and the outermost call still answers.
  env.Vars.FindVar("t")->Value->SetAsString("Calc(t)");
  EXPECT_EQ(env.Eval("Calc(t)"), "4:TRUE");
  // Once every nested Calc has returned, the depth counter is back at 0.
  EXPECT_EQ(env.Vars.ExecuteDepth, 0);
}

TEST(SysLibrary, RandomFollowsTheGenerator) {
  struct TSeedCase {
    uint32_t Seed;
    std::vector<int32_t> Expect;
  };
  // Worked by hand: seed' = seed * 134775813 + 1, result = seed' * 100 >> 32.
  const TSeedCase kSeeds[] = {
      {0, {0, 3, 86, 20, 27}},
      {12345, {38, 28, 7, 55, 63}},
  };
  for (const TSeedCase& s : kSeeds) {
    // The library generator has to produce the same values as the formula worked out here.
    TRandomGenerator reference(s.Seed);
    std::vector<int32_t> got;
    // Seed 0: 0*134775813+1 = 1, and 1*100 >> 32 = 0; next 134775814*100 = 13477581400, and >> 32
    // gives 3, as the table expects.
    uint32_t seed = s.Seed;
    for (size_t k = 0; k < s.Expect.size(); ++k) {
      // The unsigned multiply wraps modulo 2^32, as the formula requires.
      seed = seed * 134775813u + 1u;
      // The product is taken in 64 bits so it cannot overflow, and the upper 32 bits then fall in
      // [0, 100).
      got.push_back(static_cast<int32_t>((uint64_t{seed} * 100u) >> 32));
      EXPECT_EQ(reference.Next(100), got.back());
    }
    EXPECT_EQ(got, s.Expect);
  }
  TLibraryEnv env;
  // A fresh env seeded with 0 gives the first three values of the seed-0 row.
  for (const char* expect : {"1:0", "1:3", "1:86"}) EXPECT_EQ(env.Eval("Random(100)"), expect);
}

TEST(SysLibrary, DateRoundTrips) {
  // Both ends of the accepted day range decode and encode back to the same number; one day past
  // either end is refused just below.
  for (int32_t days : {-693593, -1, 0, 1, 45351, 2958465}) {
    const auto p = DecodeDateValue(days);
    ASSERT_TRUE(p) << days;
    EXPECT_EQ(EncodeDays(p->Year, p->Month, p->Day), days);
  }
  EXPECT_FALSE(DecodeDateValue(-693594));
  EXPECT_FALSE(DecodeDateValue(2958466));
  // A NaN date is refused and does not produce a date.
  EXPECT_FALSE(DecodeDateValue(NAN));
  // Day 0 is weekday 7, which matches GetWeek(0) in the table of cases.
  EXPECT_EQ(DecodeDateValue(0)->Week, 7);
  const auto leap = DecodeDateValue(*EncodeDays(2024, 2, 29));
  EXPECT_EQ(leap->Month, 2);
  EXPECT_EQ(leap->Day, 29);
  EXPECT_FALSE(EncodeDays(2023, 2, 29));
}

}  // namespace
}  // namespace opal
