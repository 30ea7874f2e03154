// A small game for the save fuzz targets and their seed generator: pages
// compiled into a data folder, an interpreter standing in a called page's
// wait, a box, a message window mid-reveal and history entries, and the
// saves over them.
#pragma once

#include <memory>

#include "db/db_manager.h"
#include "platform/message_boxes.h"
#include "scenario_host.h"
#include "shell/game_saves.h"

namespace opal::fuzzing {

class TSaveWorld {
 public:
  TSaveWorld() {
    Host.Page("start.osb",
              "+VarNew counter ; type: int ; value: 5 ; scope: global\n"
              "+VarNew words ; type: string ; value: \"a\" ; scope: global\n"
              "+BoxNew PR_NAME: \"box\" ; PR_WIDTH: 20 ; PR_HEIGHT: 10 ; PR_COLOR: 255\n"
              "+MesNew PR_NAME: \"msg\" ; PR_WIDTH: 60 ; PR_HEIGHT: 30 ; PR_FONTHEIGHT: 12 ; PR_DELAY: 100\n"
              "TextIns \"First.<CLEAR>A slow second page.\" ; window: \"msg\" ; read: TRUE\n"
              "Call sub.osb ; arg: \"x\" ; result: counter\n"
              "Wait 100000\n");
    Host.Page("sub.osb", "Wait 2000\nExit 3\n");
    Host.Start("start.osb");
    Host.Frames(20);
    Tables.CreateTable("items", kDBGameTables);
    Tables.AddField("id", kDBInteger, 0);
    Tables.CurrentTable()->Append();
    Tables.CreateTable("flags", kDBStatusTables);
    Tables.AddField("seen", kDBBoolean, 0);
    Saves = std::make_unique<TGameSaves>(
        TSaveParts{&Host.Stage, &Host.History, &Host.ReadMarks, &Tables, &Host.Vars, Host.Calls.get(), &Host.Cache,
                   &Host.Files, &Boxes, &Host.State},
        TSaveLocation{Host.Dir / "save.dat", Host.Dir / "save.dat"});
  }

  testing::TScenarioHost Host;
  TDBManager Tables;
  TScriptedMessageBoxes Boxes{nullptr};
  std::unique_ptr<TGameSaves> Saves;
};

}  // namespace opal::fuzzing
