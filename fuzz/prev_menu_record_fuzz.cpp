// Saved stage records holding preview menus, on a stage whose image cache
// knows the pictures and the menu file of seeds/ui_files.h; the version
// comes from the first byte. After loading, the stage is updated, drawn and
// hit-tested while the pointer hovers and clicks the items, keys move and
// choose, and the right button closes.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/error.h"
#include "components/brio_collection.h"
#include "components/choice_components.h"
#include "components/image_components.h"
#include "expr/param_collection.h"
#include "raster/dibx.h"
#include "seeds/ui_files.h"
#include "stage/base_list.h"
#include "stage/opal_base.h"
#include "storage/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::map<std::string, std::vector<uint8_t>> files = opal::seeds::UiFiles();
  if (size < 2) return 0;
  const int32_t version = 100 + data[0] % 40;
  opal::TBrioCollection cache;
  cache.Knows = [](std::string_view name) { return files.contains(std::string(name)); };
  cache.Reader = [](std::string_view name, opal::TStream& out) {
    const auto& bytes = files.at(std::string(name));
    out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  };
  opal::TParamCollection vars;
  opal::TDIBX screen;
  screen.SetSize(96, 64, 32);
  opal::TStageServices services;
  services.Screen = &screen;
  services.ImageCache = &cache;
  services.Vars = &vars;
  opal::TOpalBaseList stage(services);
  opal::RegisterImageComponents(stage);
  opal::RegisterChoiceComponents(stage);
  opal::TMemoryStream s(std::vector<uint8_t>(data + 1, data + size));
  try {
    stage.LoadFromStream(s, version);
  } catch (const opal::EOpalError&) {
    return 0;
  }
  const int32_t moves[][2] = {{5, 5}, {25, 15}, {45, 5}, {65, 15}, {70, 50}, {5, 5}};
  const int32_t keys[] = {40, 38, 13, 39, 32, 37};
  for (int frame = 0; frame < 6; ++frame) {
    stage.MouseMove(moves[frame][0], moves[frame][1]);
    if (frame == 1 || frame == 3) stage.MouseDown(opal::TMouseButton::Left);
    if (frame == 2 || frame == 4) stage.MouseUp();
    if (frame == 5) stage.MouseDown(opal::TMouseButton::Right);
    stage.KeyDown(keys[frame]);
    stage.InputStep(17);
    stage.KeyUp(keys[frame]);
    stage.Update(17 * (frame + 1));
    stage.ActiveBase()->MarkAllDirty();
    stage.OtherBase()->MarkAllDirty();
    stage.Draw();
    stage.ClearDirty();
    (void)stage.ActiveBase()->HitTest(frame * 13, frame * 7, 0x1F);
  }
  stage.MouseUp();
  return 0;
}
