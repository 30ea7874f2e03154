// Button, Menu, MenuClose, Caption and CGCaption run by the interpreter on
// a page compiled from scenario text, and the check-mark and menu-line
// functions called from expressions.
#include <gtest/gtest.h>

#include <string>

#include "components/choice_components.h"
#include "components/opal_button.h"
#include "components/opal_label.h"
#include "components/opal_menu.h"
#include "components/cont_sel_list.h"
#include "components/opal_prev_menu.h"
#include "image_test_util.h"
#include "scenario/choice_funcs.h"
#include "scenario_host.h"

namespace opal {
namespace {

// ChoiceCommand joins a gtest fixture with TScenarioHost. Its constructor registers the choice
// components on the host's stage and registers the choice functions with a callback that returns
// that stage. RunPage stores scenario text as main.osb, starts it and advances a given number of
// frames. Each test writes scenario commands and any picture or menu files it needs, then checks
// the objects on the stage and the interpreter's variables, read back as text such as "int [] 1".
class ChoiceCommand : public ::testing::Test, public testing::TScenarioHost {
 protected:
  ChoiceCommand() {
    RegisterChoiceComponents(Stage);
    RegisterChoiceFuncs(Funcs, [this] { return &Stage; });
  }
  // A single frame is enough for the commands that finish at once. The MenuClose test passes 12
  // frames so that the Wait and the closing animation can run out.
  void RunPage(const std::string& utf8, int frames = 1) {
    Page("main.osb", utf8);
    Start("main.osb");
    Frames(frames);
  }
};

TEST_F(ChoiceCommand, CreatingCommandsMakeTheirKinds) {
  testing::TFrameSpec f;
  f.Width = 12, f.Height = 6;
  File("pic.bri", testing::BriFile({f}));
  // The scenario text carries a backslash and an n inside the Menu's PR_TEXT, and the menu ends
  // with two items. The CGCaption has two glyphs of 8×9.
  RunPage("+Button PR_NAME: \"b\" ; PR_SOURCE: \"pic.bri\" ; PR_TEXT: \"go\" ; PR_LEFT: 2\n"
          "+Menu PR_NAME: \"m\" ; PR_TEXT: \"a\\nb\" ; PR_ROWCOUNT: 2\n"
          "+Caption PR_NAME: \"l\" ; PR_TEXT: \"hi\"\n"
          "+CGCaption PR_NAME: \"g\" ; PR_TEXT: \"ab\" ; PR_GLYPHWIDTH: 8 ; PR_GLYPHHEIGHT: 9\n");
  auto* b = dynamic_cast<TOpalButton*>(Stage.FindObject("b"));
  auto* m = dynamic_cast<TOpalMenu*>(Stage.FindObject("m"));
  auto* l = dynamic_cast<TOpalLabel*>(Stage.FindObject("l"));
  auto* g = dynamic_cast<TOpalCGLabel*>(Stage.FindObject("g"));
  ASSERT_TRUE(b && m && l && g);
  EXPECT_EQ(b->Width(), 12) << "a button keeps its picture's size";
  EXPECT_EQ(b->Caption(), "go");
  EXPECT_EQ(m->PlayState, TOpalMenu::kOpening) << "Menu asks for the animated open";
  EXPECT_EQ(m->Count(), 2);
  EXPECT_EQ(l->FontHeight, 16) << "the creation default";
  // Two glyphs "ab" at PR_GLYPHWIDTH 8 give a width of 16; the height is PR_GLYPHHEIGHT 9.
  EXPECT_EQ(g->Width(), 16);
  EXPECT_EQ(g->Height(), 9);
}

TEST_F(ChoiceCommand, MenuCloseOfAMissingMenuGoesOn) {
  // Closing a menu that does not exist does not stop the page; the Calc after it still runs and
  // sets `after` to 1.
  RunPage("+VarNew after ; type: int ; value: 0\n"
          "+MenuClose \"gone\"\n"
          "+Calc after = 1\n");
  EXPECT_EQ(Var("after"), "int [] 1");
}

TEST_F(ChoiceCommand, MenuCloseClosesWithTheAnimation) {
  // The PR_ONCLOSED handler jumps to the label `closed` in main.osb. `heard` is made global there
  // so that it can still be read after the page exits.
  RunPage("+Menu PR_NAME: \"m\" ; PR_TEXT: \"a\" ; PR_ONCLOSED: \"main.osb:closed\"\n"
          "+MenuClose \"m\"\n"
          "Wait 200\n"
          "Exit TRUE\n"
          "Label closed\n"
          "+VarNew heard ; type: int ; value: 1 ; scope: global\n"
          "Exit TRUE\n",
          12);
  // After the animation the menu is gone and its closed handler has run.
  EXPECT_EQ(Stage.FindObject("m"), nullptr);
  EXPECT_EQ(Var("heard"), "int [] 1");
}

TEST_F(ChoiceCommand, CheckAndLineFunctions) {
  // SetCheck and GetCheck are tried on item 1 and on the out-of-range item 9. IndexOfMenu looks
  // for "three", which is written "Three" in the menu, and for "four", which is absent.
  RunPage("+Menu PR_NAME: \"m\" ; PR_TEXT: \"One\\nTwo\\nThree\"\n"
          "+VarNew a ; type: flag ; value: FALSE\n"
          "+VarNew b ; type: flag ; value: TRUE\n"
          "+VarNew n ; type: int ; value: 0\n"
          "+VarNew none ; type: int ; value: 0\n"
          "+VarNew x ; type: int ; value: 0\n"
          "+Calc x = SetCheck(\"m\", 1, TRUE)\n"
          "+Calc x = SetCheck(\"m\", 9, TRUE)\n"
          "+Calc a = GetCheck(\"m\", 1)\n"
          "+Calc b = GetCheck(\"m\", 9)\n"
          "+Calc n = IndexOfMenu(\"m\", \"three\")\n"
          "+Calc none = IndexOfMenu(\"m\", \"four\")\n");
  EXPECT_EQ(Var("a"), "bool [] TRUE");
  EXPECT_EQ(Var("b"), "bool [] FALSE");
  // "three" matches "Three", the third line at index 2, so the lookup ignores case; an absent line
  // gives -1.
  EXPECT_EQ(Var("n"), "int [] 2");
  EXPECT_EQ(Var("none"), "int [] -1");
}

TEST_F(ChoiceCommand, PreviewMenuItemFunctionsTakeIndicesOrNames) {
  testing::TFrameSpec f;
  // Paths use backslashes, as the scenario names them in PR_SOURCE.
  File("menus\\n.bri", testing::BriFile({f}));
  TContSelList file;
  file.Width = 100, file.Height = 20;
  // Three items: "start" has no group (0), while "load" and "12" are in group 2.
  for (const char* name : {"start", "load", "12"}) {
    TContSelButton& b = file.Items.emplace_back();
    b.Name = name;
    b.Normal = "n.bri";
    b.Group = file.Items.size() > 1 ? 2 : 0;
  }
  TMemoryStream bytes;
  // The menu file is written in its version-106 layout.
  file.Write(bytes, 106);
  File("menus\\m.menu", bytes.Bytes());
  RunPage("+PrevMenuNew PR_NAME: \"pm\" ; PR_SOURCE: \"menus\\m.menu\"\n"
          "+VarNew x ; type: int ; value: 0\n"
          "+VarNew e ; type: flag ; value: TRUE\n"
          "+VarNew v ; type: flag ; value: TRUE\n"
          "+VarNew g ; type: int ; value: 0\n"
          "+VarNew none ; type: int ; value: 5\n"
          "+VarNew sel ; type: flag ; value: FALSE\n"
          "+VarNew byNumber ; type: flag ; value: FALSE\n"
          "+VarNew plain ; type: flag ; value: TRUE\n"
          "+Calc x = SetEnabled(\"pm\", \"load\", FALSE)\n"
          "+Calc e = GetEnabled(\"pm\", 1)\n"
          "+Calc v = SetVisible(\"pm\", 1, FALSE)\n"
          "+Calc v = GetVisible(\"pm\", \"load\")\n"
          "+Calc g = GetGroupIndex(\"pm\", \"load\")\n"
          "+Calc none = GetGroupIndex(\"pm\", \"nothing\")\n"
          "+Calc sel = GetSelected(\"pm\", \"2\")\n"
          "+Calc byNumber = GetSelected(\"pm\", 2.0)\n"
          "+Calc x = SetSelected(\"pm\", 0, TRUE)\n"
          "+Calc plain = GetSelected(\"pm\", \"start\")\n");
  auto* pm = dynamic_cast<TOpalPrevMenu*>(Stage.FindObject("pm"));
  ASSERT_NE(pm, nullptr);
  EXPECT_EQ(pm->Count(), 3);
  EXPECT_EQ(Var("e"), "bool [] FALSE");
  EXPECT_EQ(Var("v"), "bool [] FALSE");
  EXPECT_EQ(Var("g"), "int [] 2");
  // `none` starts at 5 and ends at 0, so an absent name yields 0 rather than leaving the variable
  // unchanged.
  EXPECT_EQ(Var("none"), "int [] 0") << "an absent name is item -1, outside the items";
  // Item 1 ("load") was hidden just before, so item 2 ("12") is the first shown item of group 2
  // and reads as selected.
  EXPECT_EQ(Var("sel"), "bool [] TRUE") << "\"2\" is an index: the group's first shown item";
  // The number 2.0 reaches the same item as the string "2".
  EXPECT_EQ(Var("byNumber"), "bool [] TRUE");
  EXPECT_EQ(Var("plain"), "bool [] FALSE") << "an item without group is never selected";
  // SetSelected on the ungrouped item 0 still sets its flag, even though GetSelected on it reads
  // FALSE.
  EXPECT_TRUE(pm->SelectedFlags[0]);
}

}  // namespace
}  // namespace opal
