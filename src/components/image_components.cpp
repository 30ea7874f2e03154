/*
 * Registers the image component classes as kind factories on a stage. Also switches the shared
 * image cache's depth mode, and fills in missing sizes among creation values.
 */
#include "components/image_components.h"

#include "components/brio_collection.h"
#include "components/custom_images.h"
#include "components/kind_factory.h"
#include "components/map_image.h"
#include "components/opal_tile.h"

namespace opal {

void RegisterImageComponents(TOpalBaseList& stage) {
  stage.SetKindFactory(LT_IMAGES, &MakeKind<TOpalImages>);
  stage.SetKindFactory(LT_MAPIMG, &MakeKind<TOpalMapImage>);
  stage.SetKindFactory(LT_TILE, &MakeKind<TOpalTile>);
}

// Does nothing without a cache or when the mode is unchanged; otherwise the mode is set and
// MarkAllDirty runs on bases 0 and 1.
void SetImageCacheMode(TOpalBaseList& stage, uint8_t mode) {
  TBrioCollection* cache = stage.Services().ImageCache;
  if (cache == nullptr || cache->DepthMode() == mode) return;
  cache->SetDepthMode(mode);
  stage.BaseAt(0)->MarkAllDirty();
  stage.BaseAt(1)->MarkAllDirty();
}

TCreationValue ImageCreationValues(const TOpalObject& obj, TCreationValue given) {
  // The returned function keeps a reference to obj, so obj must outlive it.
  return [&obj, given = std::move(given)](int id) -> std::optional<TPropValue> {
    std::optional<TPropValue> v = given ? given(id) : std::nullopt;
    // A width or height that is absent or below 1 falls back to the object's own value, so a given
    // width of 0 becomes GetPropValue(obj, PR_WIDTH).
    if ((id == PR_WIDTH || id == PR_HEIGHT) && (!v || v->Int < 1)) return GetPropValue(obj, id);
    return v;
  };
}

}  // namespace opal
