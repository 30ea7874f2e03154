/*
 * Plays a loaded film as a motion on one control, and loads such films from files. The source
 * takes ownership of the film, gathers each track's start values once, then applies every track
 * for the requested frame to the target. A relative film is shifted by the motion origin minus the
 * film's stored origin. The loader returns none after reporting a file that cannot be read; media
 * errors are reported, but the motion is still returned.
 */
#include "film/film_motion.h"

#include "common/error.h"
#include "components/brio_collection.h"
#include "film/track_apply.h"
#include "stage/opal_control.h"
#include "stage/properties.h"
#include "storage/stream.h"

namespace opal {

TFilmMotionSource::TFilmMotionSource(std::unique_ptr<TFilmManager> film) : Film_(std::move(film)) {
  // Starts_ runs parallel to the tracks, so SetFrame can pair them by index.
  for (int32_t i = 0; i < Film_->Count(); ++i) Starts_.push_back(Film_->Track(i)->StartValues());
}

void TFilmMotionSource::SetFrame(int32_t frame, TOpalControl& target) {
  // Frames outside the film are ignored, and Current_ stays as it was.
  if (frame < 0 || frame >= FilmLength()) return;
  // Origin (100, 50) with FileOrigin (20, 10) shifts every track by (80, 40).
  const TFilmPos shift = Film_->Relative ? TFilmPos{FilmSaturate(int64_t{Origin_.X} - Film_->FileOrigin.X),
                                                    FilmSaturate(int64_t{Origin_.Y} - Film_->FileOrigin.Y)}
                                         : TFilmPos{};
  target.Invalidate();
  const TTrackBinding binding{true, BasePriority_, shift};
  for (int32_t i = 0; i < Film_->Count(); ++i)
    ApplyTrack(target, *Film_->Track(i), Starts_[static_cast<size_t>(i)], frame, binding);
  target.Invalidate();
  Current_ = frame;
}

std::vector<std::string> TFilmMotionSource::PictureFiles() const {
  std::vector<std::string> files;
  for (int32_t i = 0; i < Film_->Count(); ++i) {
    const TCustomFrameList* track = Film_->Track(i);
    if (const auto* image = dynamic_cast<const TImageFrameList*>(track)) {
      if (!image->FileName.empty()) files.push_back(image->ResolvedName());
    } else if (const auto* particle = dynamic_cast<const TParticleFrameList*>(track)) {
      if (!particle->FileName.empty()) files.push_back(particle->ResolvedName());
    }
  }
  return files;
}

std::unique_ptr<TMotionSource> TFilmMotionLoader::LoadMotion(const std::string& file) {
  auto film = std::make_unique<TFilmManager>();
  film->ImageCache = Images_;
  try {
    TMemoryStream data;
    Files_.Load(file, data);
    data.SetPosition(0);
    film->Load(data, file);
  } catch (const EOpalError& e) {
    if (Report_) Report_(e.what());
    return nullptr;
  }
  for (const std::string& m : film->MediaErrors)
    if (Report_) Report_(m);
  return std::make_unique<TFilmMotionSource>(std::move(film));
}

}  // namespace opal
