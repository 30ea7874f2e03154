/*
 * Parses a standard MIDI file into one list of events from all its tracks, and plays that list on
 * an output driven by a frame clock. TMidiV::Load reads the header and each MTrk chunk through
 * ReadTrack, stable-sorts the events by tick and file order, and Time gives each event a
 * millisecond time from the division and the tempo changes. TMidiPlayV loads from a stream, opens
 * an output through its factory, and on each Tick sends the events whose time has passed. Seek
 * replays the non-note events before the target so that controllers and programs match. Its public
 * calls lock Hold_, while the helpers Send, Chase and AllNotesOff expect the lock to be held
 * already.
 */
#include "media/midi_v.h"

#include <algorithm>
#include <cstring>

#include "storage/stream.h"

namespace opal {

namespace {

// An exclusive event whose bytes equal this table exactly is given the kind MK_GSRESET.
constexpr uint8_t kGsReset[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
// Files larger than this are not music: refused before they are read.
constexpr int64_t kMaxMidiFile = 64 << 20;

uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// A variable-length quantity of at most 4 bytes inside [p, end).
bool ReadVlq(const uint8_t*& p, const uint8_t* end, uint32_t& out) {
  // Reads up to four 7-bit groups, where a set high bit means more follows: 0x81 0x00 gives 128.
  // Running past the end, or a fourth byte with its high bit set, fails.
  out = 0;
  for (int i = 0; i < 4; ++i) {
    if (p >= end) return false;
    const uint8_t b = *p++;
    out = out << 7 | (b & 0x7F);
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

uint8_t MetaKind(uint8_t type, size_t length) {
  // Types 0 to 7 map to consecutive kinds starting at MK_META0. A tempo event counts as MK_TEMPO
  // only with exactly three data bytes, which Time and Send then read without further checks.
  if (type <= 7) return static_cast<uint8_t>(MK_META0 + type);
  switch (type) {
    case 0x2F: return MK_ENDOFTRACK;
    case 0x51: return length == 3 ? MK_TEMPO : MK_OTHER;
    case 0x52: return MK_META52;
    case 0x58: return MK_TIMESIG;
    case 0x59: return MK_KEYSIG;
    default: return MK_OTHER;
  }
}

}  // namespace

void TMidiV::Clear() {
  Events_.clear();
  Format_ = Tracks_ = Division_ = 0;
}

void TMidiV::Load(const uint8_t* data, size_t size) {
  Clear();
  // A buffer shorter than a header, or one without the "MThd" tag, leaves the file empty; so does
  // a zero division after the header fields are read.
  if (size < 14 || std::memcmp(data, "MThd", 4) != 0) return;
  Format_ = Be16(data + 8);
  Tracks_ = Be16(data + 10);
  Division_ = Be16(data + 12);
  if (Division_ == 0) return;
  const uint64_t header = Be32(data + 4);
  // The header's stated length is clamped to at least 6 and to what the data holds, and the first
  // chunk is looked for after it.
  size_t at = 8 + static_cast<size_t>(std::clamp<uint64_t>(header, 6, size - 8));
  uint32_t order = 0;
  // Reading stops after the declared track count or when fewer than 8 bytes remain. Each chunk's
  // length is cut to the data left, and chunks not tagged "MTrk" are skipped.
  for (uint16_t t = 0; t < Tracks_ && at + 8 <= size; ++t) {
    const uint32_t length = Be32(data + at + 4);
    const size_t body = at + 8;
    const size_t end = body + std::min<size_t>(length, size - body);
    if (std::memcmp(data + at, "MTrk", 4) == 0) ReadTrack(data + body, end - body, order);
    at = end;
  }
  // Order numbers run across all tracks, so events at the same tick keep file order: the first
  // track's events come before the second's.
  std::stable_sort(Events_.begin(), Events_.end(), [](const TMidiMsgEvent& a, const TMidiMsgEvent& b) {
    return a.Tick != b.Tick ? a.Tick < b.Tick : a.Order < b.Order;
  });
  // Times can only be computed after sorting, because a tempo change in one track affects the
  // timing of all tracks.
  Time();
}

void TMidiV::ReadTrack(const uint8_t* p, size_t size, uint32_t& order) {
  const uint8_t* end = p + size;
  int64_t tick = 0;
  uint8_t running = 0;
  while (p < end) {
    uint32_t delta = 0;
    // Malformed data ends the track but keeps the events read before it.
    if (!ReadVlq(p, end, delta) || p >= end) return;
    tick += delta;
    TMidiMsgEvent e;
    e.Tick = tick;
    e.Delta = delta;
    e.Order = order++;
    uint8_t status = *p;
    // A data byte where a status is expected reuses the last channel status.
    if (status < 0x80) {
      if (running == 0) return;  // running status before any status byte
      status = running;
    } else {
      ++p;
    }
    if (status < 0xF0) {
      running = status;
      const uint8_t hi = status & 0xF0;
      // Program change and channel pressure carry one data byte; the other channel messages carry
      // two. kKinds is indexed from 0x80, so 0x90 picks entry 1.
      const size_t n = hi == 0xC0 || hi == 0xD0 ? 1 : 2;
      if (static_cast<size_t>(end - p) < n) return;
      e.Bytes.push_back(status);
      e.Bytes.insert(e.Bytes.end(), p, p + n);
      p += n;
      static constexpr uint8_t kKinds[] = {MK_NOTEOFF, MK_NOTEON,   MK_KEYPRESSURE, MK_CONTROL,
                                           MK_PROGRAM, MK_CHANPRESSURE, MK_PITCHBEND};
      e.Kind = kKinds[(hi >> 4) - 8];
      // A note-on with velocity 0 is filed as a note-off.
      if (hi == 0x90 && e.Bytes[2] == 0) e.Kind = MK_NOTEOFF;
      Events_.push_back(std::move(e));
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      uint32_t length = 0;
      if (!ReadVlq(p, end, length) || static_cast<size_t>(end - p) < length) return;
      // Both 0xF0 and 0xF7 events are stored as a leading 0xF0 followed by the file's bytes.
      e.Class = TMidiClass::SysEx;
      e.Bytes.push_back(0xF0);
      e.Bytes.insert(e.Bytes.end(), p, p + length);
      p += length;
      if (e.Bytes.size() == sizeof kGsReset && std::memcmp(e.Bytes.data(), kGsReset, sizeof kGsReset) == 0)
        e.Kind = MK_GSRESET;
      Events_.push_back(std::move(e));
      continue;
    }
    if (status != 0xFF || p >= end) return;  // other system messages have no place in a file
    const uint8_t type = *p++;
    uint32_t length = 0;
    if (!ReadVlq(p, end, length) || static_cast<size_t>(end - p) < length) return;
    e.Class = TMidiClass::Meta;
    e.Kind = MetaKind(type, length);
    // Meta events keep the type in Bytes[0] and the data after it, so tempo data sits in
    // Bytes[1…3].
    e.Bytes.push_back(type);
    e.Bytes.insert(e.Bytes.end(), p, p + length);
    p += length;
    const bool last = e.Kind == MK_ENDOFTRACK;
    Events_.push_back(std::move(e));
    // End of track stops reading, even if the chunk has bytes left.
    if (last) return;
  }
}

void TMidiV::Time() {
  // SMPTE division: frames a second × ticks a frame ticks a second.
  const bool smpte = (Division_ & 0x8000) != 0;
  // Takes the high byte as a signed negative frame count: 0xE728 gives 25 × 40 = 1000 ticks a
  // second. A product of zero or less empties the file.
  const int64_t perSecond = smpte ? int64_t{-static_cast<int8_t>(Division_ >> 8)} * (Division_ & 0xFF) : 0;
  if (smpte && perSecond <= 0) {
    Events_.clear();
    return;
  }
  // Tempo starts at 500000 µs per quarter note. Each interval becomes ticks × tempo / (1000 ×
  // division) ms, rounded half up on its own: 480 ticks at division 480 and tempo 500000 give 500
  // ms. A tempo event changes the rate only for intervals after it, and 128-bit arithmetic keeps
  // the products from overflowing.
  int64_t tempo = 500000, prevTick = 0, time = 0;
  for (TMidiMsgEvent& e : Events_) {
    const __int128 dt = e.Tick - prevTick;
    const __int128 num = smpte ? dt * 1000 : dt * tempo;
    const __int128 den = smpte ? perSecond : int64_t{1000} * Division_;
    time += static_cast<int64_t>((num + den / 2) / den);
    prevTick = e.Tick;
    e.Time = time;
    if (e.Kind == MK_TEMPO) {
      const int64_t t = int64_t{e.Bytes[1]} << 16 | int64_t{e.Bytes[2]} << 8 | e.Bytes[3];
      if (t > 0) tempo = t;  // a tempo of 0 is ignored
    }
  }
}

TMidiPlayV::~TMidiPlayV() { CloseDevice(); }

void TMidiPlayV::LoadFromStream(TStream& s) {
  // Reads at most 64 MiB from the stream's current position. Short reads are added up, and the
  // first read that returns 0 or less stops reading, so only what arrived is loaded.
  const int64_t size = std::clamp<int64_t>(s.Size() - s.Position(), 0, kMaxMidiFile);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  int64_t got = 0;
  while (got < size) {
    const int64_t n = s.Read(bytes.data() + got, size - got);
    if (n <= 0) break;
    got += n;
  }
  // The lock is taken only after reading, so the stream is read without holding it. Loading stops
  // playback and rewinds.
  std::lock_guard<std::mutex> hold(Hold_);
  Playing_ = false;
  Load(bytes.data(), static_cast<size_t>(got));
  Index_ = 0;
  Position_ = 0;
  // Each channel's stored value for controller 7 starts at 127, and SetScale scales that value
  // until the file sends its own.
  for (auto& channel : Controllers_) channel[7] = 127;
}

bool TMidiPlayV::OpenDevice(int32_t port) {
  std::lock_guard<std::mutex> hold(Hold_);
  // An output that is already open is kept. Without a factory, or when the factory returns none,
  // the call answers false.
  if (Out_ != nullptr) return true;
  if (Open_) Out_ = Open_(port);
  return Out_ != nullptr;
}

void TMidiPlayV::CloseDevice() {
  std::lock_guard<std::mutex> hold(Hold_);
  Playing_ = false;
  if (Out_ == nullptr) return;
  // The output is reset before it is released.
  Out_->Reset();
  Out_.reset();
}

bool TMidiPlayV::DeviceOpen() {
  std::lock_guard<std::mutex> hold(Hold_);
  return Out_ != nullptr;
}

void TMidiPlayV::AllNotesOff() {
  if (Out_ == nullptr) return;
  // Sends one control-change message per channel with controller 123 and value 0, packed as status
  // | d1 << 8 | d2 << 16.
  for (uint32_t ch = 0; ch < 16; ++ch) Out_->Short((0xB0 | ch) | 123u << 8);
}

void TMidiPlayV::Send(const TMidiMsgEvent& e) {
  if (e.Class == TMidiClass::Meta) {
    if (e.Kind == MK_TEMPO) {
      const int32_t t = e.Bytes[1] << 16 | e.Bytes[2] << 8 | e.Bytes[3];
      // Converts the tempo from µs per quarter note to beats a minute: 500000 gives 120.
      if (t > 0) ShownTempo_ = 60000000 / t;
    }
    return;
  }
  if (Out_ == nullptr) return;
  if (e.Class == TMidiClass::SysEx) {
    // Sent from the event's own bytes, whatever their length.
    std::vector<uint8_t> whole = e.Bytes;
    if (whole.back() != 0xF7) whole.push_back(0xF7);
    Out_->Long(whole.data(), whole.size());
    return;
  }
  uint32_t d1 = e.Bytes.size() > 1 ? e.Bytes[1] : 0, d2 = e.Bytes.size() > 2 ? e.Bytes[2] : 0;
  if (e.Kind == MK_CONTROL) {
    const int ch = e.Bytes[0] & 0x0F;
    // The raw value is stored for later SetScale calls. The value sent is scaled by that channel's
    // percentage for the controller and clamped: 100 at 75 percent sends 75, and at 150 percent
    // sends 127.
    Controllers_[ch][d1 & 0x7F] = static_cast<uint8_t>(d2);
    d2 = static_cast<uint32_t>(std::clamp(static_cast<int32_t>(d2) * Scales_[ch][d1 & 0x7F] / 100, 0, 127));
  }
  Out_->Short(e.Bytes[0] | d1 << 8 | d2 << 16);
}

void TMidiPlayV::Chase(size_t target) {
  for (; Index_ < target && Index_ < Events_.size(); ++Index_) {
    const TMidiMsgEvent& e = Events_[Index_];
    Position_ = e.Time;
    // Notes are skipped, so a seek sets up controllers, programs and other state without sounding
    // old notes.
    if (e.Kind != MK_NOTEON && e.Kind != MK_NOTEOFF) Send(e);
  }
}

void TMidiPlayV::Seek(int64_t ms) {
  std::lock_guard<std::mutex> hold(Hold_);
  Playing_ = false;
  size_t target = 0;
  // The target is the first event at exactly ms, else the last event before ms, else 0. With
  // events at 0, 500 and 1000, both ms 500 and ms 700 give index 1.
  const auto later = std::upper_bound(Events_.begin(), Events_.end(), ms,
                                      [](int64_t t, const TMidiMsgEvent& e) { return t < e.Time; });
  const auto equal = std::lower_bound(Events_.begin(), Events_.end(), ms,
                                      [](const TMidiMsgEvent& e, int64_t t) { return e.Time < t; });
  if (equal != Events_.end() && equal->Time == ms) {
    target = static_cast<size_t>(equal - Events_.begin());
  } else if (later != Events_.begin()) {
    target = static_cast<size_t>(later - Events_.begin()) - 1;
  }
  AllNotesOff();
  // Chase only moves forward, so a backward seek replays from the start.
  if (target < Index_) {
    Index_ = 0;
    Position_ = 0;
  }
  Chase(target);
  // Position lands on ms itself even when the chased events end earlier, and Seek always leaves
  // the sequencer playing.
  Position_ = std::max<int64_t>(Position_, ms);
  Playing_ = true;
}

void TMidiPlayV::Stop() {
  std::lock_guard<std::mutex> hold(Hold_);
  if (!Playing_) return;
  Playing_ = false;
  AllNotesOff();
}

bool TMidiPlayV::IsPlaying() {
  std::lock_guard<std::mutex> hold(Hold_);
  return Playing_;
}

bool TMidiPlayV::IsEnd() {
  std::lock_guard<std::mutex> hold(Hold_);
  // True when not repeating and at or past the last event; an empty file counts as ended.
  return !Repeat_ && Index_ + 1 >= Events_.size();
}

int64_t TMidiPlayV::Position() {
  std::lock_guard<std::mutex> hold(Hold_);
  return Position_;
}

int64_t TMidiPlayV::Length() {
  std::lock_guard<std::mutex> hold(Hold_);
  return LengthMs();
}

bool TMidiPlayV::Repeat() {
  std::lock_guard<std::mutex> hold(Hold_);
  return Repeat_;
}

void TMidiPlayV::SetRepeat(bool on) {
  std::lock_guard<std::mutex> hold(Hold_);
  Repeat_ = on;
}

void TMidiPlayV::SetScale(uint8_t controller, int32_t percent) {
  std::lock_guard<std::mutex> hold(Hold_);
  controller &= 0x7F;
  // Stores the percentage for every channel. While playing with an output, each channel's stored
  // controller value is resent scaled: 127 at 75 percent sends 95.
  for (uint32_t ch = 0; ch < 16; ++ch) {
    Scales_[ch][controller] = percent;
    if (!Playing_ || Out_ == nullptr) continue;
    const int32_t v = std::clamp(Controllers_[ch][controller] * percent / 100, 0, 127);
    Out_->Short((0xB0 | ch) | uint32_t{controller} << 8 | static_cast<uint32_t>(v) << 16);
  }
}

void TMidiPlayV::SendLong(const uint8_t* data, size_t size) {
  std::lock_guard<std::mutex> hold(Hold_);
  if (Out_ != nullptr && size > 0) Out_->Long(data, size);
}

void TMidiPlayV::Tick(uint32_t elapsedMs) {
  std::lock_guard<std::mutex> hold(Hold_);
  if (!Playing_ || Events_.empty()) return;
  const size_t last = Events_.size() - 1;
  // A repeating song at its last event still restarts.
  if (Index_ >= last && !Repeat_) return;
  // Each call advances at most 1000 ms, so Tick(5000) moves the song on by only one second.
  Position_ += std::min<uint32_t>(elapsedMs, 1000);
  // Events strictly before the new position are sent in order, and the last event is never sent
  // here. On reaching the last event, a repeating song sends notes off and restarts at the first
  // event's time, which ends the loop for this call.
  while (Events_[Index_].Time < Position_) {
    if (Index_ < last) {
      Send(Events_[Index_]);
      ++Index_;
      continue;
    }
    if (!Repeat_) break;
    AllNotesOff();
    Index_ = 0;
    Position_ = Events_[0].Time;
  }
}

}  // namespace opal
