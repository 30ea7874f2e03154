// The stage of the effect-record fuzz target and its seeds: a 96 × 64
// screen, an image cache that knows the pictures of ui_files.h, a variable
// table for the emitters' expressions, and the effect and image classes.
// A record's first byte holds the kind (a fire, a particle emitter or a
// wave, by `kEffectKinds`) and the version: kind + 3 × (version − 100).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "components/brio_collection.h"
#include "components/effect_components.h"
#include "components/image_components.h"
#include "expr/param_collection.h"
#include "raster/dibx.h"
#include "ui_files.h"
#include "stage/base_list.h"

namespace opal::seeds {

inline constexpr uint8_t kEffectKinds[3] = {LT_FIRE, LT_PARTICLE, LT_WAVE};

inline uint8_t EffectRecordHead(size_t kindIndex, int32_t version) {
  return static_cast<uint8_t>(kindIndex + 3 * (version - 100));
}

struct TEffectWorld {
  explicit TEffectWorld(int32_t bitCount = 32) {
    Cache.Knows = [this](std::string_view name) { return Files.contains(std::string(name)); };
    Cache.Reader = [this](std::string_view name, TStream& out) {
      const auto& bytes = Files.at(std::string(name));
      out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    };
    Screen.SetSize(96, 64, bitCount);
    Services.Screen = &Screen;
    Services.ImageCache = &Cache;
    Services.Vars = &Vars;
    RegisterImageComponents(Stage);
    RegisterEffectComponents(Stage);
    Stage.SetSize(96, 64);
  }

  std::map<std::string, std::vector<uint8_t>> Files = UiFiles();
  TBrioCollection Cache;
  TParamCollection Vars;
  TDIBX Screen;
  TStageServices Services;
  TOpalBaseList Stage{Services};
};

}  // namespace opal::seeds
