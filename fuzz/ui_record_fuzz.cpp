// Saved records of the choice kinds (buttons, labels, menus, image-glyph
// labels) and of the input controls (edits, memos, sliders, scroll bars,
// gauges) on a stage whose image cache knows the pictures of
// seeds/ui_files.h and whose glyphs come from the synthetic font; the
// version comes from the first byte. After loading, the stage is updated,
// drawn and hit-tested, and the pointer, the buttons, keys, typed text and
// compositions play on it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/error.h"
#include "components/brio_collection.h"
#include "components/choice_components.h"
#include "components/image_components.h"
#include "components/input_components.h"
#include "expr/param_collection.h"
#include "platform/font_backend.h"
#include "raster/dibx.h"
#include "seeds/ui_files.h"
#include "stage/base_list.h"
#include "stage/opal_base.h"
#include "storage/stream.h"
#include "text/font_pixel.h"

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
  opal::TFakeFontBackend backend;
  opal::TFontPixelManager fonts(backend);
  opal::TParamCollection vars;
  opal::TDIBX screen;
  screen.SetSize(96, 64, 32);
  opal::TStageServices services;
  services.Screen = &screen;
  services.ImageCache = &cache;
  services.Vars = &vars;
  services.Fonts = &fonts;
  opal::TOpalBaseList stage(services);
  opal::RegisterImageComponents(stage);
  opal::RegisterChoiceComponents(stage);
  opal::RegisterInputComponents(stage);
  opal::TMemoryStream s(std::vector<uint8_t>(data + 1, data + size));
  try {
    stage.LoadFromStream(s, version);
  } catch (const opal::EOpalError&) {
    return 0;
  }
  const int32_t moves[][2] = {{5, 5}, {20, 12}, {40, 30}, {70, 50}};
  const int32_t keys[] = {40, 38, 8, 13, 37, 46};
  for (int frame = 0; frame < 4; ++frame) {
    stage.MouseMove(moves[frame][0], moves[frame][1]);
    if (frame == 1) stage.MouseDown(opal::TMouseButton::Left);
    if (frame == 2) stage.MouseUp();
    if (frame == 3) stage.MouseDown(opal::TMouseButton::Right);
    stage.KeyDown(keys[frame]);
    if (frame == 1) stage.Composition("\x82\xA0x", 1);
    if (frame == 2) stage.TextInput("a\x83\x5C");
    stage.InputStep(17);
    stage.KeyUp(keys[frame]);
    stage.Update(17 * (frame + 1));
    stage.ActiveBase()->MarkAllDirty();
    stage.OtherBase()->MarkAllDirty();
    stage.Draw();
    stage.ClearDirty();
    (void)stage.ActiveBase()->HitTest(frame * 9, frame * 7, 0x1F);
  }
  stage.MouseUp();
  return 0;
}
