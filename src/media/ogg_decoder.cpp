/*
 * Decodes Ogg Vorbis through libvorbisfile, whose read, seek and tell callbacks forward to the
 * owned TStream. The constructor opens and checks the stream and fixes the 16-bit format and the
 * decoded byte length. Read and Seek then work in decoded bytes aligned to whole frames, and Pos_
 * tracks the position callers see. TState hides the vorbisfile handle, and its Opened flag makes
 * the destructor call ov_clear only after a successful open.
 */
#include "media/ogg_decoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "common/error.h"

namespace opal {

struct TOggDecoder::TState {
  OggVorbis_File File{};
  bool Opened = false;
};

namespace {

size_t ReadCb(void* to, size_t size, size_t count, void* s) {
  if (s == nullptr || size == 0) return 0;
  const int64_t n = static_cast<TStream*>(s)->Read(to, static_cast<int64_t>(size * count));
  // Returns whole items, as fread does; a failed or empty read becomes 0 items.
  return n > 0 ? static_cast<size_t>(n) / size : 0;
}

int SeekCb(void* s, ogg_int64_t offset, int whence) {
  if (s == nullptr) return -1;
  const SeekOrigin origin = whence == SEEK_SET ? SeekOrigin::Begin : whence == SEEK_CUR ? SeekOrigin::Current : SeekOrigin::End;
  try {
    // Exceptions must not unwind through the C library, so a throwing seek is reported as failure
    // (-1).
    return static_cast<TStream*>(s)->Seek(offset, origin) >= 0 ? 0 : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

long TellCb(void* s) { return s != nullptr ? static_cast<long>(static_cast<TStream*>(s)->Position()) : 0; }

// Longest accepted sound: a day at 384 kHz stereo stays far below this.
constexpr int64_t kMaxPcmFrames = int64_t{1} << 40;

}  // namespace

TOggDecoder::TOggDecoder(std::unique_ptr<TStream> source) : Source_(std::move(source)), State_(std::make_unique<TState>()) {
  Source_->SetPosition(0);
  // There is no close callback, so the stream stays owned by Source_.
  const ov_callbacks callbacks{ReadCb, SeekCb, nullptr, TellCb};
  if (ov_open_callbacks(Source_.get(), &State_->File, nullptr, 0, callbacks) != 0)
    throw EOpalError("not an Ogg Vorbis sound");
  State_->Opened = true;
  const vorbis_info* vi = ov_info(&State_->File, -1);
  const ogg_int64_t frames = ov_pcm_total(&State_->File, -1);
  if (vi == nullptr || vi->channels < 1 || vi->channels > 8 || vi->rate < 1 || vi->rate > 384000 || frames < 0 ||
      frames > kMaxPcmFrames)
    throw EOpalError("an Ogg Vorbis sound of an unusable format");
  Format_ = MakePcmFormat(static_cast<uint32_t>(vi->rate), 16, static_cast<uint16_t>(vi->channels));
  // Length_ is in bytes: frames times BlockAlign. For example, 44100 stereo 16-bit frames at 4
  // bytes each give 176400.
  Length_ = frames * Format_.BlockAlign;
}

TOggDecoder::~TOggDecoder() {
  if (State_->Opened) ov_clear(&State_->File);
}

int64_t TOggDecoder::Read(void* to, int64_t count) {
  const int64_t align = Format_.BlockAlign;
  // Requests are trimmed to what remains and rounded down to whole frames. For example, a count of
  // 10 with a 4-byte block asks for 8.
  int64_t want = std::min(count, Length_ - Pos_) / align * align;
  int64_t got = 0;
  auto* out = static_cast<char*>(to);
  while (got < want) {
    int section = 0;
    // The arguments ask for little-endian (0), 16-bit words (2) and signed samples (1), with at
    // most 64 KiB per call.
    const long n = ov_read(&State_->File, out + got, static_cast<int>(std::min<int64_t>(want - got, 1 << 16)), 0, 2, 1,
                           &section);
    // A hole in the data is skipped and reading goes on; an error or the end of the stream stops
    // with what has been read so far.
    if (n == OV_HOLE) continue;
    if (n <= 0) break;
    got += n;
  }
  Pos_ += got;
  return got;
}

void TOggDecoder::Seek(int64_t bytes) {
  const int64_t align = Format_.BlockAlign;
  const int64_t to = std::clamp<int64_t>(bytes, 0, Length_) / align * align;
  // Pos_ changes only when the seek succeeds; ov_pcm_seek takes a frame index, not a byte offset.
  if (to != Pos_ && ov_pcm_seek(&State_->File, to / align) == 0) Pos_ = to;
}

}  // namespace opal
