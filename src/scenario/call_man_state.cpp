// The interpreter's block of a saved game: the current context, the call
// stack bottom first after the spare frame, the handler depth, and the run
// state of the command the flow stands in.
#include <string>
#include <vector>

#include "common/error.h"
#include "expr/params.h"
#include "scenario/call_man.h"
#include "stage/base_list.h"

namespace opal {

namespace {

// Page, index, started, run-on, result variable, argument count, sender,
// state size and result type: no frame record is shorter.
constexpr int64_t kMinFrameBytes = 4 + 4 + 1 + 1 + 4 + 4 + 4 + 4 + 1;

int32_t ReadCount(TStream& s, int64_t min_bytes, const char* what) {
  const int32_t n = ReadInt32(s);
  if (n < 0 || n > s.Remaining() / min_bytes) throw EFormatError(Format("interpreter block: bad %s count %d", what, n));
  return n;
}

void WriteArgs(TStream& s, const std::vector<std::string>& args) {
  WriteInt32(s, static_cast<int32_t>(args.size()));
  for (const std::string& a : args) WriteString(s, a);
}

std::vector<std::string> ReadArgs(TStream& s) {
  std::vector<std::string> args(static_cast<size_t>(ReadCount(s, 4, "argument")));
  for (std::string& a : args) a = ReadString(s);
  return args;
}

}  // namespace

std::string TCallMan::SenderNameOf(TOpalObject* sender, uint64_t id) const {
  return sender != nullptr ? Host.ObjectNameById(id) : std::string();
}

void TCallMan::FindSender(const std::string& name, TOpalObject*& sender, uint64_t& id) {
  TOpalBaseList* stage = Host.Stage();
  sender = name.empty() || stage == nullptr ? nullptr : stage->FindObject(name);
  id = Host.ObjectId(sender);
}

void TCallMan::SaveFrame(TStream& s, const TStack& f) const {
  WriteString(s, f.PageName);
  WriteInt32(s, f.Index);
  WriteByte(s, f.Started ? 1 : 0);
  WriteByte(s, f.RunOnFlag ? 1 : 0);
  WriteString(s, f.ResultVariable);
  WriteArgs(s, f.Args);
  WriteString(s, SenderNameOf(f.Sender, f.SenderId));
  const int64_t size = f.StateStream != nullptr ? f.StateStream->Size() : 0;
  WriteInt32(s, static_cast<int32_t>(size));
  if (size > 0) s.WriteBuffer(f.StateStream->Memory(), size);
  WriteByte(s, f.Result != nullptr ? f.Result->ValueType() : 0);
  if (f.Result != nullptr) f.Result->SaveToStream(s);
}

void TCallMan::LoadFrame(TStream& s, TStack& f) {
  f.PageName = ReadString(s);
  f.Index = ReadInt32(s);
  f.Started = ReadByte(s) != 0;
  f.RunOnFlag = ReadByte(s) != 0;
  f.ResultVariable = ReadString(s);
  f.Args = ReadArgs(s);
  FindSender(ReadString(s), f.Sender, f.SenderId);
  const int32_t size = ReadInt32(s);
  if (size < 0 || size > s.Remaining()) throw EFormatError(Format("interpreter block: bad state size %d", size));
  f.StateStream.reset();
  if (size > 0) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    s.ReadBuffer(bytes.data(), size);
    f.StateStream = std::make_unique<TSkMemoryStream>(std::move(bytes));
  }
  const uint8_t type = ReadByte(s);
  f.Result.reset();
  if (type != 0) {
    f.Result = CreateValue(type);
    if (f.Result == nullptr || type > kTagStr) throw EFormatError(Format("interpreter block: bad result type %u", type));
    f.Result->LoadFromStream(s, &Vars);
  }
}

void TCallMan::SaveState(TStream& s) {
  WriteString(s, CurrentPage != nullptr ? CurrentPage->Name : std::string());
  WriteInt32(s, Index);
  WriteByte(s, RunOnFlag ? 1 : 0);
  WriteByte(s, Started ? 1 : 0);
  WriteInt32(s, static_cast<int32_t>(State));
  WriteString(s, SenderNameOf(Sender, SenderId));
  WriteArgs(s, Args);
  SaveFrame(s, Stack.Popped);
  WriteInt32(s, Stack.Count());
  for (int32_t i = 0; i < Stack.Count(); ++i) SaveFrame(s, Stack.At(i));
  WriteInt32(s, Depth);
  if (TCommand* command = Started ? CommandAt(CurrentPage, Index) : nullptr) command->SaveState(s);
}

void TCallMan::LoadState(TStream& s, int32_t version) {
  const std::string name = ReadString(s);
  CurrentPage = name.empty() ? nullptr : FindPage(name, true);
  Index = ReadInt32(s);
  RunOnFlag = ReadByte(s) != 0;
  Started = ReadByte(s) != 0;
  const int32_t state = ReadInt32(s);
  if (state < 0 || state > static_cast<int32_t>(TCallState::NestedHandler)) {
    throw EFormatError(Format("interpreter block: bad state %d", state));
  }
  State = static_cast<TCallState>(state);
  FindSender(ReadString(s), Sender, SenderId);
  Args = ReadArgs(s);
  Stack.Clear();
  LoadFrame(s, Stack.Popped);
  const int32_t count = ReadCount(s, kMinFrameBytes, "frame");
  if (count > kMaxCallDepth) throw EFormatError(Format("interpreter block: %d frames nest too deep", count));
  for (int32_t i = 0; i < count; ++i) LoadFrame(s, Stack.Push());
  // The depth is checked before it is kept: an interpreter left with a
  // damaged depth would walk billions of handler levels on its next start.
  int32_t depth = 2;
  if (version >= 116) {
    depth = ReadInt32(s);
    if (depth < 2 || depth > kMaxDepth + 2) throw EFormatError(Format("interpreter block: bad depth %d", depth));
  }
  Depth = depth;
  LastTraced_ = nullptr;
  ReportedCondition_ = nullptr;
  if (TCommand* command = Started ? CommandAt(CurrentPage, Index) : nullptr) command->LoadState(s);
}

// The context of the flow goes on the stack and `page` becomes the flow's
// page from `index` (0 for none): the resume page of a loaded game.
void TCallMan::EnterResumePage(const std::string& page, int32_t index) {
  if (CurrentPage != nullptr) {
    TStack& frame = Stack.Push();
    frame.PageName = CurrentPage->Name;
    frame.Index = Index;
    frame.RunOnFlag = RunOnFlag;
    frame.Started = Started;
    frame.Sender = Sender;
    frame.SenderId = SenderId;
    frame.Args = Args;
    if (TCommand* command = Started ? CommandAt(CurrentPage, Index) : nullptr) {
      frame.StateStream = std::make_unique<TSkMemoryStream>();
      command->SaveState(*frame.StateStream);
    }
  }
  CurrentPage = FindPage(page, true);
  Index = index > 0 ? index : 0;
  Started = false;
}

}  // namespace opal
