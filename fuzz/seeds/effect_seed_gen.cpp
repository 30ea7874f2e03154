// Seeds of effect_record_fuzz, written by the effects' own record writers:
// fires of a few grids and powers, emitters of every motion with their
// expressions and a warm-up, and waves, each saved after a few frames.
//   effect_seed_gen RECORD_DIR
#include <cstdio>
#include <string>
#include <vector>

#include "common/run_state.h"
#include "components/opal_particle.h"
#include "scenario/expr_text.h"
#include "seed_file.h"
#include "seeds/effect_world.h"
#include "storage/stream.h"

namespace {

using opal::TPropValue;

// Serializes the object through its own SaveToStream and then inserts the one-byte head in front
// of the record, so the fuzz target reads kind and version from the first byte. The kind passed
// here is an index into kEffectKinds (0, 1 or 2), not the kind constant itself.
void Save(const std::string& path, const opal::TOpalObject& obj, size_t kind) {
  opal::TMemoryStream out;
  obj.SaveToStream(out);
  std::vector<uint8_t> bytes = out.Bytes();
  bytes.insert(bytes.begin(), opal::seeds::EffectRecordHead(kind, opal::kSaveVersion));
  opal::seeds::WriteSeed(path, bytes);
}

// Creates the control of kEffectKinds[kind], so index 0 is a fire, 1 an emitter and 2 a wave. It
// is parented to the active base and placed at (2, 3) with the given width and height, and the
// caller must keep the returned pointer to set properties.
opal::TOpalControl* Make(opal::seeds::TEffectWorld& w, size_t kind, int32_t width, int32_t height) {
  opal::TOpalControl* c = w.Stage.CreateByKind(opal::seeds::kEffectKinds[kind])->AsControl();
  c->SetParent(w.Stage.ActiveBase());
  c->SetBounds(2, 3, width, height);
  return c;
}

// Each frame advances the stage by 16 and marks the whole active base dirty so Draw repaints every
// control. Dirty state is cleared before the next frame.
void Frames(opal::seeds::TEffectWorld& w, int n) {
  for (int i = 0; i < n; ++i) {
    w.Stage.Update(16);
    w.Stage.ActiveBase()->MarkAllDirty();
    w.Stage.Draw();
    w.Stage.ClearDirty();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: effect_seed_gen RECORD_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  opal::seeds::TEffectWorld w;

  const struct {
    const char* Name;
    int32_t Width, Height, Zoom, Power;
  } fires[] = {{"small", 8, 8, 256, 100}, {"wide", 40, 6, 512, 255}, {"short", 12, 3, 256, 300}};
  for (const auto& f : fires) {
    // The fire is made at 1 × 1, and its width, height, zoom, power and three frames of running
    // are then applied before the record is written.
    opal::TOpalControl* fire = Make(w, 0, 1, 1);
    opal::SetPropValue(*fire, opal::PR_ORIGWIDTH, TPropValue::OfInt(f.Width));
    opal::SetPropValue(*fire, opal::PR_ORIGHEIGHT, TPropValue::OfInt(f.Height));
    opal::SetPropValue(*fire, opal::PR_ZOOMX, TPropValue::OfInt(f.Zoom));
    opal::SetPropValue(*fire, opal::PR_ZOOMY, TPropValue::OfInt(f.Zoom));
    opal::SetPropValue(*fire, opal::PR_POWER, TPropValue::OfInt(f.Power));
    Frames(w, 3);
    Save(dir + "/fire-" + f.Name + ".rec", *fire, 0);
  }

  for (int motion = 1; motion <= 4; ++motion) {
    // The cast holds because index 1 of kEffectKinds is LT_PARTICLE. As an example, motion 2 gets
    // the AppearX text "10 + 7 * 2".
    auto* emitter = static_cast<opal::TOpalParticle*>(Make(w, 1, 90, 60));
    emitter->SetSource("a.bri");
    emitter->SetMotionType(motion);
    opal::ExprFromText("10 + 7 * " + std::to_string(motion), emitter->AppearX);
    opal::ExprFromText("5", emitter->AppearY);
    opal::ExprFromText("30", emitter->Interval);
    emitter->Param = {1.5L, 2.0L, 0.25L};
    // Warm-up grows by 100 per motion, from 100 to 400. Only motion 4 gets a nonzero duration, 50.
    emitter->WarmUp = 100 * motion;
    emitter->Duration = motion == 4 ? 50 : 0;
    Frames(w, 4);
    Save(dir + "/particle-motion" + std::to_string(motion) + ".rec", *emitter, 1);
  }

  const struct {
    const char* Name;
    int32_t Amp, WaveLen, Period;
  } waves[] = {{"gentle", 3, 40, 2000}, {"wild", 30, 5, 100}};
  for (const auto& v : waves) {
    opal::TOpalControl* wave = Make(w, 2, 60, 40);
    opal::SetPropValue(*wave, opal::PR_AMP, TPropValue::OfInt(v.Amp));
    opal::SetPropValue(*wave, opal::PR_WAVELEN, TPropValue::OfInt(v.WaveLen));
    // The wave's period is carried in PR_DELAY.
    opal::SetPropValue(*wave, opal::PR_DELAY, TPropValue::OfInt(v.Period));
    Frames(w, 3);
    Save(dir + "/wave-" + v.Name + ".rec", *wave, 2);
  }
  return 0;
}
