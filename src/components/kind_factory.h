// The factory of a component class for TOpalBaseList::SetKindFactory: it
// makes and registers an object of class T on the stage.
#pragma once

#include "stage/base_list.h"

namespace opal {

template <class T>
TOpalObject* MakeKind(TOpalBaseList& stage) {
  return stage.Create<T>();
}

}  // namespace opal
