// The tune text: a small readable score that opaltool turns into the
// example game's sounds: a MIDI file through TMidiWriter, or samples of a
// plain bell-like synthesiser for a wave or an Ogg file.
//
//   # The title's jingle.
//   tempo 150
//   part 1 program 10 velocity 100 volume 110 pan 64
//     C5/8 E5/8 G5/8 | C6+E6/4. r/8
//
// `tempo` is quarter notes a minute (1..1000). `part CHANNEL` (1..16) begins
// a part, with optional program, velocity, volume and pan (0..127); the
// notes of a part follow on any number of lines, from time 0. A note is a
// letter A..G, an optional '#' or 'b' and an octave (C4 is key 60), chords
// join notes with '+', and "/N" gives the length as 1/N of a whole note (N
// 1, 2, 4, 8, 16 or 32), a '.' after it one and a half of that; "r/N" is a
// rest and '|' is ignored. '#' at a line's start begins a comment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace opal {

struct TTuneNote {
  int64_t Start = 0, Length = 0;  // ticks
  uint8_t Key = 60;
};

struct TTunePart {
  uint8_t Channel = 0;  // 0..15
  uint8_t Program = 0, Velocity = 100, Volume = 100, Pan = 64;
  std::vector<TTuneNote> Notes;
};

struct TTune {
  static constexpr int32_t kDivision = 96;  // ticks a quarter note
  int32_t Tempo = 120;
  std::vector<TTunePart> Parts;

  // The end of the last note, in ticks.
  int64_t Length() const;
  double TickSeconds() const { return 60.0 / (Tempo * static_cast<double>(kDivision)); }
};

// Raises EFormatError naming the line.
TTune ReadTuneText(std::string_view text);
// The tune as a MIDI file: a tempo track, then one track a part.
std::string MidiFileOfTune(const TTune& tune);
// The tune played by the synthesiser: 44 100 Hz 16-bit stereo frames,
// interleaved, with a short tail after the last note.
std::vector<int16_t> SamplesOfTune(const TTune& tune);

}  // namespace opal
