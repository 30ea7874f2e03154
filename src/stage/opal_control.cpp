/*
 * Implements the control tree: parent links, an ordered child list, screen placement computed from
 * each control's fields and its ancestors', invalidation that ends in the base's dirty list,
 * clipped drawing, hit testing and the saved record. Most position and shape setters invalidate
 * the old area, change the field and invalidate the new area. Placement recurses up the parent
 * chain on every call in 64-bit arithmetic and is clamped to 32 bits only at the end.
 * LoadFromStream creates each child through the owner and reads fields according to the record's
 * version.
 */
#include "stage/opal_control.h"

#include <algorithm>
#include <limits>

#include "common/error.h"
#include "raster/custom_dibx.h"
#include "stage/base_list.h"
#include "stage/motion.h"
#include "stage/property_table.h"
#include "storage/stream.h"

namespace opal {

namespace {

// Right and bottom are summed in 64 bits before clamping, so left 2147483600 with width 100 gives
// Right 2147483647 instead of a wrapped negative value.
TRect MakeRect(int64_t left, int64_t top, int64_t width, int64_t height) {
  return {ClampToInt32(left), ClampToInt32(top), ClampToInt32(left + width),
          ClampToInt32(top + height)};
}

}  // namespace

int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// When exactly one side is the snapshot, the result is snapB, so the snapshot never sorts before
// another control. When exactly one side has a system name, the result is sysA. This is a strict
// weak order, which upper_bound and stable_sort require.
bool SiblingLess(const TOpalControl* a, const TOpalControl* b) {
  bool snapA = a->Name() == kSnapshotName, snapB = b->Name() == kSnapshotName;
  if (snapA != snapB) return snapB;
  bool sysA = a->HasSystemName(), sysB = b->HasSystemName();
  if (sysA != sysB) return sysA;
  if (a->OrderKey() != b->OrderKey()) return a->OrderKey() < b->OrderKey();
  return a->Name() < b->Name();
}

TOpalControl::TOpalControl(TOpalBaseList* owner) : TOpalComponent(owner) {}

TOpalControl::~TOpalControl() = default;

// --- tree ---

TOpalBase* TOpalControl::GetBase() {
  // A base answers itself (TOpalBase overrides); others ask up the chain.
  for (TOpalControl* c = Parent_; c != nullptr; c = c->Parent_) {
    // The walk starts at the parent, so a control with no base above it gets null.
    if (c->IsBase()) return c->GetBase();
  }
  return nullptr;
}

TOpalControl* TOpalControl::ChildAt(int32_t index) const {
  // Any index out of range, negative ones included, gives null.
  return index >= 0 && index < ChildCount() ? Children_[static_cast<size_t>(index)] : nullptr;
}

void TOpalControl::AddChild(TOpalControl* child) {
  // On an ordered list the stable sort of the list with the child at its
  // end is the child inserted after its equals; checking the order costs
  // one comparison per child where the sort costs a logarithm more (an
  // emitter adds thousands of particles).
  if (std::is_sorted(Children_.begin(), Children_.end(), SiblingLess)) {
    Children_.insert(std::upper_bound(Children_.begin(), Children_.end(), child, SiblingLess), child);
    return;
  }
  // An unordered list gets the child appended and a full stable sort, which restores the order for
  // every child.
  Children_.push_back(child);
  SortChildren();
}

void TOpalControl::RemoveChild(TOpalControl* child) { std::erase(Children_, child); }

void TOpalControl::SortChildren() { std::stable_sort(Children_.begin(), Children_.end(), SiblingLess); }

void TOpalControl::DetachForDestruction() {
  if (Parent_ == nullptr) return;
  // Invalidate runs while Parent_ is still set, so the old area is marked on the old base. Unlike
  // SetParent, there is no LeaveCabinet and no AfterReparent.
  Invalidate();
  Parent_->RemoveChild(this);
  Parent_ = nullptr;
}

bool TOpalControl::Contains(const TOpalControl* other) const {
  // The walk starts at `other` itself, so a control contains itself. SetParent relies on this to
  // refuse cycles.
  for (const TOpalControl* c = other; c != nullptr; c = c->Parent_) {
    if (c == this) return true;
  }
  return false;
}

bool TOpalControl::InCabinet() const {
  for (const TOpalControl* c = Parent_; c != nullptr; c = c->Parent_) {
    if (c->IsCabinet()) return true;
  }
  return false;
}

bool TOpalControl::Shown() const {
  for (const TOpalControl* c = this; c != nullptr; c = c->Parent_) {
    if (!c->Visible()) return false;
  }
  return true;
}

void TOpalControl::SetParent(TOpalControl* parent) {
  // If A holds B, then A.SetParent(B) is ignored because Contains(B) is true. Setting a control as
  // its own parent is refused the same way.
  if (parent == Parent_ || (parent != nullptr && Contains(parent))) return;
  // This marks the old area while the control still hangs under its old parent and base.
  Invalidate();
  if (Parent_ != nullptr) {
    bool fromCabinet = Parent_->IsCabinet();
    Parent_->RemoveChild(this);
    Parent_ = nullptr;
    // Parent_ is already null when LeaveCabinet runs.
    if (fromCabinet) LeaveCabinet();
  }
  Parent_ = parent;
  if (parent != nullptr) {
    parent->AddChild(this);
    if (parent->IsCabinet()) EnterCabinet();
  }
  // The second Invalidate marks the area under the new parent.
  Invalidate();
  if (Owner() != nullptr) Owner()->AfterReparent(*this);
}

// --- setters ---

void TOpalControl::SetLeft(int32_t v) {
  // A changed Left cancels the motion's X (MotionX = 0). Children are told the position moved even
  // when the value is unchanged.
  if (v != Left_) {
    Invalidate();
    Left_ = v;
    MotionX = 0;
    Invalidate();
  }
  TellPositionMoved();
}

void TOpalControl::SetTop(int32_t v) {
  if (v != Top_) {
    Invalidate();
    Top_ = v;
    MotionY = 0;
    Invalidate();
  }
  TellPositionMoved();
}

void TOpalControl::SetOffsetX(int32_t v) {
  if (v != OffsetX_) {
    Invalidate();
    OffsetX_ = v;
    Invalidate();
  }
  TellPositionMoved();
}

void TOpalControl::SetOffsetY(int32_t v) {
  if (v != OffsetY_) {
    Invalidate();
    OffsetY_ = v;
    Invalidate();
  }
  TellPositionMoved();
}

void TOpalControl::SetWidth(int32_t v) { ChangePlace(Width_, v); }

void TOpalControl::SetHeight(int32_t v) { ChangePlace(Height_, v); }

void TOpalControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  // Unlike the single setters, an unchanged SetBounds returns before notifying the children.
  if (left == Left_ && top == Top_ && width == Width_ && height == Height_) return;
  Invalidate();
  if (left != Left_) MotionX = 0;
  if (top != Top_) MotionY = 0;
  Left_ = left, Top_ = top, Width_ = width, Height_ = height;
  Invalidate();
  TellPositionMoved();
}

void TOpalControl::SetColor(int32_t v) { ChangeLook(Color_, v); }

void TOpalControl::SetVisible(bool v) {
  if (v == Visible_) return;
  // Invalidate does nothing for an invisible control. So hiding invalidates before clearing the
  // flag, and showing sets the flag before invalidating.
  if (!v) {
    Invalidate();
    Visible_ = false;
    if (Owner() != nullptr) Owner()->AfterHide(*this);
  } else {
    Visible_ = true;
    Invalidate();
    // Showing a control while nothing has the focus asks the owner for a new focus search.
    if (Owner() != nullptr && Owner()->Focus == nullptr) Owner()->RefocusPending = true;
  }
}

void TOpalControl::SetPriority(int32_t priority) {
  // The sibling order depends on priority, so the siblings are re-sorted. A single Invalidate is
  // enough because the area is unchanged and only the paint order moves.
  if (priority == Priority()) return;
  TOpalObject::SetPriority(priority);
  if (Parent_ != nullptr) {
    Parent_->SortChildren();
    Invalidate();
  }
}

// `index` is not range-checked: 0 left, 1 top, 2 width, 3 height.
void TOpalControl::SetClip(int index, int32_t v) { ChangePlace(Clip_[static_cast<size_t>(index)], v); }

void TOpalControl::SetPosZoomed(bool v) { ChangePlace(PosZoomed_, v); }

void TOpalControl::SetPlus(int axis, int32_t v) { ChangePlace(axis == 0 ? PlusX_ : PlusY_, v); }

std::string TOpalControl::ParentName() const { return Parent_ != nullptr ? Parent_->Name() : std::string(); }

void TOpalControl::SetParentByName(const std::string& name) {
  // A base ignores this write. A name the owner cannot find leaves the parent as it is.
  if (IsBase() || Owner() == nullptr) return;
  if (TOpalControl* p = Owner()->FindControl(name)) SetParent(p);
}

void TOpalControl::TellPositionMoved() {
  // Works depth-first, so each descendant gets one PositionMoved per call.
  for (TOpalControl* child : Children_) {
    child->PositionMoved();
    child->TellPositionMoved();
  }
}

void TOpalControl::ResolveNameClash(TOpalObject& other) { Owner()->RenameAside(other); }

// --- properties ---

const TPropertyTable& TOpalControl::Properties() const {
  using R = TPropertyRows<TOpalControl>;
  using C = TOpalControl;
  // Built once and then shared. The rows are layered over TOpalComponent's table, and PR_PLAYING
  // is given only a getter.
  static const TPropertyRow rows[] = {
      R::Computed<PR_PARENT, &C::ParentName, &C::SetParentByName>(),
      R::Computed<PR_LEFT, &C::Left, &C::SetLeft>(),
      R::Computed<PR_TOP, &C::Top, &C::SetTop>(),
      R::Field<PR_WIDTH, &C::Width_, TOnSet::Place>(),
      R::Field<PR_HEIGHT, &C::Height_, TOnSet::Place>(),
      R::Computed<PR_COLOR, &C::Color, &C::SetColor>(),
      R::Computed<PR_OFFSETX, &C::OffsetX, &C::SetOffsetX>(),
      R::Computed<PR_OFFSETY, &C::OffsetY, &C::SetOffsetY>(),
      R::Computed<PR_VISIBLE, &C::Visible, &C::SetVisible>(),
      R::Field<PR_IGNOREMOUSE, &C::IgnoreMouse>(),
      R::Field<PR_CURSOR, &C::Cursor>(),
      R::Field<PR_POSZOOMED, &C::PosZoomed_, TOnSet::Place>(),
      R::Field<PR_ANIPAUSED, &C::AniPaused>(),
      R::Computed<PR_PLAYING, &C::MotionPlaying>(),
      R::Field<PR_HANDLEKEY, &C::HandleKey, &C::SetHandleKey>(),
      R::Field<PR_PLUSX, &C::PlusX_, TOnSet::Place>(),
      R::Field<PR_PLUSY, &C::PlusY_, TOnSet::Place>(),
      R::Item<PR_CLIPLEFT, &C::Clip_, 0, TOnSet::Place>(),
      R::Item<PR_CLIPTOP, &C::Clip_, 1, TOnSet::Place>(),
      R::Item<PR_CLIPWIDTH, &C::Clip_, 2, TOnSet::Place>(),
      R::Item<PR_CLIPHEIGHT, &C::Clip_, 3, TOnSet::Place>(),
      R::Item<PR_ONMOUSEMOVE, &C::MouseHandlers, 0>(),
      R::Item<PR_ONMOUSEIN, &C::MouseHandlers, 1>(),
      R::Item<PR_ONMOUSEOUT, &C::MouseHandlers, 2>(),
      R::Item<PR_ONLBTNDOWN, &C::MouseHandlers, 3>(),
      R::Item<PR_ONLBTNUP, &C::MouseHandlers, 4>(),
      R::Item<PR_ONRBTNDOWN, &C::MouseHandlers, 5>(),
      R::Item<PR_ONRBTNUP, &C::MouseHandlers, 6>(),
      R::Item<PR_ONWHEELDOWN, &C::MouseHandlers, 7>(),
      R::Item<PR_ONWHEELUP, &C::MouseHandlers, 8>(),
      R::Item<PR_ONKEYDOWN, &C::KeyHandlers, 0>(),
      R::Item<PR_ONKEYUP, &C::KeyHandlers, 1>(),
      R::Item<PR_ONKEYREPEAT, &C::KeyHandlers, 2>(),
      R::Item<PR_ONFOCUSIN, &C::KeyHandlers, 3>(),
      R::Item<PR_ONFOCUSOUT, &C::KeyHandlers, 4>(),
  };
  static const TPropertyTable table(TOpalComponent::Properties(), rows);
  return table;
}

// --- placement ---

bool TOpalControl::PlacedInZoomedImage() const {
  int32_t pw = 0, ph = 0, w = 0, h = 0;
  // This needs PosZoomed, a parent that is not a base, no motion, an image on both controls, and
  // equal zoom on both axes. The sizes read here are discarded.
  return PosZoomed_ && Parent_ != nullptr && !Parent_->IsBase() && !HasMotion() &&
         Parent_->ImageSize(pw, ph) && ImageSize(w, h) && ZoomX() == Parent_->ZoomX() &&
         ZoomY() == Parent_->ZoomY();
}

int64_t TOpalControl::Place(int axis) const {
  const bool horizontal = axis == 0;
  const int64_t pos = horizontal ? Left_ : Top_;
  const int64_t offset = horizontal ? OffsetX_ : OffsetY_;
  const int64_t plus = horizontal ? PlusX_ : PlusY_;
  const int64_t size = horizontal ? Width_ : Height_;
  const bool flip = horizontal ? FlipH() : FlipV();
  if (PlacedInZoomedImage()) {
    int32_t piw = 0, pih = 0, iw = 0, ih = 0;
    Parent_->ImageSize(piw, pih);
    ImageSize(iw, ih);
    const int64_t parentImage = horizontal ? piw : pih;
    const int64_t ownImage = horizontal ? iw : ih;
    const int64_t parentSize = horizontal ? Parent_->Width_ : Parent_->Height_;
    // A parent without a size has no image-to-screen ratio: place as usual.
    if (parentSize > 0) {
      // d is the parent's image units per screen pixel in 16.16 fixed point, rounded and at least
      // 1. Example: an image 200 wide shown 100 wide gives d = 131072, so pos - offset = 50 gives
      // n = 3276800 and e = 25 screen pixels.
      int64_t d = std::max<int64_t>(1, (parentImage * 65536 + parentSize / 2) / parentSize);
      // Mirrored placement measures from the image's far edge: parentImage + offset - pos -
      // ownImage.
      int64_t n = flip ? (parentImage + offset - pos - ownImage) * 65536 : (pos - offset) * 65536;
      // The quotient gets one added when the remainder exceeds 32767.
      int64_t e = n / d + (n % d > 32767 ? 1 : 0);
      const int64_t scroll = horizontal ? Parent_->ScrollX() : Parent_->ScrollY();
      return e + Parent_->Place(axis) + plus - scroll;
    }
  }
  const int64_t zoom = horizontal ? ZoomX() : ZoomY();
  // Zoom is in 1/256 units. Zoom 512 with offset 10 gives an anchor of 20.
  int64_t a = zoom == 256 ? offset : zoom * offset / 256;
  // Mirroring moves the anchor to the other edge: width 100 with a = 20 gives 79.
  if (flip) a = size - a - 1;
  int64_t x;
  // A motion replaces Left/Top entirely with MotionX/MotionY.
  if (HasMotion()) {
    x = horizontal ? MotionX : MotionY;
  } else {
    // With PosZoomed the position scales by the control's own zoom: zoom 128 and Left 100 place it
    // at 50.
    x = PosZoomed_ ? zoom * pos / 256 : pos;
  }
  int64_t screen = x - a + plus;
  // The parent's own placement recurses to the top of the tree. A control without a parent ends at
  // x - a + plus.
  if (Parent_ != nullptr) screen += Parent_->Place(axis) - (horizontal ? Parent_->ScrollX() : Parent_->ScrollY());
  return screen;
}

int64_t TOpalControl::ScreenLeft64() const { return Place(0); }
int64_t TOpalControl::ScreenTop64() const { return Place(1); }
int32_t TOpalControl::ScreenLeft() const { return ClampToInt32(Place(0)); }
int32_t TOpalControl::ScreenTop() const { return ClampToInt32(Place(1)); }

TRect TOpalControl::ScreenRect() const { return MakeRect(Place(0), Place(1), Width_, Height_); }

TRect TOpalControl::ClipRect() const {
  // A clip width or height below 1 means no clip. The clip's origin is relative to the control's
  // screen position.
  if (Clip_[2] < 1 || Clip_[3] < 1) return {};
  return MakeRect(Place(0) + Clip_[0], Place(1) + Clip_[1], Clip_[2], Clip_[3]);
}

// --- drawing ---

void TOpalControl::Invalidate() {
  // Only this control's own flag is checked, not its ancestors'. The area is cut to the parent's
  // rectangle and the control's own clip. Each ancestor gets DirtyClip before the base records the
  // rectangle.
  if (!Visible()) return;
  TOpalBase* base = GetBase();
  if (base == nullptr) return;
  TRect r = ScreenRect();
  if (Parent_ != nullptr) {
    r = Intersect(r, Parent_->ScreenRect());
    if (r.IsEmpty()) return;
  }
  TRect clip = ClipRect();
  if (!clip.IsEmpty()) {
    r = Intersect(r, clip);
    if (r.IsEmpty()) return;
  }
  for (TOpalControl* c = Parent_; c != nullptr; c = c->Parent_) c->DirtyClip(r);
  base->AddDirty(r);
}

void TOpalControl::Draw(TCustomDIBX& canvas) {
  DrawSelf(canvas);
  DrawChildren(canvas);
}

void TOpalControl::DrawChildren(TCustomDIBX& canvas) {
  const TRect saved = canvas.ClipRect;
  const TRect bounds = canvas.EffectiveClip();
  // Children are cut to this control's rectangle and the incoming clip, then to their own clip.
  // They draw in list order, so later siblings paint over earlier ones.
  const TRect area = Intersect(ScreenRect(), bounds);
  if (area.IsEmpty()) return;
  for (size_t i = 0; i < Children_.size(); ++i) {
    TOpalControl* child = Children_[i];
    if (!child->Visible()) continue;
    TRect childArea = area;
    TRect clip = child->ClipRect();
    if (!clip.IsEmpty()) childArea = Intersect(childArea, clip);
    if (childArea.IsEmpty()) continue;
    canvas.SetClipRect(childArea);
    child->Draw(canvas);
  }
  canvas.SetClipRect(saved);
}

TOpalControl* TOpalControl::HitTest(int32_t x, int32_t y, uint32_t accepted) {
  if (!Visible()) return nullptr;
  const TRect r = ScreenRect();
  if (x < r.Left || x >= r.Right || y < r.Top || y >= r.Bottom) return nullptr;
  // Children are tested last-to-first, the reverse of paint order, so the topmost child wins. A
  // point outside this control's rectangle never reaches them.
  for (size_t i = Children_.size(); i-- > 0;) {
    if (TOpalControl* hit = Children_[i]->HitTest(x, y, accepted)) return hit;
  }
  // IgnoreMouse selects one bit of `accepted`, and values of 8 and above never accept. For
  // example, IgnoreMouse 2 needs bit 2 set (accepted 4).
  const bool acceptedMode = IgnoreMouse < 8 && (accepted >> IgnoreMouse & 1u) != 0;
  return acceptedMode && PointOnSelf(x, y) ? this : nullptr;
}

bool TOpalControl::Update(int32_t) { return false; }

// --- saved record ---

void TOpalControl::SaveToStream(TStream& s) const {
  // The field order must match LoadFromStream exactly.
  TOpalComponent::SaveToStream(s);
  for (int32_t v : {Left_, Top_, Width_, Height_, OffsetX_, OffsetY_}) WriteInt32(s, v);
  WriteByte(s, PosZoomed_);
  for (int32_t v : {MotionX, MotionY, PlusX_, PlusY_}) WriteInt32(s, v);
  for (int32_t v : Clip_) WriteInt32(s, v);
  WriteByte(s, AniPaused);
  WriteByte(s, Visible_);
  WriteInt32(s, Color_);
  for (int32_t v : ReservedRect) WriteInt32(s, v);
  WriteByte(s, IgnoreMouse);
  WriteString(s, Cursor);
  for (const std::string& h : MouseHandlers) WriteString(s, h);
  WriteByte(s, HandleKey);
  for (const std::string& h : KeyHandlers) WriteString(s, h);
  std::vector<const TOpalControl*> saved;
  // Children marked for deletion, of kind LT_NONE, or with a system name are not saved. The count
  // comes first, then each child's kind byte and its own record, recursively.
  for (const TOpalControl* c : Children_) {
    if (!c->MarkedForDeletion() && c->Kind() != LT_NONE && !c->HasSystemName()) saved.push_back(c);
  }
  WriteInt32(s, static_cast<int32_t>(saved.size()));
  for (const TOpalControl* c : saved) {
    WriteByte(s, c->Kind());
    c->SaveToStream(s);
  }
}

void TOpalControl::LoadFromStream(TStream& s, int32_t version) {
  TOpalComponent::LoadFromStream(s, version);
  Left_ = ReadInt32(s), Top_ = ReadInt32(s), Width_ = ReadInt32(s), Height_ = ReadInt32(s);
  OffsetX_ = ReadInt32(s), OffsetY_ = ReadInt32(s);
  PosZoomed_ = ReadByte(s) != 0;
  // Older records lack some fields, which then keep their current values. For example, version 110
  // reads the clip and AniPaused but not the motion and plus fields, the second mouse handler is
  // read only above 101, and the key fields only above 117.
  if (version >= 130) {
    MotionX = ReadInt32(s), MotionY = ReadInt32(s);
    PlusX_ = ReadInt32(s), PlusY_ = ReadInt32(s);
  }
  if (version > 103) {
    for (int32_t& v : Clip_) v = ReadInt32(s);
    AniPaused = ReadByte(s) != 0;
  }
  Visible_ = ReadByte(s) != 0;
  Color_ = ReadInt32(s);
  for (int32_t& v : ReservedRect) v = ReadInt32(s);
  IgnoreMouse = ReadByte(s);
  Cursor = ReadString(s);
  MouseHandlers[0] = ReadString(s);
  if (version > 101) MouseHandlers[1] = ReadString(s);
  // The loop starts at 2, so a record of version 101 or below carries eight mouse handler strings.
  for (size_t i = 2; i < MouseHandlers.size(); ++i) MouseHandlers[i] = ReadString(s);
  if (version > 117) {
    HandleKey = ReadByte(s) != 0;
    for (std::string& h : KeyHandlers) h = ReadString(s);
  }
  int32_t count = ReadInt32(s);
  // Every child takes at least its kind byte, so a count beyond the bytes
  // left is damage, not a reason to allocate.
  if (count < 0 || count > s.Remaining()) {
    throw EFormatError(Format("%s: bad child count %d", Name().c_str(), count));
  }
  TOpalBaseList::TLoadDepth depth(*Owner());
  for (int32_t i = 0; i < count; ++i) {
    uint8_t kind = ReadByte(s);
    // An object of a kind that is not a control goes back to the owner's Destroy before the error
    // is thrown.
    TOpalObject* obj = Owner()->CreateByKind(kind);
    TOpalControl* child = obj ? obj->AsControl() : nullptr;
    if (child == nullptr) {
      if (obj != nullptr) Owner()->Destroy(obj);
      throw EFormatError(Format("%s: child of kind %u cannot be loaded", Name().c_str(), kind));
    }
    // The child is attached before its record is read, so AddChild orders it by default priority
    // and name. The final SortChildren corrects that order with the loaded values.
    child->SetParent(this);
    child->LoadFromStream(s, version);
  }
  SortChildren();
}

}  // namespace opal
