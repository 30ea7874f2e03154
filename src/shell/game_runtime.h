// TGameRuntime: the runtime parts of a player that runs a game: the project,
// the interpreter on its start page, and the event queue that the stage
// will own. What has no part yet keeps the empty defaults.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "components/brio_collection.h"
#include "components/word_host.h"
#include "db/db_manager.h"
#include "film/film_motion.h"
#include "history/history_format.h"
#include "history/read_list.h"
#include "media/media_managers.h"
#include "platform/font_backend.h"
#include "text/font_pixel.h"
#include "scenario/call_man.h"
#include "scenario/call_sys_vars.h"
#include "scenario/page_messages.h"
#include "scenario/project.h"
#include "platform/display.h"
#include "platform/speech_output.h"
#include "platform/event_source.h"
#include "shell/form_view.h"
#include "shell/game_saves.h"
#include "shell/screen_manager.h"
#include "stage/base_list.h"
#include "stage/stage_services.h"
#include "stage/timer_list.h"
#include "wipes/create_wipe.h"
#include "expr/sys_library.h"
#include "shell/runtime_func_host.h"

namespace opal {

class TRuntimeFuncHost;

class TGameRuntime : public TRuntimeParts, public TCallManHost {
 public:
  // `display` is the screen the game is shown on (a headless one without a
  // window); not owned.
  explicit TGameRuntime(Display& display) : Display_(display) {}

  // TRuntimeParts
  void InitStage() override;
  bool CreateProject(TFormView& form) override;
  void MediaInit() override;
  void BeginInputFrame() override;
  void RunLogo(TFormView& form) override;
  // Whether the player carries its start-up logo.
  static bool HasLogo();
  // A label of the logo film (its name begins with the character 1) becomes
  // "Label" with the logo's hand cursor; false when there is none.
  static bool MarkLogoLabel(TOpalBaseList& stage);
  void RunInterpreter() override;
  void AdvanceStage() override;
  bool ServiceSaveLoad() override;
  void ComposeAndPresent() override;
  void ReleasePixels() override;
  void RecreatePixels() override;
  void MouseDown(TPointerButton button) override;
  void MouseUp() override;
  void MouseMove(int32_t x, int32_t y) override;
  void WheelDown() override;
  void WheelUp() override;
  void KeyDown(int32_t code) override;
  void KeyUp(int32_t code) override;
  void TextInput(const std::string& cp932) override;
  void Composition(const std::string& cp932, int32_t cursor, int32_t selLength) override;
  void ClearInput() override;
  std::string Title() override { return Project_ != nullptr ? Project_->Title : ""; }
  bool PauseWhenInactive() override { return Project_ == nullptr || Project_->PauseWhenInactive; }
  void FreeProject() override;
  void FreeStage() override;
  void MediaFinal() override;
  void SuspendMedia() override;
  void ResumeMedia() override;

  // TCallManHost
  bool EnsureAvailable(std::string_view page) override;
  TTimerList* Events() override { return Stage_ != nullptr ? &Stage_->Events : nullptr; }
  TOpalBaseList* Stage() override { return Stage_.get(); }
  uint64_t ObjectId(TOpalObject* obj) override { return obj != nullptr ? obj->Id() : 0; }
  std::string ObjectNameById(uint64_t id) override;
  void PostClose() override;
  void RequestSave(int32_t slot, const std::string& caption, const std::string& page, int32_t index) override;
  void RequestLoad(int32_t slot) override;
  void SetCursorX(int32_t x) override {
    if (Form_ != nullptr) Form_->SetCursorX(x);
  }
  void SetCursorY(int32_t y) override {
    if (Form_ != nullptr) Form_->SetCursorY(y);
  }
  bool ReadSysVar(uint8_t id, TSysValue& out) override;
  bool WriteSysVar(uint8_t id, const TSysValue& value) override;
  int32_t SysArrayCount(uint8_t id) override;
  std::string SysStrAt(uint8_t id, int32_t index) override;

  // Writes what the screen shows now as a PNG; false (and a message on
  // stderr) when there is no screen or the file cannot be written.
  bool Screenshot(const std::string& path);
  // What the window shows now (black before anything was presented); false
  // without a screen.
  bool PresentedPicture(TDIBX& out);
  TScreenManager* ScreenMan() { return Screen_.get(); }

  // The window's cursors, for the stage's input step (none: the cursor is
  // left alone); set before the stage is made. Not owned.
  void SetCursors(Cursors* cursors) { Cursors_ = cursors; }
  // Where text controls turn the window's text input on and off and tell
  // where their caret is (none: they go without); set before the stage is
  // made. Not owned.
  void SetEventSource(EventSource* events) { TextInput_.Events = events; }

  // The folder save.dat lives in, chosen by the user; empty: the game's
  // folder, or the user's own when that cannot be written. Set before the
  // project is made.
  void SetSaveFolder(std::string folder) { SaveFolder_ = std::move(folder); }
  // The saved games; null without a project.
  TGameSaves* Saves() { return Saves_.get(); }
  // The sound output; none: sounds are mixed and dropped. Set before the
  // media start; not owned.
  void SetAudioDevice(AudioDevice* device) { AudioDevice_ = device; }
  // Where the text of message pages and choices is spoken; none: nothing
  // is. Set before the stage is made; not owned.
  void SetSpeech(SpeechOutput* speech) { Speech_.Output = speech; }
  // Makes the output the first time speech is turned on; it gives null
  // (having said why) when there is none.
  // Set before the stage is made; speech is off until SetSpeaking(true).
  void SetSpeechMaker(std::function<std::unique_ptr<SpeechOutput>()> maker) {
    SpeechMaker_ = std::move(maker);
    Speech_.Enabled = false;
  }
  bool SetSpeaking(bool on) override;
  // Full screen at the desktop's mode (the default) or by a mode switch.
  // Set before the media start.
  void SetFullScreenKind(TFullScreenKind kind) { FullScreenKind_ = kind; }
  TSoundMixer* Mixer() { return Mixer_.get(); }

  TProject* Project() { return Project_.get(); }
  TBrioCollection* ImageCache() { return ImageCache_.get(); }
  TCallMan* CallMan() { return CallMan_.get(); }

 private:
  Display& Display_;
  TFullScreenKind FullScreenKind_ = TFullScreenKind::Desktop;
  Cursors* Cursors_ = nullptr;
  TFormView* Form_ = nullptr;
  void EndLogo(TFormView& form);
  // The stage's text input through the event source: stage coordinates
  // become window coordinates by the panel's place.
  class TFormTextInput : public TTextInputHost {
   public:
    explicit TFormTextInput(TGameRuntime& runtime) : Runtime_(runtime) {}
    void SetTextInput(bool on) override;
    void SetTextInputRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
    EventSource* Events = nullptr;

   private:
    TGameRuntime& Runtime_;
  };
  TFormTextInput TextInput_{*this};
  // A game file's bytes, found through the project's lookup (the table
  // functions' files); false when there is no such file.
  bool ReadGameText(std::string_view name, std::string& text);
  // The stage's cursor files, from the game data once the form is known.
  class TFormFiles : public TStageFiles {
   public:
    explicit TFormFiles(TGameRuntime& runtime) : Runtime_(runtime) {}
    void Load(std::string_view name, TStream& out) override;

   private:
    TGameRuntime& Runtime_;
  };
  int LogoSourceIndex_ = -1;
  uint64_t LogoId_ = 0;
  // Declared before the stage: the stage's images release into it.
  std::unique_ptr<TBrioCollection> ImageCache_;
  // The program's glyph cache and what the text engines ask of the game.
  std::unique_ptr<FontBackend> FontBackend_;
  std::unique_ptr<TFontPixelManager> Fonts_;
  TGameWordHost WordHost_;
  TFormFiles StageFiles_{*this};
  // The transitions of Flip; rule images come from the game data.
  TWipeMaker Wipes_;
  // The films of motion files, read as the stage's files.
  std::unique_ptr<TFilmMotionLoader> Motions_;
  // What the stage's objects use; filled as the parts come up (the
  // variables and messages with the project, the screen with the media).
  TStageServices Services_;
  // The messages of the interpreter's pages (its interpreter comes with
  // the project), the message history and the read marks: made with the
  // stage, and they outlive it.
  TPageMessageStore Messages_;
  std::unique_ptr<TOpalHistoryFormatManager> History_;
  std::unique_ptr<TOpalReadList> ReadMarks_;
  std::unique_ptr<TDBManager> Tables_;
  std::unique_ptr<TOpalBaseList> Stage_;
  std::unique_ptr<TScreenManager> Screen_;
  AudioDevice* AudioDevice_ = nullptr;
  // The stage's speech, in UTF-8 and the game's language, to the output.
  struct TSpeechBridge : TSpeechSink {
    void SpeakText(const std::string& text) override;
    SpeechOutput* Output = nullptr;
    bool Enabled = true;
  } Speech_;
  std::function<std::unique_ptr<SpeechOutput>()> SpeechMaker_;
  std::unique_ptr<SpeechOutput> OwnSpeech_;
  std::unique_ptr<TSoundMixer> Mixer_;
  void SoundInit();
  std::unique_ptr<TProject> Project_;
  std::unique_ptr<TCallMan> CallMan_;
  TCallMan* Calls_ = nullptr;  // what the system variables ask; null without an interpreter
  std::unique_ptr<TCallManSysVars> SysVars_;
  // The system functions' generator and what they ask of the player.
  TRandomGenerator Random_;
  const TDateParts& DateSnapshot();
  std::string FontList(bool fixedOnly);
  TDateParts DateParts_;
  uint32_t DateTick_ = 0;
  bool HaveDate_ = false;
  std::unique_ptr<TRuntimeFuncHost> FuncHost_;
  std::string SaveFolder_;
  std::unique_ptr<TGameSaves> Saves_;
};

}  // namespace opal
