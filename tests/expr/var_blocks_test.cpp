/*
 * Checks how a parameter table saves and reloads its variables. SaveGameVars writes the ordinary
 * variables and a trailer holding the text delay, cursor, selection and temp target. LoadGameVars
 * reads them back, and its version argument decides which trailer fields exist. SaveStatusVars and
 * LoadStatusVars carry only persistent variables. Each test fills one table through Declare and
 * value setters, or writes the bytes by hand with TBytes, then loads the block into a second table
 * and compares names, order, values, scope fields, bucket chains and the final stream position.
 */
#include <gtest/gtest.h>

#include <array>

#include "common/error.h"
#include "expr/param_collection.h"
#include "expr/value_text.h"
#include "expr_test_util.h"
#include "common/ext80.h"
#include "storage/stream.h"
#include "virtual_only_stream.h"

namespace opal {
namespace {

using test::TBytes;

// Both tables are given system variables before any test runs, so comparisons of names go through
// OrdinaryNames rather than raw counts.
class VarBlocksTest : public ::testing::Test {
 protected:
  VarBlocksTest() {
    vars.CreateSystemVars();
    loaded.CreateSystemVars();
  }
  // Keeps table index order and skips system variables, so a test can assert both which variables
  // a load left and the order it left them in.
  std::vector<std::string> OrdinaryNames(const TParamCollection& t) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < t.Count(); ++i) {
      if (!t.Var(i)->IsSystem()) names.push_back(t.Var(i)->Name());
    }
    return names;
  }
  TParamCollection vars, loaded;
};

// An integer record in the hand-written layout.
TBytes& IntRecord(TBytes& b, const std::string& name, int32_t value, uint8_t persistent = 0) {
  // The layout is tag, name, two int32s 0 and 1, the value, the persistent byte, a zero byte, -1
  // and a zero byte. The scalar records in InPlaceAndFieldByFieldReadsAgree open with the same 0,
  // 1 pair.
  return b.U8(kTagInt).Str(name).I32(0).I32(1).I32(value).U8(persistent).U8(0).I32(-1).U8(0);
}

// The persistent "keep" is not written to the game block, and the "old" declared on the loading
// side is replaced. Only n, arr and loc come back, with the last declared first.
TEST_F(VarBlocksTest, GameBlockRoundTripsAndReversesOrder) {
  vars.Declare("n", kTagInt, kScopeGlobal)->Value->SetAsInteger(-7);
  TParamCollectionItem* arr = vars.Declare("arr", kTagStr, kScopeGlobal);
  const int32_t dims[] = {2, 2};
  arr->Value->SetDims(dims);
  // Index 3 is the last element of the 2 x 2 array; the two bytes must come back unchanged.
  arr->Value->SetStr(3, "\x82\xA0");  // a double-byte character
  vars.CurrentLevel = 2;
  TParamCollectionItem* local = vars.Declare("loc", kTagFloat, kScopeLocal);
  local->Value->SetAsFloat(0.1L);
  // Reserved is set so the test can check that the load restores it along with the local's level.
  local->Reserved = 7;
  vars.Declare("keep", kTagInt, kScopePersistent);
  vars.TextDelay = 20;
  vars.CursorName = "hand.cur";
  vars.SelStr = "yes";
  vars.SelIndex = 3;
  vars.TempTarget = "n";

  TMemoryStream s;
  vars.SaveGameVars(s);
  s.SetPosition(0);
  loaded.Declare("old", kTagInt, kScopeGlobal);
  // At version 138 the selection and temp-target fields are read, but the six history integers are
  // not, matching the last row of VersionGates.
  loaded.LoadGameVars(s, 138);
  // Nothing may be left over: the reader must consume exactly the bytes the writer produced.
  EXPECT_EQ(s.Remaining(), 0);
  EXPECT_EQ(OrdinaryNames(loaded), (std::vector<std::string>{"loc", "arr", "n"}));
  EXPECT_EQ(loaded.FindVar("n")->Value->AsInteger(), -7);
  EXPECT_EQ(loaded.FindVar("arr")->Value->Dims(), (TDynamicIntArray{2, 2}));
  EXPECT_EQ(loaded.FindVar("arr")->Value->GetStr(3), "\x82\xA0");
  // The lookup of "loc" happens at level 2, the level that owns the restored local.
  loaded.CurrentLevel = 2;
  const TParamCollectionItem* l = loaded.FindVar("loc");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Value->AsFloat(), 0.1L);
  EXPECT_EQ(l->IsLocal, 1);
  EXPECT_EQ(l->OwnerLevel, 2);
  EXPECT_EQ(l->Reserved, 7);
  EXPECT_EQ(loaded.TextDelay, 20);
  EXPECT_EQ(loaded.CursorName, "hand.cur");
  EXPECT_EQ(loaded.SelStr, "yes");
  EXPECT_EQ(loaded.SelIndex, 3);
  EXPECT_EQ(loaded.TempTarget, "n");
}

// Hand-made blocks of the older layouts: every gate reads exactly its fields,
// which the sentinel after the block proves.
TEST_F(VarBlocksTest, VersionGates) {
  // Each row says which optional trailer fields a version has: selection string and index from
  // 103, six history integers from 113 up to 134, and the temp target from 121.
  const struct {
    int32_t version;
    bool sel, history, temp;
  } gates[] = {
      {100, false, false, false}, {102, false, false, false}, {103, true, false, false},
      {112, true, false, false},  {113, true, true, false},   {120, true, true, false},
      {121, true, true, true},    {134, true, true, true},    {135, true, false, true},
      {138, true, false, true},
  };
  // Each block holds a count of 1, one record, text delay 33, cursor "cur", the gated fields and
  // then a sentinel. A loader that reads one field too many or too few makes the later ReadInt32
  // miss 0x5EED.
  for (const auto& g : gates) {
    TBytes b;
    b.I32(1);
    IntRecord(b, "v", 42);
    b.I32(33).Str("cur");
    if (g.sel) b.Str("sel").I32(4);
    if (g.history) b.I32(1).I32(2).I32(3).I32(4).I32(5).I32(6);
    if (g.temp) b.Str("tmp");
    b.I32(0x5EED);
    TMemoryStream s(b.Data);
    TParamCollection t;
    // A field the version lacks must stay as it was, so "before" shows that SelStr was not
    // touched.
    t.SelStr = "before";
    // The history starts zeroed, so history[5] is 6 only when the six integers were actually read.
    THistorySettings history{};
    t.LoadGameVars(s, g.version, &history);
    EXPECT_EQ(ReadInt32(s), 0x5EED) << g.version;
    EXPECT_EQ(t.FindVar("v")->Value->AsInteger(), 42);
    EXPECT_EQ(t.TextDelay, 33);
    EXPECT_EQ(t.CursorName, "cur");
    EXPECT_EQ(t.SelStr, g.sel ? "sel" : "before") << g.version;
    EXPECT_EQ(t.SelIndex, g.sel ? 4 : -1) << g.version;
    EXPECT_EQ(history[5], g.history ? 6 : 0) << g.version;
    EXPECT_EQ(t.TempTarget, g.temp ? "tmp" : "") << g.version;
  }
}

// The count is 3, but the middle string record has an empty name. It must be skipped as a whole,
// or "b" would be read from the wrong bytes.
TEST_F(VarBlocksTest, UnnamedRecordIsDroppedButConsumed) {
  TBytes b;
  b.I32(3);
  IntRecord(b, "a", 1);
  b.U8(kTagStr).Str("").I32(0).I32(2).Str("x").Str("yz").U8(0).U8(0).I32(-1).U8(0);
  IntRecord(b, "b", 2);
  // The block trailer: text delay 50, empty cursor, empty selection string, index -1 and an empty
  // temp target.
  b.I32(50).Str("").Str("").I32(-1).Str("");
  TMemoryStream s(b.Data);
  loaded.LoadGameVars(s, 138);
  EXPECT_EQ(OrdinaryNames(loaded), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(loaded.FindVar("b")->Value->AsInteger(), 2);
}

// References must survive the round trip: r points at x by name and by binding, and q points at
// the persistent p, which the game block does not hold.
TEST_F(VarBlocksTest, ReferenceWaitsForItsTarget) {
  TParamCollectionItem* x = vars.Declare("x", kTagInt, kScopeGlobal);
  x->Value->SetAsInteger(5);
  TParamCollectionItem* r = vars.Declare("r", kTagVar, kScopeGlobal);
  r->Value->AsVarRef()->RefName = "x";
  r->Value->AsVarRef()->Bind(x);
  // A reference whose target is not in the block must not stall the writer.
  TParamCollectionItem* p = vars.Declare("p", kTagInt, kScopePersistent);
  TParamCollectionItem* q = vars.Declare("q", kTagVar, kScopeGlobal);
  q->Value->AsVarRef()->Bind(p);

  TMemoryStream s;
  vars.SaveGameVars(s);
  s.SetPosition(0);
  // The loading side must already have p, because a game block does not carry persistent variables
  // for q to bind to.
  loaded.Declare("p", kTagInt, kScopePersistent);
  loaded.LoadGameVars(s, 138);
  // p stays first because it was already there; x, r and q come from the block.
  EXPECT_EQ(OrdinaryNames(loaded), (std::vector<std::string>{"p", "x", "r", "q"}));
  // Writing through the new x and reading 8 through r shows that r is bound to the loaded
  // variable, not just named after it.
  loaded.FindVar("x")->Value->SetAsInteger(8);
  EXPECT_EQ(loaded.FindVar("r")->Value->AsInteger(), 8);
  EXPECT_EQ(loaded.FindVar("q")->Value->AsVarRef()->Target(), loaded.FindVar("p"));
}

// Only p1 and p2 are written. The global g is left out, and the loading table's own global g2 is
// kept, ahead of the loaded pair with the last declared first.
TEST_F(VarBlocksTest, StatusBlockHoldsPersistentVariablesOnly) {
  vars.Declare("g", kTagInt, kScopeGlobal);
  vars.Declare("p1", kTagStr, kScopePersistent)->Value->SetAsString("s");
  vars.Declare("p2", kTagFlag, kScopePersistent)->Value->SetAsFlag(true);
  TMemoryStream s;
  vars.SaveStatusVars(s);
  s.SetPosition(0);
  loaded.Declare("g2", kTagInt, kScopeGlobal);
  loaded.LoadStatusVars(s);
  EXPECT_EQ(OrdinaryNames(loaded), (std::vector<std::string>{"g2", "p2", "p1"}));
  EXPECT_EQ(loaded.FindVar("p1")->Persistent, 1);
  EXPECT_TRUE(loaded.FindVar("p2")->Value->AsFlag());
}

// A load takes the variables it replaces apart and may build the new ones
// from their parts: a table full of variables of the same types, with
// other values, shapes, scopes and references bound to them, ends exactly
// as an empty table does, and what referred to the old ones is unbound.
TEST_F(VarBlocksTest, ALoadOverVariablesOfTheSameTypesEndsAsALoadIntoAnEmptyTable) {
  // Six globals cycle through four tags starting at kTagInt. v2 gets a 2 x 3 shape, each variable
  // gets its own Reserved, and v6 is a local at level 1.
  const int32_t grid[] = {2, 3};
  for (int i = 0; i < 6; ++i) {
    const uint8_t tag = static_cast<uint8_t>(kTagInt + i % 4);
    TParamCollectionItem* v = vars.Declare("v" + std::to_string(i), tag, kScopeGlobal);
    if (i == 2) v->Value->SetDims(grid);
    v->Value->SetAsString(std::to_string(i * 7));
    v->Reserved = static_cast<uint8_t>(i);
  }
  vars.CurrentLevel = 1;
  vars.Declare("v6", kTagStr, kScopeLocal)->Value->SetAsString("local");
  TMemoryStream s;
  vars.SaveGameVars(s);
  s.SetPosition(0);
  // loaded is the reference result: the same block read into a table that holds only system
  // variables.
  loaded.LoadGameVars(s, 138);

  // busy is filled with nine other variables of shifted tags. Every third one is a local at level
  // 3, the even ones are shaped, Reserved is 200, and v1 is redeclared with a string.
  TParamCollection busy;
  busy.CreateSystemVars();
  busy.CurrentLevel = 3;
  for (int i = 0; i < 9; ++i) {
    const uint8_t tag = static_cast<uint8_t>(kTagInt + (i + 1) % 4);
    TParamCollectionItem* v = busy.Declare("old" + std::to_string(i), tag, i % 3 == 0 ? kScopeLocal : kScopeGlobal);
    if (i % 2 == 0) v->Value->SetDims(grid);
    v->Value->SetAsString("9");
    v->Reserved = 200;
  }
  busy.Declare("v1", kTagStr, kScopeGlobal)->Value->SetAsString("before");
  // One binding lives outside the table (to old4) and one inside it (ref to old1). The load must
  // leave neither pointing at a removed variable.
  TParamVar outside;
  outside.Bind(busy.FindVar("old4"));
  TParamCollectionItem* ref = busy.Declare("ref", kTagVar, kScopeGlobal);
  ref->Value->AsVarRef()->Bind(busy.FindVar("old1"));
  s.SetPosition(0);
  busy.LoadGameVars(s, 138);
  EXPECT_EQ(s.Remaining(), 0);
  // old4 was taken out by the load, so the outside reference must now be unbound.
  EXPECT_EQ(outside.Target(), nullptr);

  // Both tables are set to level 1 so that the lookups below can see the level-1 local v6.
  busy.CurrentLevel = loaded.CurrentLevel = 1;
  ASSERT_EQ(busy.Count(), loaded.Count());
  for (int32_t i = 0; i < loaded.Count(); ++i) {
    const TParamCollectionItem* a = loaded.Var(i);
    const TParamCollectionItem* b = busy.Var(i);
    EXPECT_EQ(b->Name(), a->Name());
    EXPECT_EQ(b->Value->ValueType(), a->Value->ValueType()) << a->Name();
    EXPECT_EQ(DescribeValue(*b->Value), DescribeValue(*a->Value)) << a->Name();
    EXPECT_EQ(b->Persistent, a->Persistent) << a->Name();
    EXPECT_EQ(b->Reserved, a->Reserved) << a->Name();
    EXPECT_EQ(b->OwnerLevel, a->OwnerLevel) << a->Name();
    EXPECT_EQ(b->IsLocal, a->IsLocal) << a->Name();
    // FindScoped must return the same item as the index walk, which shows the name lookup was
    // rebuilt for the reused items.
    EXPECT_EQ(busy.FindScoped(a->Name(), a->IsLocal != 0), b) << a->Name();
  }
  // old0 was a local, old4 had an outside binding and ref was bound inside the table. None of them
  // may survive the load.
  for (const char* gone : {"old0", "old4", "ref"}) EXPECT_EQ(busy.FindVar(gone), nullptr) << gone;
}

// Globals, locals shadowing them, a local beside a persistent variable of
// its name, a renamed variable, a shape and references.
void Populate(TParamCollection& t) {
  t.CreateSystemVars();
  t.Declare("a", kTagInt, kScopeGlobal)->Value->SetAsInteger(1);
  t.Declare("B", kTagStr, kScopeGlobal)->Value->SetAsString("bee");
  t.Declare("c", kTagFloat, kScopeGlobal)->Value->SetAsFloat(2.5L);
  t.Declare("d", kTagFlag, kScopeGlobal)->Value->SetAsFlag(true);
  const int32_t grid[] = {2, 2};
  t.Declare("arr", kTagInt, kScopeGlobal)->Value->SetDims(grid);
  t.Declare("keep", kTagInt, kScopePersistent)->Value->SetAsInteger(9);
  // Two kept variables in one bucket, between ordinary ones.
  t.Declare("abx", kTagInt, kScopePersistent);
  t.Declare("abz", kTagInt, kScopeGlobal);
  t.Declare("bax", kTagInt, kScopePersistent);
  t.CurrentLevel = 1;
  t.Declare("a", kTagInt, kScopeLocal)->Value->SetAsInteger(10);
  t.Declare("keep", kTagStr, kScopeLocal)->Value->SetAsString("local");
  t.CurrentLevel = 2;
  t.Declare("a", kTagStr, kScopeLocal)->Value->SetAsString("twenty");
  t.CurrentLevel = 0;
  // Renaming d to "dee" checks that the name slots follow the new name.
  t.NameVar(t.FindVar("d"), "dee");
  // r is bound to the global c, so any load that replaces c has to deal with a live reference.
  t.Declare("r", kTagVar, kScopeGlobal)->Value->AsVarRef()->Bind(t.FindVar("c"));
}

// Every variable with its id, value and fields; every bucket chain and every
// name's slot as ids; what each name means at each level.
std::string Structure(TParamCollection& t) {
  std::string out;
  // Items are printed by Id, so two tables only match when the load gave out the same ids.
  auto id = [](const THashCollectionItem* item) { return std::to_string(item->Id()) + ","; };
  for (int32_t i = 0; i < t.Count(); ++i) {
    const TParamCollectionItem* v = t.Var(i);
    out += id(v) + v->Name() + " " + (v->IsSystem() ? "sys" : DescribeValue(*v->Value)) + " " +
           std::to_string(v->Persistent) + std::to_string(v->Reserved) + std::to_string(v->OwnerLevel) +
           std::to_string(v->IsLocal) + "\n";
  }
  // All 256 bucket chains are walked in order through BucketHead and NextInBucket, so a difference
  // in chain order also shows.
  for (int b = 0; b < 256; ++b) {
    out += "#" + std::to_string(b) + ":";
    for (const THashCollectionItem* item = t.BucketHead(static_cast<uint8_t>(b)); item; item = item->NextInBucket()) {
      out += id(item);
    }
  }
  for (int32_t i = 0; i < t.Count(); ++i) {
    const std::string name = t.Var(i)->Name();
    out += "\n" + name + ":";
    // A name's slot lists every item of that name, so shadowed and shadowing variables both appear
    // here.
    if (const THashNameSlot* slot = t.Slot(name)) {
      for (const THashCollectionItem* item : slot->second) out += id(item);
    }
    // The level is saved and restored so that describing the table leaves its CurrentLevel as it
    // was.
    const int32_t level = t.CurrentLevel;
    for (t.CurrentLevel = 0; t.CurrentLevel < 3; ++t.CurrentLevel) {
      const TParamCollectionItem* found = t.FindVar(name);
      out += found ? "=" + id(found) : "=none,";
    }
    t.CurrentLevel = level;
  }
  return out;
}

// A load reuses what it takes out, but the table ends exactly as deleting
// every ordinary variable one by one and reading the records into new ones
// leaves it:
// the same ids, order, bucket chains and name slots. Blocks saved from the
// table itself (every record finds a variable of its name, the second load
// in the other order), from a table that differs, and by hand.
TEST_F(VarBlocksTest, ALoadEndsAsDeletingTheVariablesAndReadingTheRecordsAfresh) {
  // other differs from Populate's table: B is removed, "new" is added, c is redeclared as an
  // integer and r2 refers to a.
  TParamCollection other;
  Populate(other);
  other.DeleteVar(other.FindVar("B"));
  other.Declare("new", kTagStr, kScopeGlobal)->Value->SetAsString("n");
  other.DeleteVar(other.FindVar("c"));
  other.Declare("c", kTagInt, kScopeGlobal)->Value->SetAsInteger(3);
  other.Declare("r2", kTagVar, kScopeGlobal)->Value->AsVarRef()->Bind(other.FindVar("a"));
  TMemoryStream fromOther;
  other.SaveGameVars(fromOther);

  // Five records: "A", which differs from "a" only in case, a scalar "arr" over a shaped variable,
  // an unnamed string record that must be dropped, "keep" and "fresh".
  TBytes byHand;
  byHand.I32(5);
  IntRecord(byHand, "A", 5);
  IntRecord(byHand, "arr", 6);
  byHand.U8(kTagStr).Str("").I32(0).I32(1).Str("gone").U8(0).U8(0).I32(-1).U8(0);
  IntRecord(byHand, "keep", 7);
  IntRecord(byHand, "fresh", 8);
  byHand.I32(50).Str("").Str("").I32(-1).Str("");

  enum { kItself, kOther, kByHand };
  // Each run applies one or more loads in sequence, and the structures are compared after every
  // one of them.
  const std::vector<std::vector<int>> runs = {{kItself}, {kItself, kItself}, {kOther}, {kByHand}, {kItself, kByHand, kOther}};
  for (const std::vector<int>& run : runs) {
    TParamCollection reused, fresh;
    Populate(reused);
    Populate(fresh);
    TParamVar outside;
    outside.Bind(reused.FindVar("B"));
    for (const int block : run) {
      TMemoryStream s;
      if (block == kItself) reused.SaveGameVars(s);
      if (block == kOther) s.Bytes() = fromOther.Bytes();
      if (block == kByHand) s.Bytes() = byHand.Data;
      s.SetPosition(0);
      reused.LoadGameVars(s, 138);
      s.SetPosition(0);
      // The reference table is built by deleting its non-system, non-persistent variables from the
      // last index down, so indices not yet visited stay valid. The same bytes are then read from
      // the start with LoadStatusVars.
      for (int32_t i = fresh.Count(); i-- > 0;) {
        if (!fresh.Var(i)->IsSystem() && !fresh.Var(i)->Persistent) fresh.DeleteVar(fresh.Var(i));
      }
      fresh.LoadStatusVars(s);
      EXPECT_EQ(Structure(reused), Structure(fresh)) << "run of " << run.size() << ", block " << block;
    }
    // B is replaced or removed by every run, so the outside binding must end unbound.
    EXPECT_EQ(outside.Target(), nullptr);
  }
}

// A record over a scalar of its own type is read where its bytes lie in a
// memory stream, and field by field from any other stream: both end alike,
// in the values, the position and the error.
TEST_F(VarBlocksTest, InPlaceAndFieldByFieldReadsAgree) {
  // 1.5 as a ten-byte 80-bit extended value, the raw element of a float record.
  const std::array<uint8_t, 10> half = EncodeExtended(1.5L);
  // The header of a one-record block: count 1, tag, name, and the 0, 1 pair that precedes a
  // scalar's element.
  auto scalar = [](uint8_t tag, const char* name) -> TBytes {
    TBytes b;
    b.I32(1).U8(tag).Str(name).I32(0).I32(1);
    return b;
  };
  // Appends a record's trailing fields and the block trailer, with text delay 50, so that complete
  // cases parse to the end.
  auto fields = [](TBytes b) { return b.U8(1).U8(2).I32(3).U8(1).I32(50).Str("").Str("").I32(-1).Str("").Data; };
  // The cases cover strings longer, shorter and the same length as "abc", a negative length, a
  // flag byte of 2, a scalar over a one-element array, a real array, and three blocks cut off part
  // way.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"int", fields(scalar(kTagInt, "i").I32(-5))},
      {"same length", fields(scalar(kTagStr, "s").Str("xyz"))},
      {"longer", fields(scalar(kTagStr, "s").Str("a longer string than before"))},
      {"shorter", fields(scalar(kTagStr, "s").Str("a"))},
      {"empty", fields(scalar(kTagStr, "s").Str(""))},
      {"negative length", fields(scalar(kTagStr, "s").I32(-3))},
      {"flag 2", fields(scalar(kTagFlag, "f").U8(2))},
      {"float", fields(scalar(kTagFloat, "x").Raw(std::string_view(reinterpret_cast<const char*>(half.data()), half.size())))},
      {"over a one-element array", fields(scalar(kTagInt, "a").I32(4))},
      {"array", fields(TBytes().I32(1).U8(kTagInt).Str("i").I32(1).I32(2).I32(2).I32(7).I32(8))},
      {"string past the end", scalar(kTagStr, "s").I32(40).Raw("abc").Data},
      {"fields cut", scalar(kTagInt, "i").I32(1).U8(0).U8(0).I32(-1).Data},
      {"element cut", scalar(kTagInt, "i").U8(1).Data},
  };
  for (const auto& [what, bytes] : cases) {
    std::string ends[2];
    // general 0 reads from a TMemoryStream and general 1 from TVirtualOnly wrapping the same
    // bytes. Both runs start from an identical, freshly built table.
    for (int general = 0; general < 2; ++general) {
      TParamCollection t;
      t.CreateSystemVars();
      t.Declare("i", kTagInt, kScopeGlobal)->Value->SetAsInteger(9);
      t.Declare("s", kTagStr, kScopeGlobal)->Value->SetAsString("abc");
      t.Declare("f", kTagFlag, kScopeGlobal);
      t.Declare("x", kTagFloat, kScopeGlobal);
      const int32_t one[] = {1};
      t.Declare("a", kTagInt, kScopeGlobal)->Value->SetDims(one);
      TMemoryStream direct(bytes);
      testing::TVirtualOnly other;
      other.M.Bytes() = bytes;
      TStream& s = general ? static_cast<TStream&>(other) : direct;
      // The outcome is recorded either as the resulting variables or as the error message,
      // followed by the stream position. The two strings must match, error cases included.
      try {
        t.LoadGameVars(s, 138);
        ends[general] = DescribeVariables(t);
        // Reading f as an integer shows how a flag byte of 2 was stored.
        if (const TParamCollectionItem* f = t.FindVar("f")) ends[general] += "f as int " + std::to_string(f->AsInteger());
      } catch (const EOpalError& e) {
        ends[general] = std::string("error: ") + e.what();
      }
      ends[general] += " at " + std::to_string(s.Position());
    }
    EXPECT_EQ(ends[0], ends[1]) << what;
  }
}

// A count of -1, a count of 0x7FFFFFFF, unknown tag 9, a name starting with a digit, and a record
// cut short must each throw EOpalError.
TEST_F(VarBlocksTest, DamagedBlocksEndInAnError) {
  TBytes unknownTag;
  unknownTag.I32(1).U8(9).Str("v");
  TBytes badName;
  IntRecord(badName.I32(1), "1bad", 0);
  const std::vector<std::vector<uint8_t>> damaged = {
      TBytes().I32(-1).Data,
      TBytes().I32(0x7FFFFFFF).Data,
      unknownTag.Data,
      badName.Data,
      TBytes().I32(1).U8(kTagInt).Str("v").I32(0).I32(5).I32(1).Data,  // cut short
  };
  for (const auto& bytes : damaged) {
    TMemoryStream s(bytes);
    TParamCollection t;
    EXPECT_THROW(t.LoadGameVars(s, 138), EOpalError);
    // This table was never given system variables, so a count of 0 means the failed load left no
    // variable behind.
    EXPECT_EQ(t.Count(), 0);
  }
}

}  // namespace
}  // namespace opal
