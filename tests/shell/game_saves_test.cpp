// The blocks of a saved game and of the status data on a live interpreter
// and stage: a slot read back gives the same slot again; a slot cut at any
// offset fails with the unusable-save message and no crash; a slot of
// version 106 is too old; status data without its "Status" prefix reads
// from byte 0; damaged slots are left out of the titles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/db_manager.h"
#include "platform/message_boxes.h"
#include "scenario_host.h"
#include "shell/game_saves.h"

namespace opal {
namespace {

class GameSaves : public ::testing::Test {
 protected:
  GameSaves() {
    host.Page("start.osb",
              "+VarNew counter ; type: int ; value: 5 ; scope: global\n"
              "+VarNew words ; type: string ; value: \"a\" ; scope: global\n"
              "+BoxNew PR_NAME: \"box\" ; PR_WIDTH: 20 ; PR_HEIGHT: 10 ; PR_COLOR: 255\n"
              "Call sub.osb ; arg: \"x\"\n"
              "+Calc counter = counter + 1\n"
              "Wait 100000\n");
    host.Page("sub.osb", "Wait 2000\n+Calc counter = counter + 10\n");
    host.Start("start.osb");
    host.Frames(5);
  }

  TSaveParts Parts() {
    return {&host.Stage, &host.History, &host.ReadMarks, &tables, &host.Vars, host.Calls.get(), &host.Cache,
            &host.Files, &boxes, &host.State};
  }
  TSaveLocation Here() { return {host.Dir / "save.dat", host.Dir / "save.dat"}; }

  testing::TScenarioHost host;
  TDBManager tables;
  TScriptedMessageBoxes boxes{nullptr};
};

TEST_F(GameSaves, ASlotReadBackGivesTheSameSlotAndTheWaitGoesOn) {
  TGameSaves saves(Parts(), Here());
  const std::vector<uint8_t> first = saves.SlotBytes("caption", "", 0);
  host.Frames(300);  // the wait ends
  EXPECT_EQ(host.Var("counter"), "int [] 16");
  TMemoryStream s(first);
  saves.LoadSlot(s);
  EXPECT_EQ(host.Var("counter"), "int [] 5");
  // Variables are written in the reverse of their table order: two rounds
  // give the first bytes again.
  const std::vector<uint8_t> second = saves.SlotBytes("caption", "", 0);
  TMemoryStream s2(second);
  saves.LoadSlot(s2);
  EXPECT_EQ(saves.SlotBytes("caption", "", 0), first);
  host.Frames(300);
  EXPECT_EQ(host.Var("counter"), "int [] 16");
}

TEST_F(GameSaves, ASlotCutAtAnyOffsetIsUnusableAndNothingCrashes) {
  TGameSaves saves(Parts(), Here());
  const std::vector<uint8_t> whole = saves.SlotBytes("caption", "", 0);
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    TMemoryStream s(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
    EXPECT_ANY_THROW(saves.LoadSlot(s)) << "cut at " << cut;
  }
  // Through save.dat: the unusable-save message, and the player stops.
  std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
  saves.File().Write({{"GAMESAVEDATA3", cut}});
  EXPECT_FALSE(saves.LoadGame(3));
  EXPECT_EQ(boxes.LastText, kSaveUnusable);
  EXPECT_TRUE(host.State.TerminateRequested);
  EXPECT_TRUE(saves.LoadFailed());
  // A pending save is not served over a slot after that.
  saves.RequestSave(4, "after", "", 0);
  saves.ServiceRequests();
  ASSERT_TRUE(saves.File().Open());
  EXPECT_FALSE(saves.File().Has("GAMESAVEDATA4"));
}

TEST_F(GameSaves, ASlotOfVersion106IsTooOldAndAMissingSlotDoesNothing) {
  TGameSaves saves(Parts(), Here());
  std::vector<uint8_t> old = saves.SlotBytes("old", "", 0);
  old[0] = 106;
  saves.File().Write({{"GAMESAVEDATA1", old}});
  EXPECT_FALSE(saves.LoadGame(2));
  EXPECT_EQ(boxes.Shown, 0);
  EXPECT_FALSE(saves.LoadGame(1));
  EXPECT_EQ(boxes.LastText, kSaveTooOld);
}

TEST_F(GameSaves, StatusDataWithoutItsPrefixIsReadFromByteZero) {
  TGameSaves saves(Parts(), Here());
  ASSERT_NE(host.Vars.Declare("kept", kTagInt, kScopeGlobal), nullptr);
  host.Vars.FindVar("kept")->Persistent = 1;
  host.Vars.FindVar("kept")->Value->SetAsInteger(77);
  TMemoryStream old;
  host.Vars.SaveStatusVars(old);  // what an old player wrote: the variables alone
  const std::vector<uint8_t> current = saves.StatusBytes();
  EXPECT_EQ(std::string(current.begin(), current.begin() + 9), "Status103");
  host.Vars.DeleteVar(host.Vars.FindVar("kept"));
  old.SetPosition(0);
  saves.LoadStatusBytes(old);
  EXPECT_EQ(host.Var("kept"), "int [] 77");
  host.Vars.DeleteVar(host.Vars.FindVar("kept"));
  TMemoryStream again(current);
  saves.LoadStatusBytes(again);
  EXPECT_EQ(host.Var("kept"), "int [] 77");
  EXPECT_EQ(again.Remaining(), 0);
}

TEST_F(GameSaves, TitlesComeFromEverySlotThatCanBeReadInFileOrder) {
  TGameSaves saves(Parts(), Here());
  ASSERT_TRUE(saves.SaveGame(5, "five", "", 0));
  ASSERT_TRUE(saves.SaveGame(2, "two", "", 0));
  EXPECT_FALSE(saves.SaveGame(3, "", "", 0));  // no caption, no save
  std::vector<uint8_t> cut = {138, 0, 0, 0, 50, 0, 0, 0, 'x'};
  saves.File().Write({{"GAMESAVEDATA9", cut}, {"GAMESAVEDATAx", {1, 2, 3}}});
  saves.RefreshSaveTitles();
  EXPECT_EQ(saves.Titles(), (TSaveTitleList{{5, "five"}, {2, "two"}}));
  EXPECT_EQ(saves.SaveTitle(2), "two");
  EXPECT_EQ(saves.SaveTitle(4), "");
}

}  // namespace
}  // namespace opal
