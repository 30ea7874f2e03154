// SpeechOutput: speaking the text a player cannot read off the screen. Each
// Speak interrupts what is still being spoken. The real backend talks to
// the desktop's speech service; TRecordingSpeech keeps what it was given.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace opal {

class SpeechOutput {
 public:
  virtual ~SpeechOutput() = default;
  // Connects to the speech service; false with `why` set when there is none.
  virtual bool Open(std::string& why) = 0;
  // The language of what follows, as a tag such as "ja" or "en".
  virtual void SetLanguage(const std::string& tag) = 0;
  // UTF-8 text; what is still spoken stops first.
  virtual void Speak(const std::string& utf8) = 0;
};

class TRecordingSpeech : public SpeechOutput {
 public:
  bool Open(std::string&) override { return true; }
  void SetLanguage(const std::string& tag) override { Language = tag; }
  void Speak(const std::string& utf8) override {
    Spoken.push_back(utf8);
    if (OnSpeak) OnSpeak(utf8);
  }

  std::string Language;
  std::vector<std::string> Spoken;
  std::function<void(const std::string&)> OnSpeak;
};

// The speech service of the desktop (speech-dispatcher); Open fails when it
// cannot be reached or started.
std::unique_ptr<SpeechOutput> MakeDesktopSpeech();

}  // namespace opal
