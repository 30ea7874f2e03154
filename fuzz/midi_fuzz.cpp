// A MIDI file read into the sequencer, then played, sought, repeated and
// scaled to a silent output.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/midi_v.h"
#include "storage/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Short messages are dropped; Long XORs every byte into a volatile so the whole buffer is read.
  struct TNull : opal::TMidiOut {
    void Short(uint32_t) override {}
    void Long(const uint8_t* d, size_t n) override {
      volatile uint8_t sink = 0;
      for (size_t i = 0; i < n; ++i) sink = sink ^ d[i];
    }
  };
  // The factory ignores the device number, so any device opened is silent.
  opal::TMidiPlayV seq([](int32_t) { return std::make_unique<TNull>(); });
  opal::TMemoryStream s(std::vector<uint8_t>(data, data + size));
  seq.LoadFromStream(s);
  seq.OpenDevice(-1);
  seq.SetScale(7, 150);
  // Play starts from the middle, then, with repeat on, from the start with longer ticks.
  seq.Seek(seq.Length() / 2);
  for (int i = 0; i < 20; ++i) seq.Tick(250);
  seq.SetRepeat(true);
  seq.Seek(0);
  for (int i = 0; i < 20; ++i) seq.Tick(1000);
  seq.IsEnd();
  seq.Stop();
  seq.CloseDevice();
  return 0;
}
