/*
 * Serializes events kept per track into a standard MIDI file. Add and Tempo append to Tracks_,
 * growing the track list as needed. Bytes writes the MThd header, then stable-sorts a copy of each
 * track by tick, so events of one tick keep the order they were added in. Each event is written as
 * a delta time plus its data, with variable-length quantities for the deltas and for the meta and
 * system-exclusive lengths, and each track is closed with an end-of-track event.
 */
#include "media/midi_writer.h"

#include <algorithm>

namespace opal {

namespace {

// Writes a variable-length quantity as 7-bit groups, most significant first, with bit 7 set on
// every group but the last. For example, 200 splits into the groups 0x48 and 0x01 and is written
// as 0x81 0x48.
void Quantity(std::string& out, uint64_t v) {
  uint8_t groups[10];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0 && n < 10);
  while (n > 1) out.push_back(static_cast<char>(groups[--n] | 0x80));
  out.push_back(static_cast<char>(groups[0]));
}

void BigEndian(std::string& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (i * 8)) & 0xFF));
}

void Chunk(std::string& out, const char* id, const std::string& body) {
  out.append(id, 4);
  BigEndian(out, body.size(), 4);
  out += body;
}

}  // namespace

void TMidiWriter::Add(size_t track, int64_t tick, std::vector<uint8_t> bytes) {
  if (Tracks_.size() <= track) Tracks_.resize(track + 1);
  // Negative ticks are clamped to 0, so the deltas computed in Bytes are never negative once
  // sorted.
  Tracks_[track].push_back({std::max<int64_t>(0, tick), std::move(bytes)});
}

void TMidiWriter::Tempo(int64_t tick, uint32_t microseconds) {
  Add(0, tick,
      {0xFF, 0x51, static_cast<uint8_t>(microseconds >> 16), static_cast<uint8_t>(microseconds >> 8),
       static_cast<uint8_t>(microseconds)});
}

std::string TMidiWriter::Bytes() const {
  // A writer with nothing added still yields one empty track, written as format 0.
  const size_t count = std::max<size_t>(1, Tracks_.size());
  std::string header;
  BigEndian(header, count == 1 ? 0 : 1, 2);
  BigEndian(header, count, 2);
  BigEndian(header, Division_, 2);
  std::string out;
  Chunk(out, "MThd", header);
  for (size_t t = 0; t < count; ++t) {
    std::vector<TEvent> events = t < Tracks_.size() ? Tracks_[t] : std::vector<TEvent>{};
    std::stable_sort(events.begin(), events.end(), [](const TEvent& a, const TEvent& b) { return a.Tick < b.Tick; });
    std::string body;
    int64_t at = 0;
    for (const TEvent& e : events) {
      // An event with no bytes is skipped entirely and does not advance `at`, so the next delta
      // counts from the previous real event.
      if (e.Bytes.empty()) continue;
      Quantity(body, static_cast<uint64_t>(e.Tick - at));
      at = e.Tick;
      if (e.Bytes[0] == 0xFF && e.Bytes.size() >= 2) {
        body.append({static_cast<char>(0xFF), static_cast<char>(e.Bytes[1])});
        Quantity(body, e.Bytes.size() - 2);
        body.append(e.Bytes.begin() + 2, e.Bytes.end());
      } else if (e.Bytes[0] == 0xF0) {
        body.push_back(static_cast<char>(0xF0));
        Quantity(body, e.Bytes.size() - 1);
        body.append(e.Bytes.begin() + 1, e.Bytes.end());
      } else {
        body.append(e.Bytes.begin(), e.Bytes.end());
      }
    }
    // The end-of-track meta event, at delta 0 after the last event.
    body.append({0x00, static_cast<char>(0xFF), 0x2F, 0x00});
    Chunk(out, "MTrk", body);
  }
  return out;
}

}  // namespace opal
