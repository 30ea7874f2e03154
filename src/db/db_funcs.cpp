#include "db/db_funcs.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "common/cp932.h"
#include "db/db_manager.h"
#include "db/db_params.h"
#include "expr/param_collection.h"
#include "expr/sys_funcs.h"
#include "storage/disk_path.h"

namespace opal {

namespace {

// What every table function works on.
struct TDBHost {
  std::function<TDBManager*()> Tables;
  TDBFileReader Files;
};

// One call: the host, the call and the manager (null when there is none).
struct TDBCall {
  const TDBHost& Host;
  TSysFuncCall& Call;
  TDBManager* Tables;

  TDBTable* Current() const { return Tables != nullptr ? Tables->CurrentTable() : nullptr; }
  TDBTable* Named(std::string_view name) const { return Tables != nullptr ? Tables->TableByName(name) : nullptr; }
  // The table an optional first argument names, else the current one.
  TDBTable* NamedOrCurrent() const { return Has(0) ? Named(Str(0)) : Current(); }
  bool Has(size_t i) const { return Call.ArgCount() > i; }
  const TCustomParam& Arg(size_t i) const { return Call.Arg(i); }
  std::string Str(size_t i) const { return Arg(i).AsString(); }
  bool Flag(size_t i, bool otherwise = false) const { return Has(i) ? Arg(i).AsFlag() : otherwise; }
  TCustomParam& Result() const { return *Call.Target.Value; }
  void Answer(bool b) const { Result().SetAsFlag(b); }
};

// A search's arguments: field names at `at`, values at `at` + 1, then
// ignore-case and partial, each optional.
struct TSearch {
  std::vector<std::string> Fields;
  std::vector<TDBValue> Values;
  bool IgnoreCase = false;
  bool Partial = false;
};

TSearch SearchAt(const TDBCall& c, size_t at) {
  TSearch s;
  if (c.Has(at)) s.Fields = DBNamesOf(c.Arg(at));
  if (c.Has(at + 1)) s.Values = DBValuesOf(c.Arg(at + 1));
  s.IgnoreCase = c.Flag(at + 2);
  s.Partial = c.Flag(at + 3);
  return s;
}

std::vector<int32_t> Matches(const TDBTable& t, const TSearch& s) {
  std::vector<int32_t> hits;
  t.Filter(hits, s.Fields, s.Partial, s.IgnoreCase, s.Values);
  return hits;
}

// --- the four cell types, as the typed functions read and write them ---

struct TIntCell {
  using V = int32_t;
  static V Of(const TCustomParam& p) { return p.AsInteger(); }
  static void Put(TCustomParam& p, V v) { p.SetAsInteger(v); }
  static bool Get(const TDBTable& t, int32_t r, int32_t f, V& v) { return t.GetInt(r, f, v); }
  static bool Set(TDBTable& t, int32_t r, int32_t f, V v) { return t.SetInt(r, f, v); }
};
struct TFloatCell {
  using V = Extended;
  static V Of(const TCustomParam& p) { return p.AsFloat(); }
  static void Put(TCustomParam& p, V v) { p.SetAsFloat(v); }
  static bool Get(const TDBTable& t, int32_t r, int32_t f, V& v) { return t.GetFloat(r, f, v); }
  static bool Set(TDBTable& t, int32_t r, int32_t f, V v) { return t.SetFloat(r, f, v); }
};
struct TBoolCell {
  using V = bool;
  static V Of(const TCustomParam& p) { return p.AsFlag(); }
  static void Put(TCustomParam& p, V v) { p.SetAsFlag(v); }
  static bool Get(const TDBTable& t, int32_t r, int32_t f, V& v) { return t.GetBool(r, f, v); }
  static bool Set(TDBTable& t, int32_t r, int32_t f, V v) { return t.SetBool(r, f, v); }
};
struct TStrCell {
  using V = std::string;
  static V Of(const TCustomParam& p) { return p.AsString(); }
  static void Put(TCustomParam& p, const V& v) { p.SetAsString(v); }
  static bool Get(const TDBTable& t, int32_t r, int32_t f, V& v) { return t.GetStr(r, f, v); }
  static bool Set(TDBTable& t, int32_t r, int32_t f, const V& v) { return t.SetStr(r, f, v); }
};

// DBGet…(field): the field of the current record, the type's default when
// it cannot be read (the temporary keeps it).
template <class C>
void GetField(const TDBCall& c) {
  const TDBTable* t = c.Current();
  typename C::V v{};
  if (t != nullptr && C::Get(*t, t->RecNo(), t->Fields.IndexOf(c.Str(0)), v)) C::Put(c.Result(), v);
}

// DBSet…(field, v).
template <class C>
void SetField(const TDBCall& c) {
  TDBTable* t = c.Current();
  c.Answer(t != nullptr && C::Set(*t, t->RecNo(), t->Fields.IndexOf(c.Str(0)), C::Of(c.Arg(1))));
}

// DBDirectGet…(table, fields, values, ignore-case, partial, field, default).
template <class C>
void DirectGet(const TDBCall& c) {
  typename C::V v = C::Of(c.Arg(6));
  const TSearch s = SearchAt(c, 1);
  TDBFound f;
  if (c.Tables != nullptr &&
      c.Tables->FindRecord(c.Str(0), s.Fields, s.Values, s.IgnoreCase, s.Partial, c.Str(5), &f)) {
    typename C::V read{};
    if (C::Get(*f.Table, f.Record, f.Field, read)) v = std::move(read);
  }
  C::Put(c.Result(), v);
}

// DBDirectSet…(table, fields, values, ignore-case, partial, field, value).
template <class C>
void DirectSet(const TDBCall& c) {
  const TSearch s = SearchAt(c, 1);
  TDBFound f;
  const bool found = c.Tables != nullptr &&
                     c.Tables->FindRecord(c.Str(0), s.Fields, s.Values, s.IgnoreCase, s.Partial, c.Str(5), &f);
  c.Answer(found && C::Set(*f.Table, f.Record, f.Field, C::Of(c.Arg(6))));
}

// --- the other functions ---

void CreateTable(const TDBCall& c) {
  const uint8_t status = c.Arg(1).AsFlag() ? kDBStatusTables : kDBGameTables;
  c.Answer(c.Tables != nullptr && c.Tables->CreateTable(c.Str(0), status) >= 0);
}

void SetActive(const TDBCall& c) { c.Answer(c.Tables != nullptr && c.Tables->SetActive(c.Str(0))); }

// A string field declared without a length gets the length a table file's
// header gives one.
constexpr int32_t kDefaultStringLength = 80;

void AddField(const TDBCall& c) {
  const int32_t type = c.Arg(1).AsInteger();
  const int32_t size = c.Has(2) ? c.Arg(2).AsInteger() : kDefaultStringLength;
  // The type is checked before it narrows to the field's byte.
  const bool known = type >= kDBInteger && type <= kDBString;
  c.Answer(known && c.Tables != nullptr && c.Tables->AddField(c.Str(0), static_cast<uint8_t>(type), size) >= 0);
}

void SetRecNo(const TDBCall& c) {
  TDBTable* t = c.Current();
  c.Answer(t != nullptr && t->SetRecNo(c.Arg(0).AsInteger()));
}

// DBInsert(value1, …): a new record, field k set from argument k by the
// argument's own type; arguments beyond the fields are ignored.
void Insert(const TDBCall& c) {
  TDBTable* t = c.Current();
  if (t == nullptr || !t->Append()) return c.Answer(false);
  const int32_t r = t->RecNo();
  const int32_t n = std::min(static_cast<int32_t>(c.Call.ArgCount()), t->Fields.Count());
  for (int32_t k = 0; k < n; ++k) {
    const TCustomParam& v = c.Arg(static_cast<size_t>(k));
    switch (v.ValueType()) {
      case kTagInt: t->SetInt(r, k, v.AsInteger()); break;
      case kTagFloat: t->SetFloat(r, k, v.AsFloat()); break;
      case kTagFlag: t->SetBool(r, k, v.AsFlag()); break;
      case kTagStr: t->SetStr(r, k, v.AsString()); break;
      default: break;  // an unbound reference leaves the field empty
    }
  }
  c.Answer(true);
}

template <bool (TDBCustomTable::*Move)()>
void MoveCurrent(const TDBCall& c) {
  TDBTable* t = c.Current();
  c.Answer(t != nullptr && (t->*Move)());
}

void RecordCount(const TDBCall& c) {
  const TDBTable* t = c.NamedOrCurrent();
  c.Result().SetAsInteger(t != nullptr ? t->RecordCount() : -1);
}

// DBLocate(fields, values [, ignore-case] [, partial]).
void Locate(const TDBCall& c) {
  TDBTable* t = c.Current();
  if (t == nullptr) return c.Answer(false);
  const std::vector<int32_t> hits = Matches(*t, SearchAt(c, 0));
  c.Answer(!hits.empty() && t->SetRecNo(hits.front()));
}

// DBLoadTsvFile(path): false in every case. A file that is not found, or a
// name that could leave the game's folders, leaves the table as it was.
void LoadTsvFile(const TDBCall& c) {
  c.Answer(false);
  TDBTable* t = c.Current();
  const std::string name = c.Str(0);
  if (t == nullptr || !c.Host.Files || !TDiskPath::IsSafeName(name)) return;
  std::string text;
  if (!c.Host.Files(name, text)) return;
  t->LoadTsv(cp932::SplitLines(text));
}

// DBCopyTable(destination [, fields] [, values] [, ignore-case] [, partial]).
void CopyTable(const TDBCall& c) {
  const TDBTable* t = c.Current();
  c.Answer(t != nullptr && c.Tables->CopyRecords(c.Str(0), Matches(*t, SearchAt(c, 1))));
}

// DBDeleteTable([table]): scripts rely on the answer being false.
void DeleteTable(const TDBCall& c) {
  c.Answer(false);
  const TDBTable* t = c.NamedOrCurrent();
  if (t != nullptr) c.Tables->DeleteTable(std::string(t->Name));
}

// DBInsertTable(source [, fields] [, values] [, ignore-case] [, partial]).
void InsertTable(const TDBCall& c) {
  const TDBTable* source = c.Named(c.Str(0));
  c.Answer(source != nullptr && c.Tables->AppendRecords(c.Str(0), Matches(*source, SearchAt(c, 1))));
}

void Copy(const TDBCall& c) { c.Answer(c.Tables != nullptr && c.Tables->CopyCurrentRecord(c.Str(0))); }

void ClearTable(const TDBCall& c) {
  if (c.Tables != nullptr) c.Tables->ClearAll();
}

// DBSort(field, descending): either may be an array, one key per element.
void Sort(const TDBCall& c) {
  TDBTable* t = c.Current();
  if (t != nullptr) t->Sort(DBNamesOf(c.Arg(0)), DBFlagsOf(c.Arg(1)));
  c.Answer(t != nullptr);
}

void GetActive(const TDBCall& c) {
  const TDBTable* t = c.Current();
  c.Result().SetAsString(t != nullptr ? t->Name : std::string());
}

void GetRecNo(const TDBCall& c) {
  const TDBTable* t = c.Current();
  c.Result().SetAsInteger(t != nullptr ? t->RecNo() : -1);
}

void ClearRecord(const TDBCall& c) {
  TDBTable* t = c.NamedOrCurrent();
  if (t != nullptr) t->ClearRecords();
  c.Answer(t != nullptr);
}

using TDBFunc = void (*)(const TDBCall& c);

constexpr std::pair<uint8_t, TDBFunc> kFuncs[] = {
    {87, CreateTable},
    {88, SetActive},
    {89, AddField},
    {90, SetRecNo},
    {91, Insert},
    {92, MoveCurrent<&TDBCustomTable::Delete>},
    {93, GetField<TIntCell>},
    {94, SetField<TIntCell>},
    {95, GetField<TFloatCell>},
    {96, SetField<TFloatCell>},
    {97, GetField<TBoolCell>},
    {98, SetField<TBoolCell>},
    {99, GetField<TStrCell>},
    {100, SetField<TStrCell>},
    {101, RecordCount},
    {102, MoveCurrent<&TDBCustomTable::First>},
    {103, MoveCurrent<&TDBCustomTable::Last>},
    {104, MoveCurrent<&TDBCustomTable::Next>},
    {105, MoveCurrent<&TDBCustomTable::Prior>},
    {106, Locate},
    {107, LoadTsvFile},
    {108, DirectGet<TIntCell>},
    {109, DirectSet<TIntCell>},
    {110, DirectGet<TFloatCell>},
    {111, DirectSet<TFloatCell>},
    {112, DirectGet<TBoolCell>},
    {113, DirectSet<TBoolCell>},
    {114, DirectGet<TStrCell>},
    {115, DirectSet<TStrCell>},
    {116, CopyTable},
    {117, DeleteTable},
    {118, InsertTable},
    {119, Copy},
    {120, ClearTable},
    {121, Sort},
    {122, GetActive},
    {123, GetRecNo},
    {124, ClearRecord},
};

}  // namespace

void RegisterDBFuncs(TSysFuncMan& funcs, std::function<TDBManager*()> tables, TDBFileReader files) {
  auto host = std::make_shared<const TDBHost>(TDBHost{std::move(tables), std::move(files)});
  for (const auto& row : kFuncs) {
    const TDBFunc f = row.second;
    funcs.Register(row.first, [host, f](TSysFuncCall& call) {
      const TDBCall c{*host, call, host->Tables ? host->Tables() : nullptr};
      f(c);
    });
  }
}

}  // namespace opal
