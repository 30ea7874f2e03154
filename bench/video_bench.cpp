// Video, against a baseline on the same file (read the ratio): the next
// picture of a 320 × 240 WMV 8 video decoded by VideoDecoder (our reads,
// the picture at a time) and copied into a 32-bit TDIBX, against FFmpeg's
// av_read_frame, decode and sws_scale into a plain buffer alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/ffmpeg_io.h"
#include "platform/video_decoder.h"
#include "platform/video_writer.h"
#include "raster/dibx.h"

namespace {

using namespace opal;

// The number of pictures in the file; the decoder benchmark cycles through the same number.
constexpr int kPictures = 50;

// The file is encoded once, on the first call, and every Source reads this one buffer; the failure
// text from WriteVideo is dropped.
const std::vector<uint8_t>& File() {
  static const std::vector<uint8_t> bytes = [] {
    TVideoSpec spec;
    spec.Kind = TVideoSpec::TKind::Compressed;
    spec.Width = 320, spec.Height = 240;
    spec.FramesPerSecond = 25;
    for (int i = 0; i < kPictures; ++i) spec.Colours.push_back(static_cast<uint32_t>(i * 0x050301));
    std::string why;
    return WriteVideo(spec, why);
  }();
  return bytes;
}

TVideoSource Source() {
  // The read position lives in a shared pointer so the Read and Seek copies share one cursor, and
  // each call of Source starts a fresh one at 0.
  auto at = std::make_shared<int64_t>(0);
  TVideoSource s;
  s.Size = static_cast<int64_t>(File().size());
  s.Read = [at](void* to, int64_t n) {
    // Clamped to the bytes left: with 1,000 bytes, the cursor at 990 and n of 64, take is 10; at
    // or past the end, Read returns 0.
    const int64_t take = std::min<int64_t>(n, static_cast<int64_t>(File().size()) - *at);
    if (take <= 0) return int64_t{0};
    std::copy_n(File().begin() + *at, take, static_cast<uint8_t*>(to));
    *at += take;
    return take;
  };
  // Seek sets the shared cursor and returns the new position.
  s.Seek = [at](int64_t offset) { return *at = offset; };
  return s;
}

void BM_VideoDecoderIntoFrameBuffer(benchmark::State& state) {
  std::string why;
  std::unique_ptr<VideoDecoder> d = OpenVideoDecoder(Source(), why);
  TDIBX buffer;
  buffer.SetSize(d->Width(), d->Height(), 32);
  int picture = 0;
  for (auto _ : state) {
    // At 25 pictures a second, 40 ms apart is one picture each, so picture 0 to 49 asks for 0 to
    // 1,960 ms before wrapping to 0.
    d->ShowAt(picture * 40);
    const std::vector<uint32_t>& p = d->Picture();
    // Row y starts y × Width pixels into the packed picture and is copied Width pixels long.
    for (int32_t y = 0; y < d->Height(); ++y) buffer.SetRow(y, p.data() + static_cast<size_t>(y) * d->Width(), d->Width());
    picture = (picture + 1) % kPictures;
  }
  // Reading a pixel after the loop keeps the copies from being optimised away.
  benchmark::DoNotOptimize(buffer.GetPixel(1, 1));
}
BENCHMARK(BM_VideoDecoderIntoFrameBuffer);

void BM_FfmpegDecodeAndScale(benchmark::State& state) {
  std::string why;
  ffmpeg::TDemuxer demuxer;
  demuxer.Open(Source(), why);
  AVFormatContext* ctx = demuxer.Context();
  const int index = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  ffmpeg::TCodecPtr codec = ffmpeg::OpenDecoder(*ctx->streams[index], why);
  ffmpeg::TPacketPtr packet(av_packet_alloc());
  ffmpeg::TFramePtr frame(av_frame_alloc());
  const int w = codec->width, h = codec->height;
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  SwsContext* sws = nullptr;
  for (auto _ : state) {
    // Packets are read until the decoder gives a picture; at the file's end it seeks back to the
    // start and flushes the decoder, so the loop can run any number of iterations.
    while (avcodec_receive_frame(codec.get(), frame.get()) != 0) {
      if (av_read_frame(ctx, packet.get()) < 0) {
        av_seek_frame(ctx, index, 0, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec.get());
        continue;
      }
      // Packets of other streams are skipped, and each packet is unreferenced before the next read
      // reuses it.
      if (packet->stream_index == index) avcodec_send_packet(codec.get(), packet.get());
      av_packet_unref(packet.get());
    }
    // The scaler is created on the first iteration and reused, rebuilt only when the frame's size
    // or format changes.
    sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w, h,
                               AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // BGRA output is a single plane with a stride of w × 4 bytes.
    uint8_t* to[4] = {reinterpret_cast<uint8_t*>(out.data()), nullptr, nullptr, nullptr};
    const int stride[4] = {w * 4, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, to, stride);
  }
  sws_freeContext(sws);
  benchmark::DoNotOptimize(out[1]);
}
BENCHMARK(BM_FfmpegDecodeAndScale);

}  // namespace
