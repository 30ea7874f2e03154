/*
 * Shows a menu of image items built from a container-selection file. SetSource reads the file
 * through the image cache's reader, and Build creates a TOpalPrevImages child per button,
 * preloading its pictures. The Enabled, Shown and SelectedFlags vectors, indexed like the buttons,
 * decide which picture each item rests on and what its radio or toggle group selects. Pointer and
 * key input reach SetHover and Choose, which swap item pictures and create effect objects. Pending
 * counts the one-shot pictures of a choice; PictureEnded counts them down, and FinishChoice then
 * posts the play-end event or deletes the menu. Items and effects point back through Menu, and
 * that pointer is cleared before they are deleted.
 */
#include "components/opal_prev_menu.h"

#include <algorithm>
#include <initializer_list>

#include "common/cp932.h"
#include "common/diagnostics.h"
#include "common/error.h"
#include "components/brio_collection.h"
#include "expr/param_collection.h"
#include "stage/base_list.h"
#include "stage/motion.h"
#include "stage/property_table.h"
#include "stage/window_input.h"
#include "storage/stream.h"

namespace opal {

namespace {

// The PR_IGNOREMOUSE values an item answers the pointer with.
constexpr uint32_t kItemAccepts = 1u << 0 | 1u << 2 | 1u << 3 | 1u << 4;

// These are the usual virtual-key codes for Enter, Space and the four arrows.
constexpr uint8_t kKeyEnter = 13, kKeySpace = 32;
constexpr uint8_t kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;

// Effect priorities: leave below hover below click, all above the items.
constexpr int32_t kLeavePriority = 0, kHoverPriority = 1, kClickPriority = 2;

// True when any of codes is among wanted.
bool HasAny(const std::vector<uint8_t>& codes, std::initializer_list<uint8_t> wanted) {
  return std::any_of(codes.begin(), codes.end(),
                     [&](uint8_t c) { return std::find(wanted.begin(), wanted.end(), c) != wanted.end(); });
}

}  // namespace

// --- TOpalPrevImages ---

TOpalPrevImages::TOpalPrevImages(TOpalBaseList* owner) : TOpalImages(owner) {}

// The same file leaves the picture playing. A new file first resets alpha, angle, zoom, flip and
// clip so it does not inherit the previous picture's look.
void TOpalPrevImages::SetPicture(const std::string& file) {
  if (file == Source_) return;
  SetAlpha(255);
  SetAngle(0);
  SetZoom(0, 256);
  SetZoom(1, 256);
  SetFlip(0, false);
  SetFlip(1, false);
  SetClip(2, 0);
  SetClip(3, 0);
  SetSource(file);
}

// A repeating picture never ends. A film ends when it reports Finished, and frames end when there
// are none or the last is reached.
bool TOpalPrevImages::OneShotEnded() const {
  if (Repeat) return false;
  if (Motion != nullptr) return Motion->Finished;
  return FrameCount() == 0 || AtEnd();
}

bool TOpalPrevImages::Update(int32_t elapsedMs) {
  if (TOpalImages::Update(elapsedMs)) return true;
  // This is called on every update after the end; PictureEnded counts each object once per choice
  // through CountedChoice.
  if (Menu != nullptr && OneShotEnded()) Menu->PictureEnded(*this);
  return false;
}

// --- TPrevMenuList ---

TOpalPrevImages* TPrevMenuList::Item(int32_t i) const {
  // Out-of-range indices give nullptr, and so do empty effect slots.
  if (i < 0 || i >= static_cast<int32_t>(Items.size())) return nullptr;
  return static_cast<TOpalPrevImages*>(Items[static_cast<size_t>(i)].Get());
}

TOpalPrevImages* TPrevMenuList::Effect(int32_t i) const {
  if (i < 0 || i >= static_cast<int32_t>(Effects.size())) return nullptr;
  return static_cast<TOpalPrevImages*>(Effects[static_cast<size_t>(i)].Get());
}

// --- TOpalPrevMenu: life ---

TOpalPrevMenu::TOpalPrevMenu(TOpalBaseList* owner) : TOpalControl(owner) {
  // Registers for DoRightClickClose; the destructor removes the entry again.
  if (owner != nullptr) owner->RightClickList.push_back(Id());
}

// The cache entries taken by Preload are released with this menu as holder.
TOpalPrevMenu::~TOpalPrevMenu() {
  // The item objects are children and go with the menu; they must not call
  // back into it meanwhile.
  for (const auto& ref : Items.Items)
    if (auto* o = static_cast<TOpalPrevImages*>(ref.Get())) o->Menu = nullptr;
  for (const auto& ref : Items.Effects)
    if (auto* o = static_cast<TOpalPrevImages*>(ref.Get())) o->Menu = nullptr;
  TBrioCollection* cache = Owner() != nullptr ? Owner()->Services().ImageCache : nullptr;
  if (cache != nullptr)
    for (TBrioItem* item : Items.Held) cache->Release(item, this);
  if (Owner() != nullptr) std::erase(Owner()->RightClickList, Id());
}

// Menu is cleared before each deletion so no callback reaches this menu, and the object is hidden
// at once. Hover, press, pending count and flags are all reset, since the indices no longer exist.
void TOpalPrevMenu::ClearItems() {
  TOpalBaseList* stage = Owner();
  for (auto* list : {&Items.Items, &Items.Effects}) {
    for (const auto& ref : *list) {
      auto* o = static_cast<TOpalPrevImages*>(ref.Get());
      if (o == nullptr) continue;
      o->Menu = nullptr;
      if (stage != nullptr) stage->DeleteObject(o);
      o->SetVisible(false);
    }
    list->clear();
  }
  TBrioCollection* cache = stage != nullptr ? stage->Services().ImageCache : nullptr;
  if (cache != nullptr)
    for (TBrioItem* item : Items.Held) cache->Release(item, this);
  Items.Held.clear();
  Items.Preloaded.clear();
  Items.Data.clear();
  Hover = -1;
  PressedItem = -1;
  Pending = 0;
  Enabled.clear();
  Shown.clear();
  SelectedFlags.clear();
}

void TOpalPrevMenu::SetSource(const std::string& v) {
  if (v == Source_) return;
  Source_ = v;
  ClearItems();
  TBrioCollection* cache = Owner() != nullptr ? Owner()->Services().ImageCache : nullptr;
  // An empty, unknown or unreadable source leaves a menu with no items and zero size.
  if (v.empty() || cache == nullptr || !cache->Knows || !cache->Reader || !cache->Knows(v)) {
    SetBounds(Left_, Top_, 0, 0);
    return;
  }
  TMemoryStream data;
  cache->Reader(v, data);
  // The reader leaves the stream at its end, so it is rewound before parsing. Parse errors
  // propagate to the caller.
  data.SetPosition(0);
  TContSelList file;
  file.Read(data);
  Build(file);
}

// Each button becomes a looping item placed at its X and Y, with an empty effect slot beside it.
void TOpalPrevMenu::Build(const TContSelList& file) {
  TOpalBaseList* stage = Owner();
  const std::string folder = ContSelFolder(Source_);
  SetBounds(Left_, Top_, file.Width, file.Height);
  const std::string prefix = std::string(1, kSystemNamePrefix) + Name() + kSystemNamePrefix;
  size_t from = 0;
  for (size_t i = 0; i < file.Items.size(); ++i) {
    TOpalPrevMenuData data{file.Items[i], static_cast<int32_t>(i)};
    for (std::string* name : data.Button.FileNames()) *name = ResolveContSelName(folder, *name);
    auto* item = stage->Create<TOpalPrevImages>();
    const std::string name = stage->UniqueName(prefix, from);
    // The next search starts past this number, so each UniqueName call skips the numbers already
    // given.
    from = std::stoull(name.substr(prefix.size())) + 1;
    item->SetName(name);
    item->Menu = this;
    item->ItemIndex = data.Index;
    item->SetParent(this);
    item->SetLeft(data.Button.X);
    item->SetTop(data.Button.Y);
    Items.Items.emplace_back(item);
    Items.Effects.emplace_back();
    Items.Data.push_back(std::move(data));
    // The reference is taken after push_back and used only within this pass, because a later
    // push_back may move the vector.
    const TContSelButton& b = Items.Data.back().Button;
    item->SetPicture(b.Normal);
    item->Repeat = true;
    item->CaptureMask = b.CaptureMask != 0;
    item->Cursor = b.Cursor;
    for (std::string* picture : Items.Data.back().Button.FileNames())
      if (picture != &Items.Data.back().Button.Cursor) Preload(*picture, 0);
  }
  const size_t n = Items.Data.size();
  Enabled.assign(n, 1);
  Shown.assign(n, 1);
  SelectedFlags.assign(n, 0);
  // All items start enabled, shown and unflagged, but a positive group's default selection still
  // gets its Selected picture here.
  for (int32_t i = 0; i < Count(); ++i)
    if (GetSelected(i)) Show(i, Button(i).Selected, true);
}

void TOpalPrevMenu::Preload(const std::string& name, int depth) {
  // Names are upper-cased in ASCII so names differing only in case load once.
  if (name.empty() || !Items.Preloaded.insert(cp932::UpperAscii(name)).second) return;
  const TStageServices& services = Owner()->Services();
  if (HasExtension(name, ".omt")) {
    // The films' own pictures; the visited set ends a film that reaches
    // itself, the depth one that leads on through endless distinct names.
    if (services.Motions == nullptr || depth >= kMaxPreloadDepth) return;
    std::unique_ptr<TMotionSource> film = services.Motions->LoadMotion(name);
    if (film == nullptr) return;
    for (const std::string& picture : film->PictureFiles()) Preload(picture, depth + 1);
    return;
  }
  // Load errors are reported and the menu goes on without that picture.
  if (services.ImageCache == nullptr) return;
  try {
    Items.Held.push_back(services.ImageCache->Acquire(this, name, false, false));
  } catch (const EOpalError& e) {
    ReportError("preview menu " + Name() + ": " + e.what());
  }
}

// --- item looks ---

const std::string& TOpalPrevMenu::RestingPicture(int32_t i) const {
  const TContSelButton& b = Button(i);
  // The Disabled picture is used only when the item is disabled and has one.
  return GetEnabled(i) || b.Disabled.empty() ? b.Normal : b.Disabled;
}

void TOpalPrevMenu::Show(int32_t i, const std::string& file, bool repeat) {
  TOpalPrevImages* item = Items.Item(i);
  if (item == nullptr) return;
  item->SetPicture(file);
  item->Repeat = repeat;
}

// An empty file removes the effect. Otherwise the effect is created once per item at the button's
// EffectX and EffectY, and its priority and picture are updated on each call.
void TOpalPrevMenu::SetEffect(int32_t i, const std::string& file, bool repeat, int32_t priority) {
  TOpalPrevImages* effect = Items.Effect(i);
  TOpalBaseList* stage = Owner();
  if (file.empty()) {
    if (effect != nullptr) {
      effect->Menu = nullptr;
      stage->DeleteObject(effect);
      effect->SetVisible(false);
    }
    Items.Effects[static_cast<size_t>(i)] = nullptr;
    return;
  }
  if (effect == nullptr) {
    effect = stage->Create<TOpalPrevImages>();
    effect->SetName(stage->UniqueName(std::string(1, kSystemNamePrefix) + Name() + kSystemNamePrefix));
    effect->Menu = this;
    effect->ItemIndex = i;
    effect->IsEffect = true;
    // Effects lie over the items: the pointer passes through them.
    effect->IgnoreMouse = 1;
    effect->SetParent(this);
    effect->SetLeft(Button(i).EffectX);
    effect->SetTop(Button(i).EffectY);
    Items.Effects[static_cast<size_t>(i)] = effect;
  }
  effect->SetPriority(priority);
  effect->SetPicture(file);
  effect->Repeat = repeat;
}

// --- item operations ---

bool TOpalPrevMenu::GetEnabled(int32_t i) const { return ValidIndex(i) && Enabled[static_cast<size_t>(i)] != 0; }

// Only a real change redraws, with the Normal or Disabled picture looping.
void TOpalPrevMenu::SetEnabled(int32_t i, bool b) {
  if (!ValidIndex(i) || GetEnabled(i) == b) return;
  Enabled[static_cast<size_t>(i)] = b;
  Show(i, b ? Button(i).Normal : Button(i).Disabled, true);
}

bool TOpalPrevMenu::GetShown(int32_t i) const { return ValidIndex(i) && Shown[static_cast<size_t>(i)] != 0; }

void TOpalPrevMenu::SetShown(int32_t i, bool b) {
  if (!ValidIndex(i) || GetShown(i) == b) return;
  Shown[static_cast<size_t>(i)] = b;
  if (TOpalPrevImages* item = Items.Item(i)) item->SetVisible(b);
  // Hiding shows an empty picture. Because a group's default selection is its first shown item,
  // the others in the group are redrawn.
  Show(i, b ? RestingPicture(i) : std::string(), true);
  const int32_t g = Button(i).Group;
  if (g == 0) return;
  for (int32_t k = 0; k < Count(); ++k) {
    if (k == i || Button(k).Group != g || !GetShown(k)) continue;
    Show(k, GetSelected(k) ? Button(k).Selected : RestingPicture(k), true);
  }
}

// The selection of a group is its first shown item whose flag is set. A
// positive group without one selects its first shown item by default, so
// that a radio group always shows one; a negative group may have none.
bool TOpalPrevMenu::GetSelected(int32_t i) const {
  if (!ValidIndex(i)) return false;
  const int32_t g = Button(i).Group;
  if (g == 0 || !GetShown(i)) return false;
  // For example, with group 2 on items 0, 1 and 3, all shown and none flagged, only item 0 is
  // selected; group -2 would select none.
  int32_t first = -1;
  for (int32_t k = 0; k < Count(); ++k) {
    if (Button(k).Group != g || !GetShown(k)) continue;
    if (SelectedFlags[static_cast<size_t>(k)] != 0) return k == i;
    if (first < 0) first = k;
  }
  return g > 0 && first == i;
}

// Other flags in the group are left alone; Choose is what clears them.
void TOpalPrevMenu::SetSelected(int32_t i, bool b) {
  if (!ValidIndex(i)) return;
  SelectedFlags[static_cast<size_t>(i)] = b;
  Show(i, b ? Button(i).Selected : RestingPicture(i), true);
}

int32_t TOpalPrevMenu::GetGroupIndex(int32_t i) const { return ValidIndex(i) ? Button(i).Group : 0; }

std::string TOpalPrevMenu::Text() const {
  std::string out;
  for (int32_t i = 0; i < Count(); ++i) {
    // Button names joined by CR LF, in item order.
    if (i > 0) out += "\r\n";
    out += Button(i).Name;
  }
  return out;
}

// The first exact match; -1 when none.
int32_t TOpalPrevMenu::IndexOfName(const std::string& name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Button(i).Name == name) return i;
  return -1;
}

// --- hover and choice ---

void TOpalPrevMenu::Post(const std::string& handler, uint8_t kind, int32_t index) {
  if (handler.empty() || Owner() == nullptr || !ValidIndex(index)) return;
  // The handler receives the button's name and index.
  Owner()->Events.Post(this, handler, {Button(index).Name, std::to_string(index)}, kind);
}

void TOpalPrevMenu::SetSelection(const std::string& name, int32_t index) {
  TParamCollection* vars = Owner() != nullptr ? Owner()->Services().Vars : nullptr;
  if (vars == nullptr) return;
  vars->SelStr = name;
  vars->SelIndex = index;
}

void TOpalPrevMenu::SetHover(int32_t a) {
  if (!ValidIndex(a)) a = -1;
  // Hover is frozen while a choice's one-shots play, so they cannot be interrupted.
  if (a == Hover || Pending > 0) return;
  if (const int32_t b = Hover; b >= 0) {
    const TContSelButton& k = Button(b);
    const std::string* effect;
    if (GetSelected(b)) {
      // Leave pictures play once; the fallbacks loop.
      if (!k.SelectedLeave.empty()) Show(b, k.SelectedLeave, false);
      else if (!k.Selected.empty()) Show(b, k.Selected, true);
      else if (GetEnabled(b) || k.DisabledLeave.empty()) Show(b, k.Normal, true);
      else Show(b, k.DisabledLeave, false);
      effect = !k.SelectedLeaveEffect.empty() ? &k.SelectedLeaveEffect : &k.LeaveEffect;
    } else if (GetEnabled(b)) {
      if (!k.Leave.empty()) Show(b, k.Leave, false);
      else Show(b, k.Normal, true);
      effect = &k.LeaveEffect;
    } else {
      if (!k.DisabledLeave.empty()) Show(b, k.DisabledLeave, false);
      else Show(b, k.Disabled, true);
      effect = &k.DisabledLeaveEffect;
    }
    SetEffect(b, *effect, false, kLeavePriority);
    Post(OnMapOut, kMapOutEvent, b);
  }
  Hover = a;
  if (a < 0) return;
  const TContSelButton& k = Button(a);
  const std::string* picture;
  const std::string* effect;
  if (GetSelected(a)) {
    picture = !k.SelectedHover.empty()                 ? &k.SelectedHover
              : !k.Selected.empty()                    ? &k.Selected
              : GetEnabled(a) || k.DisabledHover.empty() ? &k.Normal
                                                       : &k.DisabledHover;
    effect = !k.SelectedHoverEffect.empty() ? &k.SelectedHoverEffect : &k.HoverEffect;
  } else if (GetEnabled(a)) {
    picture = !k.Hover.empty() ? &k.Hover : &k.Normal;
    effect = &k.HoverEffect;
  } else {
    picture = !k.DisabledHover.empty() ? &k.DisabledHover : &k.Disabled;
    effect = &k.DisabledHoverEffect;
  }
  // The hover picture and its effect both loop.
  Show(a, *picture, true);
  SetEffect(a, *effect, true, kHoverPriority);
  Post(OnMapIn, kMapInEvent, a);
}

void TOpalPrevMenu::Choose(int32_t h) {
  if (!ValidIndex(h)) return;
  // Choice_ identifies this choice, so PictureEnded counts each object once for it.
  ++Choice_;
  const TContSelButton& k = Button(h);
  const int32_t g = k.Group;
  if (g != 0) {
    uint8_t& flag = SelectedFlags[static_cast<size_t>(h)];
    if (flag != 0) {
      // Clicking an already selected radio item returns before any picture, effect or event.
      if (g > 0) return;  // a radio group's selection stays as it is
      flag = 0;
    } else {
      flag = 1;
      for (int32_t o = 0; o < Count(); ++o) {
        if (o == h || Button(o).Group != g || SelectedFlags[static_cast<size_t>(o)] == 0) continue;
        SelectedFlags[static_cast<size_t>(o)] = 0;
        Show(o, RestingPicture(o), true);
      }
    }
    const bool selected = GetSelected(h);
    // The empty picture first forces a reload, since SetPicture ignores an equal name; this
    // restarts the one-shot even when it is the same file.
    Show(h, {}, false);
    Show(h, selected && !k.Selected.empty() ? k.Selected : RestingPicture(h), false);
    // One pending count is for the item's picture and one more is for a non-empty effect.
    ++Pending;
    const std::string& effect = selected ? k.SelectEffect : k.DeselectEffect;
    SetEffect(h, effect, false, kClickPriority);
    if (!effect.empty()) ++Pending;
  } else {
    if (!k.Click.empty()) {
      Show(h, {}, false);
      Show(h, k.Click, false);
      ++Pending;
    }
    SetEffect(h, k.ClickEffect, false, kClickPriority);
    if (!k.ClickEffect.empty()) ++Pending;
  }
  SetSelection(k.Name, h);
  // OnSelect is not posted again while one is still queued for this menu.
  if (Owner() != nullptr && !Owner()->Events.Queued(this, kSelectEvent)) Post(OnSelect, kSelectEvent, h);
  // With nothing to wait for, the choice finishes at once.
  if (Pending == 0) FinishChoice();
}

void TOpalPrevMenu::FinishChoice() {
  // AutoScrap deletes the menu instead of posting play-end.
  if (AutoScrap) {
    if (Owner() != nullptr) Owner()->DeleteObject(this);
    return;
  }
  Post(OnPlayEnd, kPlayEndEvent, Hover);
}

void TOpalPrevMenu::PictureEnded(TOpalPrevImages& obj) {
  const int32_t i = obj.ItemIndex;
  // A finished effect is removed and its slot is emptied.
  if (obj.IsEffect && Items.Effect(i) == &obj) {
    obj.Menu = nullptr;
    Owner()->DeleteObject(&obj);
    Items.Effects[static_cast<size_t>(i)] = nullptr;
  }
  // Only the hovered item's objects count down, each once per choice.
  if (Pending <= 0 || i != Hover || obj.CountedChoice == Choice_) return;
  obj.CountedChoice = Choice_;
  if (--Pending == 0) FinishChoice();
}

// --- input ---

int32_t TOpalPrevMenu::ItemAt(int32_t x, int32_t y) const {
  // The lowest index wins where items overlap.
  for (int32_t i = 0; i < Count(); ++i) {
    TOpalPrevImages* item = Items.Item(i);
    if (item != nullptr && item->HitTest(x, y, kItemAccepts) != nullptr) return i;
  }
  return -1;
}

TOpalControl* TOpalPrevMenu::HitTest(int32_t x, int32_t y, uint32_t accepted) {
  if (!Visible()) return nullptr;
  const TRect r = ScreenRect();
  if (x < r.Left || x >= r.Right || y < r.Top || y >= r.Bottom) return nullptr;
  const auto isItem = [this](const TOpalControl* c) {
    const auto* p = dynamic_cast<const TOpalPrevImages*>(c);
    return p != nullptr && p->Menu == this && !p->IsEffect;
  };
  const std::vector<TOpalControl*>& children = Children();
  // In an accepted IgnoreMouse mode, an enabled item under the pointer makes the menu itself the
  // hit, so the menu gets the events. Children are searched from last to first, so the topmost
  // comes first.
  if (IgnoreMouse < 8 && (accepted >> IgnoreMouse & 1u) != 0) {
    for (size_t k = children.size(); k-- > 0;) {
      TOpalControl* c = children[k];
      if (isItem(c) && GetEnabled(static_cast<TOpalPrevImages*>(c)->ItemIndex) && c->HitTest(x, y, accepted) != nullptr)
        return this;
    }
  }
  // Non-item children such as effects are tested on their own.
  for (size_t k = children.size(); k-- > 0;) {
    if (isItem(children[k])) continue;
    if (TOpalControl* hit = children[k]->HitTest(x, y, accepted)) return hit;
  }
  return nullptr;
}

void TOpalPrevMenu::DoMouseMove(TMouseState& m) {
  SetHover(ItemAt(m.PointerX, m.PointerY));
  TOpalControl::DoMouseMove(m);
}

void TOpalPrevMenu::DoMouseLeave(TMouseState& m) {
  SetHover(-1);
  TOpalControl::DoMouseLeave(m);
}

void TOpalPrevMenu::DoLeftDown(TMouseState& m) {
  // Clicking an item while a choice plays finishes the choice early and hovers the item under the
  // pointer.
  if (Pending > 0 && !AutoScrap) {
    if (const int32_t under = ItemAt(m.PointerX, m.PointerY); under >= 0) {
      Pending = 0;
      FinishChoice();
      SetHover(under);
    }
  }
  // The press is remembered so that a release only chooses the same item.
  PressedItem = Hover;
  TOpalControl::DoLeftDown(m);
}

void TOpalPrevMenu::DoLeftUp(TMouseState& m) {
  if (PressedItem >= 0 && PressedItem == Hover && GetEnabled(Hover) && Pending <= 0) Choose(Hover);
  TOpalControl::DoLeftUp(m);
}

void TOpalPrevMenu::DoRightDown(TMouseState& m) {
  // The menu is deleted and the event still goes to the base class.
  if (RClickScrap && Owner() != nullptr) Owner()->DeleteObject(this);
  TOpalControl::DoRightDown(m);
}

bool TOpalPrevMenu::DoRightClickClose() {
  // Only IgnoreMouse modes 0 and 3 close on a right click; the selection is set to an empty name
  // and -1 first.
  if (IgnoreMouse != 0 && IgnoreMouse != 3) return false;
  SetSelection({}, -1);
  if (Owner() != nullptr) Owner()->DeleteObject(this);
  return true;
}

std::string TOpalPrevMenu::CursorFile() const {
  // The hovered item's cursor, otherwise the menu's own.
  if (const TOpalPrevImages* item = Items.Item(Hover)) return item->Cursor;
  return Cursor;
}

// Keys move among visible items in index order and wrap around. With shown items [0, 2, 5] and
// Hover 0, Left goes to 5. With no hover, Right goes to 0 and Left to 5. Returns true whenever any
// item is visible, and only then does the base handler run.
bool TOpalPrevMenu::KeyRepeat(const std::vector<uint8_t>& codes) {
  std::vector<int32_t> shown;
  for (int32_t i = 0; i < Count(); ++i) {
    const TOpalPrevImages* item = Items.Item(i);
    if (item != nullptr && item->Visible()) shown.push_back(i);
  }
  if (shown.empty()) return false;
  const auto at = std::find(shown.begin(), shown.end(), Hover);
  const int64_t j = at == shown.end() ? -1 : at - shown.begin();
  const int64_t n = static_cast<int64_t>(shown.size());
  if (HasAny(codes, {kKeyLeft, kKeyUp})) {
    SetHover(shown[static_cast<size_t>(j > 0 ? j - 1 : n - 1)]);
  } else if (HasAny(codes, {kKeyRight, kKeyDown})) {
    SetHover(shown[static_cast<size_t>(j < 0 ? 0 : (j + 1) % n)]);
  } else if (Hover >= 0 && GetEnabled(Hover) && Pending <= 0 && HasAny(codes, {kKeySpace, kKeyEnter})) {
    Choose(Hover);
  }
  return true;
}

void TOpalPrevMenu::DoKeyRepeat(const std::vector<uint8_t>& codes) {
  if (KeyRepeat(codes)) TOpalControl::DoKeyRepeat(codes);
}

// --- properties ---

const TPropertyTable& TOpalPrevMenu::Properties() const {
  using R = TPropertyRows<TOpalPrevMenu>;
  using M = TOpalPrevMenu;
  // Built once on first use and chained after the control's rows; PR_TEXT and PR_COUNT are
  // computed.
  static const TPropertyRow rows[] = {
      R::Field<PR_SOURCE, &M::Source_, &M::SetSource>(),
      R::Computed<PR_TEXT, &M::Text>(),
      R::Computed<PR_COUNT, &M::Count>(),
      R::Field<PR_AUTOSCRAP, &M::AutoScrap>(),
      R::Field<PR_RCLICKSCRAP, &M::RClickScrap>(),
      R::Field<PR_PAUSED, &M::PausedFlag>(),
      R::Field<PR_ONSELECT, &M::OnSelect>(),
      R::Field<PR_ONMAPIN, &M::OnMapIn>(),
      R::Field<PR_ONMAPOUT, &M::OnMapOut>(),
      R::Field<PR_ONIDLE, &M::OnIdle>(),
      R::Field<PR_ONPLAYEND, &M::OnPlayEnd>(),
  };
  static const TPropertyTable table(TOpalControl::Properties(), rows);
  return table;
}

// --- saved record ---

void TOpalPrevMenu::SaveToStream(TStream& s) const {
  // The order matches LoadFromStream. Each flag vector is written as a count followed by one raw
  // byte per item.
  TOpalControl::SaveToStream(s);
  WriteString(s, Source_);
  WriteByte(s, AutoScrap);
  WriteByte(s, RClickScrap);
  WriteByte(s, PausedFlag);
  for (const std::string* h : {&OnMapIn, &OnMapOut, &OnIdle, &OnSelect, &OnPlayEnd}) WriteString(s, *h);
  for (const std::vector<uint8_t>* flags : {&Enabled, &Shown, &SelectedFlags}) {
    WriteInt32(s, static_cast<int32_t>(flags->size()));
    s.WriteBuffer(flags->data(), static_cast<int64_t>(flags->size()));
  }
}

void TOpalPrevMenu::ApplyFlags(TStream& s, void (TOpalPrevMenu::*apply)(int32_t, bool)) {
  const int32_t count = ReadInt32(s);
  // The count is checked against the remaining bytes before anything is allocated.
  if (count < 0 || count > s.Remaining())
    throw EStreamError(Format("preview menu %s: %d item flags, %lld bytes left", Name().c_str(), count,
                              static_cast<long long>(s.Remaining())));
  std::vector<uint8_t> flags(static_cast<size_t>(count));
  s.ReadBuffer(flags.data(), count);
  // Flags beyond the current item count are skipped, and the setters apply the rest so pictures
  // follow.
  const int32_t n = std::min(count, Count());
  for (int32_t i = 0; i < n; ++i) (this->*apply)(i, flags[static_cast<size_t>(i)] != 0);
}

void TOpalPrevMenu::LoadFromStream(TStream& s, int32_t version) {
  TOpalControl::LoadFromStream(s, version);
  const std::string source = ReadString(s);
  // A failing source is reported and the rest of the record still loads.
  try {
    SetSource(source);
  } catch (const EOpalError& e) {
    // The game goes on with a menu without items.
    ReportError("preview menu " + Name() + ": " + source + ": " + e.what());
  }
  AutoScrap = ReadByte(s) != 0;
  RClickScrap = ReadByte(s) != 0;
  PausedFlag = ReadByte(s) != 0;
  for (std::string* h : {&OnMapIn, &OnMapOut, &OnIdle, &OnSelect, &OnPlayEnd}) *h = ReadString(s);
  // Enabled flags exist from version 127, shown flags from 132 and selected flags from 136.
  if (version > 126) ApplyFlags(s, &TOpalPrevMenu::SetEnabled);
  if (version > 131) ApplyFlags(s, &TOpalPrevMenu::SetShown);
  if (version > 135) ApplyFlags(s, &TOpalPrevMenu::SetSelected);
}

}  // namespace opal
