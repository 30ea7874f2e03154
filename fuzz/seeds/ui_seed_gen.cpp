// Writes the seed files of ui_record_fuzz with the project's own writers:
// stages holding a button of a radio group with a caption, a menu with
// frame pieces, a scroll bar and check marks (open and half closed), a
// zoomed and turned label and an image-glyph label, sliders, a scroll bar
// and gauges, an edit and a memo; each file is a version byte (138 − 100)
// and the stage's saved record.
//   ui_seed_gen DIR
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "components/brio_collection.h"
#include "components/choice_components.h"
#include "components/image_components.h"
#include "components/input_components.h"
#include "components/opal_button.h"
#include "components/opal_label.h"
#include "components/opal_menu.h"
#include "expr/param_collection.h"
#include "platform/font_backend.h"
#include "seed_file.h"
#include "stage/base_list.h"
#include "stage/creation.h"
#include "storage/stream.h"
#include "text/font_pixel.h"
#include "ui_files.h"

namespace {

using opal::TPropValue;

// Each block of main builds its own stage, so seeds share no objects. Fonts is bound to Backend
// and Stage to Services; both are declared after what they use, so those members are constructed
// first.
struct TSeedStage {
  std::map<std::string, std::vector<uint8_t>> Files = opal::seeds::UiFiles();
  opal::TBrioCollection Cache;
  opal::TFakeFontBackend Backend;
  opal::TFontPixelManager Fonts{Backend};
  opal::TParamCollection Vars;
  opal::TStageServices Services;
  opal::TOpalBaseList Stage{Services};
  TSeedStage() {
    // Both lambdas capture this, so the stage must not be copied or moved once constructed.
    Cache.Knows = [this](std::string_view name) { return Files.contains(std::string(name)); };
    Cache.Reader = [this](std::string_view name, opal::TStream& out) {
      const auto& bytes = Files.at(std::string(name));
      out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    };
    Services.ImageCache = &Cache;
    Services.Fonts = &Fonts;
    Services.Vars = &Vars;
    Stage.SetSize(96, 64);
    opal::RegisterImageComponents(Stage);
    opal::RegisterChoiceComponents(Stage);
    opal::RegisterInputComponents(Stage);
  }
  // Creates the object by kind and applies its creation values. The lookup returns the value for
  // ids present in props and nullopt for all others.
  opal::TOpalObject* Make(uint8_t kind, const std::map<int, TPropValue>& props) {
    opal::TOpalObject* obj = Stage.CreateByKind(kind);
    opal::ApplyCreationProperties(*obj, opal::ImageCreationValues(*obj, [&props](int id) -> std::optional<TPropValue> {
      auto it = props.find(id);
      return it == props.end() ? std::nullopt : std::optional<TPropValue>(it->second);
    }));
    return obj;
  }
  // Each frame only updates the stage by 15, and nothing is drawn.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Stage.Update(15);
  }
  // Returns one byte of kSaveVersion − 100 followed by the stage's record, so the vector is one
  // byte longer than the record.
  std::vector<uint8_t> Saved() {
    opal::TMemoryStream s;
    Stage.SaveToStream(s);
    std::vector<uint8_t> bytes(s.Bytes().size() + 1);
    bytes[0] = static_cast<uint8_t>(opal::kSaveVersion - 100);
    std::copy(s.Bytes().begin(), s.Bytes().end(), bytes.begin() + 1);
    return bytes;
  }
};

// Pointers to the static factories, so Int(2) calls TPropValue::OfInt(2).
const auto Int = &TPropValue::OfInt;
const auto Str = &TPropValue::OfStr;
const auto Flag = &TPropValue::OfFlag;

// Builds the menu with four CRLF-separated lines and a row count of 2. It uses the scroll and
// check pictures of UiFiles, key handling, right-click and auto scrap, and a delay of 40.
std::map<int, TPropValue> MenuProps() {
  std::map<int, TPropValue> p = {{opal::PR_NAME, Str("m")},           {opal::PR_TEXT, Str("one\r\ntwo\r\nthree\r\nfour")},
                                 {opal::PR_ROWCOUNT, Int(2)},          {opal::PR_BORDERWIDTH, Int(1)},
                                 {opal::PR_BORDERCOLOR, Int(0xFFFFFF)}, {opal::PR_SCROLLSOURCE, Str("scroll.bri")},
                                 {opal::PR_CHECKSOURCE, Str("check.bri")}, {opal::PR_FONTNAME, Str("Fake")},
                                 {opal::PR_FONTHEIGHT, Int(10)},       {opal::PR_HOVERCOLOR, Int(0x203040)},
                                 {opal::PR_HANDLEKEY, Flag(true)},     {opal::PR_RCLICKSCRAP, Flag(true)},
                                 {opal::PR_AUTOSCRAP, Flag(true)},     {opal::PR_ONSELECT, Str("s.osb")},
                                 {opal::PR_ONMAPIN, Str("i.osb")},     {opal::PR_DELAY, Int(40)}};
  // Sets nine border sources, PR_BORDERSOURCETL through PR_BORDERSOURCETL + 8, all to "a.bri".
  // This relies on those ids being consecutive.
  for (int i = 0; i < 9; ++i) p[opal::PR_BORDERSOURCETL + i] = Str("a.bri");
  p[opal::PR_BORDERHALIGNC] = Int(1);
  p[opal::PR_BORDERVALIGNR] = Int(2);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ui_seed_gen DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  {
    TSeedStage s;
    // Two buttons, b0 at left 0 and b1 at left 20, share group index 1.
    for (int i = 0; i < 2; ++i) {
      s.Make(opal::LT_BUTTON, {{opal::PR_NAME, Str("b" + std::to_string(i))}, {opal::PR_SOURCE, Str("a.bri")},
                               {opal::PR_HOVERSOURCE, Str("a.bri")}, {opal::PR_PRESSEDSOURCE, Str("a.bri")},
                               {opal::PR_CLICKEDSOURCE, Str("a.bri")}, {opal::PR_LEFT, Int(20 * i)},
                               {opal::PR_GROUPINDEX, Int(1)}, {opal::PR_TEXT, Str("ok")},
                               {opal::PR_FONTNAME, Str("Fake")}, {opal::PR_ONNOTIFY, Str("n.osb")}});
    }
    s.Frames(3);
    opal::seeds::WriteSeed(dir + "/buttons.rec", s.Saved());
  }
  {
    TSeedStage s;
    auto* m = static_cast<opal::TOpalMenu*>(s.Make(opal::LT_MENU, MenuProps()));
    m->SetCheck(1, true);
    // The menu is saved twice: after six frames in the opening state, then after switching to the
    // closing state and running three more frames.
    m->SetPlayState(opal::TOpalMenu::kOpening);
    s.Frames(6);
    opal::seeds::WriteSeed(dir + "/menu_open.rec", s.Saved());
    m->SetPlayState(opal::TOpalMenu::kClosingState);
    s.Frames(3);
    opal::seeds::WriteSeed(dir + "/menu_closing.rec", s.Saved());
  }
  {
    TSeedStage s;
    s.Make(opal::LT_LABEL, {{opal::PR_NAME, Str("l")}, {opal::PR_TEXT, Str("ab\r\ncd e")}, {opal::PR_FONTNAME, Str("Fake")},
                            {opal::PR_ZOOMX, Int(384)}, {opal::PR_ANGLE, Int(20)}, {opal::PR_HALIGN, Int(1)},
                            {opal::PR_ALPHA, Int(300)}});
    // The glyph size of 8 × 10 matches the cells of "sheet.bri", and the four map characters
    // "ABCD" select its cells. The label sits at top 30, below the first label.
    s.Make(opal::LT_CGLABEL, {{opal::PR_NAME, Str("g")}, {opal::PR_SOURCE, Str("sheet.bri")}, {opal::PR_TEXT, Str("AB\r\nC")},
                              {opal::PR_MAPTEXT, Str("ABCD")}, {opal::PR_GLYPHWIDTH, Int(8)}, {opal::PR_GLYPHHEIGHT, Int(10)},
                              {opal::PR_LINESPACE, Int(2)}, {opal::PR_TOP, Int(30)}});
    s.Frames(2);
    opal::seeds::WriteSeed(dir + "/labels.rec", s.Saved());
  }
  {
    TSeedStage s;
    // Builds four controls: a slider and a scroll bar, each with orientation 0 and 1. They sit at
    // left 0 and 40, with sliders at top 0 and scroll bars at top 30, and each has the range −5 to
    // 40 with value 12.
    for (int kind : {opal::LT_SLIDER, opal::LT_SCROLLBAR}) {
      for (int orientation = 0; orientation < 2; ++orientation) {
        s.Make(static_cast<uint8_t>(kind),
               {{opal::PR_SOURCE, Str("check.bri")}, {opal::PR_THUMBSOURCE, Str("a.bri")},
                {opal::PR_BUTTONSOURCE, Str("scroll.bri")}, {opal::PR_MIN, Int(-5)}, {opal::PR_MAX, Int(40)},
                {opal::PR_VALUE, Int(12)}, {opal::PR_ORIENTATION, Int(orientation)}, {opal::PR_BARSIZE, Int(30)},
                {opal::PR_CAPTUREMASK, Flag(true)}, {opal::PR_LEFT, Int(40 * orientation)},
                {opal::PR_TOP, Int(kind == opal::LT_SLIDER ? 0 : 30)}, {opal::PR_HANDLEKEY, Flag(true)},
                {opal::PR_ONNOTIFY, Str("n.osb")}, {opal::PR_ONHOLD, Str("h.osb")}, {opal::PR_LARGECHANGE, Int(7)}});
      }
    }
    // Two gauges, with both the reverse flag and the orientation following the loop index (0 then
    // 1).
    for (int reverse = 0; reverse < 2; ++reverse) {
      s.Make(opal::LT_GAUGE, {{opal::PR_SOURCE, Str("check.bri")}, {opal::PR_MAX, Int(100)}, {opal::PR_VALUE, Int(70)},
                              {opal::PR_DELAY, Int(300)}, {opal::PR_DURATION, Int(40)}, {opal::PR_BARSIZE, Int(50)},
                              {opal::PR_REVERSE, Flag(reverse != 0)}, {opal::PR_ORIENTATION, Int(reverse)},
                              {opal::PR_TOP, Int(50)}});
    }
    s.Frames(2);
    opal::seeds::WriteSeed(dir + "/values.rec", s.Saved());
  }
  {
    TSeedStage s;
    // The edit's font height is given as −10, while the memo below uses 10.
    s.Make(opal::LT_EDIT, {{opal::PR_NAME, Str("e")}, {opal::PR_WIDTH, Int(60)}, {opal::PR_HEIGHT, Int(14)},
                           {opal::PR_FONTNAME, Str("Fake")}, {opal::PR_FONTHEIGHT, Int(-10)},
                           {opal::PR_TEXT, Str("ab\x83\x5C")}, {opal::PR_ONNOTIFY, Str("n.osb")}});
    // The memo is placed at top 20, below the edit, and holds four CRLF-separated lines with
    // alignment 2.
    s.Make(opal::LT_MEMO, {{opal::PR_NAME, Str("m")}, {opal::PR_TOP, Int(20)}, {opal::PR_WIDTH, Int(80)},
                           {opal::PR_HEIGHT, Int(30)}, {opal::PR_FONTNAME, Str("Fake")}, {opal::PR_FONTHEIGHT, Int(10)},
                           {opal::PR_HALIGN, Int(2)}, {opal::PR_TEXT, Str("one\r\ntwo\r\nthree\r\nfour")}});
    s.Frames(2);
    opal::seeds::WriteSeed(dir + "/texts.rec", s.Saved());
  }
  return 0;
}
