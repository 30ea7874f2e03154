// A timer's or property motion's saved record (the kind and version from
// the first byte) read on a stage with a box "b" to move, then updated for
// a few frames with its events run at once, and saved again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/error.h"
#include "components/timing_components.h"
#include "stage/base_list.h"
#include "stage/opal_box.h"
#include "storage/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t kind = (data[0] & 0x80) != 0 ? opal::LT_PROPMOTION : opal::LT_TIMER;
  const int32_t version = 100 + (data[0] & 0x7F) % 40;
  opal::TOpalBaseList stage;
  stage.SetSize(64, 64);
  opal::RegisterTimingComponents(stage);
  opal::TOpalBox* box = stage.Create<opal::TOpalBox>();
  box->SetName("b");
  box->SetParent(stage.ActiveBase());
  box->SetBounds(1, 2, 3, 4);
  opal::TOpalObject* obj = stage.CreateByKind(kind);
  const uint64_t id = obj->Id();
  opal::TMemoryStream s(std::vector<uint8_t>(data + 1, data + size));
  try {
    obj->LoadFromStream(s, version);
  } catch (const opal::EOpalError&) {
    return 0;
  }
  for (int frame = 0; frame < 6; ++frame) {
    stage.Update(16);
    stage.Events.Clear();
  }
  if (opal::TOpalObject* still = stage.ById(id)) {
    opal::TMemoryStream again;
    still->SaveToStream(again);
  }
  return 0;
}
