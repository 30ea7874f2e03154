// Seeds of the sound fuzz targets, written by the project's own writers:
//   media_seed_gen MIDI_DIR RIFF_DIR OGG_DIR RECORD_DIR
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/opal_sound.h"
#include "media/media_managers.h"
#include "media/ogg_encoder.h"
#include "media/tune_text.h"
#include "media/wave_writer.h"
#include "stage/base_list.h"
#include "stage/creation.h"
#include "storage/stream.h"

namespace {

// Writes the bytes unchanged in binary mode, replacing any existing file. The temporary stream is
// closed at the end of the statement.
void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Returns interleaved 16-bit samples, frames × channels values long, with amplitude 6000. Channel
// c steps 0.05 × (c + 1) radians per frame, so the two stereo channels differ; for example, frame
// 10 of channel 1 gives 6000 · sin(1.0) ≈ 5048.
std::vector<int16_t> Tone(size_t frames, int channels) {
  std::vector<int16_t> s;
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) s.push_back(static_cast<int16_t>(6000 * std::sin(i * 0.05 * (c + 1))));
  return s;
}

// Each int is truncated to a char, so a list of small values spells out a byte sequence exactly.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: media_seed_gen MIDI_DIR RIFF_DIR OGG_DIR RECORD_DIR\n");
    return 2;
  }
  const std::string midi = argv[1], riff = argv[2], ogg = argv[3], record = argv[4];
  const std::string header0 = Bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96});
  const std::string track0 = Bytes({'M', 'T', 'r', 'k', 0, 0, 0, 27, 0x00, 0xC0, 0x05, 0x00, 0xB0, 0x07, 0x64,
                                    0x60, 0x90, 0x3C, 0x64, 0x60, 0x3C, 0x00, 0x30, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01,
                                    0xF7, 0x00, 0xFF, 0x2F, 0x00});
  // format0.mid is header0 followed directly by track0.
  Put(midi + "/format0.mid", header0 + track0);
  const std::string header1 = Bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96});
  const std::string tempo = Bytes({'M', 'T', 'r', 'k', 0, 0, 0, 11, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x00,
                                   0xFF, 0x2F, 0x00});
  // The second file puts the tempo bytes between its own header and the same track0 used above.
  Put(midi + "/format1.mid", header1 + tempo + track0);
  // A tune of three parts with chords, through the MIDI writer.
  Put(midi + "/tune.mid", opal::MidiFileOfTune(opal::ReadTuneText("tempo 96\npart 1 program 5\n  C5/8 E5+G5/4. r/8\n"
                                                                   "part 2 volume 80\n  C3/2 G2/2\npart 10\n  C2/4\n")));
  // The track is the same as in format0.mid, and only the last two header bytes differ.
  Put(midi + "/smpte.mid", Bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0xE7, 0x28}) + track0);

  struct TFormat {
    uint32_t Rate;
    uint16_t Bits, Channels;
  } formats[] = {{44100, 16, 2}, {22050, 8, 1}, {48000, 16, 1}, {11025, 24, 2}};
  // Each file holds BlockAlign × 300 bytes, which is 300 sample frames, filled with i × 13
  // truncated to a byte. The name is rate-bits-channels, for example 22050-8-1.wav.
  for (const TFormat& f : formats) {
    const opal::TWaveFormat wf = opal::MakePcmFormat(f.Rate, f.Bits, f.Channels);
    std::string data(wf.BlockAlign * 300u, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13);
    Put(riff + "/" + std::to_string(f.Rate) + "-" + std::to_string(f.Bits) + "-" + std::to_string(f.Channels) + ".wav",
        opal::WaveFileBytes(wf, data.data(), data.size()));
  }
  // Both Vorbis seeds are 0.1 s long: 4410 stereo frames at 44100 Hz and 2205 mono frames at 22050
  // Hz.
  Put(ogg + "/stereo.ogg", opal::EncodeOggVorbis(Tone(4410, 2), 44100, 2));
  Put(ogg + "/mono22.ogg", opal::EncodeOggVorbis(Tone(2205, 1), 22050, 1));

  // Sound records: a playing, a paused and a fading sound, version 138 in
  // the first byte.
  const std::string wave = opal::WaveFileBytes(std::vector<int16_t>(4410 * 2, 1000));
  opal::TRecordingAudioDevice device(false);
  // The opener ignores the name and returns a fresh memory stream of the same wave bytes, so the
  // "b.mid" source also gets wave data. The mixer's clock is fixed at 0.
  opal::TSoundMixer mixer(
      {}, [&](const std::string&) -> std::unique_ptr<opal::TStream> {
        auto s = std::make_unique<opal::TMemoryStream>();
        s->Write(wave.data(), static_cast<int64_t>(wave.size()));
        return s;
      },
      &device, [] { return 0u; });
  // Every name is reported as known, so creating a sound with any source finds it.
  mixer.Known = [](const std::string&) { return true; };
  opal::TStageServices services;
  services.Mixer = &mixer;
  opal::TOpalBaseList stage(services);
  opal::RegisterSoundComponents(stage);
  const std::map<std::string, std::map<int, opal::TPropValue>> sounds = {
      {"playing", {{opal::PR_SOURCE, opal::TPropValue::OfStr("a.wav")}, {opal::PR_REPEAT, opal::TPropValue::OfFlag(true)}}},
      {"paused", {{opal::PR_SOURCE, opal::TPropValue::OfStr("a.wav")}, {opal::PR_PAUSED, opal::TPropValue::OfFlag(true)}}},
      {"fading", {{opal::PR_SOURCE, opal::TPropValue::OfStr("b.mid")}, {opal::PR_DELAY, opal::TPropValue::OfInt(500)}}},
  };
  // The map iterates in key order: fading, paused, then playing. Only "fading" is set to play
  // state 1, and the other two get 0.
  for (const auto& [name, props] : sounds) {
    auto* s = static_cast<opal::TOpalSound*>(stage.CreateByKind(opal::LT_SOUND));
    opal::ApplyCreationProperties(*s, opal::CreationValuesOf(props));
    s->SetPlayState(name == "fading" ? 1 : 0);
    opal::TMemoryStream out;
    s->SaveToStream(out);
    // The stream is rewound to 0 before reading so the whole written record, out.Size() bytes, is
    // copied.
    std::string bytes(static_cast<size_t>(out.Size()), '\0');
    out.SetPosition(0);
    out.ReadBuffer(bytes.data(), out.Size());
    // The record is prefixed by a single byte of 138 − 100 = 38.
    Put(record + "/" + name + ".rec", std::string(1, static_cast<char>(138 - 100)) + bytes);
  }
  return 0;
}
