// The button: state pictures, the clicked picture's play to its end, groups
// and the caption.
#include "components/opal_button.h"

#include <algorithm>
#include <exception>

#include "common/diagnostics.h"
#include "components/brio_collection.h"
#include "platform/font_backend.h"
#include "stage/base_list.h"
#include "stage/motion.h"
#include "stage/property_table.h"
#include "storage/stream.h"
#include "text/font_pixel.h"
#include "text/sk_label.h"

namespace opal {

namespace {

// LoadFromStream tests version > since − 1. A record of exactly version 104 therefore already
// carries the idle handler and the clicked source, and one of version 137 carries the caption
// settings.
constexpr int32_t kIdleSince = 104;     // idle handler, clicked source
constexpr int32_t kCaptionSince = 137;  // the caption's settings
// The hit-test mask that DoMouseMove and DoLeftUp both pass, so a held press and its release find
// the pointer's control the same way.
constexpr uint32_t kAcceptLeft = (1u << 0) | (1u << 4);
// OR'd into the mouse state's Pressed bits when a press starts on the button (DoLeftDown).
constexpr uint8_t kLeftCapture = 4;
// DoKeyRepeat clicks the button when either of these keys repeated at the previous step.
constexpr uint8_t kEnter = 13, kSpace = 32;

}  // namespace

TOpalButton::TOpalButton(TOpalBaseList* owner) : TOpalImages(owner) {
  // Adds lists for states 1 to 3. ShownList and StateHasPicture index Lists_ by state, 0 to 3.
  for (int i = 1; i < 4; ++i) Lists_.push_back(std::make_unique<TOpalImageList>());
  // Without the owner's font manager, the button makes a null backend and its own manager. The
  // caption list always gets a manager. The header declares OwnBackend_ and OwnFonts_ before
  // CaptionList_, so the caption list is destroyed before them.
  TFontPixelManager* fonts = owner != nullptr ? owner->Services().Fonts : nullptr;
  if (fonts == nullptr) {
    OwnBackend_ = CreateNullFontBackend();
    OwnFonts_ = std::make_unique<TFontPixelManager>(*OwnBackend_);
    fonts = OwnFonts_.get();
  }
  CaptionList_ = std::make_unique<TSkLabelList>(*fonts);
  // The caption is always item 0 of this list. Caption, SetCaption and DrawSelf all use Item(0).
  CaptionList_->Add("");
}

TOpalButton::~TOpalButton() = default;

TOpalImageList* TOpalButton::ShownList() const {
  // A state outside 0 to 3 (Update sets −1 for a moment) shows list 0.
  const int32_t s = ButtonState >= 0 && ButtonState < 4 ? ButtonState : 0;
  return Lists_[static_cast<size_t>(s)].get();
}

// The shown state's motion lives in Motion, and the others' motions are parked in StateMotions_,
// so each case checks its own slot. Frames count as a picture otherwise.
bool TOpalButton::StateHasPicture(int32_t s) const {
  if (s < 0 || s > 3) return false;
  if (s == ButtonState && Motion != nullptr) return true;
  if (s != ButtonState && StateMotions_[static_cast<size_t>(s)] != nullptr) return true;
  return !Lists_[static_cast<size_t>(s)]->Empty();
}

void TOpalButton::SwapMotion(int32_t from, int32_t to) {
  // From outside 0 to 3 (−1 in Update, after Motion was already parked), the current motion is
  // dropped instead of parked.
  if (from >= 0 && from < 4) StateMotions_[static_cast<size_t>(from)] = std::move(Motion);
  Motion.reset();
  if (to >= 0 && to < 4) Motion = std::move(StateMotions_[static_cast<size_t>(to)]);
  // Without a motion for the new state, the motion offsets are zeroed.
  if (Motion == nullptr) MotionX = MotionY = 0;
}

void TOpalButton::SetState(int32_t s) {
  // While the clicked picture plays, any request, even an invalid one, is only remembered. Update
  // applies it once the play ends.
  if (ButtonState == kClicked) {
    AfterClickState = s;
    return;
  }
  if (s == ButtonState) return;
  if (s < 0 || s > 3) return;
  // State 0 is always allowed. Higher states are refused when they have neither frames nor a
  // motion.
  if (s > 0 && !StateHasPicture(s)) return;
  Invalidate();
  const int32_t old = ButtonState;
  // The frame index belongs to the old state's list until it is dropped.
  Index_ = -1;
  SwapMotion(old, s);
  ButtonState = s;
  // A fresh click forgets any older remembered request.
  if (s == kClicked) AfterClickState = kNormal;
  Ended_ = false;
  TimeLeft_ = 0;
  SelectFrame(0);
  if (Motion != nullptr) Motion->Restart();
  Invalidate();
}

void TOpalButton::SetStateSource(int state, const std::string& v) {
  // Only sources 1 to 3 are handled here, and an unchanged source reloads nothing.
  if (state < 1 || state > 3) return;
  std::string& stored = StateSources_[static_cast<size_t>(state)];
  if (v == stored) return;
  stored = v;
  // For the shown state, the frame index and the live motion go. For a hidden state, only its
  // parked motion goes.
  const bool shown = ButtonState == state;
  if (shown) {
    Invalidate();
    Index_ = -1;
  }
  TOpalImageList& list = *Lists_[static_cast<size_t>(state)];
  list.Clear();
  if (shown) {
    DestroyMotion();
  } else {
    StateMotions_[static_cast<size_t>(state)].reset();
  }
  TBrioCollection* cache = Cache();
  // A .bri source loads only when a cache exists. A load failure is reported and not rethrown.
  if (HasExtension(v, ".bri") && cache != nullptr) {
    try {
      list.Load(*cache, v, false);
    } catch (const std::exception& e) {
      ReportError("button picture " + v + ": " + e.what());
    }
  } else if (HasExtension(v, ".omt")) {
    // The motion is made in the control's slot, then parked with its state.
    std::unique_ptr<TOpalMotion> shownMotion;
    // For a hidden state, the shown motion is held aside so AttachMotion's result can be parked,
    // and then it is put back.
    if (!shown) shownMotion = std::move(Motion);
    AttachMotion(v);
    if (!shown) {
      StateMotions_[static_cast<size_t>(state)] = std::move(Motion);
      Motion = std::move(shownMotion);
    }
  }
  // A shown state that got frames restarts at frame 0.
  if (shown && !list.Empty()) SelectFrame(0);
}

void TOpalButton::Click() {
  // The notify handler is queued before the state or selection changes.
  TOpalBaseList* stage = Owner();
  if (!OnNotify.empty() && stage != nullptr) stage->Events.Post(this, OnNotify, {}, kNotifyEvent);
  if (GroupIndex == 0) {
    SetState(kClicked);
    // If the clicked state was refused (no clicked picture) and AutoScrap is set, Pressing −1
    // makes the next Update return true.
    if (ButtonState != kClicked && AutoScrap) Pressing = -1;
    return;
  }
  // In a group without AllowAllUp, clicking a selected button leaves it selected.
  if (AllowAllUp || !Selected) SetSelected(!Selected);
}

// --- groups ---

std::vector<TOpalButton*> TOpalButton::GroupMembers() const {
  std::vector<TOpalButton*> members;
  if (Parent_ == nullptr || GroupIndex == 0) return members;
  for (TOpalControl* c : Parent_->Children()) {
    // Kind is checked first, so the static_cast only sees buttons.
    if (c->Kind() != LT_BUTTON) continue;
    auto* b = static_cast<TOpalButton*>(c);
    if (b->GroupIndex == GroupIndex) members.push_back(b);
  }
  return members;
}

// The winner is this button if it is selected, otherwise the first selected member, otherwise
// (without AllowAllUp) the first member. Example: A, B and C share a group, B is selected, and A
// is then selected: A wins, B is cleared and shown normal, and C is untouched. Members' Selected
// fields are set directly, not through SetSelected, so the rule does not recurse.
void TOpalButton::UpdateGroup() {
  if (GroupIndex == 0 || Parent_ == nullptr) return;
  const std::vector<TOpalButton*> members = GroupMembers();
  TOpalButton* winner = nullptr;
  if (Selected) {
    winner = this;
  } else {
    for (TOpalButton* b : members) {
      if (b->Selected) {
        winner = b;
        break;
      }
    }
    if (winner == nullptr && !AllowAllUp && !members.empty()) winner = members.front();
  }
  for (TOpalButton* b : members) {
    const bool now = b == winner;
    if (b->Selected == now) continue;
    b->Selected = now;
    b->SetState(now ? kDown : kNormal);
  }
}

// Only the new group is ruled again. The group the button left is not.
void TOpalButton::SetGroupIndex(int32_t v) {
  if (v == GroupIndex) return;
  GroupIndex = v;
  UpdateGroup();
}

void TOpalButton::SetSelected(bool v) {
  // An ungrouped button can't be selected, but it can be deselected.
  if (v && GroupIndex == 0) return;
  if (v != Selected) {
    Selected = v;
    SetState(v ? kDown : kNormal);
  }
  // The group rule runs even when Selected did not change.
  UpdateGroup();
}

void TOpalButton::SetAllowAllUp(bool v) {
  // The flag is set on every member. Ungrouped or parentless buttons keep their own flag
  // unchanged.
  if (GroupIndex == 0 || Parent_ == nullptr) return;
  for (TOpalButton* b : GroupMembers()) b->AllowAllUp = v;
  UpdateGroup();
}

void TOpalButton::SetButtonPaused(bool v) {
  SetPaused(v);
  // Unpausing returns the button to its normal picture, and pausing keeps the current one.
  if (!v) SetState(kNormal);
}

// --- caption ---

const std::string& TOpalButton::Caption() const { return CaptionList_->Item(0).Text(); }

void TOpalButton::SetCaption(const std::string& v) {
  TSkLabelDIB& label = CaptionList_->Item(0);
  if (v == label.Text()) return;
  label.SetText(v);
  Invalidate();
}

void TOpalButton::CaptionChanged() {
  TSkLabelDIB& label = CaptionList_->Item(0);
  // An empty caption is not marked dirty. DrawSelf skips it anyway.
  if (label.Text().empty()) return;
  label.Dirty = true;
  Invalidate();
}

void TOpalButton::SetFontName(const std::string& v) {
  if (v == CaptionList_->Face) return;
  CaptionList_->Face = v;
  CaptionChanged();
}
void TOpalButton::SetFontHeight(int32_t v) {
  if (v == CaptionList_->FontHeight) return;
  CaptionList_->FontHeight = v;
  CaptionChanged();
}
void TOpalButton::SetFontStyle(int32_t v) {
  // The style is cut to a byte before the comparison, so 256 compares equal to 0.
  const auto style = static_cast<uint8_t>(v);
  if (style == CaptionList_->Style) return;
  CaptionList_->Style = style;
  CaptionChanged();
}
void TOpalButton::SetFontColor(int32_t v) {
  if (v == CaptionList_->Color) return;
  CaptionList_->Color = v;
  CaptionChanged();
}
void TOpalButton::SetAntialias(bool v) {
  // Antialias maps to quality 3 or 0. Antialias() reads true for any positive quality.
  const int32_t q = v ? 3 : 0;
  if (q == CaptionList_->Quality) return;
  CaptionList_->Quality = q;
  CaptionChanged();
}
std::string TOpalButton::FontName() const { return CaptionList_->Face; }
int32_t TOpalButton::FontHeight() const { return CaptionList_->FontHeight; }
int32_t TOpalButton::FontStyle() const { return CaptionList_->Style; }
int32_t TOpalButton::FontColor() const { return CaptionList_->Color; }
bool TOpalButton::Antialias() const { return CaptionList_->Quality > 0; }

void TOpalButton::DrawSelf(TCustomDIBX& canvas) {
  // The caption is drawn over the state picture and is rendered again only when dirty.
  TOpalImages::DrawSelf(canvas);
  TSkLabelDIB& label = CaptionList_->Item(0);
  if (label.Text().empty()) return;
  try {
    if (label.Dirty) {
      CaptionList_->Measure();
      CaptionList_->Render(label, canvas.BitCount());
    }
    const int32_t shift = ButtonState == kDown || ButtonState == kClicked ? 1 : 0;
    // Centring is done in 64 bits, then clamped. Example: width 100, label 40, down state: x =
    // left + 30 + 1.
    const int64_t x = ScreenLeft64() + (int64_t{Width_} - label.Width) / 2 + shift;
    const int64_t y = ScreenTop64() + (int64_t{Height_} - label.Height) / 2 + shift;
    CaptionList_->Draw(canvas, ClampToInt32(x), ClampToInt32(y), label);
  } catch (const std::exception& e) {
    // The caption stays undrawn until its text or font changes.
    label.Dirty = false;
    label.Coverage.ReleaseImage();
    ReportError("button caption: " + std::string(e.what()));
  }
}

// --- update ---

bool TOpalButton::Update(int32_t elapsedMs) {
  // −1 was set by a click or release with AutoScrap. Returning true is passed on like the base
  // update's true.
  if (Pressing == -1) return true;
  if (TOpalCustomImage::Update(elapsedMs)) return true;
  bool ended = false;
  if (Motion != nullptr) {
    ended = Motion->Step(*this, elapsedMs, Repeat());
  } else {
    TOpalImageList* list = ShownList();
    const int32_t count = list->Count();
    // Frame timing runs only for a valid frame of a visible, unpaused, un-held animation.
    if (Index_ >= 0 && Index_ < count && Visible() && !PausedFlag && !AniPaused) {
      TimeLeft_ -= elapsedMs;
      // Every frame lasts at least 1 ms: one pass over the frames at most.
      for (int32_t guard = 0; TimeLeft_ < 1 && guard <= count + 1; ++guard) {
        if (Index_ < count - 1) {
          SelectFrame(Index_ + 1);
          continue;
        }
        // The last frame of the clicked picture ends the play instead of wrapping.
        if (ButtonState == kClicked) {
          ended = true;
          break;
        }
        TimeLeft_ = 0;
        // A single frame is rearmed with its own display time rather than reselected.
        if (count == 1) {
          TimeLeft_ = list->Data(0)->DisplayTime();
          break;
        }
        // Example: 3 frames, at index 2 and not clicked: back to frame 0.
        SelectFrame(0);
      }
    }
  }
  if (!ended) return false;
  // With AutoScrap, the ended play asks for removal instead of changing state.
  if (AutoScrap) return true;
  if (!OnPlayEnd.empty() && Owner() != nullptr) Owner()->Events.Post(this, OnPlayEnd, {}, kPlayEndEvent);
  // Leaving the clicked state lets the remembered request through; a
  // request for a state without picture falls back to the normal state
  // rather than leaving the button in no state at all.
  StateMotions_[kClicked] = std::move(Motion);
  // Clearing ButtonState gets past SetState's clicked check and its same-state check.
  // SwapMotion(−1, next) then only takes the next state's motion, since the clicked one is already
  // parked.
  ButtonState = -1;
  const int32_t next = AfterClickState;
  SetState(next > 0 && StateHasPicture(next) ? next : kNormal);
  return false;
}

void TOpalButton::ReleasePixels() {
  // Pixels of every state's list are released, not only the shown one.
  for (auto& list : Lists_) list->ReleasePixels();
}

// --- reactions ---

void TOpalButton::DoMouseMove(TMouseState& m) {
  // Not pressed: a paused or selected button keeps down or normal, otherwise it shows hover. Only
  // this path passes the move to the base handler.
  if (Pressing == 0) {
    if (PausedFlag || Selected) {
      SetState(Selected ? kDown : kNormal);
    } else {
      SetState(kHover);
    }
    TOpalControl::DoMouseMove(m);
    return;
  }
  if (Pressing != 1) return;
  if (Selected) {
    SetState(kDown);
    return;
  }
  // While held, the button shows down only while the hit test finds it under the pointer.
  TOpalBase* base = GetBase();
  TOpalControl* hit = base != nullptr ? base->HitTest(m.PointerX, m.PointerY, kAcceptLeft) : nullptr;
  SetState(hit == this ? kDown : kNormal);
}

void TOpalButton::DoMouseLeave(TMouseState& m) {
  // The playing clicked picture is not interrupted by leaving.
  if (ButtonState == kClicked) return;
  SetState(Selected ? kDown : kNormal);
  TOpalControl::DoMouseLeave(m);
}

void TOpalButton::DoLeftDown(TMouseState& m) {
  // Other IgnoreMouse values get the base reaction instead.
  if (IgnoreMouse != 0 && IgnoreMouse != 4) {
    TOpalControl::DoLeftDown(m);
    return;
  }
  // A paused button or a playing click takes no press, but the left-press flag is still consumed.
  if (!PausedFlag && ButtonState != kClicked) {
    m.Pressed |= kLeftCapture;
    SetState(kDown);
    Pressing = 1;
  }
  m.LeftNow = false;
}

void TOpalButton::DoLeftUp(TMouseState& m) {
  if (Pressing == 1) {
    TOpalBase* base = GetBase();
    TOpalControl* hit = base != nullptr ? base->HitTest(m.PointerX, m.PointerY, kAcceptLeft) : nullptr;
    // A click needs the release over the button itself. After an AutoScrap click, Pressing stays
    // −1 for Update.
    if (hit == this) {
      Click();
      if (Pressing == -1) return;
    }
  }
  Pressing = 0;
  // Ungrouped buttons fall back to normal. Grouped ones keep the state their selection set.
  if (GroupIndex == 0 && ButtonState != kClicked) SetState(kNormal);
}

void TOpalButton::DoKeyRepeat(const std::vector<uint8_t>& codes) {
  const TOpalBaseList* stage = Owner();
  if (stage != nullptr && (stage->Keys.RepeatedAtPreviousStep(kEnter) || stage->Keys.RepeatedAtPreviousStep(kSpace))) {
    Click();
  }
  TOpalControl::DoKeyRepeat(codes);
}

// --- properties and record ---

const TPropertyTable& TOpalButton::Properties() const {
  using R = TPropertyRows<TOpalButton>;
  using B = TOpalButton;
  // Built once and shared by every button. The state sources are bound by index 1, 2 and 3.
  static const TPropertyRow rows[] = {
      R::Item<PR_HOVERSOURCE, &B::StateSources_, 1, &B::SetStateSource>(),
      R::Item<PR_PRESSEDSOURCE, &B::StateSources_, 2, &B::SetStateSource>(),
      R::Item<PR_CLICKEDSOURCE, &B::StateSources_, 3, &B::SetStateSource>(),
      R::Computed<PR_TEXT, &B::Caption, &B::SetCaption>(),
      R::Computed<PR_FONTNAME, &B::FontName, &B::SetFontName>(),
      R::Computed<PR_FONTHEIGHT, &B::FontHeight, &B::SetFontHeight>(),
      R::Computed<PR_FONTSTYLE, &B::FontStyle, &B::SetFontStyle>(),
      R::Computed<PR_FONTCOLOR, &B::FontColor, &B::SetFontColor>(),
      R::Computed<PR_ANTIALIAS, &B::Antialias, &B::SetAntialias>(),
      R::Field<PR_GROUPINDEX, &B::GroupIndex, &B::SetGroupIndex>(),
      R::Field<PR_SELECTED, &B::Selected, &B::SetSelected>(),
      R::Field<PR_ALLOWALLUP, &B::AllowAllUp, &B::SetAllowAllUp>(),
      R::Field<PR_ONNOTIFY, &B::OnNotify>(),
      R::Field<PR_PAUSED, &B::PausedFlag, &B::SetButtonPaused>(),
      R::Computed<PR_REPEAT, &B::Repeat>(),
  };
  // The button's rows are chained onto TOpalImages' table.
  static const TPropertyTable table(TOpalImages::Properties(), rows);
  return table;
}

void TOpalButton::SaveToStream(TStream& s) const {
  TOpalImages::SaveToStream(s);
  // The order of writes is what LoadFromStream reads. OnIdle and the clicked source come together
  // as the version-104 block, and the caption settings come last.
  WriteString(s, StateSources_[1]);
  WriteString(s, StateSources_[2]);
  WriteInt32(s, GroupIndex);
  WriteByte(s, Selected);
  WriteByte(s, AllowAllUp);
  WriteString(s, OnNotify);
  WriteString(s, OnIdle);
  WriteString(s, StateSources_[3]);
  CaptionList_->SaveSettings(s);
}

void TOpalButton::LoadFromStream(TStream& s, int32_t version) {
  TOpalImages::LoadFromStream(s, version);
  // The frame index and size are kept from before the SetStateSource calls below.
  const int32_t index = Index_;
  const int32_t width = Width_, height = Height_;
  SetStateSource(1, ReadString(s));
  SetStateSource(2, ReadString(s));
  // The group index is assigned directly, without running the group rule before the selection is
  // read.
  GroupIndex = ReadInt32(s);
  const bool selected = ReadByte(s) != 0;
  AllowAllUp = ReadByte(s) != 0;
  OnNotify = ReadString(s);
  if (version > kIdleSince - 1) {
    OnIdle = ReadString(s);
    SetStateSource(3, ReadString(s));
  }
  if (version > kCaptionSince - 1) CaptionList_->LoadSettings(s, version);
  // Clearing first makes SetSelected see a change, so it sets the state and runs the group rule.
  Selected = false;
  SetSelected(selected);
  Pressing = 0;
  // The stored size is put back, and again after SelectFrame, so the loaded size is what remains.
  Width_ = width, Height_ = height;
  if (ButtonState == kNormal) {
    Index_ = -1;
    SelectFrame(index);
    Width_ = width, Height_ = height;
  }
}

}  // namespace opal
