/*
 * Parses a small line-based tune notation into a TTune and renders it two ways: as a MIDI file
 * through TMidiWriter, and as synthesized two-channel 16-bit samples at 44100 Hz. ReadTuneText
 * goes line by line. "tempo" sets the beats a minute, "part" starts a new part with its channel
 * and settings and resets the time cursor, and any other line holds note tokens appended to the
 * latest part. Every error throws EFormatError with the line number, and all times are ticks of
 * TTune::kDivision per quarter note.
 */
#include "media/tune_text.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "common/error.h"
#include "media/midi_writer.h"

namespace opal {

namespace {

// Ticks in a whole note: four quarters.
constexpr int64_t kWhole = TTune::kDivision * 4;
constexpr int64_t kMaxTicks = int64_t{1} << 24;  // far beyond any tune
constexpr int kRate = 44100;
constexpr double kTailSeconds = 0.1;

[[noreturn]] void Fail(size_t line, const std::string& what) {
  throw EFormatError(Format("line %zu: %s", line, what.c_str()));
}

int Number(size_t line, const std::string& token, int lo, int hi) {
  size_t used = 0;
  int v = 0;
  try {
    // stoi stops at the first character that is not part of a number, so `used` is compared with
    // the token size to reject trailing text such as "4x"; an out-of-range value throws and is
    // caught too.
    v = std::stoi(token, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != token.size() || v < lo || v > hi) Fail(line, Format("'%s' is not a number from %d to %d", token.c_str(), lo, hi));
  return v;
}

// "C#4" and the like: the key number.
uint8_t Key(size_t line, const std::string& name) {
  // Semitones above C for the letters A to G, indexed by the letter minus 'A'.
  static const int kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  if (name.empty() || name[0] < 'A' || name[0] > 'G') Fail(line, "'" + name + "' is not a note");
  int key = kSteps[name[0] - 'A'];
  size_t at = 1;
  if (at < name.size() && (name[at] == '#' || name[at] == 'b')) key += name[at++] == '#' ? 1 : -1;
  const int octave = Number(line, name.substr(at), -1, 9);
  // Octave −1 starts at key 0, so C4 is 0 + (4+1) × 12 = 60 and A4 is 9 + 60 = 69.
  key += (octave + 1) * 12;
  // For example, "Cb-1" gives −1 and "G#9" gives 128, and both are refused.
  if (key < 0 || key > 127) Fail(line, "'" + name + "' is outside the keys");
  return static_cast<uint8_t>(key);
}

// "/8." and the like: ticks.
int64_t Length(size_t line, const std::string& token) {
  const bool dotted = !token.empty() && token.back() == '.';
  const int n = Number(line, token.substr(0, token.size() - (dotted ? 1 : 0)), 1, 32);
  // n & (n−1) is zero only for powers of two.
  if ((n & (n - 1)) != 0) Fail(line, "a length is 1, 2, 4, 8, 16 or 32");
  // An eighth note is kWhole/8 ticks; a dot adds half, so "8." lasts three sixteenths.
  const int64_t ticks = kWhole / n;
  return dotted ? ticks * 3 / 2 : ticks;
}

void ReadPartHeader(size_t line, std::istringstream& words, TTunePart& part) {
  std::string w;
  if (!(words >> w)) Fail(line, "part needs its channel");
  part.Channel = static_cast<uint8_t>(Number(line, w, 1, 16) - 1);
  std::string key, value;
  while (words >> key) {
    if (!(words >> value)) Fail(line, key + " needs a value");
    const auto v = static_cast<uint8_t>(Number(line, value, 0, 127));
    if (key == "program") part.Program = v;
    else if (key == "velocity") part.Velocity = v;
    else if (key == "volume") part.Volume = v;
    else if (key == "pan") part.Pan = v;
    else Fail(line, "unknown part setting '" + key + "'");
  }
}

void ReadNotes(size_t line, std::istringstream& words, TTunePart& part, int64_t& at) {
  std::string token;
  while (words >> token) {
    // Bar lines are only for the reader and take no time.
    if (token == "|") continue;
    const size_t slash = token.find('/');
    if (slash == std::string::npos) Fail(line, "'" + token + "' has no length");
    const int64_t length = Length(line, token.substr(slash + 1));
    const std::string keys = token.substr(0, slash);
    // "r" is a rest: it adds no notes, but the time still advances.
    if (keys != "r") {
      size_t from = 0;
      // Keys joined by '+' form a chord, each with the same start and length. The `<=` lets the
      // key after the last '+' be read, and an empty key, as in "C4+/4", fails in Key.
      while (from <= keys.size()) {
        const size_t plus = std::min(keys.find('+', from), keys.size());
        part.Notes.push_back({at, length, Key(line, keys.substr(from, plus - from))});
        from = plus + 1;
      }
    }
    // The cursor persists across lines, so a part's note lines follow one another in time.
    at += length;
    if (at > kMaxTicks) Fail(line, "the tune is too long");
  }
}

}  // namespace

int64_t TTune::Length() const {
  int64_t end = 0;
  for (const TTunePart& p : Parts)
    for (const TTuneNote& n : p.Notes) end = std::max(end, n.Start + n.Length);
  return end;
}

TTune ReadTuneText(std::string_view text) {
  TTune tune;
  std::istringstream lines{std::string(text)};
  std::string raw;
  int64_t at = 0;
  for (size_t line = 1; std::getline(lines, raw); ++line) {
    std::istringstream words(raw);
    std::string first;
    // Blank lines and lines whose first word starts with '#' are skipped.
    if (!(words >> first) || first[0] == '#') continue;
    if (first == "tempo") {
      std::string v;
      if (!(words >> v)) Fail(line, "tempo needs a value");
      tune.Tempo = Number(line, v, 1, 1000);
    } else if (first == "part") {
      tune.Parts.emplace_back();
      ReadPartHeader(line, words, tune.Parts.back());
      at = 0;
    } else if (tune.Parts.empty()) {
      Fail(line, "notes before the first part");
    } else {
      // The note line is read again from its start, because its first word was already taken and
      // is itself a note.
      std::istringstream all(raw);
      ReadNotes(line, all, tune.Parts.back(), at);
    }
  }
  return tune;
}

std::string MidiFileOfTune(const TTune& tune) {
  TMidiWriter w(TTune::kDivision);
  // Microseconds per quarter note: 120 beats a minute gives 500000.
  w.Tempo(0, static_cast<uint32_t>(60000000 / tune.Tempo));
  for (size_t i = 0; i < tune.Parts.size(); ++i) {
    const TTunePart& p = tune.Parts[i];
    // Track 0 holds the tempo, and each part gets its own track after it.
    const size_t track = i + 1;
    const uint8_t c = p.Channel;
    // Program, volume (controller 7) and pan (controller 10) are set at tick 0, ahead of any note
    // of the part.
    w.Add(track, 0, {static_cast<uint8_t>(0xC0 | c), p.Program});
    w.Add(track, 0, {static_cast<uint8_t>(0xB0 | c), 7, p.Volume});
    w.Add(track, 0, {static_cast<uint8_t>(0xB0 | c), 10, p.Pan});
    // Note-offs before note-ons of the same tick, so repeated keys restart.
    for (const TTuneNote& n : p.Notes) w.Add(track, n.Start + n.Length, {static_cast<uint8_t>(0x80 | c), n.Key, 0});
    for (const TTuneNote& n : p.Notes) w.Add(track, n.Start, {static_cast<uint8_t>(0x90 | c), n.Key, p.Velocity});
  }
  return w.Bytes();
}

std::vector<int16_t> SamplesOfTune(const TTune& tune) {
  const double tick = tune.TickSeconds();
  // The frame count covers the end of the last note plus a 0.1 s tail; any release that runs past
  // it is cut.
  const auto frames = static_cast<size_t>(std::llround((tune.Length() * tick + kTailSeconds) * kRate));
  std::vector<double> mix(frames * 2, 0.0);
  const double attack = 0.005 * kRate, release = 0.03 * kRate;
  for (const TTunePart& p : tune.Parts) {
    // A quarter of full scale at full velocity and volume, leaving headroom when parts overlap.
    const double gain = 0.25 * p.Velocity / 127.0 * p.Volume / 127.0;
    // Pan 0 sends everything left at gain √2, and the middle gives both sides about 1. The square
    // roots below keep the summed power the same at every pan.
    const double right = p.Pan / 127.0, left = 1.0 - right;
    for (const TTuneNote& n : p.Notes) {
      const double hz = 440.0 * std::pow(2.0, (n.Key - 69) / 12.0);
      const auto first = static_cast<size_t>(std::llround(n.Start * tick * kRate));
      const auto held = static_cast<size_t>(std::llround(n.Length * tick * kRate));
      // Each note sounds for its held length plus the release, cut at the end of the buffer; a
      // note starting past the end gets 0 frames.
      const size_t count = std::min(held + static_cast<size_t>(release), frames - std::min(first, frames));
      for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The level decays as e^(−3t) after a 5 ms linear attack, and once the note is released it
        // fades linearly to zero over 30 ms.
        double env = std::exp(-3.0 * t) * std::min(1.0, i / attack);
        if (i >= held) env *= 1.0 - static_cast<double>(i - held) / release;
        const double phase = 2.0 * M_PI * hz * t;
        // The fundamental plus its octave at 0.3 of its level.
        const double v = gain * env * (std::sin(phase) + 0.3 * std::sin(2.0 * phase));
        mix[(first + i) * 2] += v * std::sqrt(2.0 * left);
        mix[(first + i) * 2 + 1] += v * std::sqrt(2.0 * right);
      }
    }
  }
  std::vector<int16_t> out(mix.size());
  for (size_t i = 0; i < mix.size(); ++i)
    out[i] = static_cast<int16_t>(std::clamp(std::lround(mix[i] * 32767.0), -32768L, 32767L));
  return out;
}

}  // namespace opal
