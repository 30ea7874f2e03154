/*
 * Wraps FFmpeg's demuxing around a caller-supplied TVideoSource. TDemuxer::Open hands the library
 * an AVIOContext whose read and seek callbacks are ReadPacket and SeekTo; each callback finds the
 * demuxer again through the opaque pointer and keeps Position_ in step with the source. Open must
 * succeed before Context() is used by the decoders. The destructor closes the format context first
 * and then frees the I/O context and its buffer. OpenDecoder and ErrorText turn a stream into an
 * opened single-threaded decoder and an error code into a readable text.
 */
#include "platform/ffmpeg_io.h"

#include <cstdio>

namespace opal::ffmpeg {

namespace {

// Size of the buffer handed to avio_alloc_context; once the context exists, the destructor frees
// it through Io_->buffer rather than through this allocation.
constexpr int kIoBufferBytes = 32768;
// What the container's probe may read and how many streams it may have.
constexpr int64_t kProbeBytes = 1 << 20;
constexpr int kMaxStreams = 16;

}  // namespace

// The zero-filled buffer keeps the result a terminated string even if av_strerror writes nothing
// into it.
std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

TDemuxer::~TDemuxer() {
  // avformat_close_input also frees the format context and nulls Ctx_, but it leaves the custom
  // I/O context, which is released next.
  if (Ctx_ != nullptr) avformat_close_input(&Ctx_);
  if (Io_ != nullptr) {
    av_freep(&Io_->buffer);
    avio_context_free(&Io_);
  }
}

// A source without a Read function, or a read of zero or fewer bytes, ends the stream as
// AVERROR_EOF. Position_ advances by what was read so that SEEK_CUR in SeekTo starts from the
// right place.
int TDemuxer::ReadPacket(void* opaque, uint8_t* to, int size) {
  auto* self = static_cast<TDemuxer*>(opaque);
  const int64_t n = self->Source_.Read ? self->Source_.Read(to, size) : 0;
  if (n <= 0) return AVERROR_EOF;
  self->Position_ += n;
  return static_cast<int>(n);
}

// AVSEEK_SIZE reports the source's size, and the other modes resolve to an absolute target. For
// example, Position_ 100 with SEEK_CUR and offset -40 gives 60. A target below zero, beyond the
// size, or with no Seek function fails with -1.
int64_t TDemuxer::SeekTo(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<TDemuxer*>(opaque);
  // AVSEEK_FORCE is a flag added to a mode, so stripping it lets whence compare equal to the plain
  // modes below.
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return self->Source_.Size;
  int64_t target = offset;
  if (whence == SEEK_CUR) target = self->Position_ + offset;
  if (whence == SEEK_END) target = self->Source_.Size + offset;
  if (target < 0 || target > self->Source_.Size || !self->Source_.Seek) return -1;
  const int64_t at = self->Source_.Seek(target);
  if (at < 0) return -1;
  // Position_ follows where the source actually landed, not the target that was asked for.
  self->Position_ = at;
  return at;
}

// The static initializer runs its lambda once per process, even when first calls race, so the log
// level is set only once.
void Quiet() {
  // Failures reach the caller as texts; the library prints nothing.
  static const bool once = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)once;
}

// The source is taken before anything else because the callbacks read Source_ through this. On a
// failure `why` names the cause, and whatever contexts were built are left for the destructor to
// free.
bool TDemuxer::Open(TVideoSource source, std::string& why) {
  Quiet();
  Source_ = std::move(source);
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  Io_ = buffer != nullptr ? avio_alloc_context(buffer, kIoBufferBytes, 0, this, &ReadPacket, nullptr, &SeekTo) : nullptr;
  if (Io_ == nullptr) {
    av_free(buffer);
    why = "out of memory";
    return false;
  }
  Ctx_ = avformat_alloc_context();
  if (Ctx_ == nullptr) {
    why = "out of memory";
    return false;
  }
  Ctx_->pb = Io_;
  // AVFMT_FLAG_CUSTOM_IO marks pb as the caller's, so closing the input leaves Io_ for the
  // destructor to free.
  Ctx_->flags |= AVFMT_FLAG_CUSTOM_IO;
  Ctx_->probesize = kProbeBytes;
  // Stream analysis is capped at five seconds of media, alongside the 1 MiB probe and the
  // 16-stream limit.
  Ctx_->max_analyze_duration = 5 * AV_TIME_BASE;
  Ctx_->max_streams = kMaxStreams;
  // On failure the context is freed and set to none.
  int r = avformat_open_input(&Ctx_, nullptr, nullptr, nullptr);
  if (r < 0) {
    why = "not a video file (" + ErrorText(r) + ")";
    return false;
  }
  // This fills in codec parameters, such as picture size and sample format, that the decoders read
  // next.
  r = avformat_find_stream_info(Ctx_, nullptr);
  if (r < 0) {
    why = "unreadable streams (" + ErrorText(r) + ")";
    return false;
  }
  return true;
}

// Copies the stream's codec parameters into a fresh context. Each failure returns null with `why`
// set, and the unique pointer frees any context already allocated.
TCodecPtr OpenDecoder(const AVStream& stream, std::string& why) {
  const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
  if (codec == nullptr) {
    why = "no decoder for the stream's codec";
    return nullptr;
  }
  TCodecPtr ctx(avcodec_alloc_context3(codec));
  if (ctx == nullptr || avcodec_parameters_to_context(ctx.get(), stream.codecpar) < 0) {
    why = "the stream's parameters are unusable";
    return nullptr;
  }
  ctx->thread_count = 1;
  if (const int r = avcodec_open2(ctx.get(), codec, nullptr); r < 0) {
    why = "the decoder does not open (" + ErrorText(r) + ")";
    return nullptr;
  }
  return ctx;
}

}  // namespace opal::ffmpeg
