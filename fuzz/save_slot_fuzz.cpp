// A saved game's slot entry loaded into a live game: the stage, the
// history, the interpreter with its frames, the variables and the tables
// read it; after a load that did not fail the game runs on a few frames
// and is saved again.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "save_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static opal::fuzzing::TSaveWorld* world = new opal::fuzzing::TSaveWorld();
  opal::TMemoryStream s(std::vector<uint8_t>(data, data + size));
  try {
    world->Saves->LoadSlot(s);
    world->Host.Frames(3);
    (void)world->Saves->SlotBytes("again", "", 0);
  } catch (const std::exception&) {
  }
  // A failed load leaves a game that is only stopped; the next input starts
  // on a clean interpreter.
  world->Host.State.TerminateRequested = false;
  world->Host.Calls->StartPage("start.osb");
  return 0;
}
