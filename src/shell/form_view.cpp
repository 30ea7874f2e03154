/*
 * Drives the form's life. FormCreate reads the settings, opens the data sources and builds the
 * variable table and the function dispatcher. InitializeRuntime then brings up the runtime parts
 * in a fixed order and places the window. FrameStep runs once per frame. FormClose or the
 * destructor tears everything down through FinalizeRuntime, which does its work only once. A
 * failure during start-up records a start failure and posts a close instead of throwing past
 * FormCreate.
 */
#include "shell/form_view.h"

#include <ctime>
#include <exception>
#include <sys/time.h>
#include <unistd.h>

#include "common/diagnostics.h"
#include "common/trace.h"
#include "platform/window.h"
#include "storage/data_sources.h"
#include "shell/game_ini.h"
#include "shell/screen_manager.h"

namespace opal {

namespace {

// ((hour * 60 + minute) * 60 + second) * 1000 + millisecond, local time.
uint32_t ClockSeed() {
  // Milliseconds since local midnight, so the seed stays below 86,400,000; 01:02:03.004 gives
  // ((1*60+2)*60+3)*1000+4 = 3,723,004.
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  std::tm local{};
  const time_t seconds = tv.tv_sec;
  ::localtime_r(&seconds, &local);
  return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 +
                               static_cast<int>(tv.tv_usec / 1000));
}

}  // namespace

TFormView::TFormView(TRunState& state, TVrFileManager& files, MessageBoxes& boxes, TRuntimeParts& parts)
    : State_(state), Files_(files), Boxes_(boxes), Parts_(parts) {}

TFormView::~TFormView() { FinalizeRuntime(); }

void TFormView::FormCreate(const TStartOptions& options) {
  // Everything up to and including the last '/'. With no '/', npos+1 wraps to 0 and the folder is
  // empty, which SpeechClick takes as nowhere to write game.ini.
  ExeFolder_ = options.Executable.substr(0, options.Executable.find_last_of('/') + 1);
  Args_ = options.Args;
  ::unlink((ExeFolder_ + "opalplay.log").c_str());
  RandomSeed = options.FixedClock ? 0 : ClockSeed();
  constexpr Extended kFixedClockStart = 36526;  // 2000-01-01T00:00:00
  // An explicit start wins over the fixed clock; with neither, Calendar keeps the value it already
  // holds.
  if (options.CalendarStart) {
    Calendar = TCalendar(*options.CalendarStart);
  } else if (options.FixedClock) {
    Calendar = TCalendar(kFixedClockStart);
  }
  // The settings already held serve as the fallback only for DelayTime, since ReadGameIni gives
  // the other keys fixed defaults.
  PlayerSettings() = ReadGameIni(ExeFolder_ + "game.ini", PlayerSettings());
  Files_.AddArchive("");  // source 0: the in-memory files (save slots)
  try {
    FindDataSources(Files_, options.Executable, options.Args);
  } catch (const std::exception& e) {
    // Returns before the variable table and dispatcher are made, so ParamMan() and SysFuncMan()
    // stay null after this failure.
    StartFailed(e.what());
    return;
  }
  ParamMan_ = std::make_unique<TParamCollection>();
  SysFuncMan_ = std::make_unique<TSysFuncMan>();
  // FinalizeRuntime clears this pointer before it frees the dispatcher.
  ParamMan_->SysFuncs = SysFuncMan_.get();
  ParamMan_->CreateSystemVars();
  try {
    InitializeRuntime();
  } catch (const std::exception& e) {
    Boxes_.Show(e.what(), "", TMsgButtons::Ok, TMsgIcon::Warning);
    StartFailed(e.what());
  }
  // CreateProject may have set TerminateRequested; the close is posted only after every start-up
  // step has run.
  if (State_.TerminateRequested) PostClose();
}

void TFormView::StartFailed(const std::string& why) {
  // An empty reason is replaced, so StartFailure() is non-empty after any failure, however it was
  // reported.
  if (StartFailure_.empty()) StartFailure_ = why.empty() ? std::string("the game cannot start") : why;
  PostClose();
}

void TFormView::InitializeRuntime() {
  Trace().Step("DXSound.Initialize");
  // A sound failure is reported and start-up goes on without it.
  if (PlayerSettings().DirectSound) {
    try {
      Parts_.InitSound();
    } catch (const std::exception& e) {
      // The other sound output paths take over.
      ReportError(std::string("sound output: ") + e.what());
    }
  }
  Trace().Step("OpalInitialize");
  Parts_.InitStage();
  Trace().Step("TProject.Create");
  // FrameStep does nothing while this is false.
  HasProject = Parts_.CreateProject(*this);
  Trace().Step("MediaInit");
  Parts_.MediaInit();
  Trace().Step("OpalInitColor");
  Parts_.InitColor();
  PlaceWindow();
}

// The client area holds the stage below the toolbar strip; the window is
// centred in the work area and the panel placed under the strip.
void TFormView::PlaceWindow() {
  if (ScreenMan == nullptr) return;
  PanelWidth = ScreenMan->Width;
  PanelHeight = ScreenMan->Height;
  if (MainWindow == nullptr) return;
  // The client height adds the toolbar strip, so the panel keeps the screen manager's full size
  // below it.
  MainWindow->SetClientSize(PanelWidth, PanelHeight + MainWindow->DockHeight());
  MainWindow->CenterOnWorkArea();
  // A 1920x1080 client and a 640x480 panel in full screen give left 640 and top 300; in a window,
  // top is the strip's height.
  PanelLeft = (MainWindow->ClientWidth() - PanelWidth) / 2;
  PanelTop = ScreenMan->FullScreenActive ? (MainWindow->ClientHeight() - PanelHeight) / 2 : MainWindow->DockHeight();
  MainWindow->PlacePanel(PanelLeft, PanelTop, PanelWidth, PanelHeight);
}

void TFormView::FrameStep() {
  if (!HasProject) return;
  Files_.Housekeeping();
  Parts_.BeginInputFrame();
  if (LogoDone) {
    Parts_.RunInterpreter();
  } else {
    Parts_.RunLogo(*this);
  }
  // A run step that asked to end stops the frame before the stage advances or the frame is
  // counted.
  if (State_.TerminateRequested) return;
  Parts_.AdvanceStage();
  ++State_.FrameCounter;
  // A load sets SkipDraw to 1, which the check below spends at once, so the frame that loaded is
  // not drawn.
  if (Parts_.ServiceSaveLoad()) SkipDraw = 1;
  if (SkipDraw >= 1) {
    --SkipDraw;
    return;
  }
  // A divisor of 0 or less counts as 1; with 3, DrawPhase runs 1, 2, 0, so every third counted
  // frame is drawn.
  const int32_t divisor = State_.DrawDivisor > 0 ? State_.DrawDivisor : 1;
  DrawPhase = (DrawPhase + 1) % divisor;
  if (DrawPhase != 0) return;
  Parts_.ComposeAndPresent();
}

void TFormView::FormClose() {
  State_.TerminateRequested = true;
  FinalizeRuntime();
  Trace().Step("FormClose");
}

void TFormView::FinalizeRuntime() {
  // The destructor calls this after FormClose has, so the guard keeps the parts from being freed
  // twice.
  if (Finalized_) return;
  Finalized_ = true;
  Trace().Step("Project.Free");
  if (HasProject) Parts_.FreeProject();
  HasProject = false;
  Trace().Step("SysFuncMan.Free");
  // The collection's pointer goes first so it never points at a freed dispatcher; the dispatcher
  // is freed before the collection.
  if (ParamMan_) ParamMan_->SysFuncs = nullptr;
  SysFuncMan_.reset();
  Trace().Step("ParamMan.Free");
  ParamMan_.reset();
  Trace().Step("OpalFinalize");
  Parts_.FreeStage();
  Trace().Step("MediaFinal");
  Parts_.MediaFinal();
}

}  // namespace opal
