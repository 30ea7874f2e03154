// Joins the choice classes to a stage: CreateByKind then makes buttons (3),
// labels (9), menus (12) and image-glyph labels (24).
#pragma once

namespace opal {

class TOpalBaseList;

void RegisterChoiceComponents(TOpalBaseList& stage);

}  // namespace opal
