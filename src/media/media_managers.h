// The media managers: each owns the items of its back end and carries the
// sound switch (turning sound off pauses every playing item and remembers
// it; turning it on resumes exactly those). TSoundMixer holds the sound
// managers, the wave output and the streaming player, and chooses the
// manager of a file by its name.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "media/media_item.h"
#include "media/midi_v.h"
#include "media/ogg_player.h"
#include "media/wav_out.h"

namespace opal {

class TMidiDevice;
class TVideoManager;
class TWmpManager;
class TMidiPlayV;
class TStream;

class TMediaManager {
 public:
  virtual ~TMediaManager();
  // A new item for `name`, owned by the manager (an empty item when the
  // file cannot be read).
  TDMediaItem* Add(const std::string& name);
  void Remove(TDMediaItem* item);
  void Clear();
  void SuspendAll();
  void ResumeAll();
  void SetSoundOn(bool on);
  bool SoundOn() const { return SoundOn_; }
  bool Suspended() const { return Suspended_; }
  size_t Count() const { return Items_.size(); }

 protected:
  virtual std::unique_ptr<TDMediaItem> Create(const std::string& name) = 0;
  const std::list<std::unique_ptr<TDMediaItem>>& Items() const { return Items_; }

 private:
  std::list<std::unique_ptr<TDMediaItem>> Items_;
  bool SoundOn_ = true;
  bool Suspended_ = false;
};

// Opens a file of the game data as a stream; none when it is missing.
using TMediaOpener = std::function<std::unique_ptr<TStream>(const std::string& name)>;

// Whether a name would be opened as a file on disk ("\…" or "X:…"); such
// names are refused.
bool IsDiskName(std::string_view name);

class TSoundDecoder;

class TOggManager : public TMediaManager {
 public:
  // `native`: the DirectSound setting (the streaming player), else the own
  // wave output.
  TOggManager(bool native, TMediaOpener open, TWavOut& out, TOggPlayer& player, AudioDevice* device);

 protected:
  std::unique_ptr<TDMediaItem> Create(const std::string& name) override;

 private:
  bool Native_;
  TMediaOpener Open_;
  TWavOut& Out_;
  TOggPlayer& Player_;
  AudioDevice* Device_;
};

// CD audio on a platform without a CD player: items of a track name are
// silent and hold nothing.
class TCddaManager : public TMediaManager {
 protected:
  std::unique_ptr<TDMediaItem> Create(const std::string& name) override;
};

class TMidiManager : public TMediaManager {
 public:
  // `ports`: the output devices' names (index 0 is the mapper, not listed).
  TMidiManager(TMediaOpener open, std::vector<std::string> ports, TMidiOutFactory outputs);
  ~TMidiManager() override;
  int32_t PortCount() const { return static_cast<int32_t>(Ports_.size()) + 1; }
  std::string PortName(int32_t index) const;
  std::string CurrentPortName() const { return PortName(Port_); }
  int32_t PortIndex() const { return Port_; }
  int32_t SelectPort(const std::string& name) const;
  void SelectPortIndex(int32_t index);
  // The mapper's name.
  static std::string MapperName();
  // The timer's step on the frame clock.
  void Advance(uint32_t elapsedMs) { Sequencer_.Tick(elapsedMs); }
  TMidiPlayV& Sequencer() { return Sequencer_; }

 protected:
  std::unique_ptr<TDMediaItem> Create(const std::string& name) override;

 private:
  TMediaOpener Open_;
  std::vector<std::string> Ports_;
  int32_t Port_ = 0;
  TMidiPlayV Sequencer_;
  friend class TMidiItem;
  TDMediaItem* Holder_ = nullptr;  // the item the sequencer plays
};

// The sound side of the media: what sound objects (and film sound tracks)
// create their items with.
class TSoundMixer {
 public:
  struct TSettings {
    bool DirectSound = true;
    int32_t DelayTime = 500;
    std::vector<std::string> MidiPorts;
    // The outputs of the MIDI ports; none: MIDI plays to no device.
    TMidiOutFactory MidiOutputs;
    // Videos on the system player's item kind (TWmVideoItem).
    bool UseWMP = false;
  };
  // `device` may be none (items are mixed and dropped); not owned.
  TSoundMixer(const TSettings& settings, TMediaOpener open, AudioDevice* device, TMsClock now);
  ~TSoundMixer();

  // The manager of a file by its name: ".mid"/".sgt" MIDI, ".wma"/".asf"/
  // ".wmv" WMP, ".ogg"/".wav" Ogg, "CD_…" CD audio (case-sensitive prefix);
  // none for anything else.
  TMediaManager* ManagerFor(std::string_view name);
  // Whether the game data holds a file (a sound of an unknown file gets no
  // item); none: every file is unknown.
  std::function<bool(const std::string&)> Known;
  TOggManager& Ogg() { return *Ogg_; }
  TMidiManager& Midi() { return *Midi_; }
  TCddaManager& Cdda() { return *Cdda_; }
  TWmpManager& Wmp() { return *Wmp_; }
  TVideoManager& Video() { return *Video_; }
  TWavOut& WavOut() { return *Out_; }
  TOggPlayer& Player() { return Player_; }
  AudioDevice* Device() const { return Device_; }

  // An item playing `decoder` as the Ogg manager plays its files: on the
  // streaming player with the DirectSound setting, else on the own wave
  // output. `manager` is the item's manager (its sound switch applies).
  std::unique_ptr<TDMediaItem> SoundItem(TMediaManager* manager, std::unique_ptr<TSoundDecoder> decoder);

  void SetSoundOn(bool on);
  bool SoundOn() const { return SoundOn_; }
  void SuspendAll();
  void ResumeAll();
  // The frame clock's share of the wave output (frame-driven devices), the
  // sequencer and the videos' pictures.
  void Advance(uint32_t elapsedMs);

 private:
  AudioDevice* Device_;
  std::unique_ptr<TWavOut> Out_;
  TOggPlayer Player_;
  std::unique_ptr<TOggManager> Ogg_;
  std::unique_ptr<TCddaManager> Cdda_;
  std::unique_ptr<TMidiManager> Midi_;
  std::unique_ptr<TVideoManager> Video_;
  std::unique_ptr<TWmpManager> Wmp_;
  bool SoundOn_ = true;
  bool Native_;
};

}  // namespace opal
