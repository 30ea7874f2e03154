// The variable blocks of game saves and of the status save.
#include <algorithm>
#include <span>
#include <unordered_set>

#include "common/cp932.h"
#include "common/error.h"
#include "expr/messages.h"
#include "expr/param_collection.h"
#include "storage/stream.h"

namespace opal {

namespace {

// Tag, name length, dims count, element count, one element and the four
// trailing fields: no record is shorter.
constexpr int64_t kMinRecordBytes = 1 + 4 + 4 + 4 + 1 + 1 + 1 + 4 + 1;

// A reference is written as a reference (tag 0) even when it has a target,
// so that it loads back as one.
uint8_t RecordTag(const TCustomParam& v) { return v.AsVarRef() ? kTagVar : v.ValueType(); }

void WriteRecord(TStream& s, const TParamCollectionItem& v) {
  WriteByte(s, RecordTag(*v.Value));
  WriteString(s, v.Name());
  v.Value->SaveToStream(s);
  WriteByte(s, v.Persistent);
  WriteByte(s, v.Reserved);
  WriteInt32(s, v.OwnerLevel);
  WriteByte(s, v.IsLocal);
}

int32_t ReadCount(TStream& s, const char* block) {
  const int32_t n = ReadInt32(s);
  if (n < 0 || n > s.Remaining() / kMinRecordBytes) {
    throw EFormatError(Format("%s: %d variables do not fit the data", block, n));
  }
  return n;
}

// The trailing fields: persistent, reserved, owner level, local.
constexpr size_t kFieldBytes = 7;

// The value and the fields that follow a record's name.
void ReadRecordValue(TStream& s, TParamCollectionItem& v, const TParamCollection* vars) {
  // Read where they lie when they can be: a copy read back across its two
  // halves would stall.
  const std::span<const uint8_t> rest = s.RestInPlace();
  uint8_t copy[kFieldBytes];
  const uint8_t* fields;
  // A scalar over a scalar in one step, leaving room for the fields.
  const size_t used = rest.size() > kFieldBytes ? v.Value->LoadScalarInPlace(rest.first(rest.size() - kFieldBytes)) : 0;
  if (used != 0) {
    fields = rest.data() + used;
    s.SkipInPlace(used + kFieldBytes);
  } else {
    v.Value->LoadFromStream(s, vars);
    fields = s.ReadInPlace(kFieldBytes);
    if (fields == nullptr) {
      s.ReadBuffer(copy, kFieldBytes);
      fields = copy;
    }
  }
  v.Persistent = fields[0];
  v.Reserved = fields[1];
  v.OwnerLevel = static_cast<int32_t>(LoadLE32(fields + 2));
  v.IsLocal = fields[6];
}

}  // namespace

// Records go out from the last of the list to the first; a reference waits
// until a record of its target's name is out. When a whole walk writes
// nothing (the target is not in this block), the rest go in list order.
void TParamCollection::WriteRecords(TStream& s, std::vector<const TParamCollectionItem*> list) const {
  WriteInt32(s, static_cast<int32_t>(list.size()));
  // Without a bound reference nothing waits: one walk, last to first.
  const bool waits = std::any_of(list.begin(), list.end(), [](const TParamCollectionItem* v) {
    const TParamVar* ref = v->Value->AsVarRef();
    return ref != nullptr && ref->Target() != nullptr;
  });
  if (!waits) {
    for (size_t i = list.size(); i-- > 0;) WriteRecord(s, *list[i]);
    return;
  }
  std::unordered_set<std::string> written;
  while (!list.empty()) {
    bool progress = false;
    for (size_t i = list.size(); i-- > 0;) {
      const TParamCollectionItem* v = list[i];
      const TParamVar* ref = v->Value->AsVarRef();
      if (ref && ref->Target() && !written.contains(cp932::LowerAscii(ref->Target()->Name()))) continue;
      WriteRecord(s, *v);
      written.insert(cp932::LowerAscii(v->Name()));
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      progress = true;
    }
    if (!progress) {
      for (const TParamCollectionItem* v : list) WriteRecord(s, *v);
      list.clear();
    }
  }
}

// Each variable goes into the table under its name at once (an unnamed
// record joins unnamed and leaves again once its bytes are read). A
// variable that the load took out (`bin`) serves a record of its value
// type: the record's value and fields replace all of its own.
void TParamCollection::ReadRecords(TStream& s, int32_t count, TRecycleBin* bin) {
  const THoldSlots hold(*this);
  std::string scratch;
  for (int32_t k = 0; k < count; ++k) {
    const uint8_t tag = ReadByte(s);
    const uint8_t kind = tag & 0x7F;
    if (kind > kTagStr) throw EFormatError(Format("unknown value type %u", tag));
    const std::string_view name = ReadStringView(s, scratch);
    std::unique_ptr<TParamCollectionItem> item;
    TParamCollectionItem* v = nullptr;
    if (bin != nullptr) {
      // A reference binds by name: the variables taken out must be gone.
      if (kind == kTagVar) bin->UnlinkAll();
      if (kind >= kTagInt) item = bin->Take(kind, name);
      // Every name in the table passed the check below when it was given.
      if (item != nullptr && item->Name() == name) {
        v = bin->AddBack(std::move(item));
      } else if (item != nullptr) {
        bin->Unlink(*item);
      }
    }
    if (v == nullptr) {
      if (!name.empty() && !IsValidVarName(name)) throw EOpalError(Format(msg::kBadVarName, std::string(name).c_str()));
      if (item == nullptr) item = std::make_unique<TParamCollectionItem>(CreateValue(tag));
      v = AddVar(std::move(item), name);
    }
    try {
      // An unnamed record is dropped, but its bytes are still read.
      ReadRecordValue(s, *v, this);
      if (name.empty()) DeleteVar(v);
    } catch (...) {
      if (v->Index() >= 0 && v->Index() < Count() && Var(v->Index()) == v) DeleteVar(v);
      throw;
    }
  }
}

void TParamCollection::SaveGameVars(TStream& s) const {
  std::vector<const TParamCollectionItem*> list;
  for (int32_t i = 0; i < Count(); ++i) {
    const TParamCollectionItem* v = Var(i);
    if (!v->IsSystem() && !v->Persistent) list.push_back(v);
  }
  WriteRecords(s, std::move(list));
  WriteInt32(s, TextDelay);
  WriteString(s, CursorName);
  WriteString(s, SelStr);
  WriteInt32(s, SelIndex);
  WriteString(s, TempTarget);
}

void TParamCollection::LoadGameVars(TStream& s, int32_t version, THistorySettings* history) {
  // The names of the variables that go mostly come back.
  const THoldSlots hold(*this);
  TRecycleBin bin(*this);
  ReadRecords(s, ReadCount(s, "game variables"), &bin);
  TextDelay = ReadInt32(s);
  CursorName = ReadString(s);
  if (version > 102) {
    SelStr = ReadString(s);
    SelIndex = ReadInt32(s);
  }
  if (version > 112 && version < 135) {
    THistorySettings settings;
    for (int32_t& x : settings) x = ReadInt32(s);
    if (history) *history = settings;
  }
  if (version > 120) TempTarget = ReadString(s);
}

void TParamCollection::SaveStatusVars(TStream& s) const {
  std::vector<const TParamCollectionItem*> list;
  for (int32_t i = 0; i < Count(); ++i) {
    const TParamCollectionItem* v = Var(i);
    if (!v->IsSystem() && v->Persistent) list.push_back(v);
  }
  WriteRecords(s, std::move(list));
}

void TParamCollection::LoadStatusVars(TStream& s) { ReadRecords(s, ReadCount(s, "status variables")); }

}  // namespace opal
