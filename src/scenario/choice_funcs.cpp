/*
 * Registers system functions on list boxes, preview menus and an object's text lines. Each
 * function looks up its object by the name in argument 0 through the captured stage getter on
 * every call. When the stage, the object or the right kind of object is missing, getters answer
 * false or 0 (or -1 for the menu index), and setters do nothing. Item arguments of preview menus
 * go through ItemOf, so they can be numbers, numeric strings or item names.
 */
#include "scenario/choice_funcs.h"

#include <charconv>
#include <string>
#include <vector>

#include "components/list_box.h"
#include "components/opal_prev_menu.h"
#include "expr/param_collection.h"
#include "expr/sys_funcs.h"
#include "stage/base_list.h"

namespace opal {

namespace {

constexpr uint8_t kGetCheck = 24, kSetCheck = 25, kIndexOfMenu = 47;
constexpr uint8_t kGetEnabled = 131, kSetEnabled = 132, kGetVisible = 140, kSetVisible = 141;
constexpr uint8_t kGetGroupIndex = 145, kGetSelected = 146, kSetSelected = 147;

TOpalObject* ObjectOf(const std::function<TOpalBaseList*()>& stage, TSysFuncCall& call) {
  TOpalBaseList* s = stage ? stage() : nullptr;
  return s != nullptr ? s->FindObject(call.Arg(0).AsString()) : nullptr;
}

TOpalCustomListBox* ListBoxOf(const std::function<TOpalBaseList*()>& stage, TSysFuncCall& call) {
  TOpalObject* o = ObjectOf(stage, call);
  return o != nullptr && o->Kind() == LT_MENU ? static_cast<TOpalCustomListBox*>(o) : nullptr;
}

TOpalPrevMenu* PrevMenuOf(const std::function<TOpalBaseList*()>& stage, TSysFuncCall& call) {
  TOpalObject* o = ObjectOf(stage, call);
  return o != nullptr && o->Kind() == LT_PREVMENU ? static_cast<TOpalPrevMenu*>(o) : nullptr;
}

// The item argument: a number, or a string that is one, or else the name
// of an item (−1 when no item bears it).
int32_t ItemOf(const TOpalPrevMenu& menu, const TCustomParam& arg) {
  if (arg.ValueType() != kTagStr) return arg.AsInteger();
  const std::string s = arg.AsString();
  int32_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole string must parse: "3" gives 3 and "-1" gives -1, but " 3" or "3a" fall to a name
  // lookup. An empty string also goes to the name lookup.
  if (!s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size()) return v;
  return menu.IndexOfName(s);
}

// Only ASCII A to Z are folded; other bytes, including those of multibyte text, are kept as they
// are.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The whole text trimmed of characters below 32 at both ends, then split
// at CR LF, CR or LF.
std::vector<std::string> TextLines(const std::string& text) {
  // Example: "\r\nA\r\n\nB\n" trims to "A\r\n\nB" and gives "A", "", "B", so an empty interior
  // line keeps its index. Text that is all control characters gives no lines.
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) < 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) < 32) --e;
  std::vector<std::string> lines;
  if (b == e) return lines;
  std::string line;
  for (size_t i = b; i < e; ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(line);
      line.clear();
      if (text[i] == '\r' && i + 1 < e && text[i + 1] == '\n') ++i;
    } else {
      line += text[i];
    }
  }
  lines.push_back(line);
  return lines;
}

}  // namespace

void RegisterChoiceFuncs(TSysFuncMan& funcs, std::function<TOpalBaseList*()> stage) {
  funcs.Register(kGetCheck, [stage](TSysFuncCall& call) {
    TOpalCustomListBox* box = ListBoxOf(stage, call);
    // Without a list box the target reads false.
    call.Target.Value->SetAsFlag(box != nullptr && box->GetCheck(call.Arg(1).AsInteger()));
  });
  funcs.Register(kSetCheck, [stage](TSysFuncCall& call) {
    if (TOpalCustomListBox* box = ListBoxOf(stage, call)) box->SetCheck(call.Arg(1).AsInteger(), call.Arg(2).AsFlag());
  });
  // The item functions of preview menus; without one they read false or 0.
  using TGetter = int32_t (*)(const TOpalPrevMenu&, int32_t);
  using TSetter = void (*)(TOpalPrevMenu&, int32_t, bool);
  struct TItemGet {
    uint8_t Id;
    bool Flag;
    TGetter Get;
  };
  // Each getter returns int32_t, so a flag getter's bool becomes 0 or 1; Flag picks whether the
  // target gets a flag or an integer. Without a menu, the group index reads 0.
  static constexpr TItemGet kGets[] = {
      {kGetEnabled, true, [](const TOpalPrevMenu& m, int32_t i) -> int32_t { return m.GetEnabled(i); }},
      {kGetVisible, true, [](const TOpalPrevMenu& m, int32_t i) -> int32_t { return m.GetShown(i); }},
      {kGetSelected, true, [](const TOpalPrevMenu& m, int32_t i) -> int32_t { return m.GetSelected(i); }},
      {kGetGroupIndex, false, [](const TOpalPrevMenu& m, int32_t i) { return m.GetGroupIndex(i); }},
  };
  for (const TItemGet& g : kGets) {
    // `g` is captured by value, so each registered function keeps its own table entry after the
    // loop.
    funcs.Register(g.Id, [stage, g](TSysFuncCall& call) {
      TOpalPrevMenu* menu = PrevMenuOf(stage, call);
      const int32_t v = menu != nullptr ? g.Get(*menu, ItemOf(*menu, call.Arg(1))) : 0;
      if (g.Flag) call.Target.Value->SetAsFlag(v != 0);
      else call.Target.Value->SetAsInteger(v);
    });
  }
  struct TItemSet {
    uint8_t Id;
    TSetter Set;
  };
  static constexpr TItemSet kSets[] = {
      {kSetEnabled, [](TOpalPrevMenu& m, int32_t i, bool b) { m.SetEnabled(i, b); }},
      {kSetVisible, [](TOpalPrevMenu& m, int32_t i, bool b) { m.SetShown(i, b); }},
      {kSetSelected, [](TOpalPrevMenu& m, int32_t i, bool b) { m.SetSelected(i, b); }},
  };
  for (const TItemSet& f : kSets) {
    funcs.Register(f.Id, [stage, f](TSysFuncCall& call) {
      if (TOpalPrevMenu* menu = PrevMenuOf(stage, call)) f.Set(*menu, ItemOf(*menu, call.Arg(1)), call.Arg(2).AsFlag());
    });
  }
  // The first line that equals argument 1, ignoring ASCII case, gives its zero-based index. For
  // example, text "Yes\nNo" and argument "no" give 1. The result is -1 when there is no object,
  // the object has no text property, or no line matches.
  funcs.Register(kIndexOfMenu, [stage](TSysFuncCall& call) {
    int32_t found = -1;
    if (TOpalObject* o = ObjectOf(stage, call)) {
      TPropValue text;
      if (o->GetProperty(PR_TEXT, text)) {
        const std::vector<std::string> lines = TextLines(text.Str);
        const std::string wanted = Lower(call.Arg(1).AsString());
        for (size_t i = 0; i < lines.size(); ++i) {
          if (Lower(lines[i]) == wanted) {
            found = static_cast<int32_t>(i);
            break;
          }
        }
      }
    }
    call.Target.Value->SetAsInteger(found);
  });
}

}  // namespace opal
