/*
 * Turns game controller input into pointer, mouse button, wheel and key events that a window would
 * send. The tables give names to buttons and actions for mapping files, and tie each D-pad
 * direction to an arrow key and a pointer step. TGamepadMapper keeps a record per pad of its stick
 * and held buttons. On a press it queues the matching event and stores the release that will undo
 * it. Tick moves a floating-point pointer from the sticks and the moving D-pad directions. Next
 * drains the queue in order.
 */
#include "platform/gamepad.h"

#include <algorithm>
#include <cmath>

#include "common/cp932.h"
#include "platform/virtual_keys.h"

namespace opal {

namespace {

struct TButtonName {
  TPadButton Button;
  const char* Name;
};
// PadButtonName indexes this table by the enum value, so the rows must stay in enum order.
constexpr TButtonName kButtonNames[kPadButtonCount] = {
    {TPadButton::A, "A"},
    {TPadButton::B, "B"},
    {TPadButton::X, "X"},
    {TPadButton::Y, "Y"},
    {TPadButton::Back, "Back"},
    {TPadButton::Start, "Start"},
    {TPadButton::LeftShoulder, "LeftShoulder"},
    {TPadButton::RightShoulder, "RightShoulder"},
    {TPadButton::DpadUp, "DpadUp"},
    {TPadButton::DpadDown, "DpadDown"},
    {TPadButton::DpadLeft, "DpadLeft"},
    {TPadButton::DpadRight, "DpadRight"},
};

struct TActionName {
  TPadAction Action;
  const char* Name;
};
constexpr TActionName kActionNames[] = {
    {TPadAction::None, "none"},          {TPadAction::Accept, "accept"},       {TPadAction::Cancel, "cancel"},
    {TPadAction::LeftClick, "left-click"}, {TPadAction::RightClick, "right-click"}, {TPadAction::Enter, "enter"},
    {TPadAction::Escape, "escape"},      {TPadAction::WheelUp, "wheel-up"},    {TPadAction::WheelDown, "wheel-down"},
};

// The D-pad's direction: its arrow key and its pointer step.
struct TDirection {
  TPadButton Button;
  int32_t Key, Dx, Dy;
};
constexpr TDirection kDirections[] = {
    {TPadButton::DpadUp, vk::Up, 0, -1},
    {TPadButton::DpadDown, vk::Down, 0, 1},
    {TPadButton::DpadLeft, vk::Left, -1, 0},
    {TPadButton::DpadRight, vk::Right, 1, 0},
};

const TDirection* DirectionOf(TPadButton b) {
  for (const TDirection& d : kDirections) {
    if (d.Button == b) return &d;
  }
  return nullptr;
}

// A stick axis beyond the dead zone, scaled to -1..1.
double Deflection(int32_t v) {
  // Past the dead zone, travel is rescaled so that 20383 gives 0.5. -32768 slightly exceeds the
  // span and is clamped to -1.
  if (std::abs(v) <= TGamepadMapper::kDeadZone) return 0;
  const double span = 32767.0 - TGamepadMapper::kDeadZone;
  const double d = (std::abs(v) - TGamepadMapper::kDeadZone) / span;
  return std::min(1.0, d) * (v < 0 ? -1 : 1);
}

}  // namespace

TPadMapping DefaultPadMapping() {
  TPadMapping m{};
  // Every button starts as None, so unmapped buttons (X and Y) are ignored.
  m.fill(TPadAction::None);
  m[static_cast<size_t>(TPadButton::A)] = TPadAction::Accept;
  m[static_cast<size_t>(TPadButton::B)] = TPadAction::Cancel;
  m[static_cast<size_t>(TPadButton::Start)] = TPadAction::Enter;
  m[static_cast<size_t>(TPadButton::Back)] = TPadAction::Escape;
  m[static_cast<size_t>(TPadButton::LeftShoulder)] = TPadAction::WheelUp;
  m[static_cast<size_t>(TPadButton::RightShoulder)] = TPadAction::WheelDown;
  return m;
}

std::optional<TPadButton> PadButtonNamed(std::string_view name) {
  for (const TButtonName& b : kButtonNames) {
    if (cp932::SameText(name, b.Name)) return b.Button;
  }
  return std::nullopt;
}

std::optional<TPadAction> PadActionNamed(std::string_view name) {
  for (const TActionName& a : kActionNames) {
    if (cp932::SameText(name, a.Name)) return a.Action;
  }
  return std::nullopt;
}

const char* PadButtonName(TPadButton button) { return kButtonNames[static_cast<size_t>(button)].Name; }

void TGamepadMapper::NotePointer(int32_t x, int32_t y) {
  X_ = x;
  Y_ = y;
}

void TGamepadMapper::SetBounds(int32_t width, int32_t height) {
  Width_ = std::max(1, width);
  Height_ = std::max(1, height);
}

// Every event carries the current pointer position, truncated to whole pixels.
void TGamepadMapper::Emit(TInputKind kind, TPointerButton button, int32_t key) {
  TInputEvent e;
  e.Kind = kind;
  e.X = static_cast<int32_t>(X_);
  e.Y = static_cast<int32_t>(Y_);
  e.Button = button;
  e.Key = key;
  Queue_.push_back(e);
}

void TGamepadMapper::ButtonDown(int32_t pad, TPadButton button) {
  TPad& p = Pads_[pad];
  // A second press of a button already held does nothing, so it never sends a press without its
  // release.
  if (p.Held.count(button) != 0) return;
  const bool focused = Focused();
  THeld held;
  if (const TDirection* d = DirectionOf(button)) {
    // Focus is read at press time, and the stored release matches what was sent, even if the focus
    // changes before release.
    if (focused) {
      held = {TInputKind::KeyUp, TPointerButton::Left, d->Key, false};
      Emit(TInputKind::KeyDown, TPointerButton::Left, d->Key);
    } else {
      held.Moves = true;
    }
    p.Held[button] = held;
    return;
  }
  // D-pad buttons returned above, so their mapping entries are never consulted.
  TPadAction action = Mapping[static_cast<size_t>(button)];
  // Accept and Cancel are resolved here into a concrete key or click.
  if (action == TPadAction::Accept) action = focused ? TPadAction::Enter : TPadAction::LeftClick;
  if (action == TPadAction::Cancel) action = focused ? TPadAction::Escape : TPadAction::RightClick;
  switch (action) {
    case TPadAction::LeftClick:
    case TPadAction::RightClick: {
      const TPointerButton b = action == TPadAction::LeftClick ? TPointerButton::Left : TPointerButton::Right;
      held = {TInputKind::MouseUp, b, 0, false};
      Emit(TInputKind::MouseDown, b);
      break;
    }
    case TPadAction::Enter:
    case TPadAction::Escape: {
      const int32_t key = action == TPadAction::Enter ? vk::Return : vk::Escape;
      held = {TInputKind::KeyUp, TPointerButton::Left, key, false};
      Emit(TInputKind::KeyDown, TPointerButton::Left, key);
      break;
    }
    case TPadAction::WheelUp:
    case TPadAction::WheelDown:
      // The wheel is a one-shot event, not recorded as held, so its release sends nothing.
      Emit(action == TPadAction::WheelUp ? TInputKind::WheelUp : TInputKind::WheelDown);
      return;
    default: return;
  }
  p.Held[button] = held;
}

void TGamepadMapper::Release(const THeld& held) {
  if (held.Moves) return;
  Emit(held.Up, held.Button, held.Key);
}

void TGamepadMapper::ButtonUp(int32_t pad, TPadButton button) {
  const auto p = Pads_.find(pad);
  if (p == Pads_.end()) return;
  const auto h = p->second.Held.find(button);
  if (h == p->second.Held.end()) return;
  const THeld held = h->second;
  // The entry is erased before its release is queued.
  p->second.Held.erase(h);
  Release(held);
}

void TGamepadMapper::Stick(int32_t pad, int32_t x, int32_t y) {
  // Creates the pad's record on first use.
  TPad& p = Pads_[pad];
  p.X = x;
  p.Y = y;
}

void TGamepadMapper::Removed(int32_t pad) {
  const auto p = Pads_.find(pad);
  if (p == Pads_.end()) return;
  for (const auto& [button, held] : p->second.Held) Release(held);
  // Erasing the pad also drops its stick from later ticks.
  Pads_.erase(p);
}

void TGamepadMapper::Tick(uint32_t elapsedMs) {
  double dx = 0, dy = 0;
  // Sticks and moving D-pad directions of all pads add up. The sum is then clamped to -1..1 on
  // each axis.
  for (const auto& [id, p] : Pads_) {
    dx += Deflection(p.X);
    dy += Deflection(p.Y);
    for (const auto& [button, held] : p.Held) {
      const TDirection* d = held.Moves ? DirectionOf(button) : nullptr;
      if (d != nullptr) dx += d->Dx, dy += d->Dy;
    }
  }
  if (dx == 0 && dy == 0) return;
  // 0.6 px per ms at full deflection: 16 ms gives 9.6 px. Time is capped at 100 ms, so a stalled
  // tick moves at most 60 px.
  const double step = kPointerSpeed * std::min<uint32_t>(elapsedMs, 100);
  const double x = std::clamp(X_ + std::clamp(dx, -1.0, 1.0) * step, 0.0, Width_ - 1.0);
  const double y = std::clamp(Y_ + std::clamp(dy, -1.0, 1.0) * step, 0.0, Height_ - 1.0);
  // The position is kept fractional so slow motion accumulates. A MouseMove is queued only when
  // the whole-pixel position changes.
  const bool moved = static_cast<int32_t>(x) != static_cast<int32_t>(X_) || static_cast<int32_t>(y) != static_cast<int32_t>(Y_);
  X_ = x;
  Y_ = y;
  if (moved) Emit(TInputKind::MouseMove);
}

bool TGamepadMapper::Next(TInputEvent& out) {
  if (Queue_.empty()) return false;
  out = Queue_.front();
  Queue_.pop_front();
  return true;
}

}  // namespace opal
