// TOpalMenu (kind 12): the list box as the menu of the Menu command, with
// an open and close animation, automatic closing after a choice or a right
// click, and the hover colour. A new menu is closed but shown at its size.
#pragma once

#include <string>

#include "components/list_box.h"

namespace opal {

class TOpalMenu : public TOpalCustomListBox {
 public:
  static constexpr uint8_t kOpeningEvent = PR_ONOPENING, kOpenedEvent = PR_ONOPENED;
  static constexpr uint8_t kClosingEvent = PR_ONCLOSING, kClosedEvent = PR_ONCLOSED;
  // Play states and requests.
  enum TPlayState : uint8_t { kOpen = 0, kOpening = 1, kClosed = 2, kClosingState = 3 };
  // Phases of the open/close machine.
  enum TPhase : int32_t {
    kIdle = 0, kCloseAsked = 10, kOpenStart = 100, kOpenClock = 101, kOpenRun = 102,
    kCloseStart = 200, kCloseRun = 201, kChosenClose = 300, kChosenWait = 301, kDoomed = 302
  };

  explicit TOpalMenu(TOpalBaseList* owner);
  ~TOpalMenu() override;

  uint8_t Kind() const override { return LT_MENU; }
  uint32_t ClassBit() const override { return pc::Menu; }
  const TPropertyTable& Properties() const override;
  bool Closing() const override { return ClosingFlag; }
  bool Update(int32_t elapsedMs) override;
  void Choose() override;

  void SetPlayState(int32_t request);
  int32_t OrigHeight() const;
  void SetDelay(int32_t v) { Delay = v; }
  void SetHoverColor(int32_t v) { ChangeLook(HoverColor, v); }

  void DoKeyRepeat(const std::vector<uint8_t>& codes) override;
  void DoRightDown(TMouseState& m) override;
  bool RightClickScrap() const override { return RClickScrap; }
  bool DoRightClickClose() override;

  uint8_t PlayState = kClosed;
  int32_t FullHeight = 0;
  int64_t PhaseStart = 0;
  int32_t Delay = 0;
  int32_t HoverColor = -1;
  bool AutoScrap = false, RClickScrap = false;
  bool ClosingFlag = false;
  std::string OnOpening, OnOpened, OnClosing, OnClosed;

  void SaveToStream(TStream& s) const override;
  void LoadFromStream(TStream& s, int32_t version) override;

 protected:
  int32_t HoverColorValue() const override { return HoverColor; }

 private:
  void Queue(const std::string& handler, uint8_t kind);
  void FocusIfAble();
  // A dismissal without a choice: the selection reads "" and −1.
  void ClearSelection() { SetSelection("", -1); }
};

}  // namespace opal
