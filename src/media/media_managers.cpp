/*
 * Builds and owns the playable items behind each kind of media file, and carries a sound switch
 * for each manager. TMediaManager keeps its items in a list and calls the subclass's Create for
 * each new one. SuspendAll marks and pauses the running items, ResumeAll plays exactly the marked
 * ones again, and SetSoundOn wraps both. Ogg and wave files are decoded into items on either the
 * streaming player or the wave output, CD names get silent items, and MIDI items share one
 * sequencer that only the current holder drives. TSoundMixer builds every manager over one output
 * and one player, routes file names to them, and forwards the switch, suspension and frame clock.
 */
#include "media/media_managers.h"

#include <algorithm>
#include <cctype>

#include "common/cp932.h"
#include "common/diagnostics.h"
#include "common/error.h"
#include "media/sound_decoder.h"
#include "media/video_manager.h"
#include "storage/stream.h"

namespace opal {

namespace {

// Returns the lowercased extension with its dot, but only when that is exactly four characters
// long: "a.OGG" gives ".ogg", while "a.mpeg" or a name with no dot gives an empty string.
std::string LowerExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() - dot != 4) return {};
  std::string ext(name.substr(dot));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Volume in item units to the wave output's linear level 0…256.
int32_t LinearLevel(int32_t v) { return (std::max(v, -5000) + 5000) * 256 / 5000; }

// An Ogg item on the streaming player.
class TOggItem : public TDMediaItem {
 public:
  TOggItem(TMediaManager* m, TOggPlayer& player, TOggVoice* voice) : TDMediaItem(m), Player_(player), Voice_(voice) {}
  // The voice comes from the player's Add, so the item hands it back to the player when it is
  // destroyed.
  ~TOggItem() override { Player_.Remove(Voice_); }
  bool GetLoop() override { return Voice_->GetAutoRepeat(); }
  void SetLoop(bool on) override { Voice_->SetAutoRepeat(on); }
  int32_t GetRepeatPos() override { return Voice_->GetRepeatPos(); }
  void SetRepeatPos(int32_t ms) override { Voice_->SetRepeatPos(ms); }
  int32_t GetPan() override { return Voice_->GetPan(); }
  int32_t GetVolume() override { return Voice_->GetVol(); }
  void SetPan(int32_t p) override { Voice_->SetPan(p); }
  void SetVolume(int32_t v) override { Voice_->SetVol(v); }
  int32_t GetPosition() override { return Voice_->GetPosition(); }
  // Negative times are clamped to the start.
  void SetPosition(int32_t ms) override { Voice_->SetPosition(std::max(0, ms)); }
  int32_t GetLength() override { return Voice_->GetLen(); }
  bool IsEnd() override { return Voice_->IsEnd(); }
  bool IsPlaying() override { return Voice_->IsPlaying(); }
  bool IsPaused() override { return Voice_->IsPaused(); }
  void Play() override {
    // With sound off the start is held back: Mark is set so that ResumeAll plays the item once
    // sound comes back on.
    if (!Manager()->SoundOn()) {
      Mark = 1;
      return;
    }
    Voice_->Play();
  }
  void Pause() override { Voice_->Pause(); }

 private:
  TOggPlayer& Player_;
  TOggVoice* Voice_;
};

// An Ogg or wave item on the own wave output.
class TOggWaveItem : public TDMediaItem {
 public:
  // Decoder_ is declared before Stream_, so it exists when Stream_ is built over it; the buffer is
  // added last and reads through Stream_.
  TOggWaveItem(TMediaManager* m, TWavOut& out, std::unique_ptr<TSoundDecoder> decoder)
      : TDMediaItem(m), Out_(out), Decoder_(std::move(decoder)), Stream_(*Decoder_) {
    Buffer_ = Out_.AddBuffer(Decoder_->Format(), &Stream_);
  }
  // The destructor body runs before Stream_ and Decoder_ are destroyed, so the buffer leaves the
  // output while its source still exists.
  ~TOggWaveItem() override { Out_.RemoveBuffer(Buffer_); }
  bool GetLoop() override { return Buffer_->Loop(); }
  void SetLoop(bool on) override { Buffer_->SetLoop(on); }
  // The output takes only a linear level, so the item units the script set are kept here to answer
  // GetVolume.
  int32_t GetVolume() override { return Volume_; }
  void SetVolume(int32_t v) override {
    Volume_ = v;
    Buffer_->SetLevel(LinearLevel(v));
  }
  int32_t GetPosition() override {
    // Converts the byte position to ms: at 176400 bytes a second, 88200 bytes played gives 500 ms.
    // A format with no byte rate reports 0.
    const int64_t rate = Decoder_->Format().AvgBytesPerSec;
    return rate > 0 ? static_cast<int32_t>(std::min<int64_t>(Buffer_->PlayPosition() * 1000 / rate, INT32_MAX)) : 0;
  }
  void SetPosition(int32_t ms) override {
    // The inverse conversion: 500 ms at 176400 bytes a second seeks to byte 88200. The 64-bit
    // product keeps large times from overflowing.
    Buffer_->SetPosition(int64_t{std::max(0, ms)} * Decoder_->Format().AvgBytesPerSec / 1000);
  }
  int32_t GetLength() override { return static_cast<int32_t>(std::min<int64_t>(Decoder_->LengthMs(), INT32_MAX)); }
  // Looping happens here: a finished buffer that loops is rewound and restarted, so the item
  // repeats only while something polls IsEnd.
  bool IsEnd() override {
    if (!Buffer_->IsFinished()) return false;
    if (!Buffer_->Loop()) return true;
    Buffer_->SetPosition(0);
    Buffer_->Play();
    return false;
  }
  bool IsPlaying() override { return Buffer_->Playing() && !Buffer_->PausedNow() && !Buffer_->IsFinished(); }
  bool IsPaused() override { return Buffer_->PausedNow(); }
  // Plays regardless of the switch: only SuspendAll pauses it.
  void Play() override { Buffer_->Play(); }
  void Pause() override { Buffer_->Pause(); }

 private:
  TWavOut& Out_;
  std::unique_ptr<TSoundDecoder> Decoder_;
  TDecoderStream Stream_;
  TWavBuffer* Buffer_ = nullptr;
  int32_t Volume_ = 0;
};

// A CD track or MIDI piece with nothing to play it on: remembers what the
// script sets and stays silent.
class TSilentItem : public TDMediaItem {
 public:
  TSilentItem(TMediaManager* m, bool midi) : TDMediaItem(m), Midi_(midi) {}
  bool GetLoop() override { return Loop_; }
  void SetLoop(bool on) override { Loop_ = on; }
  int32_t GetVolume() override { return Volume_; }
  void SetVolume(int32_t v) override { Volume_ = v; }
  // Only sets Mark, so that resume treats this item like a held-back start. Position, length and
  // state queries answer the base's 0 or false.
  void Play() override {
    if (!Manager()->SoundOn()) Mark = 1;
  }
  bool IsMidi() const override { return Midi_; }

 private:
  bool Midi_;
  bool Loop_ = false;
  int32_t Volume_ = 0;
};

}  // namespace

// A MIDI piece on the shared sequencer; only the holder plays.
class TMidiItem : public TDMediaItem {
 public:
  // The sequencer and the current holder live on the manager. Each item keeps its own loop,
  // volume, position and pause state, and pushes them to the sequencer when Play makes it the
  // holder.
  TMidiItem(TMidiManager& m, const std::string& name, TMediaOpener& open)
      : TDMediaItem(&m), M_(m), Name_(name), Open_(open) {}
  // Only the holder stops and closes the shared sequencer, so destroying any other item leaves the
  // playing one alone.
  ~TMidiItem() override {
    if (!Holder()) return;
    M_.Sequencer_.Stop();
    M_.Sequencer_.CloseDevice();
    M_.Holder_ = nullptr;
  }
  bool IsMidi() const override { return true; }
  bool GetLoop() override { return Loop_; }
  void SetLoop(bool on) override {
    Loop_ = on;
    if (Holder()) M_.Sequencer_.SetRepeat(on);
  }
  int32_t GetVolume() override { return Volume_; }
  void SetVolume(int32_t v) override {
    Volume_ = v;
    // Turns the item volume into a percentage for controller 7 on all channels: 0 gives 100, -2500
    // gives 75, and -10000 or less gives 0.
    if (Holder()) M_.Sequencer_.SetScale(7, std::clamp(v, -10000, 0) / 100 + 100);
  }
  int32_t GetPosition() override {
    // Returns the live sequencer position while this item holds the sequencer and it plays;
    // otherwise returns the position saved by Pause or SetPosition.
    return static_cast<int32_t>(Holder() && M_.Sequencer_.IsPlaying() ? M_.Sequencer_.Position() : Position_);
  }
  void SetPosition(int32_t ms) override {
    Position_ = std::max(0, ms);
    // Seeks only while this item is playing; otherwise the next Play uses the saved value.
    if (Holder() && M_.Sequencer_.IsPlaying()) M_.Sequencer_.Seek(Position_);
  }
  int32_t GetLength() override {
    // Measured once by loading the file into a separate TMidiPlayV, which leaves the shared
    // sequencer alone. -1 means not yet measured, and the result is cached even when the file
    // cannot be opened.
    if (Length_ < 0) {
      TMidiPlayV probe;
      if (auto s = Stream()) probe.LoadFromStream(*s);
      Length_ = static_cast<int32_t>(std::min<int64_t>(probe.Length(), INT32_MAX));
    }
    return Length_;
  }
  bool IsEnd() override { return Holder() && M_.Sequencer_.IsPlaying() && M_.Sequencer_.IsEnd(); }
  bool IsPlaying() override { return Holder() && M_.Sequencer_.IsPlaying(); }
  bool IsPaused() override { return Paused_; }
  void Play() override {
    // With sound off the start is held back through Mark, as for Ogg items.
    if (!M_.SoundOn()) {
      Mark = 1;
      return;
    }
    TMidiPlayV& seq = M_.Sequencer_;
    // A new holder loads its own file, stopping whatever was playing. A file that cannot be opened
    // leaves both the item and the sequencer untouched.
    if (!Holder()) {
      auto s = Stream();
      if (s == nullptr) return;
      seq.Stop();
      seq.LoadFromStream(*s);
    }
    // Port index 0 is the mapper, so the device number is one less: the mapper opens as -1.
    if (!seq.DeviceOpen()) seq.OpenDevice(M_.Port_ - 1);
    static constexpr uint8_t kMasterVolume[] = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x7F, 0xF7};
    // This fixed message goes out on every Play; SendLong drops it while no device is open.
    seq.SendLong(kMasterVolume, sizeof kMasterVolume);
    M_.Holder_ = this;
    seq.SetRepeat(Loop_);
    // Seek starts playback, and it must come before SetVolume, because SetScale sends controller
    // values only while the sequencer plays.
    seq.Seek(Position_);
    Paused_ = false;
    SetVolume(Volume_);
  }
  void Pause() override {
    Paused_ = true;
    if (!Holder()) return;
    // The position is saved before stopping, so the next Play resumes from it through Seek.
    Position_ = static_cast<int32_t>(M_.Sequencer_.Position());
    M_.Sequencer_.Stop();
  }

 private:
  bool Holder() const { return M_.Holder_ == this; }
  // A disk name or a missing opener gives no stream.
  std::unique_ptr<TStream> Stream() { return IsDiskName(Name_) || !Open_ ? nullptr : Open_(Name_); }
  TMidiManager& M_;
  std::string Name_;
  TMediaOpener& Open_;
  bool Loop_ = false, Paused_ = false;
  int32_t Volume_ = 0, Position_ = 0, Length_ = -1;
};

// For example, "\music.mid" and "C:x.ogg" count as disk names, while "bgm.ogg" does not.
bool IsDiskName(std::string_view name) {
  return (!name.empty() && name[0] == '\\') || (name.size() >= 2 && name[1] == ':');
}

TMediaManager::~TMediaManager() = default;

// The returned pointer stays valid until Remove or Clear destroys the item.
TDMediaItem* TMediaManager::Add(const std::string& name) {
  Items_.push_back(Create(name));
  return Items_.back().get();
}

void TMediaManager::Remove(TDMediaItem* item) {
  // Destroys the matching item; a pointer that is not in the list changes nothing.
  Items_.remove_if([item](const auto& i) { return i.get() == item; });
}

void TMediaManager::Clear() { Items_.clear(); }

void TMediaManager::SuspendAll() {
  // Does nothing while sound is off or while already suspended, so a second call keeps the marks
  // set by the first.
  if (!SoundOn_ || Suspended_) return;
  Suspended_ = true;
  for (auto& i : Items_) {
    const bool running = i->IsPlaying() && !i->IsPaused() && !i->IsEnd();
    // Marks of items that are not running are cleared, so resume plays only what this call paused.
    i->Mark = running ? 1 : 0;
    if (running) i->Pause();
  }
}

void TMediaManager::ResumeAll() {
  if (!SoundOn_ || !Suspended_) return;
  Suspended_ = false;
  for (auto& i : Items_) {
    // Plays every marked item again and clears its mark, whether SuspendAll paused it or Play held
    // it back while sound was off.
    if (i->Mark == 0) continue;
    i->Mark = 0;
    i->Play();
  }
}

void TMediaManager::SetSoundOn(bool on) {
  if (on == SoundOn_) return;
  // Suspension runs before SoundOn_ is cleared, because SuspendAll returns early when sound is
  // off. On the way back SoundOn_ is set first, so that ResumeAll runs and the items' Play calls
  // do not hold back again.
  if (!on) {
    SuspendAll();
    SoundOn_ = false;
  } else {
    SoundOn_ = true;
    ResumeAll();
  }
}

TOggManager::TOggManager(bool native, TMediaOpener open, TWavOut& out, TOggPlayer& player, AudioDevice* device)
    : Native_(native), Open_(std::move(open)), Out_(out), Player_(player), Device_(device) {}

std::unique_ptr<TDMediaItem> TOggManager::Create(const std::string& name) {
  std::unique_ptr<TStream> stream = IsDiskName(name) || !Open_ ? nullptr : Open_(name);
  // A name that cannot be opened, including a disk name, still gets an item, but a silent one.
  if (stream == nullptr) return std::make_unique<TSilentItem>(this, false);
  const bool ogg = LowerExtension(name) == ".ogg";
  std::unique_ptr<TSoundDecoder> decoder;
  // The extension only chooses the decoder (Ogg or not). Without the DirectSound setting a bad
  // file throws; with it the error is reported and a silent item is returned.
  try {
    decoder = OpenSoundDecoder(std::move(stream), ogg);
  } catch (const EOpalError&) {
    if (!Native_) throw EOpalError(cp932::FromUtf8("サウンドデータが不正です"));
    ReportError(name + ": " + cp932::FromUtf8("サウンドデータが不正です"));
    return std::make_unique<TSilentItem>(this, false);
  }
  if (Native_) return std::make_unique<TOggItem>(this, Player_, Player_.Add(std::move(decoder)));
  // The wave output is opened on the device before each item it will play.
  Out_.Open(Device_);
  return std::make_unique<TOggWaveItem>(this, Out_, std::move(decoder));
}

std::unique_ptr<TDMediaItem> TCddaManager::Create(const std::string&) { return std::make_unique<TSilentItem>(this, false); }

TMidiManager::TMidiManager(TMediaOpener open, std::vector<std::string> ports, TMidiOutFactory outputs)
    : Open_(std::move(open)), Ports_(std::move(ports)), Sequencer_(std::move(outputs)) {}

// Items are cleared here, while Sequencer_ still exists. The holder's destructor stops and closes
// the sequencer, and the base destructor would run only after Sequencer_ is gone.
TMidiManager::~TMidiManager() { Clear(); }

std::string TMidiManager::MapperName() { return cp932::FromUtf8("MIDIマッパー"); }

std::string TMidiManager::PortName(int32_t index) const {
  // Index 0 and any out-of-range index name the mapper; indexes 1 to n name Ports_[index - 1].
  if (index <= 0 || index > static_cast<int32_t>(Ports_.size())) return MapperName();
  return Ports_[static_cast<size_t>(index - 1)];
}

// Returns the 1-based index of the named port, or 0 (the mapper) when no port has that name.
int32_t TMidiManager::SelectPort(const std::string& name) const {
  for (size_t i = 0; i < Ports_.size(); ++i)
    if (Ports_[i] == name) return static_cast<int32_t>(i) + 1;
  return 0;
}

void TMidiManager::SelectPortIndex(int32_t index) {
  // Clamped into 0 … PortCount() - 1: with two named ports, 5 selects port 2 and -1 selects the
  // mapper.
  const int32_t port = std::clamp(index, 0, PortCount() - 1);
  if (port == Port_) return;
  Port_ = port;
  // Without a playing holder only the index changes; the next Play opens the new port.
  if (Holder_ == nullptr || !Sequencer_.IsPlaying()) return;
  // The piece goes on from where it was on the new port.
  const int64_t at = Sequencer_.Position();
  Sequencer_.Stop();
  Sequencer_.CloseDevice();
  Sequencer_.OpenDevice(Port_ - 1);
  Sequencer_.Seek(at);
}

std::unique_ptr<TDMediaItem> TMidiManager::Create(const std::string& name) {
  return std::make_unique<TMidiItem>(*this, name, Open_);
}

// Out_ is built in the initializer list because Ogg_ takes a reference to it. The player is
// registered with the device only when there is one.
TSoundMixer::TSoundMixer(const TSettings& settings, TMediaOpener open, AudioDevice* device, TMsClock now)
    : Device_(device), Out_(std::make_unique<TWavOut>(settings.DelayTime, std::move(now))), Native_(settings.DirectSound) {
  if (Device_ != nullptr) Device_->AddSource(&Player_);
  Ogg_ = std::make_unique<TOggManager>(settings.DirectSound, open, *Out_, Player_, Device_);
  Cdda_ = std::make_unique<TCddaManager>();
  Midi_ = std::make_unique<TMidiManager>(open, settings.MidiPorts, settings.MidiOutputs);
  Video_ = std::make_unique<TVideoManager>(open, *this, settings.UseWMP);
  Wmp_ = std::make_unique<TWmpManager>(open, *this);
}

std::unique_ptr<TDMediaItem> TSoundMixer::SoundItem(TMediaManager* manager, std::unique_ptr<TSoundDecoder> decoder) {
  // Makes the same choice as TOggManager::Create, for decoders the caller opened itself.
  if (Native_) return std::make_unique<TOggItem>(manager, Player_, Player_.Add(std::move(decoder)));
  Out_->Open(Device_);
  return std::make_unique<TOggWaveItem>(manager, *Out_, std::move(decoder));
}

TSoundMixer::~TSoundMixer() {
  // The player leaves the device and the wave output is closed first. The items are then cleared
  // while the output and player they refer to still exist.
  if (Device_ != nullptr) Device_->RemoveSource(&Player_);
  Out_->Close();
  Video_->Clear();
  Wmp_->Clear();
  Ogg_->Clear();
  Cdda_->Clear();
  Midi_->Clear();
}

TMediaManager* TSoundMixer::ManagerFor(std::string_view name) {
  const std::string ext = LowerExtension(name);
  // Only ".mid" and ".sgt" match, because a four-character extension that starts with a dot fits
  // into ".mid.sgt" only at those two places. Extensions are tested before the "CD_" prefix, so
  // "CD_1.ogg" goes to the Ogg manager.
  if (!ext.empty() && std::string_view(".mid.sgt").find(ext) != std::string_view::npos) return Midi_.get();
  if (ext == ".wma" || ext == ".asf" || ext == ".wmv") return Wmp_.get();
  if (ext == ".ogg" || ext == ".wav") return Ogg_.get();
  if (name.substr(0, 3) == "CD_") return Cdda_.get();
  return nullptr;
}

void TSoundMixer::SetSoundOn(bool on) {
  // Videos take no part in the switch; only SuspendAll and ResumeAll reach them.
  SoundOn_ = on;
  Ogg_->SetSoundOn(on);
  Cdda_->SetSoundOn(on);
  Midi_->SetSoundOn(on);
  Wmp_->SetSoundOn(on);
}

void TSoundMixer::SuspendAll() {
  Ogg_->SuspendAll();
  Cdda_->SuspendAll();
  Midi_->SuspendAll();
  Wmp_->SuspendAll();
  Video_->SuspendNative();
}

void TSoundMixer::ResumeAll() {
  Ogg_->ResumeAll();
  Cdda_->ResumeAll();
  Midi_->ResumeAll();
  Wmp_->ResumeAll();
  Video_->ResumeNative();
}

void TSoundMixer::Advance(uint32_t elapsedMs) {
  // The wave output advances on this clock only for frame-driven devices.
  if (Device_ != nullptr && Device_->FrameDriven()) Out_->Advance(elapsedMs);
  Midi_->Advance(elapsedMs);
  Video_->Advance(elapsedMs);
}

}  // namespace opal
