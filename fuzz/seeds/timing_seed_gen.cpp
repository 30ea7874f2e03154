// Seeds of timing_record_fuzz, written by the timer's and the property
// motion's own record writers: a first byte with the kind (bit 7 for a
// motion) and the version less 100, then the record.
//   timing_seed_gen RECORD_DIR
#include <cstdio>
#include <string>
#include <vector>

#include "common/run_state.h"
#include "components/opal_prop_motion.h"
#include "components/timing_components.h"
#include "seed_file.h"
#include "stage/base_list.h"
#include "stage/opal_box.h"
#include "storage/stream.h"

namespace {

// Bit 7 of the head marks a motion and the low bits hold version − 100, so that difference has to
// stay below 0x80 to keep clear of the flag. For example, a motion written with version 138 would
// get 0x80 | 38 = 0xA6.
void Save(const std::string& path, const opal::TOpalObject& obj, bool motion) {
  opal::TMemoryStream out;
  obj.SaveToStream(out);
  std::vector<uint8_t> bytes = out.Bytes();
  bytes.insert(bytes.begin(), static_cast<uint8_t>((motion ? 0x80 : 0) | (opal::kSaveVersion - 100)));
  opal::seeds::WriteSeed(path, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: timing_seed_gen RECORD_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // This stage is built without services, and only the timing components are registered on it.
  opal::TOpalBaseList stage;
  stage.SetSize(64, 64);
  opal::RegisterTimingComponents(stage);
  // The box named "b" is the target that every motion below names through SetTargetName.
  opal::TOpalBox* box = stage.Create<opal::TOpalBox>();
  box->SetName("b");
  box->SetParent(stage.ActiveBase());

  const struct {
    const char* Name;
    int32_t Delay;
    bool Paused, AutoScrap;
  } timers[] = {{"every", 100, false, false}, {"paused", 40, true, false}, {"once", 0, false, true}};
  for (const auto& t : timers) {
    opal::TOpalObject* timer = stage.CreateByKind(opal::LT_TIMER);
    opal::SetPropValue(*timer, opal::PR_ONNOTIFY, opal::TPropValue::OfStr("tick.osb:here"));
    opal::SetPropValue(*timer, opal::PR_DELAY, opal::TPropValue::OfInt(t.Delay));
    opal::SetPropValue(*timer, opal::PR_PAUSED, opal::TPropValue::OfFlag(t.Paused));
    opal::SetPropValue(*timer, opal::PR_AUTOSCRAP, opal::TPropValue::OfFlag(t.AutoScrap));
    // One 16 step Update runs before each timer is saved.
    stage.Update(16);
    Save(dir + "/timer-" + t.Name + ".rec", *timer, false);
  }

  const struct {
    const char* Name;
    int32_t Prop, Time, Curve, Frames;
  } motions[] = {{"fresh", opal::PR_LEFT, 1000, 0, 0}, {"midway", opal::PR_WIDTH, 500, 1, 10}, {"sine", opal::PR_ALPHA, 300, 2, 3}};
  for (const auto& m : motions) {
    auto* motion = static_cast<opal::TOpalPropMotion*>(stage.CreateByKind(opal::LT_PROPMOTION));
    motion->SetTargetName("b");
    motion->SetPropId(m.Prop);
    motion->SetEndValue(200.5L);
    motion->SetTime(m.Time);
    motion->SetCurve(m.Curve);
    // "fresh" is saved before any update, "midway" after 10 × 16 = 160 of its 500, and "sine"
    // after 3 × 16 = 48 of its 300.
    for (int i = 0; i < m.Frames; ++i) stage.Update(16);
    Save(dir + "/motion-" + m.Name + ".rec", *motion, true);
  }
  return 0;
}
