// The table functions as scripts call them: compiled from expression text
// and run by the evaluator over a manager of the test's own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "db/db_funcs.h"
#include "db/db_manager.h"
#include "expr/expr_test_util.h"

namespace opal {
namespace {

// The getter returns Tables and reads it at each call, so a test can set it to nullptr to stand
// for a host without a manager. The file reader logs every name it is asked for in Asked and
// answers only from Files.
class TDBFuncsTest : public ::testing::Test {
 protected:
  TDBFuncsTest() {
    RegisterDBFuncs(Env.Funcs, [this] { return Tables; }, [this](std::string_view name, std::string& text) {
      Asked.emplace_back(name);
      const auto it = Files.find(std::string(name));
      if (it == Files.end()) return false;
      text = it->second;
      return true;
    });
  }

  // Results come as "type:text". In these tests the type is 1 for integers, 2 for floats, 3 for
  // flags and 4 for strings.
  std::string Eval(const std::string& text) { return Env.Eval(text); }
  // Runs each line in turn, expecting its result ("type:text").
  void Expect(const std::vector<std::pair<std::string, std::string>>& steps) {
    // Each step is checked with EXPECT, so a wrong result does not stop the steps that follow;
    // each failure names its text.
    for (const auto& [text, want] : steps) EXPECT_EQ(Eval(text), want) << text;
  }
  // A string array variable holding `items`.
  void StrArray(const std::string& name, const std::vector<std::string>& items) {
    // A single-dimension array sized to the items, filled by index from 0.
    TCustomParam& v = *Env.Decl(name, kTagStr)->Value;
    const int32_t n[] = {static_cast<int32_t>(items.size())};
    v.SetDims(n);
    for (size_t i = 0; i < items.size(); ++i) v.SetStr(static_cast<int32_t>(i), items[i]);
  }
  // The current table's records as DBGetStr gives them, fields joined by
  // ",", records by "|".
  std::string Rows(const std::string& table) {
    // Reads the cells through the table itself, not through a script. A missing table gives
    // "(none)", and a table with no records gives an empty string.
    const TDBTable* t = Manager.TableByName(table);
    if (t == nullptr) return "(none)";
    std::string out;
    for (int32_t r = 0; r < t->RecordCount(); ++r) {
      if (r > 0) out += "|";
      for (int32_t f = 0; f < t->Fields.Count(); ++f) {
        std::string cell;
        t->GetStr(r, f, cell);
        out += (f > 0 ? "," : "") + cell;
      }
    }
    return out;
  }
  // Creates the game table "items" (id int, name str 8, rate float, owned
  // bool) with three records.
  void Items() {
    // When this finishes, "items" is the current table, it has three records, and the last
    // inserted one (record 2, "Swordfis") is current.
    Expect({
        {"DBCreateTable(\"items\", FALSE)", "3:TRUE"},
        {"DBAddField(\"id\", 1)", "3:TRUE"},
        {"DBAddField(\"name\", 4, 8)", "3:TRUE"},
        {"DBAddField(\"rate\", 2)", "3:TRUE"},
        {"DBAddField(\"owned\", 3)", "3:TRUE"},
        {"DBInsert(3, \"sword\", 2.5, TRUE)", "3:TRUE"},
        {"DBInsert(1, \"shield\", 3.5, FALSE)", "3:TRUE"},
        {"DBInsert(2, \"Swordfish\", 0.25, TRUE)", "3:TRUE"},
    });
  }

  test::TExprEnv Env;
  TDBManager Manager;
  TDBManager* Tables = &Manager;
  std::map<std::string, std::string> Files;
  std::vector<std::string> Asked;
};

// Integers come back as 0, except the record number and count, which are -1. The direct getter
// returns its last argument, here 7.
TEST_F(TDBFuncsTest, WithoutATableEverythingAnswersItsDefault) {
  Expect({
      {"DBGetActive()", "4:"},
      {"DBGetRecNo()", "1:-1"},
      {"DBRecordCount()", "1:-1"},
      {"DBRecordCount(\"none\")", "1:-1"},
      {"DBSetActive(\"none\")", "3:FALSE"},
      {"DBAddField(\"a\", 1)", "3:FALSE"},
      {"DBInsert(1)", "3:FALSE"},
      {"DBDelete()", "3:FALSE"},
      {"DBGetInt(\"a\")", "1:0"},
      {"DBGetFloat(\"a\")", "2:0"},
      {"DBGetBool(\"a\")", "3:FALSE"},
      {"DBGetStr(\"a\")", "4:"},
      {"DBSetInt(\"a\", 1)", "3:FALSE"},
      {"DBFindFirst()", "3:FALSE"},
      {"DBFindLast()", "3:FALSE"},
      {"DBFindNext()", "3:FALSE"},
      {"DBFindPrior()", "3:FALSE"},
      {"DBSetRecNo(0)", "3:FALSE"},
      {"DBLocate(\"a\", 1)", "3:FALSE"},
      {"DBSort(\"a\", FALSE)", "3:FALSE"},
      {"DBCopy(\"x\")", "3:FALSE"},
      {"DBCopyTable(\"x\")", "3:FALSE"},
      {"DBInsertTable(\"x\")", "3:FALSE"},
      {"DBClearRecord()", "3:FALSE"},
      {"DBDirectGetInt(\"x\", \"a\", 1, FALSE, FALSE, \"a\", 7)", "1:7"},
      {"DBDirectSetInt(\"x\", \"a\", 1, FALSE, FALSE, \"a\", 7)", "3:FALSE"},
  });
  // A host that has no manager yet answers the same.
  Tables = nullptr;
  // Making a table fails as well, so no table can come into being without a manager.
  Expect({{"DBCreateTable(\"t\", FALSE)", "3:FALSE"}, {"DBGetActive()", "4:"}, {"DBClearTable()", "3:FALSE"}});
}

TEST_F(TDBFuncsTest, CreateFieldsAndRecords) {
  Items();
  // Field type codes 5 and 257 are refused, as is a string length of 65536. Record numbers run
  // from 0 to 2: DBSetRecNo(-5) succeeds but leaves -1 with no current record, while 3 is refused.
  // Flags store any nonzero as 1, so 5 reads back as 1, and 7.5 written to an integer rounds to
  // even, giving 8.
  Expect({
      {"DBCreateTable(\"ITEMS\", TRUE)", "3:FALSE"},  // names ignore case
      {"DBCreateTable(\"\", TRUE)", "3:FALSE"},
      {"DBAddField(\"x\", 5)", "3:FALSE"},
      {"DBAddField(\"x\", 257)", "3:FALSE"},  // not cut to a byte
      {"DBAddField(\"x\", 4, 65536)", "3:FALSE"},
      {"DBGetActive()", "4:items"},
      {"DBRecordCount()", "1:3"},
      {"DBGetRecNo()", "1:2"},  // the last inserted record is current
      {"DBGetStr(\"NAME\")", "4:Swordfis"},  // cut to the declared length
      {"DBSetRecNo(0)", "3:TRUE"},
      {"DBGetInt(\"rate\")", "1:2"},  // 2.5 rounds to even
      {"DBGetFloat(\"id\")", "2:3"},
      {"DBGetBool(\"owned\")", "3:TRUE"},
      {"DBGetStr(\"owned\")", "4:TRUE"},
      {"DBGetStr(\"missing\")", "4:"},
      {"DBFindNext()", "3:TRUE"},
      {"DBGetInt(\"rate\")", "1:4"},  // 3.5 rounds to even
      {"DBSetStr(\"name\", \"ten chars!\")", "3:TRUE"},
      {"DBGetStr(\"name\")", "4:ten char"},
      {"DBSetInt(\"owned\", 5)", "3:TRUE"},
      {"DBGetInt(\"owned\")", "1:1"},
      {"DBSetFloat(\"id\", 7.5)", "3:TRUE"},
      {"DBGetInt(\"id\")", "1:8"},
      {"DBSetBool(\"missing\", TRUE)", "3:FALSE"},
      {"DBFindLast()", "3:TRUE"},
      {"DBFindNext()", "3:FALSE"},
      {"DBFindFirst()", "3:TRUE"},
      {"DBFindPrior()", "3:FALSE"},
      {"DBSetRecNo(-5)", "3:TRUE"},
      {"DBGetRecNo()", "1:-1"},
      {"DBFindNext()", "3:FALSE"},
      {"DBGetStr(\"name\")", "4:"},
      {"DBSetRecNo(3)", "3:FALSE"},
      {"DBRecordCount(\"Items\")", "1:3"},
  });
  // A string field declared without a length holds 80 bytes.
  Expect({{"DBAddField(\"memo\", 4)", "3:TRUE"}});
  // Fields[4] is the fifth field, memo, added after the four Items() made. Its Size is one more
  // than the 80 bytes.
  EXPECT_EQ(Manager.CurrentTable()->Fields[4].Size, 81);
}

TEST_F(TDBFuncsTest, InsertTakesEachArgumentsOwnType) {
  // Each value is converted to the field's type. 2.5 goes into the string field as "2.5", and "12"
  // goes into the integer as 12. Arguments that are missing leave "" and 0, and TRUE in a string
  // field reads as "TRUE".
  Expect({
      {"DBCreateTable(\"t\", FALSE)", "3:TRUE"},
      {"DBAddField(\"a\", 4, 10)", "3:TRUE"},
      {"DBAddField(\"b\", 1)", "3:TRUE"},
      {"DBInsert(2.5, \"12\", 9, 9)", "3:TRUE"},  // the last argument has no field
      {"DBInsert()", "3:TRUE"},
      {"DBInsert(TRUE)", "3:TRUE"},
  });
  EXPECT_EQ(Rows("t"), "2.5,12|,0|TRUE,0");
}

TEST_F(TDBFuncsTest, DeleteLastAndOnlyRecord) {
  Items();
  // Starting from record 2 of three: after the first delete, record 1 is current. Two more deletes
  // empty the table, the record number becomes -1, and a fourth delete fails.
  Expect({
      {"DBDelete()", "3:TRUE"},
      {"DBGetRecNo()", "1:1"},  // the previous record becomes current
      {"DBDelete()", "3:TRUE"},
      {"DBDelete()", "3:TRUE"},
      {"DBGetRecNo()", "1:-1"},
      {"DBDelete()", "3:FALSE"},
      {"DBRecordCount()", "1:0"},
  });
}

TEST_F(TDBFuncsTest, LocateAndSearches) {
  Items();
  StrArray("f", {"name", "owned"});
  TCustomParam& v = *Env.Decl("v", kTagStr)->Value;
  // The arguments are field, value, ignore case and partial. Without partial the whole value must
  // match, so "SWORD" finds "sword" at record 0 and not "Swordfis". Partially, "ordf" finds record
  // 2.
  Expect({
      {"DBLocate(\"id\", 1)", "3:TRUE"},
      {"DBGetStr(\"name\")", "4:shield"},
      {"DBLocate(\"name\", \"SWORD\")", "3:FALSE"},
      {"DBLocate(\"name\", \"SWORD\", TRUE)", "3:TRUE"},
      {"DBGetRecNo()", "1:0"},
      {"DBLocate(\"name\", \"ordf\", FALSE, TRUE)", "3:TRUE"},
      {"DBGetRecNo()", "1:2"},
      {"DBLocate(\"name\", \"SWORDF\", TRUE, TRUE)", "3:TRUE"},
      {"DBLocate(\"name\", \"\", FALSE, TRUE)", "3:FALSE"},  // an empty value never occurs partially
      {"DBLocate(\"nothing\", 1)", "3:FALSE"},
      {"DBGetRecNo()", "1:2"},  // a failed search keeps the current record
      {"DBLocate(\"rate\", 0.25)", "3:TRUE"},
      {"DBLocate(\"owned\", FALSE)", "3:TRUE"},
      {"DBGetInt(\"id\")", "1:1"},
  });
  // Arrays of fields and values compare element by element.
  v.SetDims(std::vector<int32_t>{2});
  v.SetStr(0, "Swordf");
  v.SetStr(1, "TRUE");
  // The stored name is cut to "Swordfis", so "Swordf" matches only partially. The flag field
  // compares against the text "TRUE", and record 2 matches on both fields.
  Expect({{"DBLocate(f, v)", "3:FALSE"}, {"DBLocate(f, v, FALSE, TRUE)", "3:TRUE"}, {"DBGetInt(\"id\")", "1:2"}});
  // Only the first min(count) pairs count; a field that is not there ends
  // the search, even after one that matches.
  StrArray("g", {"id", "nothing"});
  TCustomParam& w = *Env.Decl("w", kTagInt)->Value;
  w.SetDims(std::vector<int32_t>{2});
  w.SetInt(0, 3);
  // With a single value, only one pair is used (id = 3), which finds record 0. w gives two pairs,
  // and the second names no field, so the search fails.
  Expect({{"DBLocate(g, 3)", "3:TRUE"}, {"DBGetRecNo()", "1:0"}, {"DBLocate(g, w)", "3:FALSE"}});
}

TEST_F(TDBFuncsTest, DirectReadsAndWrites) {
  Items();
  // The arguments are table, key field, key value, ignore case, partial, target field, then a
  // default or a new value. Shield has id 1 until it is set to 10, and later lookups find it by
  // that new id. A key with no match, an unknown field or an unknown table gives the default on a
  // read and FALSE on a write.
  Expect({
      {"DBCreateTable(\"other\", FALSE)", "3:TRUE"},
      {"DBDirectGetInt(\"items\", \"name\", \"shield\", FALSE, FALSE, \"id\", -1)", "1:1"},
      {"DBDirectGetFloat(\"items\", \"id\", 3, FALSE, FALSE, \"rate\", -1)", "2:2.5"},
      {"DBDirectGetBool(\"items\", \"id\", 2, FALSE, FALSE, \"owned\", FALSE)", "3:TRUE"},
      {"DBDirectGetStr(\"items\", \"id\", 2, FALSE, FALSE, \"name\", \"?\")", "4:Swordfis"},
      {"DBDirectGetStr(\"items\", \"id\", 9, FALSE, FALSE, \"name\", \"?\")", "4:?"},
      {"DBDirectGetStr(\"items\", \"id\", 2, FALSE, FALSE, \"nope\", \"?\")", "4:?"},
      {"DBDirectGetStr(\"nope\", \"id\", 2, FALSE, FALSE, \"name\", \"?\")", "4:?"},
      {"DBDirectGetInt(\"items\", \"NAME\", \"SHIELD\", TRUE, FALSE, \"id\", -1)", "1:1"},
      {"DBDirectGetInt(\"items\", \"name\", \"ield\", FALSE, TRUE, \"id\", -1)", "1:1"},
      {"DBDirectSetInt(\"items\", \"name\", \"shield\", FALSE, FALSE, \"id\", 10)", "3:TRUE"},
      {"DBDirectSetFloat(\"items\", \"id\", 10, FALSE, FALSE, \"rate\", 1.5)", "3:TRUE"},
      {"DBDirectSetBool(\"items\", \"id\", 10, FALSE, FALSE, \"owned\", TRUE)", "3:TRUE"},
      {"DBDirectSetStr(\"items\", \"id\", 10, FALSE, FALSE, \"name\", \"buckler\")", "3:TRUE"},
      {"DBDirectSetStr(\"items\", \"id\", 11, FALSE, FALSE, \"name\", \"x\")", "3:FALSE"},
      {"DBDirectSetStr(\"items\", \"id\", 10, FALSE, FALSE, \"nope\", \"x\")", "3:FALSE"},
      {"DBGetActive()", "4:other"},  // the direct functions leave the current table alone
  });
  EXPECT_EQ(Rows("items"), "3,sword,2.5,TRUE|10,buckler,1.5,TRUE|2,Swordfis,0.25,TRUE");
}

TEST_F(TDBFuncsTest, CopyTableInsertTableAndCopy) {
  Items();
  // Copying keeps only the records with owned = TRUE. The layout and contents of "dest" are
  // replaced, so its junk field and record 99 are gone.
  Expect({
      {"DBCreateTable(\"dest\", FALSE)", "3:TRUE"},
      {"DBAddField(\"junk\", 1)", "3:TRUE"},
      {"DBInsert(99)", "3:TRUE"},
      {"DBSetActive(\"items\")", "3:TRUE"},
      {"DBCopyTable(\"items\")", "3:FALSE"},  // not into the current table
      {"DBCopyTable(\"nope\")", "3:FALSE"},
      {"DBCopyTable(\"dest\", \"owned\", TRUE)", "3:TRUE"},
  });
  // The destination takes the source's layout and the matching records.
  const TDBTable* dest = Manager.TableByName("dest");
  ASSERT_EQ(dest->Fields.Count(), 4);
  EXPECT_TRUE(dest->Fields.SameLayout(Manager.TableByName("items")->Fields));
  EXPECT_EQ(Rows("dest"), "3,sword,2.5,TRUE|2,Swordfis,0.25,TRUE");

  // The self-insert copies all three records once, taking the count from 3 to 6. DBCopy then
  // appends the current record of dest (record 1, Swordfis) to "items".
  Expect({
      {"DBSetActive(\"dest\")", "3:TRUE"},
      {"DBInsertTable(\"items\", \"id\", 1)", "3:TRUE"},
      {"DBGetRecNo()", "1:2"},  // the appended record is current
      {"DBInsertTable(\"dest\")", "3:TRUE"},  // into itself: every record once more
      {"DBRecordCount()", "1:6"},
      {"DBSetRecNo(1)", "3:TRUE"},
      {"DBCopy(\"items\")", "3:TRUE"},
      {"DBRecordCount(\"items\")", "1:4"},
      {"DBCopy(\"nope\")", "3:FALSE"},
  });
  EXPECT_EQ(Rows("dest"),
            "3,sword,2.5,TRUE|2,Swordfis,0.25,TRUE|1,shield,3.5,FALSE|"
            "3,sword,2.5,TRUE|2,Swordfis,0.25,TRUE|1,shield,3.5,FALSE");
  // The ids stay as they were, since nothing here writes a field.
  EXPECT_EQ(Rows("items"), "3,sword,2.5,TRUE|1,shield,3.5,FALSE|2,Swordfis,0.25,TRUE|2,Swordfis,0.25,TRUE");

  // Another layout refuses both.
  Expect({
      {"DBCreateTable(\"odd\", FALSE)", "3:TRUE"},
      {"DBAddField(\"ID\", 1)", "3:TRUE"},
      {"DBInsert(1)", "3:TRUE"},
      {"DBInsertTable(\"items\")", "3:FALSE"},
      {"DBCopy(\"items\")", "3:FALSE"},
      {"DBSetRecNo(-1)", "3:TRUE"},
      {"DBCopy(\"odd\")", "3:FALSE"},  // no current record
  });
}

TEST_F(TDBFuncsTest, SortByEachKeyType) {
  Items();
  StrArray("keys", {"owned", "name"});
  TCustomParam& down = *Env.Decl("down", kTagFlag)->Value;
  down.SetDims(std::vector<int32_t>{2});
  down.SetFlag(0, true);
  struct TCase {
    std::string Text;
    std::string Ids;
  };
  // The cases run in turn on the same table, so each sort starts from the order the one before it
  // left. Names in byte order: "Swordfis" < "shield" < "sword". Sorting by owned from 2,1,3 puts 1
  // (false) first and keeps 2 before 3.
  const TCase cases[] = {
      {"DBSort(\"id\", FALSE)", "1,2,3"},
      {"DBSort(\"id\", TRUE)", "3,2,1"},
      {"DBSort(\"rate\", FALSE)", "2,3,1"},
      {"DBSort(\"name\", FALSE)", "2,1,3"},  // byte order: capitals first
      {"DBSort(\"owned\", FALSE)", "1,2,3"},  // false first, then stable
      {"DBSort(keys, down)", "2,3,1"},  // owned descending, then name
      {"DBSort(\"nothing\", FALSE)", "2,3,1"},  // no key: unchanged
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Eval(c.Text), "3:TRUE") << c.Text;
    std::string ids;
    const TDBTable* t = Manager.CurrentTable();
    for (int32_t r = 0; r < t->RecordCount(); ++r) {
      int32_t id = 0;
      // Field 0 is id, so ids lists the records in their present order.
      t->GetInt(r, 0, id);
      ids += (r > 0 ? "," : "") + std::to_string(id);
    }
    EXPECT_EQ(ids, c.Ids) << c.Text;
  }
}

TEST_F(TDBFuncsTest, DeleteAndClear) {
  Items();
  // Clearing the records keeps the fields, so a field can still be added afterwards. Deleting the
  // current table leaves none current. DBClearTable drops every table, both "a" and "b", so the
  // manager ends up empty.
  Expect({
      {"DBCreateTable(\"keep\", TRUE)", "3:TRUE"},
      {"DBSetActive(\"items\")", "3:TRUE"},
      {"DBClearRecord(\"nope\")", "3:FALSE"},
      {"DBClearRecord()", "3:TRUE"},
      {"DBRecordCount()", "1:0"},
      {"DBAddField(\"after\", 1)", "3:TRUE"},  // the fields stay
      {"DBDeleteTable(\"keep\")", "3:FALSE"},  // false even when it deleted
      {"DBRecordCount(\"keep\")", "1:-1"},
      {"DBGetActive()", "4:items"},
      {"DBDeleteTable()", "3:FALSE"},
      {"DBGetActive()", "4:"},
      {"DBCreateTable(\"a\", FALSE)", "3:TRUE"},
      {"DBCreateTable(\"b\", TRUE)", "3:TRUE"},
      {"DBClearTable()", "3:FALSE"},
      {"DBRecordCount(\"b\")", "1:-1"},
      {"DBGetActive()", "4:"},
  });
  EXPECT_EQ(Manager.Count(), 0);
}

TEST_F(TDBFuncsTest, LoadTsvFile) {
  Files["data\\items.tsv"] = "id int\tname\r\n1\tone\r\n2\ttwo\t(ignored)\r\n";
  Items();
  // The header gives id an integer type and leaves name, with no type, as a string. The load
  // replaces the records and layout of the current table, so the third column, "(ignored)", is
  // dropped. Paths with ".." and absolute paths fail before any lookup.
  Expect({
      {"DBLoadTsvFile(\"missing.tsv\")", "3:FALSE"},
      {"DBRecordCount()", "1:3"},  // a missing file changes nothing
      {"DBLoadTsvFile(\"..\\\\data\\\\items.tsv\")", "3:FALSE"},
      {"DBLoadTsvFile(\"/etc/passwd\")", "3:FALSE"},
      {"DBRecordCount()", "1:3"},
      {"DBLoadTsvFile(\"data\\\\items.tsv\")", "3:FALSE"},  // false even when it loaded
      {"DBRecordCount()", "1:2"},
  });
  // Unsafe names never reach the file lookup.
  EXPECT_EQ(Asked, (std::vector<std::string>{"missing.tsv", "data\\items.tsv"}));
  EXPECT_EQ(Rows("items"), "1,one|2,two");
  // The name field used to be 8 bytes long (Size 9). After loading it is a default string of 80
  // bytes (Size 81).
  EXPECT_EQ(Manager.CurrentTable()->Fields[1].Size, 81);
}

TEST_F(TDBFuncsTest, CellsAreNeverEvaluated) {
  Env.Decl("x", kTagInt);
  // A cell stores its text as given. "x = 5" reads back unchanged, as an integer it reads 0, and
  // the variable x is still 0.
  Expect({
      {"DBCreateTable(\"t\", FALSE)", "3:TRUE"},
      {"DBAddField(\"s\", 4, 20)", "3:TRUE"},
      {"DBInsert(\"x = 5\")", "3:TRUE"},
      {"DBGetStr(\"s\")", "4:x = 5"},
      {"DBGetInt(\"s\")", "1:0"},
      {"x", "1:0"},
  });
}

}  // namespace
}  // namespace opal
