/*
 * Runs one game inside a form: InitStage builds the image cache, fonts, stage services and the
 * stage with its component families; CreateProject then builds the saves, the project, the
 * function table and the interpreter on the start page; MediaInit adds the sound mixer and, given
 * a project size, the screen. Services_ is the shared bag the stage's objects read, filled part by
 * part as each piece comes up and emptied in FreeStage and MediaFinal. Each frame feeds input to
 * the stage, steps the interpreter, advances objects and sound, and composes and presents. System
 * variables, saves and the closing page are answered here for the interpreter, which holds this
 * object as its host.
 */
#include "shell/game_runtime.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "common/cp932.h"
#include "common/diagnostics.h"
#include "common/trace.h"
#include "components/effect_components.h"
#include "components/choice_components.h"
#include "components/image_components.h"
#include "components/input_components.h"
#include "components/opal_mes.h"
#include "db/db_funcs.h"
#include "film/opal_cinema.h"
#include "components/opal_sound.h"
#include "components/opal_video.h"
#include "components/timing_components.h"
#include "common/error.h"
#include "common/run_state.h"
#include "platform/midi_out.h"
#include "storage/vr_file_manager.h"
#include "history/history_format.h"
#include "history/read_list.h"
#include "net/opal_http.h"
#include "scenario/choice_funcs.h"
#include "scenario/history_funcs.h"
#include "expr/sys_funcs.h"
#include "shell/runtime_func_host.h"
#include "scenario/save_funcs.h"
#include "raster/png_writer.h"
#include "expr/param_collection.h"
#include "scenario/messages.h"
#include "storage/stream.h"

namespace opal {

bool TGameRuntime::CreateProject(TFormView& form) {
  // Set first: the cache, word host, stage files and ReadGameText reach the game data only through
  // Form_, and each returns nothing while it is null.
  Form_ = &form;
  TProjectEnvironment env;
  env.Files = &form.Files();
  env.Vars = form.ParamMan();
  env.Boxes = &form.Boxes();
  env.ExeFolder = form.ExecutableFolder();
  env.Args = form.Args();
  TRunState& run = form.State();
  // The saves come first: the project reads the status data before it
  // declares its variables. The interpreter joins them once it exists.
  TSaveParts saved{Stage_.get(), History_.get(), ReadMarks_.get(), Tables_.get(), form.ParamMan(), nullptr,
                   ImageCache_.get(), &form.Files(), &form.Boxes(), &run};
  // The interpreter slot is null for now and is filled once the interpreter exists. The stage,
  // history, read marks, tables and image cache come from InitStage, so they are null here unless
  // InitStage ran first.
  Saves_ = std::make_unique<TGameSaves>(saved, TSaveLocation::For(form.Files().DataFolder(), SaveFolder_));
  // The project gets a callback rather than the saves, so status data is read through Saves_,
  // which must already exist when TProject is built.
  env.LoadStatus = [this] { Saves_->LoadStatus(); };
  Project_ = std::make_unique<TProject>(env);
  // Calls_ is still null at this point; it is assigned only after the interpreter is made below.
  SysVars_ = std::make_unique<TCallManSysVars>(Calls_, run);
  // The functions go with the function table, before the stage's history:
  // the library first, then the families that other parts own.
  Random_ = TRandomGenerator(form.RandomSeed);
  // The families are registered only when the variable manager has a function table. Each getter
  // reads its member at call time, so a part reset later is seen as null.
  if (TSysFuncMan* funcs = form.ParamMan()->SysFuncs) {
    FuncHost_ = std::make_unique<TRuntimeFuncHost>(*this, form.Files(), form.MainWindow == nullptr);
    RegisterSysLibrary(*funcs, {[this] { return FuncHost_.get(); }, &Random_});
    RegisterHistoryFuncs(*funcs, [this] { return History_.get(); });
    RegisterDBFuncs(*funcs, [this] { return Tables_.get(); },
                    [this](std::string_view name, std::string& text) { return ReadGameText(name, text); });
    RegisterChoiceFuncs(*funcs, [this] { return Stage_.get(); });
    // Null once Saves_ has been reset, so the save functions see no title list.
    RegisterSaveFuncs(*funcs,
                      [this]() -> const TSaveTitleList* { return Saves_ != nullptr ? &Saves_->Titles() : nullptr; });
  }
  // Hooked before Create, so the system variables are answered while the project starts.
  form.ParamMan()->SysVarHost = SysVars_.get();
  // On failure the interpreter, seeds and messages hookup are skipped; CallMan_ stays null, so
  // RunInterpreter and FreeProject's closing page do nothing.
  if (!Project_->Create()) {
    form.StartFailed(Project_->LastError);
    run.TerminateRequested = true;
    return true;  // the project exists; it only failed to start
  }
  // The tile seed is the project's and exists only after Create; the cache and the wipes decode
  // with the same one.
  if (ImageCache_ != nullptr) ImageCache_->Seed = Project_->ImageTileSeed;
  Wipes_.Context.Seed = Project_->ImageTileSeed;
  Wipes_.Random = TWipeRandom(form.RandomSeed);
  Services_.Vars = form.ParamMan();
  // The runtime itself is passed as the interpreter's host, for pages, objects, saves and system
  // variables.
  CallMan_ = std::make_unique<TCallMan>(form.Files(), *form.ParamMan(), run, *this);
  // A restored message window and the history find their messages on the
  // scenario pages.
  Messages_.SetCalls(CallMan_.get());
  WordHost_.Vars = form.ParamMan();
  Calls_ = CallMan_.get();
  Saves_->Parts.Calls = CallMan_.get();
  Saves_->SaveToDisk = Project_->SaveToDisk;
  // A page that fails to start shows its exception text in a warning box, reports the failed start
  // and asks to end; CreateProject still returns true.
  try {
    CallMan_->StartPage(Project_->StartPage);
  } catch (const std::exception& e) {  // a page too old to play says so in its message
    form.Boxes().Show(e.what(), msg::kWarning, TMsgButtons::Ok, TMsgIcon::Warning);
    form.StartFailed(e.what());
    run.TerminateRequested = true;
  }
  // Either a failed start or the project's own request ends the run; neither clears the other.
  run.TerminateRequested = run.TerminateRequested || Project_->TerminateRequested;
  return true;
}

void TGameRuntime::TSpeechBridge::SpeakText(const std::string& text) {
  // The stage's text is CP932 and the output takes UTF-8; nothing is spoken while disabled or
  // without an output.
  if (Enabled && Output != nullptr) Output->Speak(cp932::ToUtf8(text));
}

bool TGameRuntime::SetSpeaking(bool on) {
  // The maker is tried only when speech is turned on and no output was set. It is cleared after
  // its one call, so a null result is not asked for again. With a null result Output stays null
  // and this and every later call return false.
  if (on && Speech_.Output == nullptr && SpeechMaker_) {
    OwnSpeech_ = SpeechMaker_();
    SpeechMaker_ = nullptr;  // asked once: no second warning
    Speech_.Output = OwnSpeech_.get();
  }
  Speech_.Enabled = on && Speech_.Output != nullptr;
  return Speech_.Enabled;
}

void TGameRuntime::InitStage() {
  ImageCache_ = std::make_unique<TBrioCollection>();
  // The project and the file manager come later; the cache asks them when
  // it decodes.
  ImageCache_->Knows = [this](std::string_view name) {
    if (Project_ != nullptr) return Project_->EnsureAvailable(name);
    return Form_ != nullptr && Form_->Files().Exists(name);
  };
  ImageCache_->Reader = [this](std::string_view name, TStream& out) {
    // Loads without an existence check, unlike the word host's reader, which answers false for a
    // missing file.
    if (Form_ != nullptr) Form_->Files().LoadToStream(out, name);
  };
  FontBackend_ = CreateFreeTypeFontBackend();
  Fonts_ = std::make_unique<TFontPixelManager>(*FontBackend_);
  WordHost_.Reader = [this](const std::string& name, TStream& out) {
    if (Form_ == nullptr || !Form_->Files().Exists(name)) return false;
    Form_->Files().LoadToStream(out, name);
    return true;
  };
  Services_.ImageCache = ImageCache_.get();
  Services_.CursorDevice = Cursors_;
  Services_.Files = &StageFiles_;
  Services_.Fonts = Fonts_.get();
  Services_.WordHost = &WordHost_;
  // Speech may be turned on later; the bridge says nothing while it is off.
  if (Speech_.Output != nullptr || SpeechMaker_) Services_.Speech = &Speech_;
  Wipes_.Context.Files = &StageFiles_;
  Wipes_.Context.Warn = [](const std::string& message) { ReportError(message); };
  Services_.Wipes = &Wipes_;
  // A motion film that cannot be read is reported; its control goes without.
  Motions_ = std::make_unique<TFilmMotionLoader>(StageFiles_, ImageCache_.get(), [](const std::string& message) { ReportError(message); });
  Services_.Motions = Motions_.get();
  Services_.Messages = &Messages_;
  Services_.MessagePages = &Messages_;
  // The history formats share the glyph cache, the word host and the page messages with the stage.
  History_ = std::make_unique<TOpalHistoryFormatManager>(TOpalHistoryContext{Fonts_.get(), &WordHost_, &Messages_});
  ReadMarks_ = std::make_unique<TOpalReadList>();
  Services_.History = History_.get();
  Services_.ReadMarks = ReadMarks_.get();
  Tables_ = std::make_unique<TDBManager>();
  Services_.Tables = Tables_.get();
  Services_.Random = &Random_;
  Services_.TextInput = &TextInput_;
  Stage_ = std::make_unique<TOpalBaseList>(Services_);
  // The component families are registered only after the stage exists, since each registers into
  // it.
  RegisterImageComponents(*Stage_);
  RegisterMessageComponents(*Stage_);
  RegisterNetComponents(*Stage_);
  RegisterFilmComponents(*Stage_);
  RegisterChoiceComponents(*Stage_);
  RegisterEffectComponents(*Stage_);
  RegisterInputComponents(*Stage_);
  RegisterSoundComponents(*Stage_);
  RegisterTimingComponents(*Stage_);
  RegisterVideoComponents(*Stage_);
}

// The sound managers over the game data. A frame-driven device stamps the
// mixes with the game clock, a device of its own with the system's.
void TGameRuntime::SoundInit() {
  // Without a stage or form no mixer is made and Services_.Mixer keeps its value.
  if (Stage_ == nullptr || Form_ == nullptr) return;
  TVrFileManager& files = Form_->Files();
  TSoundMixer::TSettings settings;
  settings.DirectSound = PlayerSettings().DirectSound;
  settings.DelayTime = PlayerSettings().DelayTime;
  settings.UseWMP = PlayerSettings().UseWMP;
  // The mapper and the synthesiser both play on the synthesiser; without a
  // sound font the sequencer runs silent.
  settings.MidiPorts = {"FluidSynth"};
  // Each MIDI output opens FluidSynth on the audio device. If that fails, the reason is dropped
  // and a silent output swallows every message, so sequencing goes on without sound.
  settings.MidiOutputs = [device = AudioDevice_](int32_t) -> std::unique_ptr<TMidiOut> {
    std::string why;
    if (std::unique_ptr<TMidiOut> out = OpenFluidMidiOut(device, why)) return out;
    struct TSilentMidiOut : TMidiOut {
      void Short(uint32_t) override {}
      void Long(const uint8_t*, size_t) override {}
    };
    return std::make_unique<TSilentMidiOut>();
  };
  TMsClock now;
  // No device or a frame-driven one stamps with the game clock. Otherwise the steady clock's
  // milliseconds are used, truncated to 32 bits.
  if (AudioDevice_ == nullptr || AudioDevice_->FrameDriven()) {
    now = [] { return RunState().GameTimeMs; };
  } else {
    now = [] {
      using namespace std::chrono;
      return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
  }
  Mixer_ = std::make_unique<TSoundMixer>(
      settings,
      [&files](const std::string& name) -> std::unique_ptr<TStream> {
        try {
          return files.OpenRangeStream(name);
        } catch (const EOpalError&) {
          return nullptr;
        }
      },
      AudioDevice_, std::move(now));
  Mixer_->Known = [&files](const std::string& name) { return files.Exists(name); };
  Services_.Mixer = Mixer_.get();
}

void TGameRuntime::SuspendMedia() {
  if (Mixer_ != nullptr) Mixer_->SuspendAll();
}

void TGameRuntime::ResumeMedia() {
  if (Mixer_ != nullptr) Mixer_->ResumeAll();
}

// The screen manager comes only with a positive project size; the stage then
// composes into its screen buffer, at its depth.
void TGameRuntime::MediaInit() {
  // Sound comes up even when the project has no size and no screen is made.
  SoundInit();
  if (Project_ == nullptr || Project_->Width <= 0 || Project_->Height <= 0 || Stage_ == nullptr) return;
  Screen_ = std::make_unique<TScreenManager>(Display_, Project_->Width, Project_->Height, Project_->FullScreenWidth,
                                             Project_->FullScreenHeight, FullScreenKind_);
  if (Form_ != nullptr) Form_->ScreenMan = Screen_.get();
  // Builds the stage's and cache's pixels at the new screen's depth.
  RecreatePixels();
}

void TGameRuntime::ReleasePixels() {
  if (Stage_ != nullptr) Stage_->ReleasePixels();
  if (ImageCache_ != nullptr) ImageCache_->ReleasePixels();
}

void TGameRuntime::RecreatePixels() {
  // Both the stage and the screen are required. The cache is redone before the stage, since the
  // stage's objects show the cache's frames.
  if (Stage_ == nullptr || Screen_ == nullptr) return;
  Stage_->BitCount = Screen_->ScreenBitCount;
  // The objects show the cache's frames: those are decoded again first.
  if (ImageCache_ != nullptr) {
    ImageCache_->ScreenBitCount = Screen_->ScreenBitCount;
    ImageCache_->RecreatePixels();
  }
  Services_.Screen = Screen_->ScreenBuffer.get();
  // A stage already at the screen size rebuilds its pixels in place. Otherwise, e.g. a stage at
  // 0×0 and a 640×480 screen, SetSize takes over.
  if (Stage_->Width() == Screen_->Width && Stage_->Height() == Screen_->Height) {
    Stage_->RecreatePixels();
  } else {
    Stage_->SetSize(Screen_->Width, Screen_->Height);
  }
}

void TGameRuntime::BeginInputFrame() {
  // The input step gets the frame's elapsed milliseconds, the same value AdvanceStage uses.
  if (Stage_ != nullptr && Form_ != nullptr) Stage_->InputStep(Form_->State().FrameDeltaMs);
}

void TGameRuntime::RunInterpreter() {
  if (CallMan_ != nullptr) CallMan_->RunStep();
}

void TGameRuntime::AdvanceStage() {
  if (Stage_ == nullptr || Form_ == nullptr) return;
  // What fails while the objects move is reported at the command the
  // interpreter stands at.
  const TSourcePosScope at(CallMan_ != nullptr ? CallMan_->Position() : TSourcePos{});
  Stage_->Update(Form_->State().FrameDeltaMs);
  // A negative delta becomes 0 before the unsigned cast, so -5 ms gives 0 rather than a huge
  // advance.
  if (Mixer_ != nullptr) Mixer_->Advance(static_cast<uint32_t>(std::max(0, Form_->State().FrameDeltaMs)));
}

bool TGameRuntime::ServiceSaveLoad() {
  // False without saves; otherwise the saves' own answer, with errors tagged at the interpreter's
  // command.
  if (Saves_ == nullptr) return false;
  const TSourcePosScope at(CallMan_ != nullptr ? CallMan_->Position() : TSourcePos{});
  return Saves_->ServiceRequests();
}

void TGameRuntime::RequestSave(int32_t slot, const std::string& caption, const std::string& page, int32_t index) {
  if (Saves_ != nullptr) Saves_->RequestSave(slot, caption, page, index);
}

void TGameRuntime::RequestLoad(int32_t slot) {
  if (Saves_ != nullptr) Saves_->RequestLoad(slot);
}

void TGameRuntime::ComposeAndPresent() {
  if (Stage_ == nullptr || Screen_ == nullptr || Services_.Screen == nullptr) return;
  // Draws first, then collects the changed rectangles, so the videos below are laid over a
  // finished frame.
  Stage_->Draw();
  std::vector<TRect> rects = Stage_->PresentRects();
  // The overlay step: overlaid videos go over the composed screen, at their
  // clipped rectangles, and are presented with it.
  for (const auto& obj : Stage_->Objects()) {
    if (obj->Kind() != LT_VIDEO) continue;
    // The cast relies on LT_VIDEO objects being TOpalVideo. An empty clipped rectangle adds
    // nothing to present.
    if (const TRect r = static_cast<TOpalVideo&>(*obj).DrawVideoOverlay(*Services_.Screen); !r.IsEmpty()) rects.push_back(r);
  }
  Screen_->Present(rects, {});
  // Cleared after presenting, so the next frame presents only what changes after this one.
  Stage_->ClearDirty();
}

bool TGameRuntime::PresentedPicture(TDIBX& out) {
  if (Screen_ == nullptr || Screen_->ScreenBuffer == nullptr) return false;
  // With nothing presented yet, the copy is a black 32-bit picture of the screen's size.
  if (!Display_.CopyPresented(out)) {
    out.SetSize(Screen_->Width, Screen_->Height, 32);
    out.Clear(0);
  }
  return true;
}

bool TGameRuntime::Screenshot(const std::string& path) {
  if (Screen_ == nullptr || Screen_->ScreenBuffer == nullptr) {
    // The path is converted from UTF-8 to CP932 for the message.
    ReportError("no screen to take " + cp932::FromUtf8(path) + " from");
    return false;
  }
  try {
    // What the window shows: black until something was presented.
    TDIBX presented;
    if (!Display_.CopyPresented(presented)) {
      presented.SetSize(Screen_->Width, Screen_->Height, 32);
      presented.Clear(0);
    }
    SavePng(presented, path);
  } catch (const std::exception& e) {
    ReportError(e.what());
    return false;
  }
  return true;
}

void TGameRuntime::MouseDown(TPointerButton button) {
  if (Stage_ == nullptr) return;
  static constexpr TMouseButton kButtons[] = {TMouseButton::Left, TMouseButton::Right, TMouseButton::Middle};
  // Indexes by the button's integer value, so it must be 0, 1 or 2 for Left, Right or Middle.
  Stage_->MouseDown(kButtons[static_cast<int>(button)]);
}

void TGameRuntime::MouseUp() {
  if (Stage_ != nullptr) Stage_->MouseUp();
}

void TGameRuntime::MouseMove(int32_t x, int32_t y) {
  if (Stage_ != nullptr) Stage_->MouseMove(x, y);
}

void TGameRuntime::WheelDown() {
  if (Stage_ != nullptr) Stage_->WheelDown();
}

void TGameRuntime::WheelUp() {
  if (Stage_ != nullptr) Stage_->WheelUp();
}

void TGameRuntime::KeyDown(int32_t code) {
  if (Stage_ != nullptr) Stage_->KeyDown(code);
}

void TGameRuntime::KeyUp(int32_t code) {
  if (Stage_ != nullptr) Stage_->KeyUp(code);
}

void TGameRuntime::TextInput(const std::string& cp932) {
  if (Stage_ != nullptr) Stage_->TextInput(cp932);
}

void TGameRuntime::Composition(const std::string& cp932, int32_t cursor, int32_t) {
  // The selection length is not passed on.
  if (Stage_ != nullptr) Stage_->Composition(cp932, cursor);
}

void TGameRuntime::TFormTextInput::SetTextInput(bool on) {
  if (Events != nullptr) Events->SetTextInput(on);
}

void TGameRuntime::TFormTextInput::SetTextInputRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  const TFormView* form = Runtime_.Form_;
  if (Events == nullptr) return;
  // Summed in 64 bits so adding the panel offset cannot overflow before ClampToInt32 narrows it.
  // The width and height pass unchanged.
  const int64_t left = int64_t{x} + (form != nullptr ? form->PanelLeft : 0);
  const int64_t top = int64_t{y} + (form != nullptr ? form->PanelTop : 0);
  Events->SetTextInputRect(ClampToInt32(left), ClampToInt32(top), w, h);
}

void TGameRuntime::ClearInput() {
  if (Stage_ != nullptr) Stage_->ClearInput();
}

// The read marks, the history formats, the stage, the image cache, each
// after its step. The windows keep no pointer into the marks or the
// history beyond their services.
void TGameRuntime::FreeStage() {
  Trace().Step("TextRead.Free");
  // Each part is dropped from the services before it is freed, so the services never point at a
  // freed object.
  Services_.ReadMarks = nullptr;
  ReadMarks_.reset();
  Trace().Step("TextHistoryFormats.Free");
  Services_.History = nullptr;
  History_.reset();
  Trace().Step("Bases.Free");
  // The stage goes before the image cache, since the stage's images release into it.
  Stage_.reset();
  Tables_.reset();
  // Resetting the whole services also drops the mixer and screen pointers; the mixer and screen
  // objects themselves live until MediaFinal.
  Services_ = TStageServices{};
  Trace().Step("BrioMan.Free");
  ImageCache_.reset();
}

void TGameRuntime::MediaFinal() {
  // The pointers are cleared before the objects are destroyed, so the form and services hold none
  // that dangle.
  Services_.Mixer = nullptr;
  Mixer_.reset();
  if (Form_ != nullptr) Form_->ScreenMan = nullptr;
  Services_.Screen = nullptr;
  Screen_.reset();
}

void TGameRuntime::FreeProject() {
  // A game whose load failed stops without its closing page.
  const bool load_failed = Saves_ != nullptr && Saves_->LoadFailed();
  // The closing page runs only with a project, an interpreter and a non-empty page name.
  // Termination is cleared for exactly one interpreter step and set again afterwards, even if the
  // page throws.
  if (Project_ != nullptr && CallMan_ != nullptr && !Project_->ClosingPage.empty() && !load_failed) {
    TRunState& run = Form_->State();
    try {
      CallMan_->StartPage(Project_->ClosingPage);
      run.TerminateRequested = false;
      CallMan_->RunStep();
    } catch (const std::exception& e) {
      ReportError(std::string("closing page: ") + e.what());
    }
    run.TerminateRequested = true;
  }
  // Status is saved before Saves_ and the interpreter go, while the parts it reads still exist.
  if (Saves_ != nullptr) Saves_->SaveStatus();
  Saves_.reset();
  // The host and message hookups are dropped before the interpreter is destroyed.
  if (Form_ != nullptr && Form_->ParamMan() != nullptr) Form_->ParamMan()->SysVarHost = nullptr;
  Calls_ = nullptr;
  Messages_.SetCalls(nullptr);
  CallMan_.reset();
  Project_.reset();
}

void TGameRuntime::TFormFiles::Load(std::string_view name, TStream& out) {
  if (Runtime_.Form_ != nullptr) Runtime_.Form_->Files().LoadToStream(out, name);
}

bool TGameRuntime::ReadGameText(std::string_view name, std::string& text) {
  // Only names the project can make available are read. Loading errors are reported and give
  // false, leaving text untouched.
  if (Form_ == nullptr || Project_ == nullptr || !Project_->EnsureAvailable(name)) return false;
  TMemoryStream s;
  try {
    Form_->Files().LoadToStream(s, name);
  } catch (const std::exception& e) {  // listed but unreadable: reported, and the table stays
    ReportError(e.what());
    return false;
  }
  text.assign(s.Bytes().begin(), s.Bytes().end());
  return true;
}

bool TGameRuntime::EnsureAvailable(std::string_view page) {
  return Project_ != nullptr && Project_->EnsureAvailable(page);
}

std::string TGameRuntime::ObjectNameById(uint64_t id) {
  // An id of 0 means no object and yields an empty name, as does an unknown id.
  const TOpalObject* obj = Stage_ != nullptr && id != 0 ? Stage_->ById(id) : nullptr;
  return obj != nullptr ? obj->Name() : std::string();
}

namespace {
// System-variable ids this file reads and writes.
constexpr uint8_t kSysFullScr = 26, kSysCGDither = 31, kSysDisplayModeCount = 37,
                  kSysDisplayModeIndex = 38, kSysTitle = 39;
}  // namespace

// @Year .. @Sec and @Week read one snapshot of the calendar per game-clock
// value, so they agree within a frame.
const TDateParts& TGameRuntime::DateSnapshot() {
  const uint32_t tick = Form_ != nullptr ? Form_->State().GameTimeMs : 0;
  // Recomputed only when the game clock moves. Two reads at 1000 ms share one snapshot; a read at
  // 1016 ms decodes again. A value that fails to decode gives a default TDateParts, and a runtime
  // with no form uses a fresh TCalendar.
  if (!HaveDate_ || tick != DateTick_) {
    const Extended now = Form_ != nullptr ? Form_->Calendar.Now(tick) : TCalendar().Now(tick);
    DateParts_ = DecodeDateValue(now).value_or(TDateParts{});
    DateTick_ = tick;
    HaveDate_ = true;
  }
  return DateParts_;
}

// The installed faces, sorted, CR LF between them; vertical faces ("@…")
// are left out, and a Japanese system lists only faces that cover Japanese.
std::string TGameRuntime::FontList(bool fixedOnly) {
  if (FontBackend_ == nullptr) return {};
  const bool japanese = Form_ != nullptr && Form_->JapaneseSystem;
  std::vector<std::string> names = fixedOnly ? FontBackend_->FixedFaceNames(japanese) : FontBackend_->FaceNames(japanese);
  // Sorting comes before filtering. {"B","@A","A"} sorts to {"@A","A","B"} and yields "A\r\nB".
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& n : names) {
    if (n.empty() || n[0] == '@') continue;
    if (!text.empty()) text += "\r\n";
    text += n;
  }
  return text;
}

// True when the id is one answered here; false leaves it to the caller. Without a part the
// fallbacks are 0, an empty string, mode index -1, or sound on.
bool TGameRuntime::ReadSysVar(uint8_t id, TSysValue& out) {
  constexpr uint8_t kSysScrWidth = 12, kSysScrHeight = 13, kSysPCTickCount = 15, kSysUpdateCount = 16;
  constexpr uint8_t kSysYear = 17, kSysMonth = 18, kSysDay = 19, kSysWeek = 20, kSysHour = 21, kSysMin = 22,
                    kSysSec = 23, kSysFonts = 24, kSysFixedFonts = 25;
  switch (id) {
    case kSysScrWidth: out.Int = Project_ != nullptr ? Project_->Width : 0; return true;
    case kSysScrHeight: out.Int = Project_ != nullptr ? Project_->Height : 0; return true;
    case kSysPCTickCount: {
      // A repeatable run's timer is the game clock.
      if (Form_ == nullptr || Form_->Calendar.Fixed()) {
        out.Int = Form_ != nullptr ? static_cast<int32_t>(Form_->State().GameTimeMs) : 0;
      } else {
        out.Int = static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch())
                                           .count());
      }
      return true;
    }
    case kSysUpdateCount: out.Int = Form_ != nullptr ? static_cast<int32_t>(Form_->State().FrameCounter) : 0; return true;
    case kSysYear: out.Int = DateSnapshot().Year; return true;
    case kSysMonth: out.Int = DateSnapshot().Month; return true;
    case kSysDay: out.Int = DateSnapshot().Day; return true;
    case kSysWeek: out.Int = DateSnapshot().Week; return true;
    case kSysHour: out.Int = DateSnapshot().Hour; return true;
    case kSysMin: out.Int = DateSnapshot().Min; return true;
    case kSysSec: out.Int = DateSnapshot().Sec; return true;
    case kSysFonts:
    case kSysFixedFonts: out.Str = FontList(id == kSysFixedFonts); return true;
    case kSysFullScr: out.Flag = Screen_ != nullptr && Screen_->FullScreenActive; return true;
    case kSysCGDither: out.Flag = ImageCache_ != nullptr && ImageCache_->DepthMode() != 0; return true;
    case kSysDisplayModeCount: out.Int = Screen_ != nullptr ? Screen_->ModeCount() : 0; return true;
    case kSysDisplayModeIndex: out.Int = Screen_ != nullptr ? Screen_->ChosenModeIndex : -1; return true;
    case kSysTitle: out.Str = Project_ != nullptr ? Project_->Title : ""; return true;
    case kSysSoundOn: out.Flag = Mixer_ == nullptr || Mixer_->SoundOn(); return true;
    case kSysMidiPort: out.Str = Mixer_ != nullptr ? Mixer_->Midi().CurrentPortName() : ""; return true;
    default: return false;
  }
}

int32_t TGameRuntime::SysArrayCount(uint8_t id) {
  // Only the MIDI port list has elements; other ids, or no mixer, give 0 elements and empty names.
  return id == kSysMidiPorts && Mixer_ != nullptr ? Mixer_->Midi().PortCount() : 0;
}

std::string TGameRuntime::SysStrAt(uint8_t id, int32_t index) {
  return id == kSysMidiPorts && Mixer_ != nullptr ? Mixer_->Midi().PortName(index) : "";
}

// True when the id is handled here, including read-only ids, whose writes are ignored.
bool TGameRuntime::WriteSysVar(uint8_t id, const TSysValue& value) {
  switch (id) {
    case kSysFullScr:
      // Runs inside the frame step that executes the write.
      if (Form_ != nullptr) Form_->SetFullScreen(value.Flag);
      return true;
    case kSysCGDither: {
      // A write that leaves the mode unchanged does nothing. A change marks bases 0 and 1 dirty,
      // so every object redraws at the new depth.
      const uint8_t mode = value.Flag ? 1 : 0;
      if (ImageCache_ == nullptr || ImageCache_->DepthMode() == mode) return true;
      ImageCache_->SetDepthMode(mode);
      if (Stage_ != nullptr)
        for (int32_t b = 0; b < 2; ++b) Stage_->BaseAt(b)->MarkAllDirty();
      return true;
    }
    case kSysDisplayModeIndex:
      // Any integer is kept (a negative one meaning none); the switch uses
      // only an index inside the mode list.
      if (Screen_ != nullptr) Screen_->ChosenModeIndex = value.Int < 0 ? -1 : value.Int;
      if (Form_ != nullptr) Form_->ApplyScreenMode();
      return true;
    case kSysSoundOn:
      // The mixer is touched only when the value actually changes.
      if (Mixer_ != nullptr && Mixer_->SoundOn() != value.Flag) Mixer_->SetSoundOn(value.Flag);
      return true;
    case kSysMidiPort:
      // The port named by the string is looked up, then selected by index.
      if (Mixer_ != nullptr) Mixer_->Midi().SelectPortIndex(Mixer_->Midi().SelectPort(value.Str));
      return true;
    case kSysMidiPorts:
    case kSysDisplayModeCount:
    case kSysTitle: return true;  // read only
    default: return false;
  }
}

void TGameRuntime::PostClose() {
  // Without a form the request is dropped.
  if (Form_ != nullptr) Form_->PostClose();
}

}  // namespace opal
