// TMidiV reads a standard MIDI file into one time-ordered event list;
// TMidiPlayV plays that list to a MIDI output on the frame clock (Tick),
// with seeking (controllers and programs chased, no notes), repeat and a
// per-controller volume scale.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/midi_out.h"

namespace opal {

class TStream;

enum TMidiKind : uint8_t {
  MK_OTHER, MK_NOTEON, MK_NOTEOFF, MK_KEYPRESSURE, MK_CONTROL, MK_PROGRAM, MK_CHANPRESSURE, MK_PITCHBEND,
  MK_GSRESET, MK_TEMPO, MK_META0, MK_ENDOFTRACK = 18, MK_META52, MK_TIMESIG, MK_KEYSIG
};

enum class TMidiClass : uint8_t { Channel, SysEx, Meta };

struct TMidiMsgEvent {
  int64_t Tick = 0;
  int64_t Time = 0;  // ms
  int64_t Delta = 0;
  uint32_t Order = 0;
  uint8_t Kind = MK_OTHER;
  TMidiClass Class = TMidiClass::Channel;
  std::vector<uint8_t> Bytes;  // channel message; 0xF0 + data; or type + data for meta
};


class TMidiV {
 public:
  // Reads the file; anything without "MThd", or a division of 0, loads no
  // events. Tracks are bounded by their chunks; a malformed track ends
  // where it turns bad.
  void Load(const uint8_t* data, size_t size);
  const std::vector<TMidiMsgEvent>& Events() const { return Events_; }
  uint16_t Format() const { return Format_; }
  uint16_t TrackCount() const { return Tracks_; }
  uint16_t Division() const { return Division_; }
  int64_t LengthMs() const { return Events_.empty() ? 0 : Events_.back().Time; }

 protected:
  void Clear();
  std::vector<TMidiMsgEvent> Events_;
  uint16_t Format_ = 0, Tracks_ = 0, Division_ = 0;

 private:
  void ReadTrack(const uint8_t* p, size_t size, uint32_t& order);
  void Time();
};

// Makes the output of a port (−1 the mapper, else a device index); none
// when it cannot be opened.
using TMidiOutFactory = std::function<std::unique_ptr<TMidiOut>(int32_t port)>;

class TMidiPlayV : public TMidiV {
 public:
  explicit TMidiPlayV(TMidiOutFactory open = {}) : Open_(std::move(open)) {
    for (auto& channel : Scales_) channel.fill(100);
  }
  ~TMidiPlayV();
  void LoadFromStream(TStream& s);
  bool OpenDevice(int32_t port);
  void CloseDevice();
  bool DeviceOpen();
  void Seek(int64_t ms);
  void Stop();
  bool IsPlaying();
  bool IsEnd();
  int64_t Position();
  int64_t Length();
  bool Repeat();
  void SetRepeat(bool on);
  void SetScale(uint8_t controller, int32_t percent);
  void SendLong(const uint8_t* data, size_t size);
  // One step of the timer: the position advances by `elapsedMs` (at most
  // 1000) and the events before it are sent.
  void Tick(uint32_t elapsedMs);
  int32_t ShownTempo() const { return ShownTempo_; }
  uint8_t Controller(int channel, int controller) const { return Controllers_[channel][controller]; }

 private:
  void Send(const TMidiMsgEvent& e);
  void AllNotesOff();
  void Chase(size_t target);

  TMidiOutFactory Open_;
  std::unique_ptr<TMidiOut> Out_;
  std::mutex Hold_;  // the main thread holds it while it changes the song or the device
  size_t Index_ = 0;
  int64_t Position_ = 0;
  bool Playing_ = false;
  bool Repeat_ = false;
  int32_t ShownTempo_ = 120;
  std::array<std::array<uint8_t, 128>, 16> Controllers_{};
  std::array<std::array<int32_t, 128>, 16> Scales_{};
};

}  // namespace opal
