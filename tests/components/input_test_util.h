// Fixtures of the input-control tests: the choice stage with the input
// classes and cell pictures whose cells have plain colours of their own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "choice_test_util.h"
#include "components/input_components.h"

namespace opal::testing {

// The colour of cell i of a fixture picture (tests read it back on screen).
inline uint32_t CellColour(int i) { return 0x101010u * static_cast<uint32_t>(i + 1) + 0x400000u; }

// A picture of `cells` cells of w × h, cell i filled with CellColour(i).
inline std::vector<uint8_t> CellFile(int cells, int32_t w, int32_t h) {
  TFrameSpec f;
  f.Width = w * cells;
  f.Height = h;
  f.Pixel = [w](int32_t x, int32_t) { return CellColour(x / w); };
  return BriFile({f});
}

struct TInputStage : TChoiceStage {
  TInputStage() { RegisterInputComponents(Stage); }

  // Adds the fixture files "bar.bri" (2 cells of bw × bh), "thumb.bri" (3
  // cells of tw × th) and "button.bri" (6 cells of uw × uh).
  void SliderFiles(int32_t bw, int32_t bh, int32_t tw, int32_t th, int32_t uw, int32_t uh) {
    Files.Files["bar.bri"] = CellFile(2, bw, bh);
    Files.Files["thumb.bri"] = CellFile(3, tw, th);
    Files.Files["button.bri"] = CellFile(6, uw, uh);
  }

  // A new object of `kind` loaded from the record `bytes` of `version`;
  // `rest` tells how many bytes the load left unread.
  template <class T>
  T* Load(uint8_t kind, const std::vector<uint8_t>& bytes, int32_t version, int64_t* rest = nullptr) {
    TMemoryStream in;
    in.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    in.SetPosition(0);
    auto* t = static_cast<T*>(Stage.CreateByKind(kind));
    t->LoadFromStream(in, version);
    if (rest != nullptr) *rest = in.Remaining();
    return t;
  }

  // `steps` input steps of `ms` each (the pointer and buttons as they are).
  void Hold(int steps, int32_t ms = 10) {
    for (int i = 0; i < steps; ++i) Step(ms);
  }
};

inline TPropValue Int(int32_t v) {
  TPropValue p;
  p.Int = v;
  return p;
}
inline TPropValue Str(const std::string& v) {
  TPropValue p;
  p.Str = v;
  return p;
}
inline TPropValue Flag(bool v) {
  TPropValue p;
  p.Flag = v;
  return p;
}

}  // namespace opal::testing
