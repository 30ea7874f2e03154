// Writes standard MIDI files: the music the example game is built with and
// the files the tests and fuzz seeds read back through TMidiV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace opal {

class TMidiWriter {
 public:
  explicit TMidiWriter(uint16_t division) : Division_(division) {}

  // One event of track `track` (tracks up to it are made as needed) at
  // `tick`: a channel message or system-exclusive with its status byte, or
  // a meta event as FF, type, data. Events of one tick keep the order they
  // were added in.
  void Add(size_t track, int64_t tick, std::vector<uint8_t> bytes);
  // The tempo meta event in microseconds a quarter note, on track 0.
  void Tempo(int64_t tick, uint32_t microseconds);

  // The whole file: format 0 for one track, else 1; every track ends with
  // its end-of-track event. Meta events get their length, system-exclusive
  // its length after F0.
  std::string Bytes() const;

 private:
  struct TEvent {
    int64_t Tick;
    std::vector<uint8_t> Bytes;
  };
  uint16_t Division_;
  std::vector<std::vector<TEvent>> Tracks_;
};

}  // namespace opal
