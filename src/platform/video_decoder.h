// VideoDecoder: the pictures of a video file, decoded on demand for a
// position in ms, and the decoding of a file's sound track to PCM. The
// container is pulled through the caller's reads (TVideoSource), never
// opened by name. Decoding runs on the caller's thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace opal {

// The reads of a stream: Read answers the bytes read (0 at the end), Seek
// moves to an absolute offset and answers it (negative on failure).
struct TVideoSource {
  std::function<int64_t(void* to, int64_t count)> Read;
  std::function<int64_t(int64_t offset)> Seek;
  int64_t Size = 0;
};

class VideoDecoder {
 public:
  // Largest picture side accepted; a larger or empty picture is refused.
  static constexpr int32_t kMaxSide = 8192;

  virtual ~VideoDecoder() = default;
  int32_t Width() const { return Width_; }
  int32_t Height() const { return Height_; }
  int32_t LengthMs() const { return LengthMs_; }
  // Decodes up to the picture shown at `ms` (each picture is shown from its
  // time until the next one's); true when the picture shown changed. Going
  // back restarts from the beginning.
  virtual bool ShowAt(int32_t ms) = 0;
  // The picture shown: Width × Height pixels of 0x00RRGGBB, row by row.
  const std::vector<uint32_t>& Picture() const { return Picture_; }
  // Set once the file could not be decoded further; ShowAt changes nothing
  // afterwards.
  bool Failed() const { return Failed_; }
  const std::string& Error() const { return Error_; }

 protected:
  int32_t Width_ = 0, Height_ = 0, LengthMs_ = 0;
  std::vector<uint32_t> Picture_;
  bool Failed_ = false;
  std::string Error_;
};

// The decoder of the first video stream of the data `source` reads; none
// with the reason in `why` when it holds no picture it can decode.
std::unique_ptr<VideoDecoder> OpenVideoDecoder(TVideoSource source, std::string& why);

// The first sound track of the data as 44 100 Hz 16-bit stereo, stopping
// (and answering false with `why`) past `maxFrames` frames or on an error;
// a file without sound answers true and no samples.
bool DecodeSoundTrack(TVideoSource source, size_t maxFrames, std::vector<int16_t>& pcm, std::string& why);

}  // namespace opal
