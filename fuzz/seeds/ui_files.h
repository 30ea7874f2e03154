// The game files of the choice-record fuzz target and its seeds: a small
// animated picture ("a.bri", 3 frames of 12 × 9), a scroll bar of seven
// 8 × 8 cells ("scroll.bri"), a check picture of two cells ("check.bri")
// a glyph sheet of 4 × 2 cells of 8 × 10 ("sheet.bri") and a preview menu
// file of four items over them, two in a radio group ("m.menu").
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "components/cont_sel_list.h"
#include "imagefiles/brio_encoder.h"
#include "imagefiles/brio_frame_list.h"
#include "storage/stream.h"

namespace opal::seeds {

inline std::vector<uint8_t> UiPicture(int32_t frames, int32_t w, int32_t h, bool alpha) {
  TBrioFrameList list(0);
  for (int32_t i = 0; i < frames; ++i) {
    TBrioFrame* f = list.AddFrame();
    f->DisplayTime = 20 * (i + 1);
    f->TransparentValue = i == 1 ? 0 : -1;
    f->Picture.SetSize(w, h, 32);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) f->Picture.SetPixel(x, y, static_cast<uint32_t>(x * 20 + y * 7 + i));
    if (alpha) {
      f->Picture.AlphaPlane = std::make_unique<TDIBSurface>();
      f->Picture.AlphaPlane->SetSize(w, h, 8);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) f->Picture.AlphaPlane->SetPixel(x, y, static_cast<uint32_t>((x * 31 + y * 17) & 255));
    }
  }
  TBrioEncodeOptions o;
  o.Mode = 1;
  TMemoryStream out;
  TBrioEncoder(o).Write(list, out);
  return out.Bytes();
}

inline std::vector<uint8_t> UiPreviewMenu() {
  TContSelList menu;
  menu.Width = 90, menu.Height = 40;
  const char* names[] = {"go", "stop", "left", "right"};
  for (int32_t i = 0; i < 4; ++i) {
    TContSelButton& b = menu.Items.emplace_back();
    b.Name = names[i];
    b.X = 20 * i, b.Y = i % 2 * 10;
    b.Normal = "check.bri", b.Hover = "a.bri", b.Leave = "a.bri", b.Disabled = "scroll.bri";
    b.Click = i == 0 ? "a.bri" : "", b.ClickEffect = i == 1 ? "a.bri" : "";
    b.HoverEffect = "a.bri", b.EffectX = b.X, b.EffectY = 30;
    b.Selected = "sheet.bri", b.SelectEffect = "a.bri", b.DeselectEffect = "check.bri";
    b.Group = i < 2 ? 0 : (i == 2 ? 3 : -3);
  }
  TMemoryStream out;
  menu.Write(out, kContSelLastVersion);
  return out.Bytes();
}

inline std::map<std::string, std::vector<uint8_t>> UiFiles() {
  return {{"a.bri", UiPicture(3, 12, 9, false)},
          {"m.menu", UiPreviewMenu()},
          {"scroll.bri", UiPicture(1, 56, 8, true)},
          {"check.bri", UiPicture(1, 20, 6, false)},
          {"sheet.bri", UiPicture(2, 32, 20, false)}};
}

}  // namespace opal::seeds
