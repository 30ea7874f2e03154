/*
 * Binds each kind constant to MakeKind for its class on the stage. The stage can then build
 * buttons, labels, menus, image-glyph labels and preview menus from a kind code.
 */
#include "components/choice_components.h"

#include "components/kind_factory.h"
#include "components/opal_button.h"
#include "components/opal_label.h"
#include "components/opal_menu.h"
#include "components/opal_prev_menu.h"

namespace opal {

void RegisterChoiceComponents(TOpalBaseList& stage) {
  stage.SetKindFactory(LT_BUTTON, &MakeKind<TOpalButton>);
  stage.SetKindFactory(LT_LABEL, &MakeKind<TOpalLabel>);
  stage.SetKindFactory(LT_MENU, &MakeKind<TOpalMenu>);
  stage.SetKindFactory(LT_CGLABEL, &MakeKind<TOpalCGLabel>);
  stage.SetKindFactory(LT_PREVMENU, &MakeKind<TOpalPrevMenu>);
}

}  // namespace opal
