#include "components/input_components.h"

#include "components/opal_edit.h"
#include "components/opal_gauge.h"
#include "components/opal_slider.h"
#include "stage/base_list.h"

namespace opal {

namespace {

template <class T>
TOpalObject* Make(TOpalBaseList& stage) {
  return stage.Create<T>();
}

}  // namespace

void RegisterInputComponents(TOpalBaseList& stage) {
  stage.SetKindFactory(LT_EDIT, &Make<TOpalEdit>);
  stage.SetKindFactory(LT_MEMO, &Make<TOpalMemo>);
  stage.SetKindFactory(LT_SLIDER, &Make<TOpalSlider>);
  stage.SetKindFactory(LT_SCROLLBAR, &Make<TOpalScrollbar>);
  stage.SetKindFactory(LT_GAUGE, &Make<TOpalGauge>);
}

}  // namespace opal
