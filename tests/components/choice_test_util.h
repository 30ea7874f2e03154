// Fixtures of the choice tests: the image stage with the choice classes,
// synthetic fonts, and input driven through the stage as the window gives it.
#pragma once

#include <map>
#include <optional>

#include "components/choice_components.h"
#include "image_test_util.h"
#include "platform/font_backend.h"
#include "stage/creation.h"
#include "text/font_pixel.h"
#include "storage/stream.h"
#include "stage/opal_control.h"

namespace opal::testing {

struct TChoiceStage : TImageStage {
  TChoiceStage() {
    Services.Fonts = &Fonts;
    RegisterChoiceComponents(Stage);
  }

  // Creates an object of `kind` the way its command does.
  template <class T>
  T* Make(uint8_t kind, const std::map<int, TPropValue>& props) {
    TOpalObject* obj = Stage.CreateByKind(kind);
    TCreationValue given = [&props](int id) -> std::optional<TPropValue> {
      auto it = props.find(id);
      return it == props.end() ? std::nullopt : std::optional<TPropValue>(it->second);
    };
    ApplyCreationProperties(*obj, ImageCreationValues(*obj, given));
    return static_cast<T*>(obj);
  }

  // One input step after the window's records.
  void Step(int32_t ms = 10) { Stage.InputStep(ms); }
  void MoveTo(int32_t x, int32_t y) {
    Stage.MouseMove(x, y);
    Step();
  }
  void Down() {
    Stage.MouseDown(TMouseButton::Left);
    Step();
  }
  void Up() {
    Stage.MouseUp();
    Step();
  }
  void RightClick() {
    Stage.MouseDown(TMouseButton::Right);
    Step();
    Stage.MouseUp();
    Step();
  }
  void Key(int32_t code) {
    Stage.KeyDown(code);
    Step();
    Stage.KeyUp(code);
    Step();
  }

  TFakeFontBackend Backend;
  TFontPixelManager Fonts{Backend};
};

}  // namespace opal::testing

namespace opal::testing {

// The object and control parts of a record as `version` wrote them, for a
// control without children.
inline void WriteControlRecord(TStream& s, const TOpalControl& c, int32_t version) {
  WriteString(s, c.Name());
  WriteInt32(s, c.Priority());
  if (version > 103) WriteInt32(s, c.PriorityOffset);
  if (version >= 120) WriteString(s, c.Tag);
  for (int32_t v : {c.Left(), c.Top(), c.Width(), c.Height(), c.OffsetX(), c.OffsetY()}) WriteInt32(s, v);
  WriteByte(s, 0);
  if (version >= 130) {
    for (int i = 0; i < 4; ++i) WriteInt32(s, 0);
  }
  if (version > 103) {
    for (int i = 0; i < 4; ++i) WriteInt32(s, 0);
    WriteByte(s, 0);
  }
  WriteByte(s, c.Visible());
  WriteInt32(s, c.Color());
  for (int32_t v : c.ReservedRect) WriteInt32(s, v);
  WriteByte(s, c.IgnoreMouse);
  WriteString(s, c.Cursor);
  for (size_t i = 0; i < c.MouseHandlers.size(); ++i) {
    if (i != 1 || version > 101) WriteString(s, c.MouseHandlers[i]);
  }
  if (version > 117) {
    WriteByte(s, c.HandleKey);
    for (const std::string& h : c.KeyHandlers) WriteString(s, h);
  }
  WriteInt32(s, 0);
}

// The record of `c` with its control part as `version` wrote it (the class
// part as written now: the caller cuts what the version lacked).
inline std::vector<uint8_t> RecordAs(const TOpalControl& c, int32_t version) {
  TMemoryStream whole, control, out;
  c.SaveToStream(whole);
  c.TOpalControl::SaveToStream(control);
  WriteControlRecord(out, c, version);
  const std::vector<uint8_t>& w = whole.Bytes();
  out.WriteBuffer(w.data() + control.Bytes().size(), static_cast<int64_t>(w.size() - control.Bytes().size()));
  return out.Bytes();
}

}  // namespace opal::testing
