/*
 * Builds video items and audio-only items whose sound is decoded from the file into a mixer sound
 * item. A video item pairs a decoder, which reads its file through a stream held by shared
 * pointer, with an optional sound item made from the same file's sound track. That track is
 * decoded whole to PCM, wrapped as wave bytes in memory and given to the mixer. TVideoItem keeps
 * its own millisecond position, which only Advance moves on the frame clock, and NeedPaint asks
 * the decoder for the picture at that position. Loop, pan, volume, position, play and pause
 * changes are passed on to the sound item, and the end is latched in Ended_ and reported once
 * through IsEnd.
 */
#include "media/video_manager.h"

#include <algorithm>
#include <cctype>

#include "common/diagnostics.h"
#include "common/error.h"
#include "media/sound_decoder.h"
#include "media/wave_writer.h"
#include "platform/video_decoder.h"
#include "storage/stream.h"

namespace opal {

namespace {

// The longest sound track decoded: ten minutes.
constexpr size_t kMaxSoundFrames = size_t{44100} * 600;

// The reads of a stream the decoder pulls through; the source keeps it.
TVideoSource SourceOf(std::shared_ptr<TStream> stream) {
  TVideoSource source;
  source.Size = stream->Size();
  // The lambdas each hold a copy of the shared pointer, so the stream lives as long as any copy of
  // Read or Seek, even after the caller's pointer is gone.
  source.Read = [stream](void* to, int64_t count) { return stream->Read(to, count); };
  source.Seek = [stream](int64_t offset) { return stream->Seek(offset, SeekOrigin::Begin); };
  return source;
}

}  // namespace

std::unique_ptr<TSoundDecoder> OpenSoundTrack(const std::string& name, std::unique_ptr<TStream> stream) {
  // No stream gives no track, with nothing reported; a decode failure is reported under the file's
  // name, and a file that decodes to no samples gives no track without a report.
  if (stream == nullptr) return nullptr;
  std::vector<int16_t> pcm;
  std::string why;
  if (!DecodeSoundTrack(SourceOf(std::move(stream)), kMaxSoundFrames, pcm, why)) {
    ReportError(name + ": " + why);
    return nullptr;
  }
  if (pcm.empty()) return nullptr;
  // The samples are wrapped as wave file bytes in a memory stream, so the track goes through the
  // same sound decoder as an ordinary wave file.
  const std::string wave = WaveFileBytes(pcm);
  auto memory = std::make_unique<TMemoryStream>(std::vector<uint8_t>(wave.begin(), wave.end()));
  return OpenSoundDecoder(std::move(memory), false);
}

TVideoItem::TVideoItem(TMediaManager* manager, std::unique_ptr<VideoDecoder> decoder, std::unique_ptr<TDMediaItem> sound,
                       bool frames)
    : TDMediaItem(manager), Decoder_(std::move(decoder)), Sound_(std::move(sound)), Frames_(frames) {}

TVideoItem::~TVideoItem() = default;

// Each setter keeps its own copy for the getters, because Sound_ may be absent, and forwards the
// value to the track when there is one.
void TVideoItem::SetLoop(bool on) {
  Loop_ = on;
  if (Sound_ != nullptr) Sound_->SetLoop(on);
}

void TVideoItem::SetPan(int32_t pan) {
  Pan_ = pan;
  if (Sound_ != nullptr) Sound_->SetPan(pan);
}

void TVideoItem::SetVolume(int32_t volume) {
  Volume_ = volume;
  if (Sound_ != nullptr) Sound_->SetVolume(volume);
}

int32_t TVideoItem::GetLength() { return Decoder_ != nullptr ? Decoder_->LengthMs() : 0; }

void TVideoItem::SetPosition(int32_t ms) {
  // The max(0, …) keeps the upper bound from falling below the lower one if the decoder gives a
  // negative length. Clearing both end flags lets IsEnd report a later end again.
  Position_ = std::clamp(ms, 0, std::max(0, GetLength()));
  Ended_ = EndReported_ = false;
  if (Sound_ != nullptr) Sound_->SetPosition(Position_);
}

bool TVideoItem::IsEnd() {
  // After one true answer, EndReported_ keeps this false until SetPosition clears both flags.
  if (!Ended_ || EndReported_) return false;
  EndReported_ = true;
  return true;
}

void TVideoItem::Play() {
  if (Decoder_ == nullptr) return;
  Playing_ = true;
  Paused_ = false;
  // An ended item does not restart its track here, and Advance also does nothing until SetPosition
  // clears Ended_.
  if (Sound_ != nullptr && !Ended_) Sound_->Play();
}

void TVideoItem::Pause() {
  Paused_ = true;
  if (Sound_ != nullptr) Sound_->Pause();
}

// Advance calls this when it runs off the end, and NeedPaint calls it when decoding fails.
void TVideoItem::Reached() {
  Ended_ = true;
  Playing_ = false;
  if (Sound_ != nullptr) Sound_->Pause();
}

void TVideoItem::Advance(uint32_t ms) {
  if (Decoder_ == nullptr || !Playing_ || Paused_ || Ended_) return;
  const int32_t length = GetLength();
  // The sum is taken in 64 bits so that a large step cannot overflow. Example: length 1000,
  // position 900 and ms 250 give next 1150. When looping, that becomes 150; otherwise the position
  // stops at 1000 and the item ends. The length > 0 test keeps the modulo from dividing by zero.
  const int64_t next = int64_t{Position_} + ms;
  if (next < length) {
    Position_ = static_cast<int32_t>(next);
  } else if (Loop_ && length > 0) {
    Position_ = static_cast<int32_t>(next % length);
  } else {
    Position_ = length;
    Reached();
  }
}

int32_t TVideoItem::GetSourceWidth() const { return Decoder_ != nullptr ? Decoder_->Width() : 0; }
int32_t TVideoItem::GetSourceHeight() const { return Decoder_ != nullptr ? Decoder_->Height() : 0; }

bool TVideoItem::NeedPaint() {
  if (Decoder_ == nullptr) return false;
  const bool changed = Decoder_->ShowAt(Position_);
  // FailureReported_ keeps a decoder that stays failed from reporting again on every later paint.
  if (Decoder_->Failed() && !FailureReported_) {
    // A file that cannot be decoded further ends the video.
    FailureReported_ = true;
    ReportError("video: " + Decoder_->Error());
    if (!Ended_) Reached();
  }
  return changed;
}

void TVideoItem::SetRect(const TRect& dest, const TRect& source) {
  Dest_ = dest;
  Source_ = source;
}

bool TVideoItem::Placement(TRect& dest, TRect& source, TRect& clip) const {
  // Nothing is drawn until both rectangles are set, the item is visible and a picture exists. The
  // clip is the destination itself.
  if (!Visible_ || Dest_.IsEmpty() || Source_.IsEmpty() || GetFrame() == nullptr) return false;
  dest = clip = Dest_;
  source = Source_;
  return true;
}

bool TWmVideoItem::Placement(TRect& dest, TRect& source, TRect& clip) const {
  if (!TVideoItem::Placement(dest, source, clip)) return false;
  // The whole picture, scaled by the ratio of the two rectangles and moved
  // so that the source part lands on the destination.
  const int64_t dw = Dest_.Right - Dest_.Left, dh = Dest_.Bottom - Dest_.Top;
  const int64_t sw = Source_.Right - Source_.Left, sh = Source_.Bottom - Source_.Top;
  // Worked example: Dest_ (100,50)-(300,250) and Source_ (10,20)-(110,120) scale by 2 each way.
  // With a 320x240 picture, dest becomes (80,10)-(720,490) and source the whole picture, while
  // clip stays Dest_, so only the chosen part shows.
  const int64_t left = Dest_.Left - int64_t{Source_.Left} * dw / sw;
  const int64_t top = Dest_.Top - int64_t{Source_.Top} * dh / sh;
  const int64_t width = int64_t{GetSourceWidth()} * dw / sw, height = int64_t{GetSourceHeight()} * dh / sh;
  // Each coordinate is clamped to half the int32 range, so the difference of any two still fits in
  // an int32.
  const auto fit = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
  dest = {fit(left), fit(top), fit(left + width), fit(top + height)};
  source = {0, 0, GetSourceWidth(), GetSourceHeight()};
  return true;
}

const std::vector<uint32_t>* TVideoItem::GetFrame() const {
  // An empty picture counts as no frame, which also makes Placement return false.
  if (Decoder_ == nullptr || Decoder_->Picture().empty()) return nullptr;
  return &Decoder_->Picture();
}

TVideoManager::TVideoManager(TMediaOpener open, TSoundMixer& mixer, bool useWmp)
    : Open_(std::move(open)), Mixer_(mixer), UseWmp_(useWmp) {}

TVideoItem* TVideoManager::AddVideo(const std::string& name, bool frames) {
  // Create reads the frames flag from NextFrames_ rather than from a parameter, so the flag is
  // stored before Add.
  NextFrames_ = frames;
  return static_cast<TVideoItem*>(Add(name));
}

std::unique_ptr<TDMediaItem> TVideoManager::Create(const std::string& name) {
  std::unique_ptr<VideoDecoder> decoder;
  std::unique_ptr<TDMediaItem> sound;
  // Disk names and a missing opener give no stream and so a decoder-less item, which is still
  // returned, never null.
  std::unique_ptr<TStream> stream = IsDiskName(name) || !Open_ ? nullptr : Open_(name);
  if (stream != nullptr) {
    std::string why;
    decoder = OpenVideoDecoder(SourceOf(std::move(stream)), why);
    if (decoder == nullptr) ReportError(name + ": " + why);
  }
  if (decoder != nullptr) {
    // The opener is called again because the first stream now belongs to the decoder's source. A
    // track that fails to open leaves the video silent.
    if (std::unique_ptr<TSoundDecoder> track = OpenSoundTrack(name, Open_(name))) {
      sound = Mixer_.SoundItem(this, std::move(track));
    }
  }
  if (UseWmp_) return std::make_unique<TWmVideoItem>(this, std::move(decoder), std::move(sound), NextFrames_);
  return std::make_unique<TDsVideoItem>(this, std::move(decoder), std::move(sound), NextFrames_);
}

void TVideoManager::Advance(uint32_t ms) {
  for (TVideoItem* v : Videos()) v->Advance(ms);
}

std::vector<TVideoItem*> TVideoManager::Videos() const {
  std::vector<TVideoItem*> out;
  // The downcast relies on each item coming from this manager's Create, which makes only
  // TWmVideoItem or TDsVideoItem.
  for (const auto& i : Items()) out.push_back(static_cast<TVideoItem*>(i.get()));
  return out;
}

TWmpManager::TWmpManager(TMediaOpener open, TSoundMixer& mixer) : Open_(std::move(open)), Mixer_(mixer) {}

std::unique_ptr<TDMediaItem> TWmpManager::Create(const std::string& name) {
  std::unique_ptr<TStream> stream = IsDiskName(name) || !Open_ ? nullptr : Open_(name);
  std::unique_ptr<TSoundDecoder> track;
  if (stream != nullptr) {
    const int64_t size = stream->Size();
    // Negative sizes and sizes above 256 MiB are refused with a report.
    if (size < 0 || size > kMaxFileBytes) {
      ReportError(name + ": the file is too large to play");
    } else {
      // Read whole into memory, then decoded from there.
      std::vector<uint8_t> bytes(static_cast<size_t>(size));
      stream->SetPosition(0);
      const int64_t got = stream->Read(bytes.data(), size);
      // A short read shrinks the buffer to what arrived, and a negative count leaves it empty.
      bytes.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
      track = OpenSoundTrack(name, std::make_unique<TMemoryStream>(std::move(bytes)));
    }
  }
  // Without a track an item is still returned: a TVideoItem with no decoder, which has length 0
  // and never plays.
  if (track == nullptr) return std::make_unique<TVideoItem>(this, nullptr, nullptr, false);
  return Mixer_.SoundItem(this, std::move(track));
}

}  // namespace opal
