// A fire's, particle emitter's or wave's saved record (kind and version
// from the first byte, see seeds/effect_world.h) read on a stage whose
// image cache knows a small picture; a wave gets a picture child. The
// stage is then updated, drawn and hit-tested for a few frames, and the
// object saved again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/error.h"
#include "seeds/effect_world.h"
#include "stage/opal_base.h"
#include "stage/properties.h"
#include "storage/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t kind = data[0] % 3;
  const int32_t version = 100 + (data[0] / 3) % 40;
  opal::seeds::TEffectWorld w((data[0] & 0x80) != 0 ? 16 : 32);
  opal::TOpalControl* obj = w.Stage.CreateByKind(opal::seeds::kEffectKinds[kind])->AsControl();
  const uint64_t id = obj->Id();
  opal::TMemoryStream s(std::vector<uint8_t>(data + 1, data + size));
  try {
    obj->LoadFromStream(s, version);
  } catch (const opal::EOpalError&) {
    return 0;
  }
  // A fire's step costs one pass over its grid (sides up to a stage's):
  // grids beyond a million cells are loaded and saved but not run, which
  // keeps the search fast without leaving a path of the step untried.
  const int64_t cells = int64_t{opal::GetPropValue(*obj, opal::PR_ORIGWIDTH).Int} *
                        opal::GetPropValue(*obj, opal::PR_ORIGHEIGHT).Int;
  const int frames = kind == 0 && cells > (int64_t{1} << 20) ? 0 : 5;
  obj->SetParent(w.Stage.ActiveBase());
  if (kind == 2) {
    opal::TOpalControl* child = w.Stage.CreateByKind(opal::LT_IMAGES)->AsControl();
    child->SetParent(obj);
    opal::SetPropValue(*child, opal::PR_SOURCE, opal::TPropValue::OfStr("a.bri"));
  }
  for (int frame = 0; frame < frames; ++frame) {
    w.Stage.Update(16 + frame * 40);
    w.Stage.Events.Clear();
    w.Stage.ActiveBase()->MarkAllDirty();
    w.Stage.Draw();
    w.Stage.ClearDirty();
    (void)w.Stage.ActiveBase()->HitTest(frame * 19, frame * 13, 0x1F);
  }
  if (opal::TOpalObject* still = w.Stage.ById(id)) {
    opal::TMemoryStream again;
    still->SaveToStream(again);
  }
  return 0;
}
