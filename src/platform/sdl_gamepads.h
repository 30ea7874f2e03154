// TSdlGamepads: SDL's game controllers fed to a TGamepadMapper: controllers
// are opened as they are plugged in (and those there at the start), their
// buttons, D-pad and left stick become the mapper's input, and a controller
// pulled out releases what it held.
#pragma once

#include <map>

#include "platform/gamepad.h"

union SDL_Event;
struct _SDL_GameController;

namespace opal {

class TSdlGamepads {
 public:
  // Starts SDL's controller subsystem; without it no controller is seen.
  TSdlGamepads();
  ~TSdlGamepads();
  TSdlGamepads(const TSdlGamepads&) = delete;
  TSdlGamepads& operator=(const TSdlGamepads&) = delete;

  // Takes a controller event into the mapper; false for any other event.
  bool Take(const SDL_Event& e);

  TGamepadMapper Mapper;

 private:
  void Open(int device_index);
  bool Started_ = false;
  std::map<int32_t, _SDL_GameController*> Open_;  // by joystick instance id
};

}  // namespace opal
