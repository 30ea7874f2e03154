// TVideoSpec to a file in memory on FFmpeg's muxers and encoders.
#include <cmath>
#include <cstring>
#include <numbers>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include "platform/ffmpeg_io.h"
#include "platform/video_writer.h"

namespace opal {

namespace {

using ffmpeg::TCodecPtr;
using ffmpeg::TFramePtr;
using ffmpeg::TPacketPtr;

// Sample rate of the tone, and also the denominator of the audio time base.
constexpr int kRate = 44100;

// A growing, seekable byte buffer as FFmpeg's output.
struct TMemoryOut {
  // Bytes is the file so far, and Position is where the next write goes; a seek may move Position
  // back into bytes already written.
  std::vector<uint8_t> Bytes;
  int64_t Position = 0;

  // FFmpeg 5 declares the write callback's data non-const.
  static int Write(void* opaque, uint8_t* data, int size) {
    auto* self = static_cast<TMemoryOut*>(opaque);
    // A write that runs past the end grows the buffer, and one inside it overwrites. For example,
    // 10 bytes written at Position 95 into 100 bytes grow the buffer to 105.
    const size_t end = static_cast<size_t>(self->Position) + static_cast<size_t>(size);
    if (end > self->Bytes.size()) self->Bytes.resize(end);
    std::memcpy(self->Bytes.data() + self->Position, data, static_cast<size_t>(size));
    self->Position = static_cast<int64_t>(end);
    return size;
  }
  // Any non-negative target is accepted, even one past the end; a later write there grows the
  // buffer, and resize fills the gap with zeros.
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<TMemoryOut*>(opaque);
    whence &= ~AVSEEK_FORCE;
    const auto size = static_cast<int64_t>(self->Bytes.size());
    if (whence == AVSEEK_SIZE) return size;
    const int64_t target = whence == SEEK_CUR ? self->Position + offset : whence == SEEK_END ? size + offset : offset;
    if (target < 0) return -1;
    self->Position = target;
    return target;
  }
};

// Builds the whole file in Out_. Run opens the muxer on memory I/O, AddStreams opens the encoders,
// and each picture is preceded by the tone up to that picture's end time. Both encoders are
// flushed before the trailer, and Take moves the bytes out.
class TWriter {
 public:
  explicit TWriter(const TVideoSpec& spec) : Spec_(spec) {}
  ~TWriter();
  bool Run(std::string& why);
  std::vector<uint8_t> Take() { return std::move(Out_.Bytes); }

 private:
  bool AddStreams(std::string& why);
  bool Encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, std::string& why);
  bool WritePicture(int64_t index, std::string& why);
  bool WriteSound(int64_t upTo, std::string& why);

  // Spec_ is a reference, so the spec must outlive the writer, as it does in WriteVideo.
  const TVideoSpec& Spec_;
  TMemoryOut Out_;
  AVIOContext* Io_ = nullptr;
  AVFormatContext* Ctx_ = nullptr;
  TCodecPtr Video_, Audio_;
  AVStream *VideoStream_ = nullptr, *AudioStream_ = nullptr;
  TPacketPtr Packet_{av_packet_alloc()};
  // Tone samples written so far, which is also the next audio frame's pts.
  int64_t Samples_ = 0;
};

// With custom I/O the format context does not own pb, so the I/O context and its buffer are freed
// here separately.
TWriter::~TWriter() {
  if (Ctx_ != nullptr) avformat_free_context(Ctx_);
  if (Io_ != nullptr) {
    av_freep(&Io_->buffer);
    avio_context_free(&Io_);
  }
}

// Raw writes raw pictures and 16-bit PCM, and any other kind uses WMV2 and WMA v2. The audio
// stream is added only when ToneHz is positive.
bool TWriter::AddStreams(std::string& why) {
  const bool raw = Spec_.Kind == TVideoSpec::TKind::Raw;
  const AVCodec* vc = avcodec_find_encoder(raw ? AV_CODEC_ID_RAWVIDEO : AV_CODEC_ID_WMV2);
  const AVCodec* ac = avcodec_find_encoder(raw ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_WMAV2);
  if (vc == nullptr || ac == nullptr) {
    why = "an encoder is missing";
    return false;
  }
  Video_.reset(avcodec_alloc_context3(vc));
  Video_->width = Spec_.Width;
  Video_->height = Spec_.Height;
  // A time base of one over the frame rate lets each picture's pts be simply its index.
  Video_->time_base = AVRational{1, Spec_.FramesPerSecond};
  Video_->framerate = AVRational{Spec_.FramesPerSecond, 1};
  Video_->pix_fmt = AV_PIX_FMT_YUV420P;
  Video_->gop_size = 5;
  Video_->bit_rate = 800000;
  Video_->thread_count = 1;
  // Formats that keep codec headers in the container need the encoder to emit them as extradata
  // before avformat_write_header.
  if (Ctx_->oformat->flags & AVFMT_GLOBALHEADER) Video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (int r = avcodec_open2(Video_.get(), vc, nullptr); r < 0) {
    why = "the picture encoder does not open (" + ffmpeg::ErrorText(r) + ")";
    return false;
  }
  VideoStream_ = avformat_new_stream(Ctx_, nullptr);
  avcodec_parameters_from_context(VideoStream_->codecpar, Video_.get());
  VideoStream_->time_base = Video_->time_base;
  if (Spec_.ToneHz <= 0) return true;
  Audio_.reset(avcodec_alloc_context3(ac));
  Audio_->sample_rate = kRate;
  const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&Audio_->ch_layout, &stereo);
  // Uses the first sample format the encoder lists; WriteSound fills either planar float or
  // interleaved S16.
  Audio_->sample_fmt = ac->sample_fmts != nullptr ? ac->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  Audio_->bit_rate = 128000;
  Audio_->time_base = AVRational{1, kRate};
  if (Ctx_->oformat->flags & AVFMT_GLOBALHEADER) Audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (int r = avcodec_open2(Audio_.get(), ac, nullptr); r < 0) {
    why = "the sound encoder does not open (" + ffmpeg::ErrorText(r) + ")";
    return false;
  }
  AudioStream_ = avformat_new_stream(Ctx_, nullptr);
  avcodec_parameters_from_context(AudioStream_->codecpar, Audio_.get());
  AudioStream_->time_base = Audio_->time_base;
  return true;
}

// Sends one frame, or null to flush, and writes each packet the encoder returns, rescaled from the
// codec's time base to the stream's. EAGAIN or EOF from receiving ends the call successfully.
bool TWriter::Encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, std::string& why) {
  int r = avcodec_send_frame(codec, frame);
  while (r >= 0) {
    r = avcodec_receive_packet(codec, Packet_.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) break;
    av_packet_rescale_ts(Packet_.get(), codec->time_base, stream->time_base);
    Packet_->stream_index = stream->index;
    // A failed write leaves r negative, which ends the loop into the error text.
    r = av_interleaved_write_frame(Ctx_, Packet_.get());
  }
  why = "encoding failed (" + ffmpeg::ErrorText(r) + ")";
  return false;
}

bool TWriter::WritePicture(int64_t index, std::string& why) {
  const int w = Spec_.Width, h = Spec_.Height;
  // Each picture is a single colour, with the top byte forced to FF.
  std::vector<uint32_t> bgra(static_cast<size_t>(w) * static_cast<size_t>(h),
                             Spec_.Colours[static_cast<size_t>(index)] | 0xFF000000u);
  TFramePtr frame(av_frame_alloc());
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = w;
  frame->height = h;
  if (av_frame_get_buffer(frame.get(), 0) < 0) {
    why = "out of memory";
    return false;
  }
  // Converts BGRA to the encoder's YUV420P at the same size.
  SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  const uint8_t* from[4] = {reinterpret_cast<const uint8_t*>(bgra.data()), nullptr, nullptr, nullptr};
  const int stride[4] = {w * 4, 0, 0, 0};
  sws_scale(sws, from, stride, 0, h, frame->data, frame->linesize);
  sws_freeContext(sws);
  frame->pts = index;
  return Encode(Video_.get(), VideoStream_, frame.get(), why);
}

// The tone's samples up to sample `upTo`, in the encoder's frame sizes.
bool TWriter::WriteSound(int64_t upTo, std::string& why) {
  // An encoder with a fixed frame size gets exactly that many samples per frame, and any other
  // gets 1024. Because only whole chunks are written, Samples_ may pass upTo, and the next call
  // goes on from there.
  const int chunk = Audio_->frame_size > 0 ? Audio_->frame_size : 1024;
  while (Samples_ < upTo) {
    TFramePtr frame(av_frame_alloc());
    frame->format = Audio_->sample_fmt;
    frame->nb_samples = chunk;
    frame->sample_rate = kRate;
    av_channel_layout_copy(&frame->ch_layout, &Audio_->ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
      why = "out of memory";
      return false;
    }
    for (int i = 0; i < chunk; ++i) {
      const double t = static_cast<double>(Samples_ + i) / kRate;
      // v is in 16-bit sample units, and the float branch divides it by 32768.
      const double v = Spec_.ToneLevel * std::sin(2 * std::numbers::pi * Spec_.ToneHz * t);
      if (Audio_->sample_fmt == AV_SAMPLE_FMT_FLTP) {
        for (int c = 0; c < 2; ++c) reinterpret_cast<float*>(frame->data[c])[i] = static_cast<float>(v / 32768.0);
      } else {
        auto* s = reinterpret_cast<int16_t*>(frame->data[0]);
        // Interleaved S16 puts the same value in the left and right samples.
        s[2 * i] = s[2 * i + 1] = static_cast<int16_t>(v);
      }
    }
    frame->pts = Samples_;
    Samples_ += chunk;
    if (!Encode(Audio_.get(), AudioStream_, frame.get(), why)) return false;
  }
  return true;
}

bool TWriter::Run(std::string& why) {
  ffmpeg::Quiet();
  if (Spec_.Width < 2 || Spec_.Height < 2 || Spec_.FramesPerSecond < 1 || Spec_.Colours.empty() || Packet_ == nullptr) {
    why = "nothing to write";
    return false;
  }
  // Raw goes into an AVI container, and the other kind into ASF.
  const char* format = Spec_.Kind == TVideoSpec::TKind::Raw ? "avi" : "asf";
  if (avformat_alloc_output_context2(&Ctx_, nullptr, format, nullptr) < 0) {
    why = "no muxer";
    return false;
  }
  auto* buffer = static_cast<uint8_t*>(av_malloc(32768));
  // Write flag 1 with a seek callback lets the muxer both write into Out_ and move back within it.
  Io_ = avio_alloc_context(buffer, 32768, 1, &Out_, nullptr, &TMemoryOut::Write, &TMemoryOut::Seek);
  Ctx_->pb = Io_;
  Ctx_->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (!AddStreams(why)) return false;
  if (int r = avformat_write_header(Ctx_, nullptr); r < 0) {
    why = "the header cannot be written (" + ffmpeg::ErrorText(r) + ")";
    return false;
  }
  const auto count = static_cast<int64_t>(Spec_.Colours.size());
  for (int64_t i = 0; i < count; ++i) {
    // Sound is written up to the end time of picture i. At 25 pictures a second, picture 0 is
    // preceded by samples up to (0+1)*44100/25 = 1764.
    if (Audio_ != nullptr && !WriteSound((i + 1) * kRate / Spec_.FramesPerSecond, why)) return false;
    if (!WritePicture(i, why)) return false;
  }
  // Null frames flush both encoders before the trailer is written.
  if (!Encode(Video_.get(), VideoStream_, nullptr, why)) return false;
  if (Audio_ != nullptr && !Encode(Audio_.get(), AudioStream_, nullptr, why)) return false;
  if (int r = av_write_trailer(Ctx_); r < 0) {
    why = "the trailer cannot be written (" + ffmpeg::ErrorText(r) + ")";
    return false;
  }
  // Pushes what is left in the I/O buffer into Out_.Bytes before Take moves them out.
  avio_flush(Io_);
  return true;
}

}  // namespace

// Returns empty bytes, with `why` set, when Run fails.
std::vector<uint8_t> WriteVideo(const TVideoSpec& spec, std::string& why) {
  TWriter writer(spec);
  if (!writer.Run(why)) return {};
  return writer.Take();
}

}  // namespace opal
