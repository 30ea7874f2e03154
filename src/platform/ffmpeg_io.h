// What the FFmpeg video decoder and writer share: a demuxer that pulls its
// container through a TVideoSource, codec contexts that free themselves,
// and FFmpeg's error texts.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>
#include <string>

#include "platform/video_decoder.h"

namespace opal::ffmpeg {

// Silences the library's own log (once for the process).
void Quiet();

// FFmpeg's text for an error code.
std::string ErrorText(int code);

struct TCodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using TCodecPtr = std::unique_ptr<AVCodecContext, TCodecFree>;
struct TFrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using TFramePtr = std::unique_ptr<AVFrame, TFrameFree>;
struct TPacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using TPacketPtr = std::unique_ptr<AVPacket, TPacketFree>;

// A demuxer over the caller's reads, with bounded probing and stream count.
class TDemuxer {
 public:
  TDemuxer() = default;
  ~TDemuxer();
  TDemuxer(const TDemuxer&) = delete;
  TDemuxer& operator=(const TDemuxer&) = delete;
  bool Open(TVideoSource source, std::string& why);
  AVFormatContext* Context() const { return Ctx_; }

 private:
  static int ReadPacket(void* opaque, uint8_t* to, int size);
  static int64_t SeekTo(void* opaque, int64_t offset, int whence);

  TVideoSource Source_;
  int64_t Position_ = 0;
  AVIOContext* Io_ = nullptr;
  AVFormatContext* Ctx_ = nullptr;
};

// The opened decoder of stream `index` (one thread, so runs repeat).
TCodecPtr OpenDecoder(const AVStream& stream, std::string& why);

}  // namespace opal::ffmpeg
