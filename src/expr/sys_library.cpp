#include "expr/sys_library.h"

#include <utility>

namespace opal {

void RegisterSysLibrary(TSysFuncMan& funcs, TSysLibraryContext context) {
  // Families, one slot each. Families owned elsewhere (tables, saved
  // games, histories, menus) register after this.
  RegisterStringFuncs(funcs);
  RegisterNumberFuncs(funcs, context.Random);
  RegisterDateFuncs(funcs);
  RegisterArrayFuncs(funcs);
  RegisterPathFuncs(funcs);
  RegisterHostFuncs(funcs, std::move(context.Host));
}

}  // namespace opal
