/*
 * Maps a wipe kind number to a factory and two default parameters through a fixed table, and
 * builds a configured wipe from it. CreateWipe looks the kind up, constructs the wipe over the
 * caller's three buffers, hands it the context and applies the defaults. MakeWipe then adds the
 * duration and direction from a request. Preparation waits for the wipe's first step, so every
 * option set here comes before it.
 */
#include "wipes/create_wipe.h"

#include <iterator>

#include "wipes/wipe_glows.h"
#include "wipes/wipe_kinds.h"
#include "wipes/wipe_motion.h"

namespace opal {

namespace {

// Arguments come in the order dest, new, old, which is the order the wipe constructors take.
// CreateWipe swaps its own old and new parameters into this order.
template <class T>
std::unique_ptr<TCustomWipe> Make(TCustomDIBX* dest, TCustomDIBX* newImage, TCustomDIBX* oldImage) {
  return std::make_unique<T>(dest, newImage, oldImage);
}

// Every kind of wipe, in kind order.
constexpr TWipeKindInfo kKinds[] = {
    {1, "Fade", 0, 0, Make<TWipeFade>},
    {2, "BlindH", 20, 1, Make<TWipeBlindH>},
    {3, "BlindV", 20, 1, Make<TWipeBlindV>},
    {4, "CurtainH", 30, 1, Make<TWipeCurtainH>},
    {5, "CurtainV", 30, 1, Make<TWipeCurtainV>},
    {6, "ScrollH", 0, 0, Make<TWipeScrollH>},
    {7, "ScrollV", 0, 0, Make<TWipeScrollV>},
    {8, "Grid", 80, 30, Make<TWipeGrid>},
    {9, "GridH", 80, 30, Make<TWipeGridH>},
    {10, "GridV", 80, 30, Make<TWipeGridV>},
    {11, "Dither", 0, 0, Make<TWipeDither>},
    {12, "White", 0, 0, Make<TWipeWhite>},
    {13, "Black", 0, 0, Make<TWipeBlack>},
    {14, "Flash", 0, 0, Make<TWipeFlash>},
    {15, "Mosaic", 0, 0, Make<TWipeMosaic>},
    {16, "SudareH", 0, 0, Make<TWipeSudareH>},
    {17, "SudareV", 0, 0, Make<TWipeSudareV>},
    {18, "Spot", 0, 0, Make<TWipeSpot>},
    {19, "Shadow", 0, 0, Make<TWipeShadow>},
    {20, "ShadowWhite", 0, 0, Make<TWipeShadowWhite>},
    {21, "ShadowBlack", 0, 0, Make<TWipeShadowBlack>},
    {22, "Small", 0, 0, Make<TWipeSmall>},
    {23, "Big", 0, 0, Make<TWipeBig>},
    {24, "Ripple", 5, 0, Make<TWipeRipple>},
    {25, "BlurWhite", 0, 0, Make<TWipeBlurWhite>},
    {26, "BlurBlack", 0, 0, Make<TWipeBlurBlack>},
    {27, "TwistH", 0, 0, Make<TWipeTwistH>},
    {28, "TwistV", 0, 0, Make<TWipeTwistV>},
    {29, "Crack", 64, 3, Make<TWipeCrack>},
    {30, "Zoomin", 0, 0, Make<TWipeZoomin>},
    {31, "Clockhand", 0, 0, Make<TWipeClockhand>},
    {32, "RubberH", 0, 0, Make<TWipeRubberH>},
    {33, "RubberV", 0, 0, Make<TWipeRubberV>},
    {34, "Fan", 0, 0, Make<TWipeFan>},
    {35, "WFan", 0, 0, Make<TWipeWFan>},
    {36, "Circle", 0, 0, Make<TWipeCircle>},
    {37, "BlockCoil", 60, 0, Make<TWipeBlockCoil>},
    {38, "BlockRandom", 60, 0, Make<TWipeBlockRandom>},
};

}  // namespace

// A linear scan over the table, which gives null for a number that is not listed, such as 0 or 39.
const TWipeKindInfo* FindWipeKind(int32_t kind) {
  for (const TWipeKindInfo& k : kKinds) {
    if (k.Kind == kind) return &k;
  }
  return nullptr;
}

const TWipeKindInfo* WipeKinds(int32_t& count) {
  count = static_cast<int32_t>(std::size(kKinds));
  return kKinds;
}

std::unique_ptr<TCustomWipe> CreateWipe(int32_t kind, TCustomDIBX* dest, TCustomDIBX* oldImage,
                                        TCustomDIBX* newImage, const TWipeContext& context) {
  const TWipeKindInfo* info = FindWipeKind(kind);
  // An unknown kind or any null buffer gives null before anything is constructed.
  if (info == nullptr || dest == nullptr || oldImage == nullptr || newImage == nullptr) return nullptr;
  std::unique_ptr<TCustomWipe> wipe = info->Make(dest, newImage, oldImage);
  wipe->Context = context;
  // The defaults go through the kind's SetParam override, which may adjust them. For kind 8
  // (Grid), parameter 0 gets 80 and parameter 1 gets 30.
  wipe->SetParam(0, info->Default0);
  wipe->SetParam(1, info->Default1);
  return wipe;
}

std::unique_ptr<TStageWipe> TWipeMaker::MakeWipe(const TWipeRequest& request) {
  std::unique_ptr<TCustomWipe> wipe =
      CreateWipe(request.Kind, request.Dest, request.OldImage, request.NewImage, Context);
  if (wipe == nullptr) return nullptr;
  // SetDuration raises anything below 1 ms to 1, and any nonzero Param reverses the wipe.
  wipe->SetDuration(request.Duration);
  wipe->SetReverse(request.Param != 0);
  return wipe;
}

}  // namespace opal
