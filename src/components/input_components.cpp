/*
 * Registers the edit, memo, slider, scroll bar and gauge classes as the stage's factories for
 * their kinds, each through MakeKind.
 */
#include "components/input_components.h"

#include "components/kind_factory.h"
#include "components/opal_edit.h"
#include "components/opal_gauge.h"
#include "components/opal_slider.h"

namespace opal {

void RegisterInputComponents(TOpalBaseList& stage) {
  stage.SetKindFactory(LT_EDIT, &MakeKind<TOpalEdit>);
  stage.SetKindFactory(LT_MEMO, &MakeKind<TOpalMemo>);
  stage.SetKindFactory(LT_SLIDER, &MakeKind<TOpalSlider>);
  stage.SetKindFactory(LT_SCROLLBAR, &MakeKind<TOpalScrollbar>);
  stage.SetKindFactory(LT_GAUGE, &MakeKind<TOpalGauge>);
}

}  // namespace opal
