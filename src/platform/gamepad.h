// TGamepadMapper: a game controller as the pointer, the mouse buttons, the
// wheel and a few keys, for players on a couch or a handheld. The left stick
// and the D-pad move the pointer; while a menu or a control has the focus
// the D-pad sends arrow keys instead. Buttons do what the mapping says:
// "accept" is a left click (Enter while something has the focus), "cancel"
// a right click (Escape while something has the focus), and so on. A button
// released, or a controller unplugged while held, always gets the release
// that matches what its press sent.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/input_event.h"

namespace opal {

enum class TPadButton : uint8_t {
  A, B, X, Y, Back, Start, LeftShoulder, RightShoulder, DpadUp, DpadDown, DpadLeft, DpadRight,
};
inline constexpr int kPadButtonCount = 12;

enum class TPadAction : uint8_t { None, Accept, Cancel, LeftClick, RightClick, Enter, Escape, WheelUp, WheelDown };

using TPadMapping = std::array<TPadAction, kPadButtonCount>;

// A on accept, B on cancel, Start on Enter, Back on Escape, the shoulders on
// the wheel (left up, right down); X and Y do nothing.
TPadMapping DefaultPadMapping();
// The button a mapping key names ("A", "LeftShoulder", ... any case), and
// the action a value names ("accept", "wheel-up", ...).
std::optional<TPadButton> PadButtonNamed(std::string_view name);
std::optional<TPadAction> PadActionNamed(std::string_view name);
const char* PadButtonName(TPadButton button);

class TGamepadMapper {
 public:
  // Pointer speed at full deflection, in pixels a millisecond, and the
  // part of the stick's travel (of 32767) that counts as rest.
  static constexpr double kPointerSpeed = 0.6;
  static constexpr int32_t kDeadZone = 8000;

  TPadMapping Mapping = DefaultPadMapping();
  // Whether a menu or a control has the keyboard focus now.
  std::function<bool()> FocusTaken;

  // Where the pointer is (from the mouse's own events) and the area it may
  // move in (the window's client size).
  void NotePointer(int32_t x, int32_t y);
  void SetBounds(int32_t width, int32_t height);

  void ButtonDown(int32_t pad, TPadButton button);
  void ButtonUp(int32_t pad, TPadButton button);
  // The left stick, -32768..32767 each way.
  void Stick(int32_t pad, int32_t x, int32_t y);
  // A controller went away: whatever it held is released.
  void Removed(int32_t pad);
  // The time since the last tick, in ms: the stick and a held D-pad move
  // the pointer.
  void Tick(uint32_t elapsedMs);

  // The next event the controllers made, in order.
  bool Next(TInputEvent& out);

 private:
  struct THeld {
    TInputKind Up = TInputKind::MouseUp;  // the release that matches the press
    TPointerButton Button = TPointerButton::Left;
    int32_t Key = 0;
    bool Moves = false;  // a D-pad direction that moves the pointer
  };
  struct TPad {
    int32_t X = 0, Y = 0;
    std::map<TPadButton, THeld> Held;
  };
  bool Focused() const { return FocusTaken && FocusTaken(); }
  void Emit(TInputKind kind, TPointerButton button = TPointerButton::Left, int32_t key = 0);
  void Release(const THeld& held);

  std::map<int32_t, TPad> Pads_;
  std::deque<TInputEvent> Queue_;
  double X_ = 0, Y_ = 0;
  int32_t Width_ = 1, Height_ = 1;
};

}  // namespace opal
