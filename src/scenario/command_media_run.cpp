// What the media commands do when run: Sound and Movie create a sound or
// video object and start it, MediaPlay restarts one from its beginning, and
// MovieStop stops one at once or over a fade, optionally waiting for it.
#include <string>

#include "expr/param_collection.h"
#include "scenario/call_man.h"
#include "scenario/commands_object.h"
#include "stage/base_list.h"
#include "stage/media_object.h"
#include "stage/properties.h"
#include "storage/vr_file_manager.h"

namespace opal {

namespace {

const TCustomParam* Evaluate(TCallMan& cm, TOpalParser* e) {
  if (e == nullptr || e->Ops.empty()) return nullptr;
  e->Execute(cm.Vars);
  return e->Result();
}

std::string StringOf(TCallMan& cm, TOpalParser* e) {
  const TCustomParam* r = Evaluate(cm, e);
  return r != nullptr ? r->AsString() : std::string();
}

TMediaPlayback* AsMedia(TOpalObject* obj) { return dynamic_cast<TMediaPlayback*>(obj); }

// Creates a media object of `kind` with the command's properties and starts
// it: with a fade-in when its PR_DELAY is above 0.
void CreateAndStart(TCallMan& cm, TComComponent& command, uint8_t kind) {
  TOpalBaseList* stage = cm.Host.Stage();
  TOpalObject* obj = stage != nullptr ? stage->CreateByKind(kind) : nullptr;
  if (obj == nullptr) return;
  ApplyCreationProperties(*obj, command.CreationValues(cm));
  if (TMediaPlayback* media = AsMedia(obj)) media->SetPlayState(GetPropValue(*obj, PR_DELAY).Int > 0 ? 1 : 0);
}

}  // namespace

void TComSound::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  CreateAndStart(cm, *this, LT_SOUND);
}

void TComMovie::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  CreateAndStart(cm, *this, LT_VIDEO);
}

void TComMediaPlay::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  ++index;
  TOpalBaseList* stage = cm.Host.Stage();
  TOpalObject* obj = stage != nullptr ? stage->FindObject(StringOf(cm, &Object)) : nullptr;
  if (TMediaPlayback* media = AsMedia(obj)) media->Replay();
}

void TComMovieStop::Enter(TCallMan& cm) {
  const TCustomParam* block = Evaluate(cm, &BlockEvents);
  Block = block != nullptr && block->AsFlag() ? 1 : 0;
  WaitFlag = 0;
  TargetName.clear();
  const std::string name = StringOf(cm, &Object);
  TOpalBaseList* stage = cm.Host.Stage();
  TOpalObject* target = stage != nullptr && !name.empty() ? stage->FindObject(name) : nullptr;
  if (target == nullptr) return;
  const TCustomParam* fadeValue = Evaluate(cm, &FadeTime);
  const int32_t fade = fadeValue != nullptr ? fadeValue->AsInteger() : 0;
  TMediaPlayback* media = AsMedia(target);
  if (fade > 0) {
    const TPropValue source = GetPropValue(*target, PR_SOURCE);
    if (source.Str.compare(0, 3, "CD_") != 0 && !cm.Files.Exists(source.Str)) return;
    if (media == nullptr || media->PlayState() > 1) return;
    TPropValue delay;
    delay.Int = fade;
    SetPropValue(*target, PR_DELAY, delay);
    media->SetPlayState(3);
    // The fading object bears its scrap name from here on.
    TargetName = target->Name();
    if (const TCustomParam* wait = Evaluate(cm, &AfterFade)) WaitFlag = wait->AsFlag() ? 1 : 0;
    return;
  }
  if (media != nullptr) media->SetPlayState(2);
  stage->DeleteObject(target);
}

void TComMovieStop::Execute(TCallMan& cm, TPage*&, int32_t& index) {
  TOpalBaseList* stage = cm.Host.Stage();
  const bool gone = TargetName.empty() || stage == nullptr || stage->FindObject(TargetName) == nullptr;
  if (gone || WaitFlag == 0) ++index;
}

}  // namespace opal
