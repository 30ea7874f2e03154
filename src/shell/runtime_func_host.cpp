/*
 * Answers the interpreter's system-function queries from the running game. Objects are looked up
 * by name on the stage through Find, which yields null without a stage or for an empty name, and
 * each query then reports absence as false, an empty list or no change. Screen size comes from the
 * project when there is one, otherwise from the base host. Screen shots are taken from the
 * presented picture, and "save:" entries go through the runtime's game saves.
 */
#include "shell/runtime_func_host.h"

#include "shell/game_saves.h"

#include "common/trace.h"
#include "expr/convert.h"
#include "expr/sys_funcs.h"
#include "imagefiles/brio_frame_list.h"
#include "imagefiles/png_codec.h"
#include "imagefiles/resample.h"
#include "raster/dibx.h"
#include "raster/png_writer.h"
#include "scenario/project.h"
#include "shell/game_runtime.h"
#include "shell/screen_manager.h"
#include "stage/base_list.h"
#include "stage/opal_base.h"
#include "stage/opal_control.h"
#include "stage/properties.h"
#include "storage/stream.h"

namespace opal {

TOpalObject* TRuntimeFuncHost::Find(std::string_view name) const {
  TOpalBaseList* stage = Runtime_.Stage();
  return stage != nullptr && !name.empty() ? stage->FindObject(name) : nullptr;
}

bool TRuntimeFuncHost::ObjectExists(std::string_view name) { return Find(name) != nullptr; }

bool TRuntimeFuncHost::GetProp(std::string_view name, int32_t id, TCustomParam& out) {
  const TOpalObject* obj = Find(name);
  if (obj == nullptr) return false;
  TPropValue p;
  obj->GetProperty(id, p);
  // The result takes the type the caller's parameter already has and picks the matching field; any
  // other type gets the integer field.
  switch (out.ValueType()) {
    case kTagFloat: out.SetAsFloat(p.Real); break;
    case kTagFlag: out.SetAsFlag(p.Flag); break;
    case kTagStr: out.SetAsString(p.Str); break;
    default: out.SetAsInteger(p.Int); break;
  }
  return true;
}

void TRuntimeFuncHost::SetProp(std::string_view name, int32_t id, const TCustomParam& value) {
  TOpalObject* obj = Find(name);
  if (obj == nullptr) return;
  TPropValue p;
  // Here the property's own type decides; a float also fills Int and Flag. Example: 2.0 gives Int
  // from conv::FloatToInt and Flag true, while 0.0 gives Flag false.
  switch (PropertyValueType(id)) {
    case kTagStr: p.Str = value.AsString(); break;
    case kTagFloat:
      p.Real = value.AsFloat();
      p.Int = conv::FloatToInt(p.Real);
      p.Flag = p.Real != 0;
      break;
    case kTagFlag: p = TPropValue::OfFlag(value.AsFlag()); break;
    default: p = TPropValue::OfInt(value.AsInteger()); break;
  }
  obj->SetProperty(id, p);
}

std::vector<std::string> TRuntimeFuncHost::ListCompo(int32_t kind, std::string_view base) {
  std::vector<std::string> names;
  TOpalBaseList* stage = Runtime_.Stage();
  if (stage == nullptr) return names;
  const TOpalObject* within = base.empty() ? nullptr : Find(base);
  // A named base that does not exist gives an empty list, not every object.
  if (!base.empty() && within == nullptr) return names;
  for (const auto& obj : stage->Objects()) {
    // Objects with a system name or no name are never listed; kind 0 accepts every kind.
    if (obj == nullptr || obj->HasSystemName() || obj->Name().empty()) continue;
    if (kind != 0 && obj->Kind() != kind) continue;
    if (within != nullptr) {
      const TOpalControl* c = obj->AsControl();
      bool inside = false;
      // Walks the whole parent chain, so nested descendants of the base count, not only its
      // children; an object that is not a control is never inside.
      for (const TOpalControl* p = c != nullptr ? c->GetParent() : nullptr; p != nullptr && !inside; p = p->GetParent())
        inside = p == within->AsControl();
      if (!inside) continue;
    }
    names.push_back(obj->Name());
  }
  return names;
}

bool TRuntimeFuncHost::ToClient(std::string_view name, int32_t& x, int32_t& y) {
  TOpalObject* obj = Find(name);
  const TOpalControl* c = obj != nullptr ? obj->AsControl() : nullptr;
  if (c == nullptr) return false;
  // Subtracts the control's screen origin; ToScreen adds it back. Example: a control at screen
  // (100, 50) maps (130, 70) to (30, 20).
  x -= c->ScreenLeft();
  y -= c->ScreenTop();
  return true;
}

bool TRuntimeFuncHost::ToScreen(std::string_view name, int32_t& x, int32_t& y) {
  TOpalObject* obj = Find(name);
  const TOpalControl* c = obj != nullptr ? obj->AsControl() : nullptr;
  if (c == nullptr) return false;
  x += c->ScreenLeft();
  y += c->ScreenTop();
  return true;
}

bool TRuntimeFuncHost::InPrimary(std::string_view name) {
  TOpalObject* obj = Find(name);
  TOpalBaseList* stage = Runtime_.Stage();
  // stage is not null when obj is, because Find returns an object only when a stage exists.
  return obj != nullptr && !obj->InCabinet() && obj->GetBase() == stage->ActiveBase();
}

bool TRuntimeFuncHost::InCabinet(std::string_view name) {
  const TOpalObject* obj = Find(name);
  return obj != nullptr && obj->InCabinet();
}

std::vector<TDisplayModeInfo> TRuntimeFuncHost::DisplayModes() {
  std::vector<TDisplayModeInfo> modes;
  // Without a screen manager the list is empty.
  if (TScreenManager* screen = Runtime_.ScreenMan()) {
    for (const DisplayMode& m : screen->Modes)
      modes.push_back({static_cast<int32_t>(m.Width), static_cast<int32_t>(m.Height), static_cast<int32_t>(m.BitCount),
                       static_cast<int32_t>(m.RefreshRate)});
  }
  return modes;
}

int32_t TRuntimeFuncHost::ScreenWidth() {
  return Runtime_.Project() != nullptr ? Runtime_.Project()->Width : TSysFuncHost::ScreenWidth();
}

int32_t TRuntimeFuncHost::ScreenHeight() {
  return Runtime_.Project() != nullptr ? Runtime_.Project()->Height : TSysFuncHost::ScreenHeight();
}

// What the window shows, at 24 bits, resampled to the size asked for, as a
// one-frame layered image.
std::vector<uint8_t> TRuntimeFuncHost::EncodeScreen(const TScreenShotRequest& request) {
  TDIBX presented;
  // Without a presented picture the result is empty.
  if (!Runtime_.PresentedPicture(presented)) return {};
  // The picture goes through PNG encode and decode to become the frame's picture; resampling runs
  // only when the size differs from the request.
  TMemoryStream png(EncodePng(presented));
  TBrioFrameList list;
  TBrioFrame* frame = list.AddFrame();
  int32_t transparent = -1;
  LoadPng(png, frame->Picture, transparent);
  if (frame->Picture.Width() != request.Width || frame->Picture.Height() != request.Height)
    Resample(frame->Picture, request.Width, request.Height);
  TMemoryStream out;
  list.SaveToStream(out, 1, 70);
  return out.Bytes();
}

void TRuntimeFuncHost::OpenAddress(std::string_view address) {
  // Headless runs start nothing.
  if (!Headless_) SpawnAddressOpener(address);
}

void TRuntimeFuncHost::Trace(std::string_view line) { opal::Trace().Line(line); }

bool TRuntimeFuncHost::WriteSaveEntry(std::string_view name, const std::vector<uint8_t>& bytes) {
  TGameSaves* saves = Runtime_.Saves();
  // The in-memory copy is written only after save.dat accepted the entry; with no saves object or
  // a refused entry, false is returned and nothing is added.
  if (saves == nullptr || !saves->WriteEntry(std::string(name), bytes)) return false;
  return WriteMemFile(name, bytes);
}

}  // namespace opal
