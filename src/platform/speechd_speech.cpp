// SpeechOutput on speech-dispatcher: one connection, messages of the text
// priority, each cancelling the one before.
#include <libspeechd.h>

#include <cstdlib>

#include "platform/speech_output.h"

namespace opal {

namespace {

class TSpeechdOutput : public SpeechOutput {
 public:
  // Closes only a connection that Open made; Open may have failed or never run.
  ~TSpeechdOutput() override {
    if (Connection_ != nullptr) spd_close(Connection_);
  }
  bool Open(std::string& why) override {
    char* error = nullptr;
    // The 1 asks the library to start the speech server when it is not running; on failure the
    // library may hand back an allocated message, which is copied into why and then released with
    // std::free.
    Connection_ = spd_open2("opal", "main", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
    if (Connection_ != nullptr) return true;
    why = error != nullptr ? error : "speech-dispatcher cannot be reached";
    std::free(error);
    return false;
  }
  void SetLanguage(const std::string& tag) override {
    if (Connection_ != nullptr) spd_set_language(Connection_, tag.c_str());
  }
  void Speak(const std::string& utf8) override {
    if (Connection_ == nullptr) return;
    // Cancelling first makes a new message cut off whatever is still being said, so an empty
    // string only silences.
    spd_cancel(Connection_);
    if (!utf8.empty()) spd_say(Connection_, SPD_TEXT, utf8.c_str());
  }

 private:
  SPDConnection* Connection_ = nullptr;
};

}  // namespace

std::unique_ptr<SpeechOutput> MakeDesktopSpeech() { return std::make_unique<TSpeechdOutput>(); }

}  // namespace opal
