// The tune text and the MIDI writer: a tune read from text, written as a
// MIDI file and read back by the player's own reader (times, notes, the
// order of a repeated key), its synthesised samples, and the errors of bad
// texts naming their line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/error.h"
#include "media/midi_v.h"
#include "media/midi_writer.h"
#include "media/tune_text.h"

namespace opal {
namespace {

constexpr const char* kTune =
    "# a test tune\n"
    "tempo 120\n"
    "part 2 program 5 velocity 90 volume 80 pan 10\n"
    "  C4/4 C4/8. | r/16\n"
    "  E4+G4/2\n"
    "part 10\n"
    "  A#3/1\n";

struct TNoteRow {
  int64_t Time;
  uint8_t Status, Key, Velocity;
};

TEST(Tune, TheMidiFileReadsBackWithItsTimesAndNotes) {
  const TTune tune = ReadTuneText(kTune);
  ASSERT_EQ(tune.Parts.size(), 2u);
  EXPECT_EQ(tune.Length(), 4 * 96);
  const std::string file = MidiFileOfTune(tune);
  TMidiV m;
  m.Load(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  EXPECT_EQ(m.Format(), 1);
  EXPECT_EQ(m.TrackCount(), 3);
  EXPECT_EQ(m.Division(), 96);
  std::vector<TNoteRow> notes;
  std::vector<std::vector<uint8_t>> controls;
  for (const TMidiMsgEvent& e : m.Events()) {
    if (e.Kind == MK_NOTEON || e.Kind == MK_NOTEOFF) notes.push_back({e.Time, e.Bytes[0], e.Bytes[1], e.Bytes[2]});
    if (e.Kind == MK_CONTROL || e.Kind == MK_PROGRAM) controls.push_back(e.Bytes);
  }
  // 120 beats a minute: a quarter is 500 ms; the repeated C4 ends before it
  // starts again.
  const std::vector<TNoteRow> expected = {
      {0, 0x91, 60, 90},    {0, 0x99, 58, 100},  {500, 0x81, 60, 0},  {500, 0x91, 60, 90},
      {875, 0x81, 60, 0},   {1000, 0x91, 64, 90}, {1000, 0x91, 67, 90}, {2000, 0x81, 64, 0},
      {2000, 0x81, 67, 0},  {2000, 0x89, 58, 0}};
  ASSERT_EQ(notes.size(), expected.size());
  for (size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ(notes[i].Time, expected[i].Time) << i;
    EXPECT_EQ(notes[i].Status, expected[i].Status) << i;
    EXPECT_EQ(notes[i].Key, expected[i].Key) << i;
    EXPECT_EQ(notes[i].Velocity, expected[i].Velocity) << i;
  }
  const std::vector<std::vector<uint8_t>> settings = {{0xC1, 5}, {0xB1, 7, 80}, {0xB1, 10, 10},
                                                      {0xC9, 0}, {0xB9, 7, 100}, {0xB9, 10, 64}};
  for (const auto& s : settings) EXPECT_NE(std::find(controls.begin(), controls.end(), s), controls.end());
  EXPECT_EQ(m.LengthMs(), 2000);
}

TEST(Tune, TheWriterWritesMetaAndSystemExclusiveWithTheirLengths) {
  TMidiWriter w(480);
  w.Tempo(0, 250000);
  w.Add(0, 200, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
  w.Add(0, 100, {0x90, 0x40, 0x50});  // added later, sorted by time
  const std::string f = w.Bytes();
  TMidiV m;
  m.Load(reinterpret_cast<const uint8_t*>(f.data()), f.size());
  EXPECT_EQ(m.Format(), 0);
  ASSERT_GE(m.Events().size(), 4u);
  EXPECT_EQ(m.Events()[0].Kind, MK_TEMPO);
  EXPECT_NEAR(static_cast<double>(m.Events()[1].Time), 100 * 250.0 / 480, 1);
  EXPECT_EQ(m.Events()[2].Class, TMidiClass::SysEx);
  EXPECT_EQ(m.Events()[2].Bytes, (std::vector<uint8_t>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  EXPECT_EQ(m.Events().back().Kind, MK_ENDOFTRACK);
}

TEST(Tune, TheSamplesSoundWhileNotesHoldAndAreSilentInRests) {
  const std::vector<int16_t> s = SamplesOfTune(ReadTuneText("tempo 60\npart 1 pan 0\n  r/4 A4/4\n"));
  // A rest of a second, a note of a second and a tenth of a second of tail.
  ASSERT_EQ(s.size(), 2u * 44100 * 21 / 10);
  auto peak = [&](size_t from, size_t to, size_t channel) {
    int m = 0;
    for (size_t i = from; i < to; ++i) m = std::max(m, std::abs(static_cast<int>(s[i * 2 + channel])));
    return m;
  };
  EXPECT_EQ(peak(0, 44100, 0), 0);
  EXPECT_GT(peak(44100, 88200, 0), 1000);
  EXPECT_EQ(peak(44100, 88200, 1), 0);  // panned hard left
  EXPECT_EQ(peak(88200 + 1400, s.size() / 2, 0), 0);
  EXPECT_EQ(s, SamplesOfTune(ReadTuneText("tempo 60\npart 1 pan 0\n  r/4 A4/4\n")));
}

TEST(Tune, BadTextsNameTheirLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"C4/4\n", "line 1: notes before the first part"},
      {"part 17\n", "line 1: '17' is not a number from 1 to 16"},
      {"part 1\n  H4/4\n", "line 2: 'H4' is not a note"},
      {"part 1\n  C4/3\n", "line 2: a length is 1, 2, 4, 8, 16 or 32"},
      {"part 1\n  C4\n", "line 2: 'C4' has no length"},
      {"part 1\n  A9/4\n", "line 2: 'A9' is outside the keys"},
      {"tempo 0\n", "line 1: '0' is not a number from 1 to 1000"},
      {"part 1 voice 3\n", "line 1: unknown part setting 'voice'"},
  };
  for (const auto& [text, message] : cases) {
    try {
      ReadTuneText(text);
      ADD_FAILURE() << text;
    } catch (const EFormatError& e) {
      EXPECT_EQ(std::string(e.what()), message) << text;
    }
  }
}

}  // namespace
}  // namespace opal
