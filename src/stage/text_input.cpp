// Typed text on the stage: key-downs, committed text and compositions go to
// the focused text control; the window's text input follows that focus and
// the caret; text controls paint their overlays above the composed base.
#include "stage/base_list.h"

namespace opal {

bool TOpalControl::ShownOnScreen() const {
  TOpalBaseList* stage = Owner();
  const TOpalBase* base = const_cast<TOpalControl*>(this)->GetBase();
  return Shown() && stage != nullptr && base != nullptr && base == stage->ActiveBase() && !InCabinet();
}

TOpalControl* TOpalBaseList::TextFocus() const {
  TOpalControl* f = Focus;
  return f != nullptr && f->TakesText() && !f->Paused() && f->ShownOnScreen() ? f : nullptr;
}

void TOpalBaseList::KeyDown(int32_t code) {
  if (TOpalControl* f = TextFocus()) {
    f->TextKeyDown(code);
    SyncTextInput();
    return;
  }
  Keys.KeyDown(code);
}

void TOpalBaseList::TextInput(const std::string& cp932) {
  if (TOpalControl* f = TextFocus()) f->TextInput(cp932);
  SyncTextInput();
}

void TOpalBaseList::Composition(const std::string& cp932, int32_t cursor) {
  if (TOpalControl* f = TextFocus()) f->TextCompose(cp932, cursor);
  SyncTextInput();
}

void TOpalBaseList::SyncTextInput() {
  TTextInputHost* host = Services_->TextInput;
  TOpalControl* f = TextFocus();
  const bool on = f != nullptr;
  if (on != TextInputOn_) {
    TextInputOn_ = on;
    TextInputRect_ = {};
    if (host != nullptr) host->SetTextInput(on);
  }
  if (!on) return;
  const TRect r = f->CaretRect();
  if (r == TextInputRect_) return;
  TextInputRect_ = r;
  if (host != nullptr) host->SetTextInputRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

void TOpalBaseList::DrawOverlays(TCustomDIBX& canvas, const TOpalBase& base) {
  if (&base != ActiveBase()) return;
  for (const std::unique_ptr<TOpalObject>& o : Objects_) {
    TOpalControl* c = o->AsControl();
    if (c != nullptr && c->TakesText() && !o->MarkedForDeletion() && c->ShownOnScreen()) c->DrawOverlay(canvas);
  }
}

}  // namespace opal
