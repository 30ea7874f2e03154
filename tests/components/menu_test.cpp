// The menu and its list box: geometry and the automatic size, item hit
// tests, the top index, keys, the scroll bar's repeat, the open/close
// machine, choices and dismissals, check marks and the saved record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "choice_test_util.h"
#include "components/opal_menu.h"
#include "storage/stream.h"

namespace opal {
namespace {

using testing::BriFile;
using testing::TChoiceStage;
using testing::TFrameSpec;

const auto Int = &TPropValue::OfInt;
const auto Str = &TPropValue::OfStr;
const auto Flag = &TPropValue::OfFlag;

// A frame of w × h in a single colour.
TFrameSpec Box(int32_t w, int32_t h, uint32_t colour = 0x406080) {
  TFrameSpec f;
  f.Width = w, f.Height = h;
  f.Pixel = [colour](int32_t, int32_t) { return colour; };
  return f;
}

// Frame pieces: left column 5 wide, right 6, top row 3 high, bottom 2.
const char* const kPieceFiles[9] = {"tl.bri", "t.bri", "tr.bri", "l.bri", "c.bri", "r.bri", "bl.bri", "b.bri", "br.bri"};
// Piece i takes its width from column i % 3 and its height from row i / 3, so corners and edges
// line up.
constexpr int32_t kPieceW[3] = {5, 4, 6}, kPieceH[3] = {3, 4, 2};

struct TMenuStage : TChoiceStage {
  // Besides the nine pieces, the stage holds a 56 × 8 scroll picture and a 20 × 6 check picture.
  TMenuStage() {
    for (int i = 0; i < 9; ++i) Files.Files[kPieceFiles[i]] = BriFile({Box(kPieceW[i % 3], kPieceH[i / 3])});
    Files.Files["scroll.bri"] = BriFile({Box(56, 8, 0xA0A0A0)});
    Files.Files["check.bri"] = BriFile({Box(20, 6, 0xFFFF00)});
  }
  // Builds menu "m" with Border 2, MarginY 3, LineSpace 4, font height 16 and RowCount 2. The nine
  // frame pieces are attached unless `pieces` is false, and `extra` overrides everything.
  // Update(0) runs once so sizes are computed before the test reads them.
  TOpalMenu* Menu(const std::string& items, std::map<int, TPropValue> extra = {}, bool pieces = true) {
    std::map<int, TPropValue> props = {{PR_NAME, Str("m")},      {PR_TEXT, Str(items)},      {PR_BORDERWIDTH, Int(2)},
                                       {PR_MARGINY, Int(3)},    {PR_LINESPACE, Int(4)},     {PR_FONTHEIGHT, Int(16)},
                                       {PR_FONTNAME, Str("Fake")}, {PR_ROWCOUNT, Int(2)}};
    if (pieces) {
      for (int i = 0; i < 9; ++i) props[PR_BORDERSOURCETL + i] = Str(kPieceFiles[i]);
    }
    for (auto& [id, v] : extra) props[id] = v;
    TOpalMenu* m = Make<TOpalMenu>(LT_MENU, props);
    m->Update(0);
    return m;
  }
};

TEST(ListBox, EmptyMenuIsFrameAndMarginsHigh) {
  TMenuStage s;
  TOpalMenu* m = s.Menu("");
  // 2·Border + Th + Bh + 2·MarginY − LineSpace.
  EXPECT_EQ(m->Height(), 2 * 2 + 3 + 2 + 2 * 3 - 4);
  EXPECT_EQ(m->Count(), 0);
}

TEST(ListBox, AutomaticSizeCountsPiecesScrollBarAndChecks) {
  struct TSizeCase {
    const char* Name;
    std::string Items;
    bool Scroll;
  };
  const TSizeCase cases[] = {{"rows shown", "a\r\nbb", false}, {"scroll bar", "a\r\nbb\r\nccc\r\ndddd", true}};
  for (const TSizeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMenuStage s;
    TOpalMenu* m = s.Menu(c.Items, {{PR_MARGINX, Int(7)}, {PR_SCROLLSOURCE, Str("scroll.bri")}, {PR_CHECKSOURCE, Str("check.bri")}});
    int32_t widest = 0;
    for (int32_t i = 0; i < m->Count(); ++i) widest = std::max(widest, m->Normal().Item(static_cast<size_t>(i)).Width);
    ASSERT_GT(widest, 0);
    // The width adds the widest item, two borders (4), the left and right columns (5 + 6) and two
    // MarginX (14). It adds 8 when the scroll bar shows, plus 10 in both cases.
    EXPECT_EQ(m->Width(), widest + 2 * 2 + 5 + 6 + 2 * 7 + (c.Scroll ? 8 : 0) + 10);
    // Both cases show RowCount 2 rows: 32 + 4 line space + 4 border + 3 top + 2 bottom + 6 margins
    // = 51. Only the four-item list exceeds the two rows and needs the scroll bar.
    EXPECT_EQ(m->Height(), 2 * 16 + 4 + 2 * 2 + 3 + 2 + 2 * 3);
    EXPECT_EQ(m->Geometry().ScrollShown, c.Scroll);
  }
}

TEST(ListBox, ItemAtFollowsTheRowBoundaries) {
  TMenuStage s;
  TOpalMenu* m = s.Menu("a\r\nb\r\nc\r\nd");
  ASSERT_EQ(m->RowH(), 16);
  // Rows start at Border + Th + MarginY − LineSpace/2 = 6 and are 20 apart;
  // the item area ends 2 (h) below the last row's margin.
  struct TAt {
    int32_t X, Y, Top, Item;
  };
  // Row 0 covers y 6..25 and row 1 covers y 26..45. y 5 and y 46 miss, and so does x 6, which lies
  // left of the item area. With top index 2, the same rows map to items 2 and 3.
  const TAt cases[] = {{10, 5, 0, -1}, {10, 6, 0, 0},  {10, 25, 0, 0}, {10, 26, 0, 1},
                       {10, 45, 0, 1}, {10, 46, 0, -1}, {6, 10, 0, -1}, {10, 6, 2, 2}, {10, 26, 2, 3}};
  for (const TAt& c : cases) {
    m->SetTopIndex(c.Top);
    EXPECT_EQ(m->ItemAt(c.X, c.Y), c.Item) << c.X << "," << c.Y << " top " << c.Top;
  }
}

TEST(ListBox, TopIndexStaysWithinTheItems) {
  TMenuStage s;
  TOpalMenu* m = s.Menu("a\r\nb\r\nc\r\nd");
  // With 4 items and 2 rows, the top index is clamped to 0..2.
  const std::pair<int32_t, int32_t> cases[] = {{9, 2}, {-3, 0}, {1, 1}};
  for (auto [written, read] : cases) {
    m->SetProperty(PR_TOPINDEX, Int(written));
    EXPECT_EQ(m->TopIndex(), read) << written;
  }
  // Once RowCount 5 exceeds the 4 items, every top index becomes 0.
  m->SetProperty(PR_ROWCOUNT, Int(5));
  m->SetProperty(PR_TOPINDEX, Int(3));
  EXPECT_EQ(m->TopIndex(), 0);
}

TEST(ListBox, KeysMoveTheHoverAndStopAtBothEnds) {
  struct TKeyCase {
    const char* Name;
    std::string Items;
    std::vector<int32_t> Keys;
    int32_t Hover, Top;
  };
  // Keys 38/40 are up/down and 33/34 are page up/page down. In these cases, moving the hover
  // scrolls the top index just enough to keep it shown. A page moves by RowCount 2: from 0 to 2
  // with top 1, or from 3 to 1. An empty list keeps hover -1.
  const TKeyCase cases[] = {
      {"up without hover takes the last", "a\r\nb\r\nc\r\nd", {38}, 3, 2},
      {"down on the last stays", "a\r\nb\r\nc\r\nd", {38, 40}, 3, 2},
      {"down without hover takes the first", "a\r\nb\r\nc\r\nd", {40}, 0, 0},
      {"up on the first stays", "a\r\nb\r\nc\r\nd", {40, 38}, 0, 0},
      {"page down", "a\r\nb\r\nc\r\nd", {40, 34}, 2, 1},
      {"page up from the last", "a\r\nb\r\nc\r\nd", {38, 33}, 1, 1},
      {"down on an empty list", "", {40}, -1, 0},
      {"page down on an empty list", "", {34}, -1, 0},
  };
  for (const TKeyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMenuStage s;
    TOpalMenu* m = s.Menu(c.Items, {{PR_HANDLEKEY, Flag(true)}});
    // Opening a key-handling menu must hand it the focus, or the keys below would go elsewhere.
    m->SetPlayState(TOpalMenu::kOpen);
    ASSERT_EQ(s.Stage.Focus.Get(), m);
    for (int32_t k : c.Keys) s.Key(k);
    EXPECT_EQ(m->Hover(), c.Hover);
    EXPECT_EQ(m->TopIndex(), c.Top);
  }
}

TEST(ListBox, HeldDownArrowRepeatsAfter300AndEvery50Ms) {
  TMenuStage s;
  TOpalMenu* m = s.Menu("0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9", {{PR_SCROLLSOURCE, Str("scroll.bri")}});
  const TListBoxGeometry g = m->Geometry();
  ASSERT_TRUE(g.ScrollShown);
  // The down arrow's cell: ending at Inner.Bottom − Bh, left of the right column.
  s.MoveTo(g.Inner.Right - g.Rw - 2, g.Inner.Bottom - g.Bh - 2);
  s.Down();
  EXPECT_EQ(m->TopIndex(), 1);
  // The press itself scrolls once, to 1. Repeats follow at 300 ms after the press, then every 50
  // ms: 290 + 10 → 2, 49 + 1 → 3, 50 → 4.
  const std::pair<int32_t, int32_t> steps[] = {{290, 1}, {10, 2}, {49, 2}, {1, 3}, {50, 4}};
  for (auto [ms, top] : steps) {
    s.Stage.Update(ms);
    s.Step(0);
    EXPECT_EQ(m->TopIndex(), top) << "after " << ms;
  }
  // Off the arrow the repeat keeps time but scrolls nothing.
  s.MoveTo(1, 1);
  s.Stage.Update(50);
  s.Step(0);
  EXPECT_EQ(m->TopIndex(), 4);
  s.Up();
  EXPECT_EQ(m->ScrollPart, TOpalCustomListBox::kNone);
}

TEST(ListBox, ThumbDragInATooSmallBoxStaysInRange) {
  TMenuStage s;
  TOpalMenu* m = s.Menu("0\r\n1\r\n2\r\n3\r\n4", {{PR_SCROLLSOURCE, Str("scroll.bri")}});
  // A 12-high box leaves the thumb no travel. ThumbToTop must still return a top index in 0..3 (5
  // items − 2 rows) for any y.
  m->SetHeight(12);
  ASSERT_LE(m->Geometry().Travel, 0);
  for (int32_t y : {-1000, 0, 6, 1000}) {
    const int32_t top = m->ThumbToTop(y);
    EXPECT_GE(top, 0);
    EXPECT_LE(top, 3);
  }
}

TEST(ListBox, ExtremeBordersAndPlacesKeepTheInnerRectangleInRange) {
  TMenuStage s;
  for (int32_t border : {INT32_MIN, -1, INT32_MAX}) {
    for (int32_t top : {INT32_MIN, 0, INT32_MAX}) {
      SCOPED_TRACE(::testing::Message() << "border " << border << " top " << top);
      // Border and place go to INT32 extremes, and the left and top positions share the same
      // value.
      TOpalMenu* m = s.Menu("a\r\nb", {{PR_BORDERWIDTH, Int(border)}, {PR_TOP, Int(top)}, {PR_LEFT, Int(top)}});
      // The sanitized build stops on any overflow in these sums.
      (void)m->Geometry();
      m->AutoSize();
      m->Update(0);
    }
  }
}

TEST(Menu, OpensAtTheThirdUpdateWithDelayZero) {
  TMenuStage s;
  TOpalMenu* m = s.Menu("a\r\nb", {{PR_ONOPENING, Str("o.osb")}, {PR_ONOPENED, Str("d.osb")}});
  const int32_t full = m->Height();
  m->SetPlayState(TOpalMenu::kOpening);
  // The first update fires Opening, records the full height in OrigHeight and shrinks the menu to
  // 0. With Delay 0, the third update reaches full height and fires Opened.
  m->Update(10);
  EXPECT_EQ(m->Height(), 0);
  EXPECT_EQ(s.CountEvents(TOpalMenu::kOpeningEvent), 1);
  EXPECT_EQ(m->OrigHeight(), full);
  m->Update(10);
  EXPECT_EQ(m->Height(), 0);
  m->Update(10);
  EXPECT_EQ(m->Height(), full);
  EXPECT_EQ(s.CountEvents(TOpalMenu::kOpenedEvent), 1);
  EXPECT_EQ(m->Phase, TOpalMenu::kIdle);
  // The end of the animation leaves the play state as it was asked.
  EXPECT_EQ(m->PlayState, TOpalMenu::kOpening);
}

TEST(Menu, AnimatedOpenGrowsOverTheDelay) {
  TMenuStage s;
  TOpalMenu* m = s.Menu("a\r\nb", {{PR_DELAY, Int(100)}});
  const int32_t full = m->Height();
  m->SetPlayState(TOpalMenu::kOpening);
  m->Update(10);
  m->Update(10);
  // The two updates before it start the animation. The next 50 ms of the 100 ms Delay give half
  // the height, and 60 ms more (110 > 100) stop at full height.
  m->Update(50);
  EXPECT_EQ(m->Height(), 50 * full / 100);
  m->Update(60);
  EXPECT_EQ(m->Height(), full);
}

TEST(Menu, IsDestroyedOnlyAfterItsClosingHandlers) {
  TMenuStage s;
  s.Menu("a\r\nb", {{PR_ONCLOSING, Str("c.osb")}, {PR_ONCLOSED, Str("d.osb")}});
  auto* m = static_cast<TOpalMenu*>(s.Stage.FindObject("m"));
  m->SetPlayState(TOpalMenu::kOpen);
  m->SetPlayState(TOpalMenu::kClosingState);
  // Closing fires on the first update and Closed on the second. The third update still leaves the
  // menu in place while events are queued. Once the queue is cleared, the next update removes it
  // from the stage and from the right-click list.
  s.Stage.Update(10);
  EXPECT_EQ(s.CountEvents(TOpalMenu::kClosingEvent), 1);
  EXPECT_TRUE(m->Closing());
  s.Stage.Update(10);
  EXPECT_EQ(s.CountEvents(TOpalMenu::kClosedEvent), 1);
  s.Stage.Update(10);
  ASSERT_NE(s.Stage.FindObject("m"), nullptr);
  s.Stage.Events.Clear();
  s.Stage.Update(10);
  EXPECT_EQ(s.Stage.FindObject("m"), nullptr);
  EXPECT_TRUE(s.Stage.RightClickList.empty());
}

TEST(Menu, ChoosingByMouseWritesTheSelectionAndCloses) {
  TMenuStage s;
  TOpalMenu* m = s.Menu("start\r\nquit", {{PR_ONSELECT, Str("s.osb")}, {PR_AUTOSCRAP, Flag(true)}, {PR_ONMAPIN, Str("i.osb")}});
  m->SetPlayState(TOpalMenu::kOpen);
  // y 30 falls in row 1 (rows 26..45), so "quit" is hovered and the map-in event gets the item
  // text and "-1".
  s.MoveTo(10, 30);
  EXPECT_EQ(m->Hover(), 1);
  ASSERT_EQ(s.CountEvents(TOpalCustomListBox::kMapInEvent), 1);
  EXPECT_EQ(s.Stage.Events.Items.back().Args, (std::vector<std::string>{"quit", "-1"}));
  // Releasing on the hovered item writes SelStr and SelIndex, fires Select and starts the close in
  // phase kChosenClose.
  s.Down();
  s.Up();
  EXPECT_EQ(s.Vars.SelStr, "quit");
  EXPECT_EQ(s.Vars.SelIndex, 1);
  EXPECT_EQ(m->ChosenIndex, 1);
  ASSERT_EQ(s.CountEvents(TOpalCustomListBox::kSelectEvent), 1);
  EXPECT_TRUE(m->Closing());
  EXPECT_EQ(m->Phase, TOpalMenu::kChosenClose);
  // A closing menu ignores further choices.
  s.Down();
  s.Up();
  EXPECT_EQ(s.CountEvents(TOpalCustomListBox::kSelectEvent), 1);
}

TEST(Menu, EveryDismissalWithoutChoiceClearsTheSelection) {
  struct TDismissCase {
    const char* Name;
    int How;  // 0 right-click list, 1 right button on the menu, 2 Escape
  };
  const TDismissCase cases[] = {{"right-click list", 0}, {"right button on the menu", 1}, {"escape", 2}};
  for (const TDismissCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMenuStage s;
    // Left 50 keeps (1, 1) outside the menu and (60, 10) inside. RClickScrap lets each way dismiss
    // and, after 50 ms, destroy the menu.
    TOpalMenu* m = s.Menu("a\r\nb", {{PR_RCLICKSCRAP, Flag(true)}, {PR_HANDLEKEY, Flag(true)}, {PR_LEFT, Int(50)}});
    m->SetPlayState(TOpalMenu::kOpen);
    s.Vars.SelStr = "before";
    s.Vars.SelIndex = 3;
    if (c.How == 0) {
      s.MoveTo(1, 1);
      s.RightClick();
    } else if (c.How == 1) {
      s.Stage.RightClickList.clear();  // the list walk comes first
      s.MoveTo(60, 10);
      s.RightClick();
    } else {
      s.Key(27);
    }
    EXPECT_EQ(s.Vars.SelStr, "");
    EXPECT_EQ(s.Vars.SelIndex, -1);
    s.Run(50);
    EXPECT_EQ(s.Stage.FindObject("m"), nullptr);
  }
}

TEST(Menu, ClosedMenuRefusingACloseRequestStillCloses) {
  TMenuStage s;
  TOpalMenu* m = s.Menu("a", {{PR_RCLICKSCRAP, Flag(true)}});
  // The menu was never opened, but a right-click close request still reports true and removes it.
  ASSERT_EQ(m->PlayState, TOpalMenu::kClosed);
  EXPECT_TRUE(m->DoRightClickClose());
  s.Run(50);
  EXPECT_EQ(s.Stage.FindObject("m"), nullptr);
}

TEST(ListBox, ChecksAndFewerItemsStayInRange) {
  TMenuStage s;
  TOpalMenu* m = s.Menu("a\r\nb\r\nc");
  // Checks at 7 and -1 are outside the 3 items and are ignored.
  m->SetCheck(1, true);
  m->SetCheck(7, true);
  m->SetCheck(-1, true);
  EXPECT_TRUE(m->GetCheck(1));
  EXPECT_FALSE(m->GetCheck(7));
  EXPECT_FALSE(m->GetCheck(-1));
  m->SetHover(2);
  m->ChosenIndex = 2;
  // Cutting the list to one item resets the hover and ChosenIndex, which pointed past it, to -1.
  // IndexOfItem finds "x" from "X", ignoring case.
  m->SetProperty(PR_TEXT, Str("x"));
  EXPECT_EQ(m->Hover(), -1);
  EXPECT_EQ(m->ChosenIndex, -1);
  EXPECT_EQ(m->IndexOfItem("X"), 0);
  // Texts are trimmed of control characters at both ends.
  m->SetProperty(PR_TEXT, Str("\r\n one\r\ntwo \r\n"));
  TPropValue text;
  ASSERT_TRUE(m->GetProperty(PR_TEXT, text));
  EXPECT_EQ(text.Str, " one\r\ntwo ");
  EXPECT_EQ(m->Count(), 2);
}

TEST(ListBox, RowsOfAnOpeningMenuStayInsideIt) {
  TMenuStage s;
  TOpalMenu* m = s.Menu("a\r\nb", {{PR_COLOR, Int(0x000080)}, {PR_FONTCOLOR, Int(0xFFFFFF)}, {PR_TOP, Int(20)}}, false);
  m->SetHeight(10);
  s.Redraw();
  for (int32_t y = 30; y < 60; ++y) {
    for (int32_t x = 0; x < m->Width(); ++x) ASSERT_EQ(s.At(x, y), 0u) << x << "," << y;
  }
}

// A record of the given version written field by field, as older players
// wrote it.
std::vector<uint8_t> HandMadeRecord(TOpalMenu& like, int32_t version) {
  // The record is the control record, both label lists' settings, the items and then the menu's
  // own fields. Each field is gated by the version where it first appears.
  TMemoryStream s;
  testing::WriteControlRecord(s, like, version);
  for (int list = 0; list < 2; ++list) {
    TMemoryStream settings;
    (list == 0 ? like.Normal() : like.HoverLabels()).SaveSettings(settings);
    std::vector<uint8_t> bytes = settings.Bytes();
    // Records older than 122 have no 8-byte shadow in each list's settings.
    if (version < 122) bytes.resize(bytes.size() - 8);  // no shadow then
    s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  WriteString(s, "a\r\nb");
  // Seven 4-byte fields follow the item text.
  for (int32_t v : {4, 255, 1, 3, 2, -1, 2}) WriteInt32(s, v);
  // For each of the nine frame pieces: a string and two bytes.
  for (int i = 0; i < 9; ++i) {
    WriteString(s, "");
    WriteByte(s, 0);
    WriteByte(s, 0);
  }
  WriteString(s, "");
  WriteString(s, "");
  WriteInt32(s, 0);
  // Versions before 104 carry one extra byte here.
  if (version < 104) WriteByte(s, 0);
  WriteByte(s, 1);  // centred
  WriteByte(s, 0);
  WriteByte(s, 1);  // b is checked
  WriteString(s, "sel.osb");
  WriteByte(s, 0);
  WriteInt32(s, -1);
  WriteInt32(s, 0);
  // OnIdle exists from 131 on, and the map-in/map-out handlers from 134 on.
  if (version > 130) WriteString(s, "idle.osb");
  if (version > 133) {
    WriteString(s, "in.osb");
    WriteString(s, "out.osb");
  }
  // Delay 120, HoverColor 0x123456, then AutoScrap 1 and two zero bytes.
  WriteInt32(s, 120);
  WriteInt32(s, 0x123456);
  WriteByte(s, 1);
  WriteByte(s, 0);
  WriteByte(s, 0);
  // The four handlers; the test reads the first back as OnOpening and the last as OnClosed.
  for (const char* h : {"o1.osb", "o2.osb", "c1.osb", "c2.osb"}) WriteString(s, h);
  return s.Bytes();
}

TEST(Menu, RecordsOfEveryVersionRead) {
  for (int32_t version : {103, 110, 130, 133, kSaveVersion}) {
    SCOPED_TRACE(version);
    TMenuStage s;
    TOpalMenu* like = s.Menu("", {}, false);
    const std::vector<uint8_t> bytes = HandMadeRecord(*like, version);
    TMemoryStream in;
    in.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    in.SetPosition(0);
    TOpalMenu* m = s.Stage.Create<TOpalMenu>();
    m->LoadFromStream(in, version);
    EXPECT_EQ(in.Remaining(), 0);
    EXPECT_EQ(m->Count(), 2);
    EXPECT_TRUE(m->GetCheck(1));
    EXPECT_EQ(m->HAlign, 1);
    EXPECT_EQ(m->OnSelect, "sel.osb");
    EXPECT_EQ(m->OnIdle, version > 130 ? "idle.osb" : "");
    EXPECT_EQ(m->OnMapOut, version > 133 ? "out.osb" : "");
    EXPECT_EQ(m->Delay, 120);
    EXPECT_EQ(m->HoverColor, 0x123456);
    EXPECT_TRUE(m->AutoScrap);
    EXPECT_EQ(m->OnClosed, "c2.osb");
    // After a load, OrigHeight equals the loaded height.
    EXPECT_EQ(m->OrigHeight(), m->Height());

    // What the current version writes reads back the same.
    TMemoryStream again;
    // Writing with the current version and reading it back checks the record the current code
    // itself writes.
    m->SaveToStream(again);
    again.SetPosition(0);
    TOpalMenu* copy = s.Stage.Create<TOpalMenu>();
    copy->LoadFromStream(again, kSaveVersion);
    EXPECT_EQ(again.Remaining(), 0);
    EXPECT_EQ(copy->ItemsText(), "a\r\nb");
    EXPECT_EQ(copy->OnOpening, "o1.osb");
  }
}

TEST(Menu, RecordWithMoreChecksThanBytesIsRefused) {
  TMenuStage s;
  TOpalMenu* like = s.Menu("", {}, false);
  TMemoryStream in;
  // The qualified call writes only the TOpalControl part, so the menu fields can be written by
  // hand.
  like->TOpalControl::SaveToStream(in);
  like->Normal().SaveSettings(in);
  like->HoverLabels().SaveSettings(in);
  std::string items;
  // 100000 items, but only a handful of bytes follow them. A load must throw rather than read a
  // check flag per item past the data.
  for (int i = 0; i < 100000; ++i) items += "x\n";
  WriteString(in, items);
  for (int i = 0; i < 7; ++i) WriteInt32(in, 1);
  for (int i = 0; i < 9; ++i) {
    WriteString(in, "");
    WriteByte(in, 0);
    WriteByte(in, 0);
  }
  WriteString(in, "");
  WriteString(in, "");
  WriteInt32(in, 0);
  WriteByte(in, 0);
  in.SetPosition(0);
  TOpalMenu* m = s.Stage.Create<TOpalMenu>();
  EXPECT_ANY_THROW(m->LoadFromStream(in, kSaveVersion));
}

}  // namespace
}  // namespace opal
