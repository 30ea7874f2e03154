// Preview menus: the menu file of every version (refusals, cut files, the
// text form), and the menu on a stage: items as child images, looks, group
// clicks, the wait for the click animations, keys, preloading, the saved
// record.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "choice_test_util.h"
#include "common/cp932.h"
#include "common/error.h"
#include "components/cont_sel_list.h"
#include "components/cont_sel_text.h"
#include "components/opal_prev_menu.h"
#include "stage/motion.h"

namespace opal {
namespace {

using testing::BriFile;
using testing::TFrameSpec;

// Short names for the TPropValue factories, used in the property lists of Open and the
// saved-record test.
const auto Int = &TPropValue::OfInt;
const auto Str = &TPropValue::OfStr;
const auto Flag = &TPropValue::OfFlag;

// Every field of a record that `version` stores gets a value made from its
// name; the others stay empty.
class TFiller : public TContSelFieldVisitor {
 public:
  // The version decides which fields get filled. The seed makes each item's values differ from the
  // others'.
  TFiller(int32_t version, int32_t seed) : Version_(version), Seed_(seed) {}
  void I32(const char* name, int32_t& v, int32_t since) override {
    // Only fields a version stores are touched. A field with a 4-character name gets 1*100+4-50 =
    // 54 at seed 1 and -46 at seed 0, so both negative and positive numbers go through the file.
    if (Version_ >= since) v = Seed_ * 100 + static_cast<int32_t>(std::string(name).size()) - 50;
  }
  void U8(const char*, uint8_t& v, int32_t since) override {
    // Seed + 1 keeps the byte away from zero: item 0 gets 1 and item 1 gets 2.
    if (Version_ >= since) v = static_cast<uint8_t>(Seed_ + 1);
  }
  void Str(const char* name, std::string& v, int32_t since) override {
    // Odd seeds end in ".bri". Even seeds end in two high bytes, a backslash and a quote, so the
    // text form has to escape and keep them.
    if (Version_ >= since) v = std::string(name) + std::to_string(Seed_) + (Seed_ % 2 ? ".bri" : "\x82\xA0\\\"q");
  }

 private:
  // Fixed at construction; every call of the visitor compares against Version_.
  int32_t Version_, Seed_;
};

// The menu claims `version` but may be written in another. The negative height checks that sizes
// are read signed.
TContSelList FullMenu(int32_t version, int items = 2) {
  TContSelList m;
  m.Version = version;
  // Comma operator: two assignments on one line.
  m.Width = 320, m.Height = -7;
  for (int i = 0; i < items; ++i) {
    TFiller filler(version, i);
    m.Items.emplace_back().Fields(filler);
  }
  return m;
}

// The written version may differ from m.Version, which lets a test drop the fields the target
// version lacks.
std::vector<uint8_t> Bytes(const TContSelList& m, int32_t version) {
  TMemoryStream s;
  m.Write(s, version);
  return s.Bytes();
}

// Read takes the version from the file's own header, so any written version can be parsed back.
TContSelList Parse(const std::vector<uint8_t>& bytes) {
  TMemoryStream s(bytes);
  TContSelList m;
  m.Read(s);
  return m;
}

// Turns a refusal into its message and a success into "read", so each case compares one string.
std::string Refusal(const std::string& bytes) {
  try {
    Parse(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  } catch (const EOpalError& e) {
    return e.what();
  }
  return "read";
}

TEST(PrevMenuFile, RefusesOtherMagicsAndVersionsInThePlayersWords) {
  // Twelve zero bytes complete a minimal file after a 15-character header. The item count sits in
  // the last four of them (offset 23, as the inflated-count case below shows), so a valid header
  // parses to an empty menu.
  const std::string tail(12, '\0');
  const struct {
    std::string Head;
    const char* Expected;
  } cases[] = {
      {"OpalPrevMenX106", TContSelList::kBadMagic}, {"Opal", TContSelList::kBadMagic},
      {"", TContSelList::kBadMagic},                {"OpalPrevMenu099", TContSelList::kBadVersion},
      {"OpalPrevMenu107", TContSelList::kBadVersion}, {"OpalPrevMenu1a3", TContSelList::kBadVersion},
      {"OpalPrevMenu10", TContSelList::kBadVersion},  {"OpalPrevMenu100", "read"},
      {"OpalPrevMenu106", "read"},
  };
  for (const auto& c : cases) {
    // Only full-length heads get the tail. "Opal", "" and the 14-character "OpalPrevMenu10" are
    // the whole file, so the magic and version checks must refuse before running out of bytes.
    const std::string bytes = c.Head.size() == 15 ? c.Head + tail : c.Head;
    EXPECT_EQ(Refusal(bytes), c.Expected) << c.Head;
  }
  // The messages are CP932 bytes; converting them to UTF-8 lets them be compared as readable text.
  EXPECT_EQ(cp932::ToUtf8(TContSelList::kBadMagic), "OpalPreviewMenu:このファイル形式には対応していません");
  EXPECT_EQ(cp932::ToUtf8(TContSelList::kBadVersion),
            "OpalPreviewMenu:このバージョンのファイル形式には対応していません");
}

TEST(PrevMenuFile, EveryVersionRoundTripsInBytesAndText) {
  // Walks every version the reader accepts, from the first to the last.
  for (int32_t v = kContSelFirstVersion; v <= kContSelLastVersion; ++v) {
    const TContSelList m = FullMenu(v);
    const std::vector<uint8_t> bytes = Bytes(m, v);
    // The binary form must parse back to an equal menu.
    EXPECT_EQ(Parse(bytes), m) << v;
    const std::string text = DumpContSelText(m);
    // The text form must parse back to the same menu.
    EXPECT_EQ(ReadContSelText(text), m) << text;
    // Dumping the parsed text must reproduce it character for character.
    EXPECT_EQ(DumpContSelText(ReadContSelText(text)), text);
    // With 0 as the version argument, text converts to the same bytes as writing the menu
    // directly.
    EXPECT_EQ(ContSelBytesOfText(text, 0), bytes);
  }
  // What a version lacks is neither read nor written.
  EXPECT_TRUE(Parse(Bytes(FullMenu(106), 100)).Items[0].Disabled.empty());
  EXPECT_EQ(Parse(Bytes(FullMenu(106), 105)).Items[1].DeselectEffect, "");
  // Written as 104, Group survives, which places Group at version 104 or earlier.
  EXPECT_EQ(Parse(Bytes(FullMenu(106), 104)).Items[1].Group, FullMenu(106).Items[1].Group);
  // Converting to 103 must refuse rather than silently drop a non-default Group that FullMenu
  // filled in.
  EXPECT_THROW(ContSelBytesOfText(DumpContSelText(FullMenu(104)), 103), EFormatError) << "Group would be lost";
  // A Group line in a 102 text is a field the version does not have.
  EXPECT_THROW(ReadContSelText("OpalPrevMenu 102\nitem\nGroup 1\n"), EFormatError);
  // An unknown field name is refused, not skipped.
  EXPECT_THROW(ReadContSelText("OpalPrevMenu 106\nitem\nColour 1\n"), EFormatError);
  EXPECT_THROW(ReadContSelText("OpalPrevMenu 106\nName \"x\"\n"), EFormatError) << "a field before any item";
}

TEST(PrevMenuFile, CutOrInflatedFilesFailClearly) {
  // Every proper prefix, the empty one included, must end in an EOpalError rather than a partial
  // menu.
  const std::vector<uint8_t> whole = Bytes(FullMenu(106), 106);
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    EXPECT_THROW(Parse(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))),
                 EOpalError)
        << "cut at " << cut;
  }
  // A count or a length far beyond the bytes left is refused before any
  // allocation.
  std::vector<uint8_t> counted = whole;
  // Bytes 23 to 26 become FF FF FF 7F: as a little-endian int32 the item count reads 0x7FFFFFFF,
  // far more items than the remaining bytes could hold.
  counted[15 + 8] = 0xFF, counted[15 + 9] = 0xFF, counted[15 + 10] = 0xFF, counted[15 + 11] = 0x7F;
  EXPECT_THROW(Parse(counted), EFormatError);
  std::vector<uint8_t> long_name = whole;
  const size_t normal = 15 + 12 + 8;  // the first string's length
  // Byte 3 of the first string's length is its top byte in little-endian order; 0x7F makes the
  // length at least 0x7F000000.
  long_name[normal + 3] = 0x7F;
  EXPECT_THROW(Parse(long_name), EOpalError);
}

TEST(PrevMenuFile, NamesResolveAgainstTheMenusFolder) {
  const struct {
    const char* Folder;
    const char* Name;
    const char* Resolved;
  } cases[] = {
      {"menus\\top\\", "a.bri", "menus\\top\\a.bri"},
      {"menus\\top\\", "..\\a.bri", "menus\\a.bri"},
      {"menus\\top\\", "..\\..\\..\\a.bri", "a.bri"},
      {"\\\\srv\\share\\", "..\\..\\a.bri", "\\\\srv\\share\\a.bri"},
      {"c:\\games\\", "..\\..\\a.bri", "c:\\a.bri"},
      {"menus\\", "\\abs.bri", "\\abs.bri"},
      {"menus\\", "d:x.bri", "d:x.bri"},
      {"menus\\", "x", "x"},
      {"", "a.bri", "a.bri"},
  };
  // Each "..\" drops one folder of the base. Climbing past the top stops at the start of a
  // relative path, at a UNC share or at a drive. A name that begins with a backslash or a drive is
  // kept as it is.
  for (const auto& c : cases) EXPECT_EQ(ResolveContSelName(c.Folder, c.Name), c.Resolved) << c.Folder << c.Name;
  // The folder keeps its trailing backslash so that names can be appended to it directly; a bare
  // file name has no folder.
  EXPECT_EQ(ContSelFolder("menus\\top\\m.menu"), "menus\\top\\");
  EXPECT_EQ(ContSelFolder("m.menu"), "");
}

// --- the menu on a stage ---

constexpr uint32_t kNormal = 0x0000C0, kHover = 0x00C000, kDisabled = 0x404040, kSelected = 0xC0C000;
// The colours are pairwise distinct, so At() tells which picture a pixel came from.
constexpr uint32_t kClick = 0xC00000, kEffect = 0xFFFFFF, kLeave = 0x800080;

// Frame i of a picture is a 20x20 square of colour + i, shown for `time` ms. Example: c.bri has 2
// frames of 50 ms and ends after 100 ms, and e.bri has 4 frames and ends after 200 ms.
std::vector<uint8_t> Pic(uint32_t colour, int frames = 1, int32_t time = 50) {
  std::vector<TFrameSpec> specs(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    specs[static_cast<size_t>(i)].Width = specs[static_cast<size_t>(i)].Height = 20;
    specs[static_cast<size_t>(i)].Pixel = [colour, i](int32_t, int32_t) { return colour + static_cast<uint32_t>(i); };
    specs[static_cast<size_t>(i)].Time = time;
  }
  return BriFile(specs);
}

// Item i of the fixture menus stands at (10 + 30 i, 10) and shows n.bri.
TContSelButton Item(const char* name, int i) {
  TContSelButton b;
  b.Name = name;
  b.X = 10 + 30 * i, b.Y = 10;
  b.Normal = "n.bri", b.Hover = "h.bri", b.Disabled = "d.bri", b.Selected = "s.bri";
  // Effects stand below their item, at y 40, so they never cover the item pixels the tests sample.
  b.EffectX = b.X, b.EffectY = 40;
  return b;
}

// A stage whose files hold every fixture picture under "menus\", the folder the menu file lives
// in.
struct TMenuStage : testing::TChoiceStage {
  TMenuStage() {
    for (auto [name, bytes] : {std::pair{"n.bri", Pic(kNormal)}, {"h.bri", Pic(kHover)}, {"d.bri", Pic(kDisabled)},
                               {"s.bri", Pic(kSelected)}, {"c.bri", Pic(kClick, 2)}, {"e.bri", Pic(kEffect, 4)},
                               {"l.bri", Pic(kLeave, 2)}})
      Files.Files[std::string("menus\\") + name] = bytes;
  }
  // Each call rewrites m.menu, a 200x80 menu, and makes a new menu object with every script and
  // key handling switched on.
  TOpalPrevMenu* Open(std::vector<TContSelButton> items, int32_t version = 106) {
    TContSelList file;
    file.Width = 200, file.Height = 80;
    file.Items = std::move(items);
    Files.Files["menus\\m.menu"] = Bytes(file, version);
    Menu = Make<TOpalPrevMenu>(LT_PREVMENU, {{PR_NAME, Str("m")},
                                             {PR_SOURCE, Str("menus\\m.menu")},
                                             {PR_ONSELECT, Str("sel.osb")},
                                             {PR_ONMAPIN, Str("in.osb")},
                                             {PR_ONMAPOUT, Str("out.osb")},
                                             {PR_ONPLAYEND, Str("end.osb")},
                                             {PR_HANDLEKEY, Int(1)}});
    return Menu;
  }
  // The picture item i shows ("" for none) without the folder.
  std::string Look(int32_t i) const {
    // Drops everything up to the first backslash, so "menus\h.bri" compares as "h.bri".
    const std::string s = Menu->Items.Item(i)->Source();
    return s.empty() ? s : s.substr(s.find('\\') + 1);
  }
  std::string EffectLook(int32_t i) const {
    const TOpalPrevImages* e = Menu->Items.Effect(i);
    // "-" marks an item with no effect image at all, which differs from an effect with an empty
    // source.
    return e == nullptr ? "-" : e->Source().substr(e->Source().find('\\') + 1);
  }
  // For item 1 this gives 45, five pixels inside its 20-pixel-wide span of 40 to 60.
  int32_t X(int32_t i) const { return 10 + 30 * i + 5; }
  // A full press and release at the item, so hover, down and up all run in order.
  void Click(int32_t i) {
    MoveTo(X(i), 15);
    Down();
    Up();
  }
  std::vector<uint8_t> Kinds() const {
    std::vector<uint8_t> kinds;
    // The queued event kinds in the order they were raised.
    for (const TTimerData& t : Stage.Events.Items) kinds.push_back(t.Kind);
    return kinds;
  }
  TOpalPrevMenu* Menu = nullptr;
};

TEST(PrevMenu, ItemsAreChildImagesOfTheMenu) {
  TMenuStage s;
  TContSelButton a = Item("start", 0), b = Item("quit", 1);
  b.Normal = "..\\top.bri";
  b.CaptureMask = 1;
  b.Cursor = "hand.cur";
  TOpalPrevMenu* m = s.Open({a, b});
  EXPECT_EQ(m->Width(), 200);
  EXPECT_EQ(m->Height(), 80);
  // The count and the text come from the file: the names joined with CRLF.
  EXPECT_EQ(GetPropValue(*m, PR_COUNT).Int, 2);
  EXPECT_EQ(GetPropValue(*m, PR_TEXT).Str, "start\r\nquit");
  ASSERT_EQ(m->ChildCount(), 2);
  const TOpalPrevImages* second = m->Items.Item(1);
  EXPECT_EQ(second->GetParent(), m);
  // Item 1 stands at 10 + 30 * 1 = 40, relative to the menu.
  EXPECT_EQ(second->Left(), 40);
  EXPECT_EQ(second->Source(), "top.bri") << "..\\ climbs out of the menu's folder";
  EXPECT_EQ(second->Cursor, "menus\\hand.cur");
  EXPECT_TRUE(second->CaptureMask);
  EXPECT_TRUE(second->Repeat);
  EXPECT_TRUE(second->HasSystemName()) << "items are not saved as objects of their own";
  // The system name starts with \001, the menu's name and \001.
  EXPECT_EQ(second->Name().rfind(std::string("\001m\001"), 0), 0u);
  EXPECT_EQ(m->IndexOfName("quit"), 1);
  EXPECT_EQ(m->IndexOfName("Quit"), -1) << "names compare exactly";
  s.Redraw();
  // (12, 12) lies inside item 0, which spans 10 to 30.
  EXPECT_EQ(s.At(12, 12), kNormal);

  // A new source replaces the items; an unknown one leaves none.
  SetPropValue(*m, PR_SOURCE, Str("menus\\none.menu"));
  // One update with zero elapsed time lets the change of source take effect.
  s.Stage.Update(0);
  EXPECT_EQ(m->Count(), 0);
  EXPECT_EQ(m->ChildCount(), 0);
  EXPECT_EQ(m->Width(), 0);
  // A bad file is the scripts' error; the menu keeps no items.
  s.Files.Files["menus\\bad.menu"] = {'x'};
  // The parse error reaches the caller who set the property, after the old items are already gone.
  EXPECT_THROW(SetPropValue(*m, PR_SOURCE, Str("menus\\bad.menu")), EFormatError);
  EXPECT_EQ(m->Count(), 0);
}

TEST(PrevMenu, HoverLooksAndEventsFollowThePointer) {
  TMenuStage s;
  TContSelButton a = Item("a", 0), b = Item("b", 1);
  a.Leave = "l.bri", a.HoverEffect = "e.bri";
  TOpalPrevMenu* m = s.Open({a, b});
  s.MoveTo(s.X(0), 15);
  EXPECT_EQ(m->Hover, 0);
  EXPECT_EQ(s.Look(0), "h.bri");
  EXPECT_EQ(s.EffectLook(0), "e.bri");
  EXPECT_TRUE(m->Items.Effect(0)->Repeat);
  s.MoveTo(s.X(1), 15);
  // Item 0 now has a leave picture, so it plays that picture once instead of returning to normal.
  EXPECT_EQ(s.Look(0), "l.bri");
  EXPECT_FALSE(m->Items.Item(0)->Repeat) << "the leave picture plays once";
  EXPECT_EQ(s.EffectLook(0), "-") << "no leave effect: the hover effect goes";
  // Events in order: entering a, leaving a, entering b. Each event carries the item's name and its
  // index.
  EXPECT_EQ(s.Kinds(), (std::vector<uint8_t>{TOpalPrevMenu::kMapInEvent, TOpalPrevMenu::kMapOutEvent,
                                             TOpalPrevMenu::kMapInEvent}));
  EXPECT_EQ(s.Stage.Events.Items[1].Args, (std::vector<std::string>{"a", "0"}));
  EXPECT_EQ(s.Stage.Events.Items[2].Args, (std::vector<std::string>{"b", "1"}));
  // The point (150, 60) lies inside the 200x80 menu but right of the last item, which ends at 60.
  s.MoveTo(150, 60);  // inside the menu, over no item
  EXPECT_EQ(m->Hover, -1);
  EXPECT_NE(s.Stage.Hovered(), m) << "the pointer passes through the menu between items";
  m->SetEnabled(1, false);
  EXPECT_EQ(s.Look(1), "d.bri");
  EXPECT_EQ(m->HitTest(s.X(1), 15, 1), nullptr) << "a disabled item does not take the pointer";
  EXPECT_EQ(m->HitTest(s.X(0), 15, 1), m);
}

TEST(PrevMenu, ClicksInGroups) {
  TMenuStage s;
  TContSelButton a = Item("a", 0), b = Item("b", 1), c = Item("c", 2), d = Item("d", 3);
  a.Group = b.Group = 1;
  c.Group = d.Group = -1;
  TOpalPrevMenu* m = s.Open({a, b, c, d});
  // A positive group starts with its first item selected; the negative group of c and d starts
  // with none.
  EXPECT_TRUE(m->GetSelected(0)) << "a radio group selects its first item by default";
  EXPECT_FALSE(m->GetSelected(1));
  EXPECT_EQ(s.Look(0), "s.bri");
  EXPECT_FALSE(m->GetSelected(2)) << "a negative group may have none";

  // The selected item of a positive group: nothing happens.
  s.Click(0);
  s.Run(100);  // its one-shot picture ends
  s.Stage.Events.Items.clear();
  // Sentinel values: if no choice is written, they stay as they are.
  s.Vars.SelStr = "old", s.Vars.SelIndex = 9;
  s.Click(0);
  s.Run(100);
  EXPECT_TRUE(s.Kinds().empty());
  EXPECT_EQ(s.Vars.SelStr, "old");
  EXPECT_EQ(s.Vars.SelIndex, 9);
  s.Click(1);
  s.Run(100);
  EXPECT_TRUE(m->GetSelected(1));
  EXPECT_FALSE(m->GetSelected(0)) << "the selection moved";
  EXPECT_EQ(s.Look(0), "n.bri");
  EXPECT_EQ(s.Vars.SelStr, "b");
  s.Stage.Events.Items.clear();
  s.Click(1);
  EXPECT_TRUE(s.Kinds().empty());

  // A negative group toggles and moves.
  const struct {
    int32_t Click;
    bool Selected2, Selected3;
  } clicks[] = {{2, true, false}, {2, false, false}, {2, true, false}, {3, false, true}};
  for (const auto& c : clicks) {
    s.Click(c.Click);
    s.Run(100);
    EXPECT_EQ(m->GetSelected(2), c.Selected2) << "click on " << c.Click;
    EXPECT_EQ(m->GetSelected(3), c.Selected3) << "click on " << c.Click;
    EXPECT_EQ(s.Vars.SelIndex, c.Click) << "a toggle is a choice";
  }
  EXPECT_EQ(s.Look(2), "n.bri");
  EXPECT_EQ(s.Look(3), "s.bri");
  EXPECT_EQ(GetPropValue(*m, PR_COUNT).Int, 4);
  EXPECT_EQ(m->GetGroupIndex(3), -1);
}

TEST(PrevMenu, PlayEndWaitsForBothClickAnimationsCountingEachOnce) {
  TMenuStage s;
  TContSelButton a = Item("a", 0), b = Item("b", 1);
  a.Click = "c.bri";       // 2 frames of 50 ms
  a.ClickEffect = "e.bri";  // 4 frames of 50 ms
  TOpalPrevMenu* m = s.Open({a, b});
  s.Click(0);
  // Two animations are outstanding: the click picture and the click effect.
  EXPECT_EQ(m->Pending, 2);
  EXPECT_EQ(s.Look(0), "c.bri");
  EXPECT_EQ(s.Kinds().back(), TOpalPrevMenu::kSelectEvent);
  int32_t elapsed = 0;
  // Steps of 10 ms, capped at one second so a Pending that never drops cannot hang the test.
  while (m->Pending > 0 && elapsed < 1000) {
    s.Stage.Update(10);
    elapsed += 10;
    // The click picture stands on its last frame from 100 ms on and says so
    // at every update; it must not count down a second time.
    if (elapsed < 190) {
      EXPECT_GE(m->Pending, 1) << "at " << elapsed << " ms";
    }
  }
  // The effect's four frames of 50 ms end only around 200 ms, after the click picture's 100 ms.
  EXPECT_GE(elapsed, 190) << "the effect's four frames";
  EXPECT_EQ(s.Kinds().back(), TOpalPrevMenu::kPlayEndEvent);
  EXPECT_EQ(s.Stage.Events.Items.back().Args, (std::vector<std::string>{"a", "0"}));
  EXPECT_EQ(s.EffectLook(0), "-") << "a finished effect goes";

  // Without click picture and effect the play-end follows the select at once.
  s.Stage.Events.Items.clear();
  s.Click(1);
  // Item b has no click picture and no effect, so PlayEnd is queued in the same click, right after
  // Select.
  EXPECT_EQ(s.Kinds(), (std::vector<uint8_t>{TOpalPrevMenu::kMapOutEvent, TOpalPrevMenu::kMapInEvent,
                                             TOpalPrevMenu::kSelectEvent, TOpalPrevMenu::kPlayEndEvent}));
}

TEST(PrevMenu, WhileTheClickPlaysMovesChangeNothingAndADownCutsItShort) {
  TMenuStage s;
  TContSelButton a = Item("a", 0), b = Item("b", 1);
  a.Click = "c.bri";
  TOpalPrevMenu* m = s.Open({a, b});
  s.Click(0);
  ASSERT_EQ(m->Pending, 1);
  s.MoveTo(s.X(1), 15);
  // The hover stays on a while a's click plays.
  EXPECT_EQ(m->Hover, 0) << "the hover is held";
  EXPECT_EQ(s.Look(1), "n.bri");
  s.Stage.Events.Items.clear();
  s.Down();
  EXPECT_EQ(m->Pending, 0);
  // The down first ends the play (PlayEnd) and only then moves the hover from a to b.
  EXPECT_EQ(s.Kinds(), (std::vector<uint8_t>{TOpalPrevMenu::kPlayEndEvent, TOpalPrevMenu::kMapOutEvent,
                                             TOpalPrevMenu::kMapInEvent}));
  EXPECT_EQ(m->Hover, 1);
  s.Up();
  EXPECT_EQ(s.Vars.SelStr, "b") << "the down on b was a click on b";
}

TEST(PrevMenu, KeysWrapOverHiddenItems) {
  TMenuStage s;
  TOpalPrevMenu* m = s.Open({Item("a", 0), Item("b", 1), Item("c", 2), Item("d", 3)});
  s.Stage.SetFocus(m);
  m->SetShown(0, false);
  m->SetShown(3, false);
  EXPECT_EQ(s.Look(0), "");
  EXPECT_FALSE(m->Items.Item(0)->Visible());
  const struct {
    int32_t Key;
    int32_t Hover;
  } steps[] = {{40, 1}, {40, 2}, {40, 1}, {38, 2}, {37, 1}, {38, 2}, {39, 1}};
  for (const auto& step : steps) {
    s.Key(step.Key);
    EXPECT_EQ(m->Hover, step.Hover) << "key " << step.Key;
  }
  // Keys 13 and 32 choose the hovered item, here b.
  s.Key(13);
  EXPECT_EQ(s.Vars.SelStr, "b");
  m->SetEnabled(1, false);
  s.Vars.SelStr.clear();
  s.Key(32);
  EXPECT_EQ(s.Vars.SelStr, "") << "a disabled item is not chosen";
  m->SetShown(1, false);
  m->SetShown(2, false);
  s.Stage.Events.Items.clear();
  s.Key(40);
  EXPECT_TRUE(s.Kinds().empty()) << "no shown item: no reaction at all";
}

TEST(PrevMenu, WithoutDisabledPicturesDisablingLeavesTheItemBlank) {
  TMenuStage s;
  TOpalPrevMenu* m = s.Open({Item("a", 0), Item("b", 1)}, 100);
  // Version 100 stores no disabled picture, so the field reads empty.
  EXPECT_EQ(m->Items.Data[0].Button.Disabled, "") << "version 100 stores none";
  m->SetEnabled(0, false);
  EXPECT_EQ(s.Look(0), "");
  s.Redraw();
  // A blank item leaves the pixel at 0, nothing drawn.
  EXPECT_EQ(s.At(12, 12), 0u);
  m->SetSelected(1, true);
  EXPECT_EQ(s.Look(1), "") << "no selected picture before version 104";
  EXPECT_FALSE(m->GetSelected(1)) << "an item without group never counts as selected";
  // An index outside the items reads as not enabled.
  EXPECT_FALSE(m->GetEnabled(7));
  m->SetEnabled(-1, true);  // outside the items: nothing
}

// A motion loader whose films name each other and themselves.
class TLoopingFilms : public TMotionLoader {
 public:
  // Every load is recorded, and every film names A.OMT, b.omt and n.bri. The loops go from a to b,
  // from b to itself, and from A back to a.
  std::unique_ptr<TMotionSource> LoadMotion(const std::string& file) override {
    Loaded.push_back(file);
    class TSource : public TTrackMotionSource {
     public:
      std::vector<std::string> PictureFiles() const override { return Files; }
      std::vector<std::string> Files;
    };
    auto source = std::make_unique<TSource>();
    source->Files = {"menus\\A.OMT", "menus\\b.omt", "menus\\n.bri"};
    return source;
  }
  std::vector<std::string> Loaded;
};

TEST(PrevMenu, FilmsThatReachThemselvesArePreloadedOnce) {
  TMenuStage s;
  TLoopingFilms films;
  s.Services.Motions = &films;
  TContSelButton a = Item("a", 0);
  a.HoverEffect = "a.omt";
  TOpalPrevMenu* m = s.Open({a});
  // a.omt is loaded once even though A.OMT is reached again, which shows the films are compared
  // without regard to case.
  EXPECT_EQ(films.Loaded, (std::vector<std::string>{"menus\\a.omt", "menus\\b.omt"}));
  // The preloaded set keys its names in upper case.
  EXPECT_EQ(m->Items.Preloaded.count("MENUS\\N.BRI"), 1u);
  // The held pictures go with the source.
  const size_t held = m->Items.Held.size();
  EXPECT_GT(held, 0u);
  SetPropValue(*m, PR_SOURCE, Str(""));
  EXPECT_TRUE(m->Items.Held.empty());
}

TEST(PrevMenu, SavedRecordKeepsFlagsByVersion) {
  TMenuStage s;
  TContSelButton a = Item("a", 0), b = Item("b", 1), c = Item("c", 2);
  b.Group = c.Group = -2;
  TOpalPrevMenu* m = s.Open({a, b, c});
  // Putting the menu under the active base makes it part of the stage's saved record.
  m->SetParent(s.Stage.ActiveBase());
  SetPropValue(*m, PR_AUTOSCRAP, Flag(true));
  SetPropValue(*m, PR_ONIDLE, Str("idle.osb"));
  m->SetEnabled(0, false);
  m->SetShown(1, false);
  m->SetSelected(2, true);

  // The whole stage: the items come from the file again, not from the record.
  TMemoryStream out;
  s.Stage.SaveToStream(out);
  TMenuStage t;
  t.Files.Files = s.Files.Files;
  TMemoryStream in(out.Bytes());
  t.Stage.LoadFromStream(in, kSaveVersion);
  auto* loaded = dynamic_cast<TOpalPrevMenu*>(t.Stage.FindObject("m"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->ChildCount(), 3);
  EXPECT_TRUE(loaded->AutoScrap);
  EXPECT_EQ(loaded->OnIdle, "idle.osb");
  TMemoryStream again;
  t.Stage.SaveToStream(again);
  // Saving the loaded stage again must produce the same bytes.
  EXPECT_EQ(again.Bytes(), out.Bytes());

  // Older records lack the later flag arrays (each 4 + 3 bytes here).
  const struct {
    int32_t Version;
    int Arrays;
    bool Enabled0, Shown1, Selected2;
  } cases[] = {{kSaveVersion, 3, false, false, true},
               {135, 2, false, false, false},
               {131, 1, false, true, false},
               {126, 0, true, true, false}};
  for (const auto& k : cases) {
    std::vector<uint8_t> record = testing::RecordAs(*m, k.Version);
    // Each array is a 4-byte count and 3 flag bytes, so version 131 cuts 2 * 7 = 14 bytes.
    record.resize(record.size() - static_cast<size_t>(7 * (3 - k.Arrays)));
    TMenuStage u;
    u.Files.Files = s.Files.Files;
    auto* menu = u.Stage.Create<TOpalPrevMenu>();
    TMemoryStream r(record);
    menu->LoadFromStream(r, k.Version);
    // The record for each version must be read to its last byte.
    EXPECT_EQ(r.Remaining(), 0) << k.Version;
    EXPECT_EQ(menu->GetEnabled(0), k.Enabled0) << k.Version;
    EXPECT_EQ(menu->GetShown(1), k.Shown1) << k.Version;
    EXPECT_EQ(menu->GetSelected(2), k.Selected2) << k.Version;
  }

  // A selected-flag array longer than the items applies to the items; one
  // longer than the record is refused before anything is allocated.
  TMemoryStream rec;
  m->SaveToStream(rec);
  // Drops the selected-flag array, the last 7 bytes, so the lambda can write its own.
  const std::vector<uint8_t> head(rec.Bytes().begin(), rec.Bytes().end() - 7);
  auto withSelected = [&](int32_t count, int32_t given) {
    TMemoryStream x(head);
    x.SetPosition(static_cast<int64_t>(head.size()));
    WriteInt32(x, count);
    // Only index 2 gets a set flag.
    for (int32_t i = 0; i < given; ++i) WriteByte(x, i == 2);
    x.SetPosition(0);
    return x;
  };
  TMenuStage v;
  v.Files.Files = s.Files.Files;
  // Five flags for three items: the extra two are read past, and item 2 is still selected.
  TMemoryStream longer = withSelected(5, 5);
  auto* menu = v.Stage.Create<TOpalPrevMenu>();
  menu->LoadFromStream(longer, kSaveVersion);
  EXPECT_TRUE(menu->GetSelected(2));
  // A count of 0x7FFFFFFF with only 2 bytes behind it must fail as a stream error.
  TMemoryStream hostile = withSelected(0x7FFFFFFF, 2);
  EXPECT_THROW(v.Stage.Create<TOpalPrevMenu>()->LoadFromStream(hostile, kSaveVersion), EStreamError);
}

}  // namespace
}  // namespace opal
