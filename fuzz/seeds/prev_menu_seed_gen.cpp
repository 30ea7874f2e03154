// Writes the seed files of prev_menu_record_fuzz with the project's own
// writers: stages holding the preview menu of seeds/ui_files.h, one fresh,
// one with items disabled, hidden and selected, hovered and in the middle of
// a click's animations, one as an older version wrote it; each file is a
// version byte (version − 100) and the stage's saved record.
//   prev_menu_seed_gen DIR
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "components/brio_collection.h"
#include "components/choice_components.h"
#include "components/image_components.h"
#include "components/opal_prev_menu.h"
#include "expr/param_collection.h"
#include "seed_file.h"
#include "stage/base_list.h"
#include "stage/opal_base.h"
#include "storage/stream.h"
#include "ui_files.h"

namespace {

struct TSeedStage {
  std::map<std::string, std::vector<uint8_t>> Files = opal::seeds::UiFiles();
  opal::TBrioCollection Cache;
  opal::TParamCollection Vars;
  opal::TStageServices Services;
  opal::TOpalBaseList Stage{Services};
  opal::TOpalPrevMenu* Menu = nullptr;
  TSeedStage() {
    Cache.Knows = [this](std::string_view name) { return Files.contains(std::string(name)); };
    Cache.Reader = [this](std::string_view name, opal::TStream& out) {
      const auto& bytes = Files.at(std::string(name));
      out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    };
    Services.ImageCache = &Cache;
    Services.Vars = &Vars;
    Stage.SetSize(96, 64);
    opal::RegisterImageComponents(Stage);
    opal::RegisterChoiceComponents(Stage);
    Menu = Stage.Create<opal::TOpalPrevMenu>();
    Menu->SetName("pm");
    Menu->SetParent(Stage.ActiveBase());
    Menu->SetSource("m.menu");
    Menu->OnSelect = "s.osb", Menu->OnPlayEnd = "e.osb", Menu->OnMapIn = "i.osb", Menu->OnMapOut = "o.osb";
    Menu->HandleKey = true;
  }
  std::vector<uint8_t> Saved(int32_t version = opal::kSaveVersion) {
    opal::TMemoryStream s;
    Stage.SaveToStream(s);
    std::vector<uint8_t> bytes(s.Bytes().size() + 1);
    bytes[0] = static_cast<uint8_t>(version - 100);
    std::copy(s.Bytes().begin(), s.Bytes().end(), bytes.begin() + 1);
    return bytes;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: prev_menu_seed_gen DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  {
    TSeedStage s;
    opal::seeds::WriteSeed(dir + "/fresh.rec", s.Saved());
  }
  {
    TSeedStage s;
    s.Menu->SetEnabled(1, false);
    s.Menu->SetShown(2, false);
    s.Menu->SetSelected(3, true);
    s.Menu->AutoScrap = true;
    s.Menu->SetHover(0);
    s.Menu->Choose(0);
    s.Stage.Update(10);
    opal::seeds::WriteSeed(dir + "/flags.rec", s.Saved());
    // Read as version 130: the shown and selected arrays are taken for what
    // follows the record.
    opal::seeds::WriteSeed(dir + "/older.rec", s.Saved(130));
  }
  return 0;
}
