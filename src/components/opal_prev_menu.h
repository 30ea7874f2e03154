// TOpalPrevMenu (kind 25): a picture menu designed in a menu file. Writing
// PR_SOURCE reads the file and makes one TOpalPrevImages per item as a
// child of the menu; the menu then swaps each item's picture by its state
// (normal, hovered, leaving, clicked, disabled, selected), shows effect
// pictures above the items, follows the mouse and the keys, and reports
// hover changes, the choice and the end of the choice's animations.
//
// A choice holds the hover while its one-shot pictures play (Pending > 0).
// Every item or effect object counts once per choice, however often it
// reports standing on its last frame.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "components/cont_sel_list.h"
#include "components/custom_images.h"
#include "stage/object_ref.h"
#include "stage/opal_control.h"

namespace opal {

struct TBrioItem;
class TOpalPrevMenu;

// An item or effect picture of a preview menu: an image that tells its
// menu when a one-shot animation stands at its end.
class TOpalPrevImages : public TOpalImages {
 public:
  explicit TOpalPrevImages(TOpalBaseList* owner);

  // Shows `file`; a new name first resets alpha, angle, zoom, mirroring and
  // the clip size.
  void SetPicture(const std::string& file);
  // Not repeating, on the last frame with its time (or its motion) over, or
  // with nothing to play.
  bool OneShotEnded() const;
  bool Update(int32_t elapsedMs) override;

  TOpalPrevMenu* Menu = nullptr;
  int32_t ItemIndex = -1;
  bool IsEffect = false;
  // The choice this object last counted for (see TOpalPrevMenu::Pending).
  uint64_t CountedChoice = 0;
};

// What a menu keeps of one item of its file.
struct TOpalPrevMenuData {
  TContSelButton Button;  // names resolved against the menu file's folder
  int32_t Index = 0;
};

// The item objects, their data, their effect objects and the pictures held
// on the menu's behalf.
class TPrevMenuList {
 public:
  std::vector<TObjectRef<TOpalControl>> Items;
  std::vector<TOpalPrevMenuData> Data;
  std::vector<TObjectRef<TOpalControl>> Effects;
  // Upper-cased names already preloaded, and the cache items held.
  std::set<std::string> Preloaded;
  std::vector<TBrioItem*> Held;

  int32_t Count() const { return static_cast<int32_t>(Data.size()); }
  TOpalPrevImages* Item(int32_t i) const;
  TOpalPrevImages* Effect(int32_t i) const;
};

class TOpalPrevMenu : public TOpalControl {
 public:
  static constexpr uint8_t kPlayEndEvent = 43;
  static constexpr uint8_t kSelectEvent = 72;
  static constexpr uint8_t kMapInEvent = 104;
  static constexpr uint8_t kMapOutEvent = 105;
  // How deep menu films may lead to further films while preloading.
  static constexpr int kMaxPreloadDepth = 16;

  explicit TOpalPrevMenu(TOpalBaseList* owner);
  ~TOpalPrevMenu() override;

  uint8_t Kind() const override { return LT_PREVMENU; }
  uint32_t ClassBit() const override { return pc::PrevMenu; }
  const TPropertyTable& Properties() const override;
  bool Paused() const override { return PausedFlag; }
  std::string IdleHandler() const override { return OnIdle; }
  bool Update(int32_t) override { return false; }

  void SetSource(const std::string& v);
  const std::string& Source() const { return Source_; }
  int32_t Count() const { return Items.Count(); }
  // PR_TEXT: the item names joined with CR LF.
  std::string Text() const;
  // The index of the item named exactly `name`, or −1.
  int32_t IndexOfName(const std::string& name) const;

  // --- item operations (nothing, false or 0 outside the items) ---
  bool GetEnabled(int32_t i) const;
  void SetEnabled(int32_t i, bool b);
  bool GetShown(int32_t i) const;
  void SetShown(int32_t i, bool b);
  // Whether the item counts as selected (see CountsSelected in the source).
  bool GetSelected(int32_t i) const;
  void SetSelected(int32_t i, bool b);
  int32_t GetGroupIndex(int32_t i) const;

  // --- hover and choice ---
  void SetHover(int32_t a);
  void Choose(int32_t h);
  void FinishChoice();
  // An item or effect object standing at the end of a one-shot picture.
  void PictureEnded(TOpalPrevImages& obj);
  // The first item, in index order, whose own hit test answers the point.
  int32_t ItemAt(int32_t x, int32_t y) const;

  // --- the stage's input reactions ---
  TOpalControl* HitTest(int32_t x, int32_t y, uint32_t accepted) override;
  void DoMouseMove(TMouseState& m) override;
  void DoMouseLeave(TMouseState& m) override;
  void DoLeftDown(TMouseState& m) override;
  void DoLeftUp(TMouseState& m) override;
  void DoRightDown(TMouseState& m) override;
  void DoKeyRepeat(const std::vector<uint8_t>& codes) override;
  std::string CursorFile() const override;
  bool RightClickScrap() const override { return RClickScrap; }
  bool DoRightClickClose() override;
  // The key reaction without the default one; false when no item is shown.
  bool KeyRepeat(const std::vector<uint8_t>& codes);

  TPrevMenuList Items;
  int32_t Hover = -1;
  int32_t PressedItem = -1;
  int32_t Pending = 0;
  std::vector<uint8_t> Enabled, Shown, SelectedFlags;
  bool AutoScrap = false;
  bool RClickScrap = false;
  bool PausedFlag = false;
  std::string OnSelect, OnIdle, OnMapIn, OnMapOut, OnPlayEnd;

  void SaveToStream(TStream& s) const override;
  void LoadFromStream(TStream& s, int32_t version) override;

 private:
  void ClearItems();
  void Build(const TContSelList& file);
  void Preload(const std::string& name, int depth);
  bool ValidIndex(int32_t i) const { return i >= 0 && i < Items.Count(); }
  const TContSelButton& Button(int32_t i) const { return Items.Data[static_cast<size_t>(i)].Button; }
  // The item shows `file`, looping or once.
  void Show(int32_t i, const std::string& file, bool repeat);
  // The normal picture when enabled (or without a disabled picture), else
  // the disabled one.
  const std::string& RestingPicture(int32_t i) const;
  void SetEffect(int32_t i, const std::string& file, bool repeat, int32_t priority);
  void Post(const std::string& handler, uint8_t kind, int32_t index);
  void SetSelection(const std::string& name, int32_t index);
  void ApplyFlags(TStream& s, void (TOpalPrevMenu::*apply)(int32_t, bool));

  std::string Source_;
  // Counts choices, so that each object counts Pending down once per choice.
  uint64_t Choice_ = 0;
};

}  // namespace opal
