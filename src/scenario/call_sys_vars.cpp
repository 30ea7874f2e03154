/*
 * Answers the scenario's system variables for the interpreter. Reads and writes go first to the
 * host, then to values the interpreter holds (argument count, sender, game time), then to the
 * stage: the active base's mouse state, the focused control and the default history. With no
 * interpreter attached, Stage() is null too, so only the game time and the pointer-free defaults
 * are answered. Ids that nothing here or in the host knows leave `out` unchanged, and writes to
 * them do nothing.
 */
#include "scenario/call_sys_vars.h"

#include "history/history_format.h"
#include "scenario/call_man.h"
#include "stage/base_list.h"
#include "stage/opal_base.h"
#include "stage/opal_control.h"

namespace opal {

namespace {
constexpr uint8_t kSysParamCount = 9;
constexpr uint8_t kSysSender = 11;
constexpr uint8_t kSysTickCount = 14;
constexpr uint8_t kSysLClick = 1, kSysRClick = 2, kSysLPush = 3, kSysRPush = 4, kSysMouseX = 5, kSysMouseY = 6;
constexpr uint8_t kSysActiveCompo = 41;
constexpr uint8_t kSysWheelDown = 47, kSysWheelUp = 48;
constexpr uint8_t kSysHistoryCount = 8, kSysHistoryMaxCount = 43;
constexpr int32_t kWheelDownIndex = 256, kWheelUpIndex = 257;
}  // namespace

TOpalBaseList* TCallManSysVars::Stage() const { return Calls_ != nullptr ? Calls_->Host.Stage() : nullptr; }

// When the host answers `id`, nothing below runs. The first switch covers values that need no
// stage, so they are answered even while there is none; ids that fall through it are then tried
// against the stage.
void TCallManSysVars::Read(uint8_t id, TSysValue& out) {
  if (Calls_ != nullptr && Calls_->Host.ReadSysVar(id, out)) return;
  switch (id) {
    case kSysParamCount: out.Int = Calls_ != nullptr ? Calls_->ArgCount() : 0; break;
    case kSysSender: out.Str = Calls_ != nullptr ? Calls_->SenderName() : ""; break;
    // The run's game time is narrowed to int32 here.
    case kSysTickCount: out.Int = static_cast<int32_t>(Run_.GameTimeMs); break;
    default: break;
  }
  TOpalBaseList* stage = Stage();
  if (stage == nullptr) return;
  const TMouseState& m = stage->ActiveBase()->Mouse;
  switch (id) {
    case kSysLClick: out.Flag = m.LeftNow; break;
    case kSysRClick: out.Flag = m.RightNow; break;
    case kSysLPush: out.Flag = m.LeftHeld; break;
    case kSysRPush: out.Flag = m.RightHeld; break;
    case kSysMouseX: out.Int = m.PointerX; break;
    case kSysMouseY: out.Int = m.PointerY; break;
    case kSysActiveCompo: out.Str = stage->Focus != nullptr ? stage->Focus->Name() : ""; break;
    case kSysWheelDown: out.Flag = m.WheelDownNow; break;
    case kSysWheelUp: out.Flag = m.WheelUpNow; break;
    default: break;
  }
  // The default history: its size (clamped to int32) and MaxCount.
  if (const TOpalHistoryFormatManager* history = stage->Services().History) {
    if (id == kSysHistoryCount) out.Int = HistoryCountOf(&history->DefaultFormat());
    if (id == kSysHistoryMaxCount) out.Int = history->DefaultFormat().History().MaxCount;
  }
}

// The focus goes to a named control that could take it: shown, handling
// keys, not paused and not closing.
void TCallManSysVars::FocusByName(TOpalBaseList& stage, const std::string& name) {
  if (name.empty()) return;
  TOpalControl* c = stage.FindControl(name);
  // A control that fails any of these tests is skipped without a report, and the focus stays where
  // it was.
  if (c == nullptr || !c->Visible() || !c->HandleKey || c->Paused() || c->Closing()) return;
  stage.SetFocus(c);
}

// Of the mouse values only the pointer position and the two click flags can be written. The
// pointer position goes to the host's cursor and not to the stage's mouse state.
void TCallManSysVars::Write(uint8_t id, const TSysValue& value) {
  if (Calls_ != nullptr && Calls_->Host.WriteSysVar(id, value)) return;
  if (Calls_ != nullptr && id == kSysMouseX) Calls_->Host.SetCursorX(value.Int);
  if (Calls_ != nullptr && id == kSysMouseY) Calls_->Host.SetCursorY(value.Int);
  TOpalBaseList* stage = Stage();
  if (stage == nullptr) return;
  TMouseState& m = stage->ActiveBase()->Mouse;
  if (id == kSysLClick) m.LeftNow = value.Flag;
  if (id == kSysRClick) m.RightNow = value.Flag;
  if (id == kSysActiveCompo) FocusByName(*stage, value.Str);
  if (id == kSysHistoryMaxCount && stage->Services().History != nullptr)
    stage->Services().History->DefaultFormat().History().MaxCount = value.Int;
}

bool TCallManSysVars::ReadFlagAt(uint8_t id, int32_t index) {
  TOpalBaseList* stage = Stage();
  // Indexes 0 to 257 are accepted. Indexes 256 and 257 answer the wheel flags whatever `id` is:
  // for example, index 256 read with kSysKeyPush returns WheelDownNow, not a key state.
  if (stage == nullptr || index < 0 || index > kWheelUpIndex) return false;
  const TMouseState& m = stage->ActiveBase()->Mouse;
  if (index == kWheelDownIndex) return m.WheelDownNow;
  if (index == kWheelUpIndex) return m.WheelUpNow;
  switch (id) {
    case kSysKeyPush: return stage->Keys.Held(index);
    case kSysKeyClick: return stage->Keys.PressedSincePreviousStep(index);
    case kSysKeyRepeat: return stage->Keys.RepeatedAtPreviousStep(index);
    default: return false;
  }
}

int32_t TCallManSysVars::ArrayCount(uint8_t id) {
  if (Calls_ == nullptr) return 0;
  // The parameter-string array is the current context's arguments; every other array id is
  // answered by the host.
  return id == kSysParamStr ? Calls_->ArgCount() : Calls_->Host.SysArrayCount(id);
}

std::string TCallManSysVars::ReadStrAt(uint8_t id, int32_t index) {
  if (Calls_ == nullptr) return "";
  return id == kSysParamStr ? Calls_->Arg(index) : Calls_->Host.SysStrAt(id, index);
}

TCustomParam* TCallManSysVars::ResultValue() { return Calls_ != nullptr ? Calls_->CallResult() : nullptr; }

}  // namespace opal
