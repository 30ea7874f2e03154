/*
 * Encodes interleaved 16-bit samples into an in-memory Ogg Vorbis stream with libvorbisenc at
 * variable bitrate. The three header packets go first and are flushed onto their own pages.
 * Samples then go in as floats in chunks of 1024 frames, and each chunk is analysed into blocks
 * and packets, with full pages appended as they appear. A zero-length write marks the end of
 * input, a final flush emits the last page, and then all library state is cleared.
 */
#include "media/ogg_encoder.h"

#include <vorbis/vorbisenc.h>

#include "common/error.h"

namespace opal {

namespace {

void Append(std::string& out, const ogg_page& page) {
  out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
  out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

}  // namespace

std::string EncodeOggVorbis(const std::vector<int16_t>& samples, uint32_t rate, int channels, float quality) {
  // Only mono or stereo is accepted; any other count throws before any library state is made.
  if (channels < 1 || channels > 2) throw EOpalError("the encoder takes one or two channels");
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, static_cast<long>(rate), quality) != 0) {
    vorbis_info_clear(&vi);
    throw EOpalError("the encoder refuses the format");
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  std::string out;
  ogg_packet header, comments, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &code);
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) Append(out, page);
  // Trailing samples that do not fill a frame are dropped. For example, 5 stereo samples give 2
  // frames.
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  constexpr size_t kChunk = 1024;
  for (size_t at = 0;; at += kChunk) {
    const size_t n = at < frames ? std::min(kChunk, frames - at) : 0;
    // The loop makes one pass past the last chunk with n equal to 0, to tell the encoder the input
    // is over. An empty input goes straight to that pass.
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
          buffer[c][i] = samples[(at + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] / 32768.0f;
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet) != 0) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page) != 0) Append(out, page);
      }
    }
    // The loop leaves only after the end-of-input pass has drained its final blocks.
    if (n == 0) break;
  }
  while (ogg_stream_flush(&os, &page) != 0) Append(out, page);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace opal
