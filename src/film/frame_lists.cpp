/*
 * Builds film tracks from their type codes or film-text names, and gives each track class its
 * record walk, frame timing and media loading. Fields runs the common record and then the class's
 * RecordFields, feeding one TFilmFieldVisitor in file order; shared helpers such as ImageFields,
 * SourceFields and PosFields keep related classes in the same order. LoadMedia rebuilds Frames
 * from cached pictures, measured label text or the stage size, and image tracks also set Period.
 * FrameAt maps a time within Period onto those frames. StartValues combines a collector walk over
 * the track with one over its Link, so a chained track starts where the linked track ended.
 */
#include "film/frame_lists.h"

#include <algorithm>
#include <cmath>

#include "common/cp932.h"
#include "common/error.h"
#include "components/brio_collection.h"
#include "film/film_manager.h"

namespace opal {

namespace {

// Milliseconds per film frame at 60 frames per second; FilmFramesOfMs divides by it, so 100 ms
// gives 6.0 frames.
constexpr double kFilmFrameMs = 16.666666666666668;

// Copies the link's end values over the start values of the same names.
class TStartOverlay : public TFilmValueCollector {
 public:
  // True only for names ending in "Start" with at least one character before it: "PosStart"
  // qualifies, a bare "Start" does not. StartValues relies on this when it cuts these five
  // characters and appends "End".
  static bool IsStart(std::string_view name) {
    return name.size() > 5 && name.substr(name.size() - 5) == "Start";
  }
  // Each override passes a value on to the collecting base only for Start names, so Values ends up
  // holding just the start fields, while the walk itself still visits every field in order.
  void I32(const char* n, int32_t& v, int32_t s, TFilmUnit u) override {
    if (IsStart(n)) TFilmValueCollector::I32(n, v, s, u);
  }
  void U8(const char* n, uint8_t& v, int32_t s) override {
    if (IsStart(n)) TFilmValueCollector::U8(n, v, s);
  }
  void F64(const char* n, double& v, int32_t s) override {
    if (IsStart(n)) TFilmValueCollector::F64(n, v, s);
  }
  void Pos(const char* n, TFilmPos& v, int32_t s) override {
    if (IsStart(n)) TFilmValueCollector::Pos(n, v, s);
  }
  void Str(const char* n, std::string& v, int32_t s) override {
    if (IsStart(n)) TFilmValueCollector::Str(n, v, s);
  }
};

// One row of the type table: the film-text name and a factory for that track class.
struct TKind {
  const char* Name;
  std::unique_ptr<TCustomFrameList> (*Make)(TFilmManager&);
};

// The one factory template behind every table row; T must be constructible from a TFilmManager&.
template <typename T>
std::unique_ptr<TCustomFrameList> Make(TFilmManager& film) {
  return std::make_unique<T>(film);
}

// By type code.
constexpr TKind kKinds[kFilmTrackTypes] = {
    {"image", Make<TImageFrameList>}, {"label", Make<TLabelFrameList>},
    {"box", Make<TBoxFrameList>},     {"wipe", Make<TWipeFrameList>},
    {"sound", Make<TSoundFrameList>}, {"tile", Make<TTileFrameList>},
    {"particle", Make<TParticleFrameList>}, {"fire", Make<TFireFrameList>},
};

// A wipe's mask is used unchanged when absolute, else prefixed with the folder.
bool IsAbsoluteName(std::string_view name) {
  // A leading backslash or a ':' as second character counts as absolute, so "\masks\a.bmp" and
  // "C:a.bmp" pass through unchanged, while "a.bmp" and an empty name do not.
  return (!name.empty() && name[0] == '\\') || (name.size() > 1 && name[1] == ':');
}

}  // namespace

// Rounds to the nearest frame (nearbyint follows the current rounding mode, ties to even by
// default), converts through FilmSaturatedTrunc, then raises anything below 1 to 1: 0 ms or a
// negative time gives 1, 25 ms gives 2 (1.5 ties to even), 40 ms gives 2.
int32_t FilmFramesOfMs(int64_t ms) {
  const double frames = std::nearbyint(static_cast<double>(ms) / kFilmFrameMs);
  const int32_t n = FilmSaturatedTrunc(frames);
  return n < 1 ? 1 : n;
}

// Returns null for a code outside 0..kFilmTrackTypes-1, so a reader meeting an unknown type code
// must check the result; any other code makes the track through its table row.
std::unique_ptr<TCustomFrameList> MakeFrameList(int32_t code, TFilmManager& film) {
  if (code < 0 || code >= kFilmTrackTypes) return nullptr;
  return kKinds[code].Make(film);
}

// Indexes the table directly by the enum value, so the table order must match TFilmTrackType.
const char* FrameListKindName(TFilmTrackType type) { return kKinds[static_cast<int>(type)].Name; }

// Linear search with an exact, case-sensitive comparison against each table name.
int32_t FrameListKindOf(std::string_view name) {
  for (int32_t i = 0; i < kFilmTrackTypes; ++i)
    if (name == kKinds[i].Name) return i;
  return -1;
}

// --- TCustomFrameList ------------------------------------------------------

void TCustomFrameList::Fields(TFilmFieldVisitor& v) {
  // The common record in file order; because the same walk reads, writes and prints a record,
  // reordering these calls changes the file layout.
  v.I32("Link", LinkIndex);
  v.I32("TrackLength", TrackLength, kFilmFirstVersion, TFilmUnit::Frames);
  v.I32("Reserved", Reserved);
  v.I32("StartFrame", StartFrame, kFilmFirstVersion, TFilmUnit::Frames);
  v.I32("Period", Period, kFilmFirstVersion, TFilmUnit::Frames);
  v.I32("TrackPriority", TrackPriority);
  v.U8("FlipH", FlipH);
  v.U8("FlipV", FlipV);
  v.U8("OtherBase", OtherBase);
  // The class's own fields always follow the common ones.
  RecordFields(v);
}

int32_t TCustomFrameList::FrameAt(int64_t t) const {
  if (Frames.empty()) return -1;
  // A Period below 1 is treated as 1, so the modulo never divides by zero.
  const int64_t period = std::max<int64_t>(1, Period);
  t %= period;
  // C++ % keeps the sign of t, so a negative time is shifted up: t = -5 with period 30 becomes 25.
  if (t < 0) t += period;
  // Subtracts each frame's duration until t goes negative; that frame contains t. With durations
  // 3, 2, 4 and t = 4: 4-3 = 1, 1-2 = -1, so the index is 1.
  for (size_t i = 0; i < Frames.size(); ++i) {
    t -= Frames[i].Duration;
    if (t < 0) return static_cast<int32_t>(i);
  }
  // When Period is longer than the sum of durations, the remaining times stay on the last frame.
  return static_cast<int32_t>(Frames.size()) - 1;
}

// Collects only this track's own Start fields; without a Link these are the result unchanged.
TFilmValues TCustomFrameList::StartValues() {
  TStartOverlay own;
  Fields(own);
  if (Link == nullptr) return own.Values;
  TFilmValueCollector link;
  Link->Fields(link);
  // For each Start name it looks up the link's name with "Start" replaced by "End" ("PosStart"
  // becomes "PosEnd"). The link's value is taken only when both variants hold the same
  // alternative; a missing name or a different value kind keeps this track's own value.
  for (auto& [name, value] : own.Values) {
    const auto end = link.Values.find(name.substr(0, name.size() - 5) + "End");
    if (end != link.Values.end() && end->second.index() == value.index()) value = end->second;
  }
  return own.Values;
}

// Replaces all frames with one frame of the given size, with no offset and a duration of 1.
void TCustomFrameList::SingleFrame(int32_t width, int32_t height) {
  Frames.assign(1, TCustomFrame{width, height, 0, 0, 1});
}

// --- image record ----------------------------------------------------------

void TCustomImageFrameList::ImageFields(TFilmFieldVisitor& v) {
  // Shared record order of image, tile and label tracks: the source rectangle sits between
  // AngleMode and the Y zoom fields, and the Y zoom fields start at version 105.
  v.Pos("Anchor", Anchor);
  v.Pos("PosStart", PosStart);
  v.Pos("PosEnd", PosEnd);
  v.U8("PosModeX", PosModeX);
  v.U8("PosModeY", PosModeY);
  v.I32("AngleStart", AngleStart);
  v.I32("AngleEnd", AngleEnd);
  v.F64("ZoomXStart", ZoomXStart);
  v.F64("ZoomXEnd", ZoomXEnd);
  v.U8("ZoomXMode", ZoomXMode);
  v.I32("AlphaStart", AlphaStart);
  v.I32("AlphaEnd", AlphaEnd);
  v.U8("AngleMode", AngleMode);
  SourceFields(v);
  v.F64("ZoomYStart", ZoomYStart, 105);
  v.F64("ZoomYEnd", ZoomYEnd, 105);
  v.U8("ZoomYMode", ZoomYMode, 105);
}

// Present from version 101; tile tracks walk these names a second time under Repeat.
void TCustomImageFrameList::SourceFields(TFilmFieldVisitor& v) {
  v.Pos("SrcPosStart", SrcPosStart, 101);
  v.Pos("SrcSizeStart", SrcSizeStart, 101);
  v.Pos("SrcPosEnd", SrcPosEnd, 101);
  v.Pos("SrcSizeEnd", SrcSizeEnd, 101);
  v.U8("SrcModeX", SrcModeX, 101);
  v.U8("SrcModeY", SrcModeY, 101);
}

// Records older than 105 hold no Y zoom, so the X zoom values and mode are copied to keep both
// axes scaling alike.
void TCustomImageFrameList::AfterRead(int32_t version) {
  if (version < 105) {
    ZoomYStart = ZoomXStart;
    ZoomYEnd = ZoomXEnd;
    ZoomYMode = ZoomXMode;
  }
}

// --- image and tile ----------------------------------------------------------

TImageFrameList::~TImageFrameList() { ReleaseMedia(); }

void TImageFrameList::RecordFields(TFilmFieldVisitor& v) {
  ImageFields(v);
  v.Str("FileName", FileName);
}

std::string TImageFrameList::ResolvedName() const { return Film().ResolveName(FileName); }

const TBrioItemFrame* TImageFrameList::Picture(int32_t index) const {
  // Null when nothing is acquired or when index lies outside the cached item's frames.
  if (Item_ == nullptr || index < 0 || static_cast<size_t>(index) >= Item_->Frames.size()) return nullptr;
  return &Item_->Frames[static_cast<size_t>(index)];
}

void TImageFrameList::ReleaseMedia() {
  // Goes through the cache only when both the item and the cache exist, passing this track as the
  // holder it used at Acquire; the pointer is cleared either way.
  if (Item_ != nullptr && Film().ImageCache != nullptr) Film().ImageCache->Release(Item_, this);
  Item_ = nullptr;
}

void TImageFrameList::LoadMedia() {
  // Drops the old item and frames first, so a missing cache or a failed acquire leaves the track
  // with no frames.
  ReleaseMedia();
  Frames.clear();
  TBrioCollection* cache = Film().ImageCache;
  if (cache == nullptr) return;
  try {
    // An EOpalError is recorded in the film's MediaErrors as "name: message" and the track stays
    // frameless instead of failing the film's load.
    Item_ = cache->Acquire(this, ResolvedName(), false, false);
  } catch (const EOpalError& e) {
    Film().MediaErrors.push_back(ResolvedName() + ": " + e.what());
    return;
  }
  // Each picture's display time becomes one frame's duration, and a picture without pixels still
  // counts with size 0. Pictures of 100 and 50 ms give durations 6 and 3 and a Period of 9.
  int64_t period = 0;
  for (const TBrioItemFrame& f : Item_->Frames) {
    TCustomFrame frame;
    frame.Width = f.Pixels ? f.Pixels->Width() : 0;
    frame.Height = f.Pixels ? f.Pixels->Height() : 0;
    frame.OffsetX = f.OffsetX;
    frame.OffsetY = f.OffsetY;
    frame.Duration = FilmFramesOfMs(f.DisplayTime);
    period += frame.Duration;
    Frames.push_back(frame);
  }
  Period = FilmSaturate(period);
}

// The whole image record comes first, then tile size, scroll and spacing, then the
// source-rectangle names again, bracketed by Repeat(true) and Repeat(false) because the image
// record already walked those names.
void TTileFrameList::RecordFields(TFilmFieldVisitor& v) {
  TImageFrameList::RecordFields(v);
  v.Pos("SizeStart", SizeStart);
  v.Pos("SizeEnd", SizeEnd);
  v.Pos("ScrollStart", ScrollStart);
  v.Pos("ScrollEnd", ScrollEnd);
  v.U8("ScrollModeX", ScrollModeX);
  v.U8("ScrollModeY", ScrollModeY);
  v.I32("DistanceX", DistanceX);
  v.I32("DistanceY", DistanceY);
  v.Repeat(true);
  SourceFields(v);
  v.Repeat(false);
}

void TTileFrameList::LoadMedia() {
  TImageFrameList::LoadMedia();
  if (Frames.empty()) return;
  // A zero width or height in either size takes the first picture's: SizeStart (0, 48) over a
  // 32x32 picture becomes (32, 48).
  for (TFilmPos* size : {&SizeStart, &SizeEnd}) {
    if (size->X == 0) size->X = Frames[0].Width;
    if (size->Y == 0) size->Y = Frames[0].Height;
  }
}

// --- label -------------------------------------------------------------------

TLabelFrameList::TLabelFrameList(TFilmManager& film) : TCustomImageFrameList(film) {
  // A new label lasts 5 frames and holds one empty frame until LoadMedia measures its text.
  TrackLength = 5;
  SingleFrame(0, 0);
}

void TLabelFrameList::RecordFields(TFilmFieldVisitor& v) {
  ImageFields(v);
  v.Str("Text", Text);
  v.U8("AntiAlias", AntiAlias);
  v.Str("FontName", FontName);
  v.I32("FontHeight", FontHeight);
  // LineSpace, the filler and HAlign are present only from version 103.
  v.I32("LineSpace", LineSpace, 103);
  v.Filler(103);
  v.U8("FontStyle", FontStyle);
  v.I32("FontColor", FontColor);
  v.U8("HAlign", HAlign, 103);
}

void TLabelFrameList::LoadMedia() {
  // Lines come from the cp932 splitter; the width is the widest measured line, or 0 without a
  // measurer.
  const std::vector<std::string> lines = cp932::SplitLines(Text);
  int64_t width = 0;
  if (Film().Measurer != nullptr)
    for (const std::string& line : lines) width = std::max<int64_t>(width, Film().Measurer->LineWidth(*this, line));
  const int64_t count = static_cast<int64_t>(lines.size());
  // With 3 lines, FontHeight 12 and LineSpace 4 the height is 36 + 8 = 44. The max keeps an empty
  // line list from giving a negative gap count.
  const int64_t height = count * FontHeight + std::max<int64_t>(0, count - 1) * LineSpace;
  SingleFrame(FilmSaturate(width), FilmSaturate(height));
}

// --- rectangles ----------------------------------------------------------------

void TRectFrameList::PosFields(TFilmFieldVisitor& v) {
  v.Pos("PosStart", PosStart);
  v.Pos("PosEnd", PosEnd);
  v.U8("PosModeX", PosModeX);
  v.U8("PosModeY", PosModeY);
}

void TRectFrameList::SizeFields(TFilmFieldVisitor& v) {
  v.Pos("SizeStart", SizeStart);
  v.Pos("SizeEnd", SizeEnd);
}

// since is the first version holding these fields: 101 for boxes, kFilmFirstVersion for particle
// and fire tracks.
void TRectFrameList::SourceFields(TFilmFieldVisitor& v, int32_t since) {
  v.Pos("SrcPosStart", SrcPosStart, since);
  v.Pos("SrcSizeStart", SrcSizeStart, since);
  v.Pos("SrcPosEnd", SrcPosEnd, since);
  v.Pos("SrcSizeEnd", SrcSizeEnd, since);
  v.U8("SrcModeX", SrcModeX, since);
  v.U8("SrcModeY", SrcModeY, since);
}

void TRectFrameList::AlphaFields(TFilmFieldVisitor& v) {
  v.I32("AlphaStart", AlphaStart);
  v.I32("AlphaEnd", AlphaEnd);
}

// The rectangle's one frame takes the start size.
void TRectFrameList::LoadMedia() { SingleFrame(SizeStart.X, SizeStart.Y); }

TBoxFrameList::TBoxFrameList(TFilmManager& film) : TRectFrameList(film) {
  // A new box lasts 1 frame and gets a frame of the default 100x100 start size.
  TrackLength = 1;
  SingleFrame(SizeStart.X, SizeStart.Y);
}

void TBoxFrameList::RecordFields(TFilmFieldVisitor& v) {
  PosFields(v);
  AlphaFields(v);
  SizeFields(v);
  v.I32("ColorStart", ColorStart);
  v.I32("ColorEnd", ColorEnd);
  v.I32("BorderWidthStart", BorderWidthStart);
  v.I32("BorderWidthEnd", BorderWidthEnd);
  v.I32("BorderColorStart", BorderColorStart);
  v.I32("BorderColorEnd", BorderColorEnd);
  // Box records put the source rectangle last, present from version 101.
  SourceFields(v, 101);
}

TParticleFrameList::TParticleFrameList(TFilmManager& film) : TRectFrameList(film) {
  // A particle track defaults to the film's full stage size.
  SizeStart = SizeEnd = film.StageSize;
  SingleFrame(SizeStart.X, SizeStart.Y);
}

std::string TParticleFrameList::ResolvedName() const { return Film().ResolveName(FileName); }

// The emitter fields come first, then the shared groups in the order position, size, source,
// alpha.
void TParticleFrameList::RecordFields(TFilmFieldVisitor& v) {
  v.Str("FileName", FileName);
  v.U8("MotionKind", MotionKind);
  v.I32("ParticleIndex", ParticleIndex);
  v.I32("IntervalStart", IntervalStart);
  v.I32("IntervalEnd", IntervalEnd);
  v.I32("IntervalRangeStart", IntervalRangeStart);
  v.I32("IntervalRangeEnd", IntervalRangeEnd);
  v.I32("EmitXStart", EmitXStart);
  v.I32("EmitYStart", EmitYStart);
  v.I32("EmitXEnd", EmitXEnd);
  v.I32("EmitYEnd", EmitYEnd);
  v.I32("EmitRangeXStart", EmitRangeXStart);
  v.I32("EmitRangeYStart", EmitRangeYStart);
  v.I32("EmitRangeXEnd", EmitRangeXEnd);
  v.I32("EmitRangeYEnd", EmitRangeYEnd);
  v.U8("EmitModeX", EmitModeX);
  v.U8("EmitModeY", EmitModeY);
  v.F64("Param1Start", Param1Start);
  v.F64("Param2Start", Param2Start);
  v.F64("Param3Start", Param3Start);
  v.F64("Param1End", Param1End);
  v.F64("Param2End", Param2End);
  v.F64("Param3End", Param3End);
  PosFields(v);
  SizeFields(v);
  SourceFields(v, kFilmFirstVersion);
  AlphaFields(v);
}

TFireFrameList::TFireFrameList(TFilmManager& film) : TRectFrameList(film) {
  // Fire defaults to a quarter of the stage width by 30: a 640-wide stage gives 160x30.
  SizeStart = SizeEnd = {film.StageSize.X / 4, 30};
  SingleFrame(SizeStart.X, SizeStart.Y);
}

void TFireFrameList::RecordFields(TFilmFieldVisitor& v) {
  PosFields(v);
  SizeFields(v);
  SourceFields(v, kFilmFirstVersion);
  v.F64("ZoomXStart", ZoomXStart);
  v.F64("ZoomYStart", ZoomYStart);
  v.F64("ZoomXEnd", ZoomXEnd);
  v.F64("ZoomYEnd", ZoomYEnd);
  v.U8("ZoomXMode", ZoomXMode);
  v.U8("ZoomYMode", ZoomYMode);
  v.I32("Power", Power);
}

// --- wipe and sound ------------------------------------------------------------

TWipeFrameList::TWipeFrameList(TFilmManager& film) : TCustomFrameList(film) { SingleFrame(0, 0); }

// The mask file and the wipe parameters are present from version 101.
void TWipeFrameList::RecordFields(TFilmFieldVisitor& v) {
  v.U8("WipeKind", WipeKind);
  v.Str("MaskFile", MaskFile, 101);
  v.I32("WipeParam0", WipeParam0, 101);
  v.I32("WipeParam1", WipeParam1, 101);
  v.U8("WipeValue", WipeValue, 101);
}

std::string TWipeFrameList::ResolvedMaskFile() const {
  // An empty mask stays empty rather than becoming the bare folder.
  if (MaskFile.empty() || IsAbsoluteName(MaskFile)) return MaskFile;
  // The folder is prefixed as it stands, with no separator added.
  return Film().Folder + MaskFile;
}

TSoundFrameList::TSoundFrameList(TFilmManager& film) : TCustomFrameList(film) {
  // The one sound frame has the film's stage size.
  SingleFrame(film.StageSize.X, film.StageSize.Y);
}

void TSoundFrameList::RecordFields(TFilmFieldVisitor& v) {
  v.Str("FileName", FileName);
  v.I32("VolumeStart", VolumeStart, kFilmFirstVersion, TFilmUnit::Volume);
  v.I32("VolumeEnd", VolumeEnd, kFilmFirstVersion, TFilmUnit::Volume);
  v.I32("PanStart", PanStart);
  v.I32("PanEnd", PanEnd);
  v.U8("VolumeMode", VolumeMode);
  v.U8("PanMode", PanMode);
}

void TSoundFrameList::LoadMedia() {
  SingleFrame(Film().StageSize.X, Film().StageSize.Y);
  DeleteObject();
}

std::string TSoundFrameList::ResolvedName() const { return Film().ResolveName(FileName); }

}  // namespace opal
