// The MIDI reader and sequencer on files written by hand: event times over
// tempo changes in other tracks, running status, system-exclusive, bounds
// of malformed tracks, and playing, seeking and repeating to a recording
// output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/midi_v.h"
#include "storage/stream.h"

namespace opal {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Header(uint16_t format, uint16_t tracks, uint16_t division) {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, static_cast<uint8_t>(format >> 8), static_cast<uint8_t>(format),
          static_cast<uint8_t>(tracks >> 8), static_cast<uint8_t>(tracks), static_cast<uint8_t>(division >> 8),
          static_cast<uint8_t>(division)};
}

// A track chunk around `body` (the length may be told otherwise).
Bytes Track(const Bytes& body, int64_t length = -1) {
  const uint32_t n = length < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(length);
  Bytes t = {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  t.insert(t.end(), body.begin(), body.end());
  return t;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

// Format 0: a program, a note on, its end by running status (velocity 0),
// a system-exclusive message, and the end of the track.
Bytes FormatZero() {
  return Join({Header(0, 1, 96), Track({0x00, 0xC0, 0x05,                                //
                                        0x60, 0x90, 0x3C, 0x64,                          // tick 96
                                        0x60, 0x3C, 0x00,                                // tick 192
                                        0x30, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7,  // tick 240
                                        0x30, 0xFF, 0x2F, 0x00})});                      // tick 288
}

// Format 1: the tempo halves at tick 96 in the first track; the notes are
// in the second.
Bytes FormatOne() {
  return Join({Header(1, 2, 96),
               Track({0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x00, 0xFF, 0x2F, 0x00}),
               Track({0x00, 0xB0, 0x07, 0x64, 0x81, 0x40, 0x90, 0x40, 0x50, 0x60, 0x80, 0x40, 0x00, 0x00, 0xFF,
                      0x2F, 0x00})});
}

struct TEventRow {
  int64_t Tick, Time;
  uint8_t Kind;
};

void ExpectEvents(const TMidiV& m, const std::vector<TEventRow>& rows) {
  ASSERT_EQ(m.Events().size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m.Events()[i].Tick, rows[i].Tick);
    EXPECT_EQ(m.Events()[i].Time, rows[i].Time);
    EXPECT_EQ(m.Events()[i].Kind, rows[i].Kind);
  }
}

TEST(MidiV, ReadsFormatZeroWithRunningStatusAndSystemExclusive) {
  TMidiV m;
  const Bytes f = FormatZero();
  m.Load(f.data(), f.size());
  ExpectEvents(m, {{0, 0, MK_PROGRAM}, {96, 500, MK_NOTEON}, {192, 1000, MK_NOTEOFF}, {240, 1250, MK_OTHER},
                   {288, 1500, MK_ENDOFTRACK}});
  EXPECT_EQ(m.Events()[3].Class, TMidiClass::SysEx);
  EXPECT_EQ(m.Events()[3].Bytes, (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  EXPECT_EQ(m.Events()[2].Bytes, (Bytes{0x90, 0x3C, 0x00}));
  EXPECT_EQ(m.LengthMs(), 1500);
}

TEST(MidiV, ATempoChangeInOneTrackTimesTheOthers) {
  TMidiV m;
  const Bytes f = FormatOne();
  m.Load(f.data(), f.size());
  // Merged by tick, ties in reading order: the first track's events first.
  ExpectEvents(m, {{0, 0, MK_CONTROL}, {96, 500, MK_TEMPO}, {96, 500, MK_ENDOFTRACK}, {192, 750, MK_NOTEON},
                   {288, 1000, MK_NOTEOFF}, {288, 1000, MK_ENDOFTRACK}});
}

TEST(MidiV, MalformedFilesLoadWhatIsSound) {
  struct TCase {
    const char* What;
    Bytes File;
    size_t Events;
  } cases[] = {
      {"no MThd", Join({{'M', 'T', 'h', 'x', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, Track(kEnd)}), 0},
      {"division 0", Join({Header(0, 1, 0), Track({0x00, 0xC0, 0x01, 0x00, 0xFF, 0x2F, 0x00})}), 0},
      {"empty", {}, 0},
      {"header only", Header(0, 1, 96), 0},
      // No end of track: the chunk bounds it, the next track still reads.
      {"bounded by the chunk",
       Join({Header(1, 2, 96), Track({0x00, 0xC0, 0x01}), Track({0x00, 0xC2, 0x02})}), 2},
      {"an event cut by the chunk's end", Join({Header(0, 1, 96), Track({0x00, 0xC0, 0x01, 0x00, 0x90, 0x3C})}), 1},
      {"running status first", Join({Header(0, 1, 96), Track({0x00, 0x3C, 0x40, 0x00, 0xC0, 0x01})}), 0},
      {"quantity over 4 bytes", Join({Header(0, 1, 96), Track({0x00, 0xC0, 0x01, 0x81, 0x81, 0x81, 0x81, 0x01, 0xC0, 0x02})}), 1},
      {"meta past the chunk", Join({Header(0, 1, 96), Track({0x00, 0xC0, 0x01, 0x00, 0xFF, 0x01, 0x7F, 0x41})}), 1},
      {"a chunk that is no track is skipped", Join({Header(0, 2, 96), Bytes{'J', 'U', 'N', 'K', 0, 0, 0, 2, 1, 2}, Track(kEnd)}), 1},
      {"tracks past the count are ignored", Join({Header(0, 1, 96), Track(kEnd), Track(kEnd)}), 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TMidiV m;
    m.Load(c.File.data(), c.File.size());
    EXPECT_EQ(m.Events().size(), c.Events);
  }
}

TEST(MidiV, TempoZeroIsIgnoredAndSmpteCountsTicksASecond) {
  TMidiV m;
  Bytes f = Join({Header(0, 1, 96), Track({0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00, 0x60, 0xFF, 0x2F, 0x00})});
  m.Load(f.data(), f.size());
  ASSERT_EQ(m.Events().size(), 2u);
  EXPECT_EQ(m.Events()[1].Time, 500);
  // −25 frames a second × 40 ticks a frame: 1000 ticks a second.
  f = Join({Header(0, 1, 0xE728), Track({0x83, 0x74, 0xC0, 0x01, 0x00, 0xFF, 0x2F, 0x00})});
  m.Load(f.data(), f.size());
  ASSERT_EQ(m.Events().size(), 2u);
  EXPECT_EQ(m.Events()[0].Tick, 500);
  EXPECT_EQ(m.Events()[0].Time, 500);
}

struct TRecordingOut : TMidiOut {
  std::vector<uint32_t>& Shorts;
  std::vector<Bytes>& Longs;
  TRecordingOut(std::vector<uint32_t>& s, std::vector<Bytes>& l) : Shorts(s), Longs(l) {}
  void Short(uint32_t m) override { Shorts.push_back(m); }
  void Long(const uint8_t* d, size_t n) override { Longs.emplace_back(d, d + n); }
};

struct TSequencer {
  std::vector<uint32_t> Shorts;
  std::vector<Bytes> Longs;
  TMidiPlayV Seq{[this](int32_t) { return std::make_unique<TRecordingOut>(Shorts, Longs); }};
  explicit TSequencer(const Bytes& file) {
    TMemoryStream s;
    s.Write(file.data(), static_cast<int64_t>(file.size()));
    s.SetPosition(0);
    Seq.LoadFromStream(s);
    EXPECT_TRUE(Seq.OpenDevice(-1));
  }
  // The messages sent, all-notes-off left out.
  std::vector<uint32_t> Sent() const {
    std::vector<uint32_t> out;
    for (uint32_t m : Shorts)
      if ((m & 0xF0) != 0xB0 || ((m >> 8) & 0xFF) != 123) out.push_back(m);
    return out;
  }
};

TEST(MidiPlayV, TicksSendEventsOnTimeAndNeverTheLast) {
  TSequencer t(FormatZero());
  t.Seq.Seek(0);
  t.Seq.Tick(10);
  EXPECT_EQ(t.Sent(), (std::vector<uint32_t>{0x05C0}));
  t.Seq.Tick(490);
  EXPECT_EQ(t.Sent().size(), 1u);  // the note at 500 waits for a position past it
  t.Seq.Tick(10);
  EXPECT_EQ(t.Sent().back(), 0x643C90u);
  EXPECT_FALSE(t.Seq.IsEnd());
  t.Seq.Tick(1000);
  t.Seq.Tick(1000);
  EXPECT_EQ(t.Sent().back(), 0x003C90u);
  ASSERT_EQ(t.Longs.size(), 1u);
  EXPECT_EQ(t.Longs[0], (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  // The second-to-last event sent: the end.
  EXPECT_TRUE(t.Seq.IsEnd());
  EXPECT_EQ(t.Sent().size(), 3u);
}

TEST(MidiPlayV, SeekChasesControllersWithoutNotes) {
  TSequencer t(FormatOne());
  t.Seq.SetScale(7, 50);
  t.Seq.Seek(900);
  // The volume controller (scaled) is chased; the tempo is meta; the note
  // at 750 is not sent.
  EXPECT_EQ(t.Sent(), (std::vector<uint32_t>{0x3207B0}));
  EXPECT_EQ(t.Seq.Position(), 900);
  EXPECT_EQ(t.Seq.Controller(0, 7), 0x64);
  // Back to the start: everything again from 0.
  t.Shorts.clear();
  t.Seq.Seek(0);
  EXPECT_TRUE(t.Sent().empty());
  t.Seq.Tick(1);
  EXPECT_EQ(t.Sent(), (std::vector<uint32_t>{0x3207B0}));
}

TEST(MidiPlayV, RepeatStartsOverAndScalesAreClamped) {
  TSequencer t(FormatOne());
  t.Seq.SetRepeat(true);
  t.Seq.SetScale(7, 200);
  t.Seq.Seek(0);
  for (int i = 0; i < 12; ++i) t.Seq.Tick(100);
  EXPECT_FALSE(t.Seq.IsEnd());
  const std::vector<uint32_t> sent = t.Sent();
  // 100 × 200 % clamps to 127.
  EXPECT_EQ(sent.front(), 0x7F07B0u);
  // The controller came again after the restart.
  EXPECT_GE(std::count(sent.begin(), sent.end(), 0x7F07B0u), 2);
  t.Seq.Stop();
  EXPECT_FALSE(t.Seq.IsPlaying());
}

}  // namespace
}  // namespace opal
