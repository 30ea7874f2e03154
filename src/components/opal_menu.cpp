// The menu's open/close machine, choice and dismissal.
#include "components/opal_menu.h"

#include <algorithm>

#include "stage/base_list.h"
#include "stage/property_table.h"
#include "storage/stream.h"

namespace opal {

namespace {

// Key codes checked in DoKeyRepeat: Enter and Space choose, Escape dismisses; kRightCapture is the
// bit DoRightDown clears from Pressed.
constexpr uint8_t kEnter = 13, kSpace = 32, kEscape = 27;
constexpr uint8_t kRightCapture = 8;

}  // namespace

TOpalMenu::TOpalMenu(TOpalBaseList* owner) : TOpalCustomListBox(owner) {
  // The destructor removes every copy of this id from RightClickList with std::erase.
  if (owner != nullptr) owner->RightClickList.push_back(Id());
}

TOpalMenu::~TOpalMenu() {
  if (Owner() != nullptr) std::erase(Owner()->RightClickList, Id());
}

void TOpalMenu::Queue(const std::string& handler, uint8_t kind) {
  // An empty handler name posts nothing; the event carries no arguments, only the kind that the
  // kDoomed case later looks for in the queue.
  if (!handler.empty() && Owner() != nullptr) Owner()->Events.Post(this, handler, {}, kind);
}

void TOpalMenu::FocusIfAble() {
  if (Owner() != nullptr && Visible() && !PausedFlag && HandleKey) Owner()->SetFocus(this);
}

void TOpalMenu::SetPlayState(int32_t request) {
  // Requests outside 0 to 3 are ignored; 0 and 1 count as kOpen, and 2 and 3 as kClosed, when
  // compared with the stored play state.
  if (request < 0 || request > 3) return;
  const uint8_t requestClass = request < 2 ? kOpen : kClosed;
  if (requestClass == PlayState) return;
  PlayState = static_cast<uint8_t>(request);
  // Read before the switch so that a close hands focus away only if this menu held it.
  const bool focused = Owner() != nullptr && Owner()->Focus.Get() == this;
  switch (request) {
    // kOpen and kClosed act at once and queue both events here; kOpening and kClosingState only
    // set a phase, leaving the height animation and the events to Update.
    case kOpen:
      AutoSize();
      Phase = kIdle;
      FocusIfAble();
      Queue(OnOpening, kOpeningEvent);
      Queue(OnOpened, kOpenedEvent);
      break;
    case kOpening:
      Phase = kOpenStart;
      FocusIfAble();
      break;
    case kClosed:
      SetHeight(0);
      Phase = kIdle;
      if (focused) Owner()->RequestFocusSearch();
      Queue(OnClosing, kClosingEvent);
      Queue(OnClosed, kClosedEvent);
      break;
    default:
      Phase = kCloseStart;
      if (focused) Owner()->RequestFocusSearch();
      break;
  }
}

int32_t TOpalMenu::OrigHeight() const {
  // During the open and close phases the visible height is animated, so the full height is
  // reported instead.
  const bool animating = Phase >= kOpenStart && Phase <= kCloseRun;
  return animating ? FullHeight : Height_;
}

void TOpalMenu::Choose() {
  if (ClosingFlag) return;
  TOpalCustomListBox::Choose();
  // AutoScrap closes only after a real item was chosen, through kChosenClose, which skips the
  // height animation.
  if (AutoScrap && ChosenIndex >= 0) {
    ClosingFlag = true;
    Phase = kChosenClose;
  }
}

bool TOpalMenu::Update(int32_t elapsedMs) {
  AnimatePieces(elapsedMs);
  const int64_t now = Clock_;
  switch (Phase) {
    case kIdle:
      if (SizeDirty) AutoSize();
      break;
    case kCloseAsked:
      if (SizeDirty) AutoSize();
      SetPlayState(kClosingState);
      // A menu that was never opened refuses the close request: it still
      // closes with its animation rather than stay asked for ever.
      if (Phase == kCloseAsked) Phase = kCloseStart;
      break;
    case kOpenStart:
      AutoSize();
      Queue(OnOpening, kOpeningEvent);
      FullHeight = Height_;
      SetHeight(0);
      Phase = kOpenClock;
      break;
    case kOpenClock:
      PhaseStart = now;
      Phase = kOpenRun;
      break;
    case kOpenRun: {
      const int64_t t = now - PhaseStart;
      if (t < Delay) {
        // Linear growth: FullHeight 200, Delay 400 and t = 100 give a height of 50. A Delay of 0
        // goes straight to the else branch for any non-negative t.
        SetHeight(static_cast<int32_t>(t * FullHeight / Delay));
      } else {
        SetHeight(FullHeight);
        Phase = kIdle;
        Queue(OnOpened, kOpenedEvent);
      }
      break;
    }
    case kCloseStart:
      ClosingFlag = true;
      PhaseStart = now;
      Phase = kCloseRun;
      Queue(OnClosing, kClosingEvent);
      break;
    case kCloseRun: {
      ClosingFlag = true;
      const int64_t t = now - PhaseStart;
      if (t < Delay) {
        // With the same numbers, t = 100 gives 200 - 50 = 150.
        SetHeight(static_cast<int32_t>(FullHeight - t * FullHeight / Delay));
      } else {
        Queue(OnClosed, kClosedEvent);
        Phase = kDoomed;
      }
      break;
    }
    case kChosenClose:
      ClosingFlag = true;
      Queue(OnClosing, kClosingEvent);
      Queue(OnClosed, kClosedEvent);
      Phase = kChosenWait;
      break;
    case kChosenWait:
      Phase = kDoomed;
      break;
    case kDoomed: {
      TOpalBaseList* stage = Owner();
      // Update returns true only here, once there is no owner or neither the closing nor the
      // closed event is still queued for this menu.
      return stage == nullptr || (!stage->Events.Queued(this, kClosingEvent) && !stage->Events.Queued(this, kClosedEvent));
    }
    default:
      break;
  }
  return false;
}

void TOpalMenu::DoKeyRepeat(const std::vector<uint8_t>& codes) {
  if (PlayState == kClosed || PlayState == kClosingState) return;
  const TKeyboardState* keys = Owner() != nullptr ? &Owner()->Keys : nullptr;
  if (keys != nullptr) {
    // A choice needs a hovered item, and it takes precedence over Escape pressed in the same step.
    if ((keys->PressedSincePreviousStep(kEnter) || keys->PressedSincePreviousStep(kSpace)) && Hover_ >= 0 &&
        !ClosingFlag) {
      Choose();
    } else if (RClickScrap && keys->PressedSincePreviousStep(kEscape) && PlayState != kClosed && !ClosingFlag) {
      ClearSelection();
      Phase = kCloseAsked;
    }
  }
  TOpalCustomListBox::DoKeyRepeat(codes);
}

void TOpalMenu::DoRightDown(TMouseState& m) {
  if (PausedFlag || !RClickScrap) {
    TOpalControl::DoRightDown(m);
    return;
  }
  ClearSelection();
  SetPlayState(kClosingState);
  // The press is marked consumed: RightNow is cleared and the kRightCapture bit is removed from
  // Pressed.
  m.RightNow = false;
  m.Pressed &= static_cast<uint8_t>(~kRightCapture);
}

bool TOpalMenu::DoRightClickClose() {
  // Refused while closing or when IgnoreMouse is neither 0 nor 3. Unlike the Escape path,
  // ClosingFlag is set at once, blocking choices before Update reaches kCloseAsked.
  if (ClosingFlag || (IgnoreMouse != 0 && IgnoreMouse != 3)) return false;
  ClearSelection();
  ClosingFlag = true;
  Phase = kCloseAsked;
  return true;
}

const TPropertyTable& TOpalMenu::Properties() const {
  using R = TPropertyRows<TOpalMenu>;
  using M = TOpalMenu;
  // Built once and chained after the list box's table; the PR_ORIGHEIGHT row has no setter.
  static const TPropertyRow rows[] = {
      R::Field<PR_HOVERCOLOR, &M::HoverColor, &M::SetHoverColor>(),
      R::Field<PR_DELAY, &M::Delay>(),
      R::Field<PR_AUTOSCRAP, &M::AutoScrap>(),
      R::Field<PR_RCLICKSCRAP, &M::RClickScrap>(),
      R::Computed<PR_ORIGHEIGHT, &M::OrigHeight>(),
      R::Field<PR_ONOPENING, &M::OnOpening>(),
      R::Field<PR_ONOPENED, &M::OnOpened>(),
      R::Field<PR_ONCLOSING, &M::OnClosing>(),
      R::Field<PR_ONCLOSED, &M::OnClosed>(),
  };
  static const TPropertyTable table(TOpalCustomListBox::Properties(), rows);
  return table;
}

void TOpalMenu::SaveToStream(TStream& s) const {
  TOpalCustomListBox::SaveToStream(s);
  WriteInt32(s, Delay);
  WriteInt32(s, HoverColor);
  WriteByte(s, AutoScrap);
  WriteByte(s, RClickScrap);
  WriteByte(s, PlayState);
  for (const std::string* h : {&OnOpening, &OnOpened, &OnClosing, &OnClosed}) WriteString(s, *h);
}

// Fields are read in exactly the order SaveToStream writes them; a stored play state above
// kClosingState is clamped to it.
void TOpalMenu::LoadFromStream(TStream& s, int32_t version) {
  TOpalCustomListBox::LoadFromStream(s, version);
  Delay = ReadInt32(s);
  HoverColor = ReadInt32(s);
  AutoScrap = ReadByte(s) != 0;
  RClickScrap = ReadByte(s) != 0;
  PlayState = std::min<uint8_t>(ReadByte(s), kClosingState);
  for (std::string* h : {&OnOpening, &OnOpened, &OnClosing, &OnClosed}) *h = ReadString(s);
  // Phase is not saved; FullHeight and PhaseStart come from the size and clock at load time.
  AutoSize();
  FullHeight = Height_;
  PhaseStart = Clock_;
}

}  // namespace opal
