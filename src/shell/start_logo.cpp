// The start-up logo: a film of ours from the MADEWITH archive that the build
// links into the player, played once by a cinema centred on the active base
// before the project runs. The cinema deletes itself at the film's end; a
// left click, Space or Enter deletes it at once. The first frame registers
// the archive and makes the cinema; a later frame that finds it gone ends
// the logo and removes the archive again. The film's words are a label the
// logo renames "Label" and gives the hand cursor; a click on them ends the
// logo like any other (it opens no web page).
#include "shell/game_runtime.h"

#include "stage/opal_base.h"
#include "stage/properties.h"
#include "storage/resources.h"

namespace opal {

namespace {

constexpr const char* kLogoFilm = "MadeWithOpal\\logo.ocm";
constexpr const char* kHandCursor = "MadeWithOpal\\hand.cur";
constexpr int32_t kSpace = 32, kEnter = 13;

const auto Int = &TPropValue::OfInt;

}  // namespace

bool TGameRuntime::MarkLogoLabel(TOpalBaseList& stage) {
  for (const auto& o : stage.Objects()) {
    if (o->Kind() != LT_LABEL || o->Name().empty() || o->Name()[0] != '\x01') continue;
    o->SetName("Label");
    o->SetProperty(PR_CURSOR, TPropValue::OfStr(kHandCursor));
    return true;
  }
  return false;
}

bool TGameRuntime::HasLogo() { return TResourceModule::Executable().Find("MADEWITH", "DATA") != nullptr; }

void TGameRuntime::RunLogo(TFormView& form) {
  if (Stage_ == nullptr || !HasLogo()) {
    form.LogoDone = true;
    return;
  }
  if (LogoSourceIndex_ < 0) {
    LogoSourceIndex_ = form.Files().AddResourceArchive(TResourceModule::Executable(), "MADEWITH", "DATA");
    TOpalObject* logo = Stage_->CreateByKind(LT_CINEMA);
    if (logo == nullptr) {
      EndLogo(form);
      return;
    }
    logo->SetParent(Stage_->ActiveBase());
    logo->SetProperty(PR_REPEAT, Int(0));
    logo->SetProperty(PR_AUTOSCRAP, Int(1));
    logo->SetProperty(PR_SOURCE, TPropValue::OfStr(kLogoFilm));
    TPropValue w, h;
    logo->GetProperty(PR_WIDTH, w);
    logo->GetProperty(PR_HEIGHT, h);
    logo->SetProperty(PR_LEFT, Int((Stage_->Width() - w.Int) / 2));
    logo->SetProperty(PR_TOP, Int((Stage_->Height() - h.Int) / 2));
    logo->SetProperty(PR_VISIBLE, Int(1));
    LogoId_ = logo->Id();
    return;
  }
  TOpalObject* logo = Stage_->ById(LogoId_);
  if (logo == nullptr) {
    EndLogo(form);
    return;
  }
  if (MarkLogoLabel(*Stage_)) return;
  const TMouseState& mouse = Stage_->ActiveBase()->Mouse;
  const bool skipped = mouse.LeftNow || Stage_->Keys.PressedSincePreviousStep(kSpace) ||
                       Stage_->Keys.PressedSincePreviousStep(kEnter);
  if (skipped) Stage_->DeleteObject(logo);
}

void TGameRuntime::EndLogo(TFormView& form) {
  form.LogoDone = true;
  if (LogoSourceIndex_ >= 0) form.Files().RemoveSource(LogoSourceIndex_);
  LogoSourceIndex_ = -1;
  LogoId_ = 0;
}

}  // namespace opal
