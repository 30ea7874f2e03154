// VideoDecoder and the sound-track decoding on FFmpeg.
#include <algorithm>
#include <climits>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/ffmpeg_io.h"
#include "platform/video_decoder.h"

namespace opal {

namespace {

using ffmpeg::TCodecPtr;
using ffmpeg::TFramePtr;
using ffmpeg::TPacketPtr;

// Packets read in one search for the next picture before the file is
// taken as broken.
constexpr int kMaxPacketsPerPicture = 4096;
// Highest sample rate DecodeSoundTrack accepts; a rate above it is rejected as an unusable sound
// format.
constexpr int kMaxSampleRate = 384000;

// Decodes the best video stream forward and keeps the picture that is due at the asked time. Next_
// holds a decoded frame that is not yet due, and Shown_ holds the frame converted into Picture_.
// Asking for an earlier time rewinds to the start and decodes forward again.
class TFfmpegVideoDecoder final : public VideoDecoder {
 public:
  ~TFfmpegVideoDecoder() override { sws_freeContext(Scaler_); }
  bool Open(TVideoSource source, std::string& why);
  bool ShowAt(int32_t ms) override;

 private:
  bool DecodeNext(AVFrame& into);
  bool Rewind();
  void Fail(const std::string& why);
  int64_t TimeMs(const AVFrame& frame) const;
  bool Convert(const AVFrame& frame);

  ffmpeg::TDemuxer Demuxer_;
  TCodecPtr Codec_;
  AVStream* Stream_ = nullptr;
  TPacketPtr Packet_{av_packet_alloc()};
  TFramePtr Next_{av_frame_alloc()}, Shown_{av_frame_alloc()};
  // HaveNext_ says Next_ holds a frame not yet shown. Drained_ is set once the demuxer reached end
  // of file and the decoder was sent its flush packet.
  bool HaveNext_ = false, HaveShown_ = false, Drained_ = false;
  // Time in ms of the shown picture, or -1 before any picture has been shown.
  int64_t ShownMs_ = -1;
  int64_t Decoded_ = 0;  // pictures since the start, for files without times
  SwsContext* Scaler_ = nullptr;
};

// Once Failed_ is set, ShowAt answers false at once without decoding.
void TFfmpegVideoDecoder::Fail(const std::string& why) {
  Failed_ = true;
  Error_ = why;
}

// Checks the allocations made at construction, opens the container and picks the best video
// stream. It rejects a size outside 1..kMaxSide before opening that stream's decoder.
bool TFfmpegVideoDecoder::Open(TVideoSource source, std::string& why) {
  if (Packet_ == nullptr || Next_ == nullptr || Shown_ == nullptr) {
    why = "out of memory";
    return false;
  }
  if (!Demuxer_.Open(std::move(source), why)) return false;
  AVFormatContext* ctx = Demuxer_.Context();
  const int index = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) {
    why = "no picture stream";
    return false;
  }
  Stream_ = ctx->streams[index];
  const int w = Stream_->codecpar->width, h = Stream_->codecpar->height;
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
    why = "picture size " + std::to_string(w) + "x" + std::to_string(h) + " outside 1..8192";
    return false;
  }
  Codec_ = ffmpeg::OpenDecoder(*Stream_, why);
  if (Codec_ == nullptr) return false;
  Width_ = w, Height_ = h;
  int64_t length = 0;
  // The length comes from the container's duration in AV_TIME_BASE units if that is known, else
  // from the stream's duration in its own time base. For example, 2500000 in AV_TIME_BASE units
  // gives 2500 ms. With neither duration known, the length stays 0.
  if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) {
    length = av_rescale(ctx->duration, 1000, AV_TIME_BASE);
  } else if (Stream_->duration != AV_NOPTS_VALUE && Stream_->duration > 0) {
    length = av_rescale_q(Stream_->duration, Stream_->time_base, AVRational{1, 1000});
  }
  // Clamping makes a negative or overlong duration fit the int32 length.
  LengthMs_ = static_cast<int32_t>(std::clamp<int64_t>(length, 0, INT32_MAX));
  return true;
}

// Gives the frame's presentation time in ms from the stream's start, taken from the best-effort
// timestamp when there is one.
int64_t TFfmpegVideoDecoder::TimeMs(const AVFrame& frame) const {
  int64_t pts = frame.best_effort_timestamp;
  const AVRational tb = Stream_->time_base;
  if (pts == AV_NOPTS_VALUE || tb.num <= 0 || tb.den <= 0) {
    // Without times: the stream's frame rate, or 25 a second.
    const AVRational rate = Stream_->avg_frame_rate.num > 0 && Stream_->avg_frame_rate.den > 0 ? Stream_->avg_frame_rate
                                                                                              : AVRational{25, 1};
    // Decoded_ has already been counted for this frame, so the first picture gets 0. At 25
    // pictures a second, the third picture comes out at (3-1)*40 = 80 ms.
    return av_rescale_q(Decoded_ - 1, av_inv_q(rate), AVRational{1, 1000});
  }
  // Times count from the stream's start time, so a file whose timestamps begin above zero still
  // shows its first picture at 0. For example, time base 1/90000, pts 93600 and start 3600 give
  // 1000 ms.
  const int64_t start = Stream_->start_time != AV_NOPTS_VALUE ? Stream_->start_time : 0;
  return av_rescale_q(pts - start, tb, AVRational{1, 1000});
}

// Asks for a frame first and reads another packet only on EAGAIN, so frames already buffered in
// the decoder come out before more input goes in. At end of file it sends the null flush packet
// once, then keeps receiving until AVERROR_EOF.
bool TFfmpegVideoDecoder::DecodeNext(AVFrame& into) {
  for (int packets = 0; packets < kMaxPacketsPerPicture; ++packets) {
    int r = avcodec_receive_frame(Codec_.get(), &into);
    if (r == 0) {
      ++Decoded_;
      return true;
    }
    if (r == AVERROR_EOF) return false;
    // After the flush packet no more input can be given, so EAGAIN then counts as damage too.
    if (r != AVERROR(EAGAIN) || Drained_) {
      Fail("the picture data is damaged (" + ffmpeg::ErrorText(r) + ")");
      return false;
    }
    r = av_read_frame(Demuxer_.Context(), Packet_.get());
    if (r == AVERROR_EOF) {
      Drained_ = true;
      avcodec_send_packet(Codec_.get(), nullptr);
      continue;
    }
    if (r < 0) {
      Fail("the file cannot be read further (" + ffmpeg::ErrorText(r) + ")");
      return false;
    }
    // Packets of other streams are read and dropped; in that case r keeps av_read_frame's
    // non-negative result, so the check below passes.
    if (Packet_->stream_index == Stream_->index) r = avcodec_send_packet(Codec_.get(), Packet_.get());
    // The packet is unreffed in both cases, so the next av_read_frame starts from an empty packet.
    av_packet_unref(Packet_.get());
    // EAGAIN from sending is not treated as a failure, and the loop goes back to receiving.
    if (r < 0 && r != AVERROR(EAGAIN)) {
      Fail("the picture data is damaged (" + ffmpeg::ErrorText(r) + ")");
      return false;
    }
  }
  // The loop bound keeps a file whose packets never yield a picture from looping without end.
  Fail("no picture in " + std::to_string(kMaxPacketsPerPicture) + " packets");
  return false;
}

// Seeks to the stream's start with AVSEEK_FLAG_BACKWARD, so it lands at or before that point. It
// then flushes the decoder and resets the per-run flags and Decoded_, so untimed files count from
// zero again.
bool TFfmpegVideoDecoder::Rewind() {
  const int64_t start = Stream_->start_time != AV_NOPTS_VALUE ? Stream_->start_time : 0;
  const int r = av_seek_frame(Demuxer_.Context(), Stream_->index, start, AVSEEK_FLAG_BACKWARD);
  if (r < 0) {
    Fail("the file cannot be rewound (" + ffmpeg::ErrorText(r) + ")");
    return false;
  }
  avcodec_flush_buffers(Codec_.get());
  HaveNext_ = HaveShown_ = Drained_ = false;
  Decoded_ = 0;
  return true;
}

// Scales the frame to the size opened in Open, in BGRA. sws_getCachedContext reuses the scaler
// while the frame's size and format stay the same, and rebuilds it when they change.
bool TFfmpegVideoDecoder::Convert(const AVFrame& frame) {
  if (frame.width < 1 || frame.height < 1 || frame.width > kMaxSide || frame.height > kMaxSide) {
    Fail("a picture's size is outside 1..8192");
    return false;
  }
  Scaler_ = sws_getCachedContext(Scaler_, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), Width_,
                                 Height_, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (Scaler_ == nullptr) {
    Fail("the picture's pixel format cannot be converted");
    return false;
  }
  // Picture_ holds one uint32_t per pixel, so a row is Width_ * 4 bytes long.
  Picture_.resize(static_cast<size_t>(Width_) * static_cast<size_t>(Height_));
  uint8_t* to[4] = {reinterpret_cast<uint8_t*>(Picture_.data()), nullptr, nullptr, nullptr};
  const int stride[4] = {Width_ * 4, 0, 0, 0};
  sws_scale(Scaler_, frame.data, frame.linesize, 0, frame.height, to, stride);
  // Clears the top byte of each pixel, which is the alpha byte of BGRA when the pixel is read as a
  // uint32_t on a little-endian machine.
  for (uint32_t& p : Picture_) p &= 0x00FFFFFFu;
  return true;
}

// Takes each decoded frame whose time is at or before ms and stops at the first later one, which
// stays in Next_ for the next call. For example, with pictures at 0, 40 and 80 ms, ShowAt(50)
// shows the 40 ms picture and keeps the 80 ms one waiting.
bool TFfmpegVideoDecoder::ShowAt(int32_t ms) {
  if (Failed_) return false;
  // A time earlier than the shown picture needs a rewind, because decoding only runs forward.
  if (HaveShown_ && ms < ShownMs_ && !Rewind()) return false;
  bool took = false;
  while (true) {
    if (!HaveNext_) {
      if (!DecodeNext(*Next_)) break;
      HaveNext_ = true;
    }
    const int64_t at = TimeMs(*Next_);
    // The first picture shows from the start whatever its time.
    if (HaveShown_ && at > ms) break;
    av_frame_unref(Shown_.get());
    av_frame_move_ref(Shown_.get(), Next_.get());
    HaveNext_ = false;
    HaveShown_ = true;
    ShownMs_ = at;
    took = true;
  }
  // Answers false when no new picture was taken, whether the shown one is still due or the stream
  // has ended, and Picture_ is then left as it was.
  return took && Convert(*Shown_);
}

}  // namespace

// Returns null with `why` set when any step of Open fails.
std::unique_ptr<VideoDecoder> OpenVideoDecoder(TVideoSource source, std::string& why) {
  auto decoder = std::make_unique<TFfmpegVideoDecoder>();
  if (!decoder->Open(std::move(source), why)) return nullptr;
  return decoder;
}

// Decodes the best audio stream into pcm as interleaved 16-bit stereo at 44100 Hz, with at most
// maxFrames stereo frames. A file without sound succeeds with pcm empty.
bool DecodeSoundTrack(TVideoSource source, size_t maxFrames, std::vector<int16_t>& pcm, std::string& why) {
  pcm.clear();
  ffmpeg::TDemuxer demuxer;
  if (!demuxer.Open(std::move(source), why)) return false;
  AVFormatContext* ctx = demuxer.Context();
  const int index = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return true;
  TCodecPtr codec = ffmpeg::OpenDecoder(*ctx->streams[index], why);
  if (codec == nullptr) return false;
  const int channels = codec->ch_layout.nb_channels;
  if (channels < 1 || codec->sample_rate < 1 || codec->sample_rate > kMaxSampleRate) {
    why = "unusable sound format";
    return false;
  }
  AVChannelLayout in{};
  // An unspecified channel order carries only a count, so the default layout for that count serves
  // as the input layout.
  if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&in, channels);
  } else {
    av_channel_layout_copy(&in, &codec->ch_layout);
  }
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  SwrContext* swr = nullptr;
  const AVSampleFormat format = codec->sample_fmt;
  const int rate = codec->sample_rate;
  // The converter outputs stereo S16 at 44100 Hz whatever the input's rate and channel count.
  int r = swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, 44100, &in, format, rate, 0, nullptr);
  av_channel_layout_uninit(&in);
  if (r < 0 || swr_init(swr) < 0) {
    swr_free(&swr);
    why = "the sound cannot be converted";
    return false;
  }
  TPacketPtr packet(av_packet_alloc());
  TFramePtr frame(av_frame_alloc());
  bool ok = packet != nullptr && frame != nullptr;
  // Appends what `in` (none: the converter's rest) gives.
  auto append = [&](const AVFrame* in) {
    const int room = swr_get_out_samples(swr, in != nullptr ? in->nb_samples : 0);
    if (room <= 0) return true;
    const size_t at = pcm.size();
    if (at / 2 + static_cast<size_t>(room) > maxFrames) {
      why = "the sound is too long";
      return false;
    }
    pcm.resize(at + static_cast<size_t>(room) * 2);
    uint8_t* out = reinterpret_cast<uint8_t*>(pcm.data() + at);
    const int got = swr_convert(swr, &out, room, in != nullptr ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                in != nullptr ? in->nb_samples : 0);
    pcm.resize(at + static_cast<size_t>(std::max(got, 0)) * 2);
    return got >= 0;
  };
  auto drain = [&]() {
    while ((r = avcodec_receive_frame(codec.get(), frame.get())) == 0) {
      // The converter was set up from the codec context's format, so a decoded frame whose format,
      // rate or channel count differs is refused.
      const bool same = frame->format == format && frame->sample_rate == rate && frame->ch_layout.nb_channels == channels;
      if (!same) {
        why = "the sound's format changes";
        return false;
      }
      if (!append(frame.get())) return false;
    }
    if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) {
      why = "the sound data is damaged (" + ffmpeg::ErrorText(r) + ")";
      return false;
    }
    return true;
  };
  // Reads packets, sends those of the sound stream to the decoder, and drains the decoded frames
  // after each packet.
  while (ok) {
    r = av_read_frame(ctx, packet.get());
    if (r == AVERROR_EOF) break;
    if (r < 0) {
      why = "the file cannot be read further (" + ffmpeg::ErrorText(r) + ")";
      ok = false;
      break;
    }
    if (packet->stream_index == index) r = avcodec_send_packet(codec.get(), packet.get());
    av_packet_unref(packet.get());
    if (r < 0 && r != AVERROR(EAGAIN)) {
      why = "the sound data is damaged (" + ffmpeg::ErrorText(r) + ")";
      ok = false;
      break;
    }
    ok = drain();
  }
  if (ok) {
    // The null packet flushes the decoder, the final drain takes its remaining frames, and
    // append(nullptr) empties what the converter still holds back.
    avcodec_send_packet(codec.get(), nullptr);
    ok = drain() && append(nullptr);
  }
  // Every path after the converter opened passes here; the packet, frame and codec free
  // themselves.
  swr_free(&swr);
  return ok;
}

}  // namespace opal
