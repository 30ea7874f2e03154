// Writes the seed files of the save fuzz targets with the saves' own
// writer: slot entries of the small game of fuzz/save_world.h (with and
// without a resume page) and its status entry.
//   save_seed_gen SLOT_DIR STATUS_DIR
#include <cstdio>
#include <string>

#include "save_world.h"
#include "seed_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: save_seed_gen SLOT_DIR STATUS_DIR\n");
    return 2;
  }
  opal::fuzzing::TSaveWorld world;
  const std::string slots = argv[1], status = argv[2];
  opal::seeds::WriteSeed(slots + "/slot.dat", world.Saves->SlotBytes("caption", "", 0));
  opal::seeds::WriteSeed(slots + "/resume.dat", world.Saves->SlotBytes("caption", "sub.osb", 1));
  world.Host.Frames(200);
  opal::seeds::WriteSeed(slots + "/later.dat", world.Saves->SlotBytes("later", "", 0));
  opal::seeds::WriteSeed(status + "/status.dat", world.Saves->StatusBytes());
  return 0;
}
