/*
 * Owns SDL controller handles, keyed by joystick instance id, and turns SDL's controller events
 * into calls on Mapper. The constructor opens every controller already present. Take opens and
 * closes handles as devices come and go, and translates buttons through a fixed table. Whenever
 * either axis of the left stick moves, it reads both of them from the handle.
 */
#include "platform/sdl_gamepads.h"

#include <SDL.h>

#include <optional>

namespace opal {

namespace {

// Buttons not in the table, such as the stick clicks and the guide button, give none, and Take
// ignores them.
std::optional<TPadButton> PadButtonOf(uint8_t b) {
  static const std::pair<SDL_GameControllerButton, TPadButton> kButtons[] = {
      {SDL_CONTROLLER_BUTTON_A, TPadButton::A},
      {SDL_CONTROLLER_BUTTON_B, TPadButton::B},
      {SDL_CONTROLLER_BUTTON_X, TPadButton::X},
      {SDL_CONTROLLER_BUTTON_Y, TPadButton::Y},
      {SDL_CONTROLLER_BUTTON_BACK, TPadButton::Back},
      {SDL_CONTROLLER_BUTTON_START, TPadButton::Start},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, TPadButton::LeftShoulder},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, TPadButton::RightShoulder},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, TPadButton::DpadUp},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, TPadButton::DpadDown},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, TPadButton::DpadLeft},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, TPadButton::DpadRight},
  };
  for (const auto& [sdl, pad] : kButtons) {
    if (sdl == b) return pad;
  }
  return std::nullopt;
}

}  // namespace

TSdlGamepads::TSdlGamepads() {
  Started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!Started_) return;
  // SDL_NumJoysticks counts every joystick; Open skips those that SDL cannot treat as game
  // controllers.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) Open(i);
}

TSdlGamepads::~TSdlGamepads() {
  for (const auto& [id, c] : Open_) SDL_GameControllerClose(c);
  if (Started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void TSdlGamepads::Open(int device_index) {
  if (!SDL_IsGameController(device_index)) return;
  SDL_GameController* c = SDL_GameControllerOpen(device_index);
  if (c == nullptr) return;
  const int32_t id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
  // A device already open under this instance id keeps its first handle, and the new one is
  // closed, so each id holds exactly one handle.
  if (!Open_.emplace(id, c).second) SDL_GameControllerClose(c);
}

bool TSdlGamepads::Take(const SDL_Event& e) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // For an added device, which is a device index, while the other controller events carry an
      // instance id.
      Open(e.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED: {
      // The mapper hears of the removal before the handle goes, and hears of it even when no
      // handle was open under that id.
      Mapper.Removed(e.cdevice.which);
      const auto it = Open_.find(e.cdevice.which);
      if (it != Open_.end()) {
        SDL_GameControllerClose(it->second);
        Open_.erase(it);
      }
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const std::optional<TPadButton> b = PadButtonOf(e.cbutton.button);
      if (b && e.type == SDL_CONTROLLERBUTTONDOWN) Mapper.ButtonDown(e.cbutton.which, *b);
      if (b && e.type == SDL_CONTROLLERBUTTONUP) Mapper.ButtonUp(e.cbutton.which, *b);
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      const auto it = Open_.find(e.caxis.which);
      if (it != Open_.end() &&
          (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)) {
        Mapper.Stick(e.caxis.which, SDL_GameControllerGetAxis(it->second, SDL_CONTROLLER_AXIS_LEFTX),
                     SDL_GameControllerGetAxis(it->second, SDL_CONTROLLER_AXIS_LEFTY));
      }
      return true;
    }
    // Events that are not controller events are left to the caller.
    default: return false;
  }
}

}  // namespace opal
