// The status entry of save.dat read into a live game: the persistent
// variables, the read marks, the image-cache mode and the status tables;
// what it left is written again.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "save_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static opal::fuzzing::TSaveWorld* world = new opal::fuzzing::TSaveWorld();
  opal::TMemoryStream s(std::vector<uint8_t>(data, data + size));
  try {
    world->Saves->LoadStatusBytes(s);
    (void)world->Saves->StatusBytes();
  } catch (const std::exception&) {
  }
  return 0;
}
