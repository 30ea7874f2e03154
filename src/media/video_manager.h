// Video items and their managers on the FFmpeg decoder: TVideoItem shows
// the picture of its position, which moves on the frame clock (Advance),
// and plays the file's sound track on the own wave output. TDsVideoItem
// takes the overlay rectangles as given, TWmVideoItem (the UseWMP setting)
// places the whole picture by the ratio of the two rectangles and clips it.
// TWmpManager plays ".wma", ".asf" and ".wmv" sound read whole into memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/media_managers.h"
#include "raster/rect.h"

namespace opal {

class VideoDecoder;

class TVideoItem : public TDMediaItem {
 public:
  // `decoder` none: an empty item (an unreadable file). `sound` none: no
  // sound track.
  TVideoItem(TMediaManager* manager, std::unique_ptr<VideoDecoder> decoder, std::unique_ptr<TDMediaItem> sound,
             bool frames);
  ~TVideoItem() override;

  bool GetLoop() override { return Loop_; }
  void SetLoop(bool on) override;
  int32_t GetPan() override { return Pan_; }
  int32_t GetVolume() override { return Volume_; }
  void SetPan(int32_t pan) override;
  void SetVolume(int32_t volume) override;
  int32_t GetPosition() override { return Position_; }
  void SetPosition(int32_t ms) override;
  int32_t GetLength() override;
  // True once when the end is reached (or the file fails to decode further);
  // then false until SetPosition.
  bool IsEnd() override;
  bool IsPlaying() override { return Playing_ && !Paused_; }
  bool IsPaused() override { return Paused_; }
  void Play() override;
  void Pause() override;

  int32_t GetSourceWidth() const;
  int32_t GetSourceHeight() const;
  bool GetVisible() const { return Visible_; }
  void SetVisible(bool on) { Visible_ = on; }
  // Decodes the picture of the position; true when it changed.
  bool NeedPaint();
  // The overlay's destination (stage pixels) and the part of the picture
  // it shows (source pixels).
  virtual void SetRect(const TRect& dest, const TRect& source);
  // Where the overlay draws: the picture's part `source` stretched onto
  // `dest`, nothing outside `clip`. False when hidden or empty.
  virtual bool Placement(TRect& dest, TRect& source, TRect& clip) const;
  // The current picture (source size, 0x00RRGGBB), or none.
  const std::vector<uint32_t>* GetFrame() const;
  // Whether the item was asked for pictures rather than an overlay.
  bool Frames() const { return Frames_; }
  // The frame clock: a playing item moves on by `ms`.
  void Advance(uint32_t ms);

 protected:
  TRect Dest_, Source_;

 private:
  void Reached();

  std::unique_ptr<VideoDecoder> Decoder_;
  std::unique_ptr<TDMediaItem> Sound_;
  bool Frames_;
  bool Loop_ = false, Playing_ = false, Paused_ = false, Visible_ = false;
  bool Ended_ = false, EndReported_ = false, FailureReported_ = false;
  int32_t Position_ = 0, Volume_ = 0, Pan_ = 0;
};

class TDsVideoItem : public TVideoItem {
 public:
  using TVideoItem::TVideoItem;
};

class TWmVideoItem : public TVideoItem {
 public:
  using TVideoItem::TVideoItem;
  bool Placement(TRect& dest, TRect& source, TRect& clip) const override;
};

class TVideoManager : public TMediaManager {
 public:
  // `useWmp`: the UseWMP setting (TWmVideoItem), else TDsVideoItem. The
  // sound tracks play on `mixer`'s output.
  TVideoManager(TMediaOpener open, TSoundMixer& mixer, bool useWmp);
  // A video item asking for pictures (`frames`) or an overlay.
  TVideoItem* AddVideo(const std::string& name, bool frames);
  void Advance(uint32_t ms);
  // The application was deactivated or activated again.
  void SuspendNative() { SuspendAll(); }
  void ResumeNative() { ResumeAll(); }
  // Every item, for the overlay step.
  std::vector<TVideoItem*> Videos() const;

 protected:
  std::unique_ptr<TDMediaItem> Create(const std::string& name) override;

 private:
  TMediaOpener Open_;
  TSoundMixer& Mixer_;
  bool UseWmp_;
  bool NextFrames_ = true;
};

class TWmpManager : public TMediaManager {
 public:
  // Largest file read into memory.
  static constexpr int64_t kMaxFileBytes = int64_t{256} << 20;
  TWmpManager(TMediaOpener open, TSoundMixer& mixer);

 protected:
  std::unique_ptr<TDMediaItem> Create(const std::string& name) override;

 private:
  TMediaOpener Open_;
  TSoundMixer& Mixer_;
};

// The sound track of a file as a decoder of 44 100 Hz 16-bit stereo, or
// none (reporting why once) when it has none or cannot be decoded.
std::unique_ptr<TSoundDecoder> OpenSoundTrack(const std::string& name, std::unique_ptr<TStream> stream);

}  // namespace opal
