// TDMediaItem: one sound a script plays, behind the uniform operations of
// every back end. Times in ms; volume 0 is full level, negative values
// attenuate in hundredths of a decibel; pan negative left, positive right.
// The base answers 0 or false and ignores every call.
#pragma once

#include <cstdint>

namespace opal {

class TMediaManager;

class TDMediaItem {
 public:
  explicit TDMediaItem(TMediaManager* manager) : Manager_(manager) {}
  virtual ~TDMediaItem() = default;
  TDMediaItem(const TDMediaItem&) = delete;
  TDMediaItem& operator=(const TDMediaItem&) = delete;

  virtual bool GetLoop() { return false; }
  virtual void SetLoop(bool) {}
  virtual int32_t GetRepeatPos() { return 0; }
  virtual void SetRepeatPos(int32_t) {}
  virtual int32_t GetPan() { return 0; }
  virtual int32_t GetVolume() { return 0; }
  virtual void SetPan(int32_t) {}
  virtual void SetVolume(int32_t) {}
  virtual int32_t GetPosition() { return 0; }
  virtual void SetPosition(int32_t) {}
  virtual int32_t GetLength() { return 0; }
  virtual bool IsEnd() { return false; }
  virtual bool IsPlaying() { return false; }
  virtual bool IsPaused() { return false; }
  virtual void Play() {}
  virtual void Pause() {}
  // Whether the item's volume runs over the full −10000…0 range (MIDI) or
  // treats −5000 as silence.
  virtual bool IsMidi() const { return false; }

  TMediaManager* Manager() const { return Manager_; }
  // Set when the manager paused the item (or held back its start).
  uint8_t Mark = 0;

 private:
  TMediaManager* Manager_;
};

}  // namespace opal
