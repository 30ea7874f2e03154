/*
 * Keeps the stage's event queue as a vector in posting order, where State 0 marks an entry still
 * waiting and any other value the call level running it. Posting counts the sender's pending
 * entries of that kind to enforce the bound, the interpreter takes the oldest with NextPending,
 * and the Remove calls drop entries by level or by sender. Senders are held by reference and saved
 * by name, so loading needs the stage with its objects already made; a name not found there loads
 * as no sender.
 */
#include "stage/timer_list.h"

#include <algorithm>

#include "common/error.h"
#include "stage/base_list.h"
#include "storage/stream.h"

namespace opal {

namespace {

// A sender the record names: by name, on the stage (none for an empty name).
TOpalObject* SenderByName(const TOpalBaseList& stage, const std::string& name) {
  // An unnamed or unknown sender becomes null, so its entry is treated as senderless from then on.
  return name.empty() ? nullptr : stage.FindObject(name);
}

}  // namespace

// Only pending entries (State 0) count; running ones never hold back a new post.
size_t TTimerList::PendingOf(const TOpalObject* sender, uint8_t kind) const {
  return static_cast<size_t>(std::count_if(Items.begin(), Items.end(), [sender, kind](const TTimerData& t) {
    return t.State == 0 && t.Kind == kind && t.Sender.Get() == sender;
  }));
}

bool TTimerList::Post(TOpalObject* sender, const std::string& handler, const std::vector<std::string>& args,
                      uint8_t kind) {
  // Senderless posts share one count per kind, since a null sender compares equal to every other
  // null.
  if (PendingOf(sender, kind) >= kMaxPendingPerKind) {
    ++Refused;
    return false;
  }
  // The new entry starts pending (State 0) at the back, so it runs after every entry posted before
  // it.
  Items.push_back({sender, handler, kind, 0, args});
  return true;
}

// Unlike PendingOf this also matches running entries, so Queued stays true while the handler runs.
int TTimerList::Find(const TOpalObject* sender, uint8_t kind) const {
  for (size_t i = 0; i < Items.size(); ++i) {
    if (Items[i].Kind == kind && Items[i].Sender.Get() == sender) return static_cast<int>(i);
  }
  return -1;
}

// Items is oldest first, so this returns the earliest pending post; a push_back or erase may move
// it.
TTimerData* TTimerList::NextPending() {
  for (TTimerData& t : Items) {
    if (t.State == 0) return &t;
  }
  return nullptr;
}

void TTimerList::RemoveLevel(int32_t level) {
  // Level 0 would remove every pending entry, not a running one.
  std::erase_if(Items, [level](const TTimerData& t) { return t.State == level; });
}

void TTimerList::RemoveLevels(int32_t first, int32_t last) {
  std::erase_if(Items, [first, last](const TTimerData& t) { return t.State >= first && t.State <= last; });
}

void TTimerList::RemoveRunning() {
  // Clears what every call level is running and keeps every entry still waiting.
  std::erase_if(Items, [](const TTimerData& t) { return t.State != 0; });
}

void TTimerList::RemovePendingOf(const TOpalObject* sender) {
  if (sender == nullptr) return;
  // Running entries of this sender stay, so a handler in progress is not cut off.
  std::erase_if(Items, [sender](const TTimerData& t) { return t.State == 0 && t.Sender.Get() == sender; });
}

void TTimerList::ForgetSender(const TOpalObject* sender) {
  if (sender == nullptr) return;
  for (TTimerData& t : Items) {
    // Clearing the reference lets a later save write an empty name, which loads back as
    // senderless.
    if (t.Sender.Get() == sender) t.Sender = nullptr;
  }
}

void TTimerList::SaveToStream(TStream& s) const {
  WriteInt32(s, static_cast<int32_t>(Items.size()));
  for (const TTimerData& t : Items) {
    const TOpalObject* sender = t.Sender.Get();
    WriteString(s, t.Handler);
    // A sender that is gone is saved as an empty name.
    WriteString(s, sender != nullptr ? sender->Name() : std::string());
    WriteByte(s, t.Kind);
    WriteInt32(s, t.State);
    WriteInt32(s, static_cast<int32_t>(t.Args.size()));
    for (const std::string& a : t.Args) WriteString(s, a);
  }
}

void TTimerList::LoadFromStream(TStream& s, int32_t version, const TOpalBaseList& stage) {
  // Cleared first: a load that throws leaves the list empty rather than half filled.
  Items.clear();
  // Every entry takes at least 14 bytes, every argument 4: a count the rest
  // of the stream cannot hold is damage, not a reason to allocate.
  const int32_t count = ReadInt32(s);
  if (count < 0 || count > s.Remaining() / 14) throw EFormatError(Format("bad event count %d", count));
  std::vector<TTimerData> items;
  for (int32_t i = 0; i < count; ++i) {
    TTimerData t;
    t.Handler = ReadString(s);
    t.Sender = SenderByName(stage, ReadString(s));
    t.Kind = ReadByte(s);
    // Up to version 113 the state was a single flag, so every running entry comes back at level 1.
    t.State = version <= 113 ? (ReadByte(s) != 0 ? 1 : 0) : ReadInt32(s);
    const int32_t args = ReadInt32(s);
    // Each argument needs its 4 bytes, so a count beyond what remains is refused before reserve
    // allocates for it.
    if (args < 0 || args > kMaxArgs || args > s.Remaining() / 4) {
      throw EFormatError(Format("bad argument count %d of event %d", args, i));
    }
    t.Args.reserve(static_cast<size_t>(args));
    for (int32_t k = 0; k < args; ++k) t.Args.push_back(ReadString(s));
    items.push_back(std::move(t));
  }
  // The list takes the entries only once every one of them has been read.
  Items = std::move(items);
}

}  // namespace opal
