#include "components/choice_components.h"

#include "components/opal_button.h"
#include "components/opal_label.h"
#include "components/opal_menu.h"
#include "stage/base_list.h"

namespace opal {

namespace {

template <class T>
TOpalObject* Make(TOpalBaseList& stage) {
  return stage.Create<T>();
}

}  // namespace

void RegisterChoiceComponents(TOpalBaseList& stage) {
  stage.SetKindFactory(LT_BUTTON, &Make<TOpalButton>);
  stage.SetKindFactory(LT_LABEL, &Make<TOpalLabel>);
  stage.SetKindFactory(LT_MENU, &Make<TOpalMenu>);
  stage.SetKindFactory(LT_CGLABEL, &Make<TOpalCGLabel>);
}

}  // namespace opal
