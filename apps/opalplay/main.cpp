// opalplay: the player. The game's command line (no argument: the
// executable's folder; /config: the settings dialog; otherwise the data
// folder and archives), plus options that start with "--".
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/cp932.h"
#include "common/diagnostics.h"
#include "common/error.h"
#include "common/run_state.h"
#include "common/trace.h"
#include "expr/value_text.h"
#include "platform/clock.h"
#include "platform/event_source.h"
#include "platform/input_script.h"
#include "platform/message_boxes.h"
#include "media/wave_writer.h"
#include "platform/audio_device.h"
#include "platform/sdl_audio_device.h"
#include "platform/sdl_cursors.h"
#include "platform/sdl_message_boxes.h"
#include "platform/sdl_screen.h"
#include "platform/system_locale.h"
#include "platform/ui_font.h"
#include "raster/dibx.h"
#include "raster/png_writer.h"
#include "expr/date_value.h"
#include "shell/config_dialog.h"
#include "shell/form_config.h"
#include "shell/form_view.h"
#include "platform/speech_output.h"
#include "shell/game_ini.h"
#include "shell/game_runtime.h"
#include "stage/base_list.h"
#include "shell/instance_lock.h"
#include "shell/loop_thread.h"
#include "storage/atomic_file.h"
#include "storage/disk_path.h"
#include "storage/resources.h"

namespace opal {
extern const unsigned char kMadeWithArchive[];
extern const unsigned long kMadeWithArchiveSize;
}  // namespace opal

namespace {

using namespace opal;

// Written to stdout by --help, which then ends the run with exit code 0 before any other argument
// is checked.
void Usage(FILE* out) {
  std::fprintf(out,
               "usage: opalplay [OPTIONS] [DATA_FOLDER] [ARCHIVE...]\n"
               "  --headless          no window and no sound device\n"
               "  --fixed-clock[=MS]  every frame lasts exactly MS ms (default 15); nothing sleeps\n"
               "  --date YYYY-MM-DDTHH:MM:SS  the calendar starts there and follows the game clock\n"
               "  --frames N          stop after N frames with exit code 0\n"
               "  --trace FILE        write the script trace and the start-up and shut-down steps\n"
               "  --dump-vars FILE    write the variable table at exit, a line a variable\n"
               "  --strict            end the run at the first run-time script error (exit code 3)\n"
               "  --input FILE        timed mouse, key, text, focus and message-box input (docs/input-script.md)\n"
               "  --screenshot FILE   write the screen as a PNG at exit, or at each --screenshot-at\n"
               "  --screenshot-at N   frame N (repeatable; with several, FILE gets -N before .png)\n"
               "  --screen-depth N    report a desktop of N = 15, 16 or 32 bits per pixel\n"
               "  --audio-out FILE    write what the sound output played as a 44 100 Hz 16-bit stereo WAV\n"
               "                      at exit (the sound is recorded on the frame clock instead of heard)\n"
               "  --cdrom DIR         a folder that stands for a disc in a CD-ROM drive (repeatable;\n"
               "                      OPAL_CDROM may list more, separated by ':')\n"
               "  --save-dir DIR      keep save.dat in DIR (default: the game's folder, or below\n"
               "                      $XDG_DATA_HOME/opal/ when that folder cannot be written)\n"
               "  --scale N           open the window at N times the game's size (1 to 16); without it the\n"
               "                      window opens at its last size (game.ini [Player] WindowWidth and\n"
               "                      WindowHeight), which a resize by hand sets\n"
               "  --integer-scale     show the game at whole multiples of its size only\n"
               "  --filter nearest|linear  how a scaled picture is filtered (default linear)\n"
               "  --exclusive-fullscreen  full screen switches the display to the game's mode; without it\n"
               "                      full screen keeps the desktop's resolution and scales the game\n"
               "                      (Alt+Enter or the toolbar's button switch it)\n"
               "  --speak             speak each message page as it starts and the choice under the\n"
               "                      pointer (speech-dispatcher; headless runs write speak: lines\n"
               "                      to the trace instead); game.ini's [Player] Speak=1, which the\n"
               "                      settings' speech item sets, turns it on as well\n"
               "  --help, --version\n"
               "Run-time errors are written to stderr as \"opalplay: PAGE(LINE): message\" and to the\n"
               "trace as \"warn PAGE(LINE): message\"; the game goes on unless --strict is given.\n"
               "Exit codes: 0 a normal end, 1 the game could not start or failed, 2 a usage error,\n"
               "3 a script error under --strict.\n");
}

// Filled by ParseOptions and only read afterwards. A repeated single-valued option keeps its last
// value. CdRoots and ScreenshotAt collect every occurrence, and CdRoots holds the OPAL_CDROM
// folders ahead of those given with --cdrom.
struct TOptions {
  bool Headless = false;
  bool Strict = false;
  bool Speak = false;
  // Run takes max(1, Scale) as the first scale factor, and it reads the remembered window size
  // only while this is 0.
  int32_t Scale = 0;  // 0: the remembered size, or 1
  bool IntegerScale = false, LinearFilter = true, ExclusiveFullScreen = false;
  // Also sets how far the recording sound output moves on each frame; with 0 it moves by the run
  // state's frame delta instead.
  uint32_t FixedClockMs = 0;  // 0: the system clock
  std::optional<opal::Extended> CalendarStart;
  // Compared with the count of frame steps taken, so --frames 3 allows at most three steps.
  long long Frames = -1;      // -1: no limit
  std::string TracePath, DumpVarsPath, ScreenshotPath, InputPath, AudioOutPath;
  // Frame numbers counted from 1, because the counter rises before each check. With two or more
  // entries, ScreenshotName adds -N to the file name.
  std::vector<long long> ScreenshotAt;
  int32_t ScreenDepth = 0;  // 0: the display's own
  std::vector<std::string> CdRoots, Args;
  std::string SaveDir;  // empty: the game's folder, or the user's own
};

// Accepts only a whole decimal number that is not negative. "12x" fails because end stops at 'x',
// "" fails because end equals text, "-3" fails the sign test, and an overflow fails through ERANGE
// in errno.
bool ParseCount(const char* text, long long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && out >= 0;
}

// Returns an exit code when the command line ends the run, -1 to go on.
int ParseOptions(int argc, char** argv, TOptions& o) {
  // Splits the list at ':' and skips empty pieces. For "a::b:" this adds "a" and "b": the piece
  // between the two colons and the end after the last colon give colon == at and are skipped. The
  // loop runs while at <= size, so a last piece with no colon after it is kept.
  if (const char* env = std::getenv("OPAL_CDROM")) {
    const std::string list = env;
    for (size_t at = 0; at <= list.size();) {
      const size_t colon = std::min(list.find(':', at), list.size());
      if (colon > at) o.CdRoots.push_back(list.substr(at, colon - at));
      at = colon + 1;
    }
  }
  // Options and operands may be mixed freely. Anything that does not start with "--", including
  // "/config", "-" or "-x", is kept as an operand in its order.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Taken before any ++i, so an option checks that its value exists before it consumes the next
    // argument.
    const bool has_next = i + 1 < argc;
    // Names the option as written together with the reason, and returns the usage exit code 2.
    auto fail = [&](const char* why) {
      std::fprintf(stderr, "opalplay: %s %s\n", a.c_str(), why);
      return 2;
    };
    long long n = 0;
    if (a == "--help") {
      Usage(stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("opalplay %s\n", OPAL_VERSION);
      return 0;
    } else if (a == "--headless") {
      o.Headless = true;
    } else if (a == "--strict") {
      o.Strict = true;
    } else if (a == "--speak") {
      o.Speak = true;
    } else if (a == "--scale") {
      // A failed value ends parsing at once, so the index moved by ++i is never used again.
      if (!has_next || !ParseCount(argv[++i], n) || n < 1 || n > 16) return fail("needs a factor of 1 to 16");
      o.Scale = static_cast<int32_t>(n);
    } else if (a == "--integer-scale") {
      o.IntegerScale = true;
    } else if (a == "--filter") {
      // A missing value becomes "", which fails the check below in the same way a wrong word does.
      const std::string f = has_next ? argv[++i] : "";
      if (f != "nearest" && f != "linear") return fail("needs nearest or linear");
      o.LinearFilter = f == "linear";
    } else if (a == "--exclusive-fullscreen") {
      o.ExclusiveFullScreen = true;
    } else if (a == "--fixed-clock") {
      // The bare form uses the 15 ms default that Usage names.
      o.FixedClockMs = 15;
    } else if (a.rfind("--fixed-clock=", 0) == 0) {
      // The offset 14 skips the text "--fixed-clock=", so "--fixed-clock=40" gives 40 ms. Only 1
      // to 299 is accepted.
      if (!ParseCount(a.c_str() + 14, n) || n < 1 || n >= 300) return fail("needs a frame length of 1 to 299 ms");
      o.FixedClockMs = static_cast<uint32_t>(n);
    } else if (a == "--date") {
      if (!has_next) return fail("needs a date YYYY-MM-DDTHH:MM:SS");
      // An empty optional from the parser means the text was not a usable date.
      o.CalendarStart = opal::ParseCalendarDate(argv[++i]);
      if (!o.CalendarStart) return fail("needs a date YYYY-MM-DDTHH:MM:SS");
    } else if (a == "--frames") {
      if (!has_next || !ParseCount(argv[++i], n)) return fail("needs a number of frames");
      o.Frames = n;
    } else if (a == "--trace" || a == "--dump-vars" || a == "--screenshot" || a == "--input" ||
               a == "--audio-out") {
      // The chained conditional picks which path receives the value; --screenshot is the remaining
      // case.
      if (!has_next) return fail("needs a file name");
      (a == "--trace"       ? o.TracePath
       : a == "--dump-vars" ? o.DumpVarsPath
       : a == "--input"     ? o.InputPath
       : a == "--audio-out" ? o.AudioOutPath
                            : o.ScreenshotPath) = argv[++i];
    } else if (a == "--screenshot-at") {
      if (!has_next || !ParseCount(argv[++i], n)) return fail("needs a frame number");
      o.ScreenshotAt.push_back(n);
    } else if (a == "--screen-depth") {
      if (!has_next || !ParseCount(argv[++i], n) || (n != 15 && n != 16 && n != 32)) return fail("needs 15, 16 or 32");
      o.ScreenDepth = static_cast<int32_t>(n);
    } else if (a == "--cdrom") {
      if (!has_next) return fail("needs a folder");
      o.CdRoots.push_back(argv[++i]);
    } else if (a == "--save-dir") {
      if (!has_next) return fail("needs a folder");
      o.SaveDir = argv[++i];
    } else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr, "opalplay: unknown option %s (see opalplay --help)\n", a.c_str());
      return 2;
    } else {
      o.Args.push_back(a);
    }
  }
  // -1 tells main that the command line parsed and the game should run.
  return -1;
}

// readlink does not add a terminator, so the string is built from the returned length. Any failure
// gives "", and then the callers' substr(0, npos + 1) yields "", so game.ini is looked for in the
// current folder.
std::string ExecutablePath() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
}

// The single-instance key names the data folder as written, made absolute
// so that two spellings of one folder meet.
std::string InstanceFolder(const TOptions& o, const std::string& exe) {
  // Without operands, the key is the executable's folder with its trailing slash:
  // "/opt/g/opalplay" gives "/opt/g/".
  const std::string folder = o.Args.empty() ? exe.substr(0, exe.find_last_of('/') + 1) : o.Args[0];
  // realpath with a null buffer allocates the result, which is freed below. If it fails, for
  // example on a folder that does not exist, the text as given becomes the key.
  char* real = ::realpath(folder.c_str(), nullptr);
  if (real == nullptr) return folder;
  std::string out = real;
  std::free(real);
  return out;
}

// FILE.png, or FILE-N.png when several frames are asked for.
std::string ScreenshotName(const TOptions& o, long long frame) {
  // A single --screenshot-at, or none, uses the path unchanged. With several, "shots/a.png" at
  // frame 10 becomes "shots/a-10.png". For "shots.d/a" the only dot comes before the last slash,
  // so the result is "shots.d/a-10".
  if (o.ScreenshotAt.size() <= 1) return o.ScreenshotPath;
  const std::string& p = o.ScreenshotPath;
  const size_t dot = p.rfind('.');
  const size_t slash = p.rfind('/');
  const size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : p.size();
  return p.substr(0, at) + "-" + std::to_string(frame) + p.substr(at);
}

// Replaces the file through the atomic writer; a failure is reported here,
// naming the file and the cause.
bool WriteText(const std::string& path, const std::string& text) {
  // Only EOpalError is handled here; any other exception reaches main's handler, which reports it
  // and returns 1.
  try {
    opal::WriteFileAtomic(path, text);
    return true;
  } catch (const opal::EOpalError& e) {
    std::fprintf(stderr, "opalplay: %s\n", e.what());
    return false;
  }
}

// The settings dialog of /config: game.ini in the executable's folder,
// shown in a window of its own (or driven by the input script alone).
int RunConfig(const std::string& exe, const TOptions& o, const TInputScript& script, TSdlScreen* window,
              EventSource& events) {
  TScriptedMessageBoxes scripted;
  TSdlMessageBoxes windowBoxes;
  // Answers go to the window's boxes when there is a window, else to the scripted ones; the
  // script's answers feed whichever is used.
  MessageBoxes& boxes = window != nullptr ? static_cast<MessageBoxes&>(windowBoxes) : scripted;
  (window != nullptr ? windowBoxes.Answers : scripted.Answers) = script.Answers;
  // The settings file sits in the executable's folder, as in Run.
  TFormConfig form(exe.substr(0, exe.find_last_of('/') + 1) + "game.ini", boxes);
  form.FormCreate();
  TConfigDialog dialog(form);
  std::unique_ptr<TUiFont> font = TUiFont::Open(cp932::FromUtf8("ＭＳ Ｐゴシック"), 12);
  TDIBX canvas;
  // The canvas has exactly the dialog's fixed size at 32 bits, which also makes it the picture
  // that screenshots save.
  canvas.SetSize(TConfigDialog::kWidth, TConfigDialog::kHeight, 32);
  if (window != nullptr) {
    window->SetTitle(TConfigDialog::Caption());
    window->ShowToolbar(false);
    window->PlacePanel(0, 0, TConfigDialog::kWidth, TConfigDialog::kHeight);
    window->SetClientSize(TConfigDialog::kWidth, TConfigDialog::kHeight);
    window->CenterOnWorkArea();
    window->Show();
  }
  std::unique_ptr<Clock> clock;
  if (o.FixedClockMs > 0) {
    clock = std::make_unique<TFixedClock>(o.FixedClockMs);
  } else {
    clock = std::make_unique<TSystemClock>();
  }
  int code = 0;
  // Wake-ups are counted from 1. The loop ends when the form closes or after Frames wakes; with
  // Frames at 0 it never runs.
  for (long long wakes = 1; form.IsOpen && (o.Frames < 0 || wakes <= o.Frames); ++wakes) {
    // Called before polling so that script events timed by wake-ups are released for this one.
    events.BeginWake();
    for (TInputEvent e; events.Poll(e);) dialog.HandleInput(e);
    // The dialog is painted and shown only after something marked it dirty, and the whole canvas
    // is presented each time.
    if (dialog.Dirty) {
      dialog.Paint(canvas, font.get());
      dialog.Dirty = false;
      if (window != nullptr) {
        window->Present(canvas, TRect{0, 0, TConfigDialog::kWidth, TConfigDialog::kHeight});
        window->Flush();
      }
    }
    // Here only the wake-ups listed by --screenshot-at are saved. A --screenshot without them
    // writes nothing in the settings dialog, and a listed wake-up that is never reached is not
    // reported.
    if (!o.ScreenshotPath.empty() &&
        std::find(o.ScreenshotAt.begin(), o.ScreenshotAt.end(), wakes) != o.ScreenshotAt.end()) {
      try {
        SavePng(canvas, ScreenshotName(o, wakes));
      } catch (const std::exception& e) {
        std::fprintf(stderr, "opalplay: %s\n", e.what());
        // A failed picture sets the exit code to 1, but the dialog keeps running.
        code = 1;
      }
    }
    clock->WaitMs(TLoopThread::kFrameMs);
  }
  return code;
}

// The order matters. The instance lock comes first, so a second player leaves before it touches
// the trace or the window. The trace and diagnostics are then installed globally, and every later
// return clears the trace before the TFileTrace is destroyed.
int Run(const TOptions& o) {
  const std::string exe = ExecutablePath();
  TInstanceLock lock;
  switch (lock.Acquire(TInstanceLock::Key(InstanceFolder(o, exe)))) {
    case TInstanceLock::TResult::Acquired: break;
    // Another player already holds this game's folder, so this run ends quietly with exit code 0.
    case TInstanceLock::TResult::HeldElsewhere: return 0;  // another player runs this game
    case TInstanceLock::TResult::Unavailable:
      std::fprintf(stderr, "opalplay: no lock folder for the single-instance check; starting anyway\n");
      break;
  }
  std::unique_ptr<TFileTrace> trace;
  if (!o.TracePath.empty()) trace = std::make_unique<TFileTrace>(o.TracePath);
  SetTrace(trace.get());
  // Run-time errors: once each on stderr and as a warn line in the trace.
  TStreamDiagnostics diagnostics(stderr, "opalplay", true);
  SetDiagnostics(&diagnostics);
  // Declared after diagnostics, so its destructor clears the global pointer before diagnostics is
  // destroyed, on any way out of Run.
  struct TUnset {
    ~TUnset() { SetDiagnostics(nullptr); }
  } unset_diagnostics;
  // Checked at each wake-up and again at the end, where it turns a run that is otherwise
  // successful into exit code 3.
  const auto strict_stop = [&] { return o.Strict && diagnostics.Count() > 0; };

  TInputScript script;
  if (!o.InputPath.empty()) {
    try {
      script = TInputScript::Load(o.InputPath);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "opalplay: %s\n", e.what());
      SetTrace(nullptr);
      // An unreadable input script counts as a usage error, which gives exit code 2.
      return 2;
    }
  }
  // A window when a display can be had, else a headless run.
  std::unique_ptr<TSdlScreen> window;
  if (!o.Headless) {
    std::string why;
    window = TSdlScreen::Create(why);
    if (window == nullptr) std::fprintf(stderr, "opalplay: no window (%s); running without one\n", why.c_str());
  }
  const std::string ini_path = exe.substr(0, exe.find_last_of('/') + 1) + "game.ini";
  if (window != nullptr) {
    TSdlScreen::TScaling scaling;
    scaling.Linear = o.LinearFilter;
    scaling.IntegerSteps = o.IntegerScale;
    scaling.FirstScale = std::max(1, o.Scale);
    // The remembered size applies only without --scale and outside the settings dialog.
    // CompareText matches "/config" case-insensitively, as the check below does.
    if (o.Scale == 0 && (o.Args.empty() || cp932::CompareText(o.Args[0], "/config") != 0)) {
      if (const std::optional<TWindowSize> last = ReadWindowSize(ini_path)) {
        scaling.FirstWidth = last->Width;
        scaling.FirstHeight = last->Height;
      }
    }
    window->SetScaling(scaling);
  }
  // The input: the script's over the window's when there is a window
  // (script events take the way a person's input takes), else the
  // script's alone. Script events are timed by wake-ups of the loop.
  TScriptedEvents events(script, window.get());
  if (!o.Args.empty() && cp932::CompareText(o.Args[0], "/config") == 0) {
    const int rc = RunConfig(exe, o, script, window.get(), events);
    SetTrace(nullptr);
    return rc;
  }
  THeadlessDisplay headless;
  // A --screen-depth value applies to the headless display and to the window alike.
  if (o.ScreenDepth != 0) {
    headless.Desktop = DisplayFormatOfDepth(o.ScreenDepth);
    if (window != nullptr) window->SetDesktopDepth(o.ScreenDepth);
  }
  Display& display = window != nullptr ? static_cast<Display&>(*window) : headless;
  TScriptedMessageBoxes scripted;
  TSdlMessageBoxes windowBoxes;
  MessageBoxes& boxes = window != nullptr ? static_cast<MessageBoxes&>(windowBoxes) : scripted;
  (window != nullptr ? windowBoxes.Answers : scripted.Answers) = script.Answers;

  TRunState& state = RunState();
  TVrFileManager files(o.CdRoots);
  // The sound output: the system's with a window, else (and for
  // --audio-out) a recording one that plays on the frame clock.
  std::unique_ptr<TSdlAudioDevice> speaker;
  // The system's sound output is opened only when there is a window and no --audio-out. In every
  // other case the recorder below becomes the audio device.
  if (window != nullptr && o.AudioOutPath.empty()) {
    std::string why;
    speaker = TSdlAudioDevice::Open(why);
    if (speaker == nullptr) std::fprintf(stderr, "opalplay: no sound output (%s); running silent\n", why.c_str());
  }
  TRecordingAudioDevice recorder(!o.AudioOutPath.empty());
  TGameRuntime parts(display);
  parts.SetFullScreenKind(o.ExclusiveFullScreen ? TFullScreenKind::Exclusive : TFullScreenKind::Desktop);
  // Speech: the desktop's service with a window, the trace without one,
  // made when speech is first turned on (--speak, game.ini's [Player]
  // Speak=1, or the settings item).
  const bool headless_speech = window == nullptr;
  // The lambda captures only a bool, so it stays usable whenever the runtime first turns speech
  // on.
  parts.SetSpeechMaker([headless_speech]() -> std::unique_ptr<SpeechOutput> {
    std::unique_ptr<SpeechOutput> speech;
    if (!headless_speech) {
      speech = MakeDesktopSpeech();
      std::string why;
      // A speech service that will not open gives no speech output, and the game goes on.
      if (!speech->Open(why)) {
        std::fprintf(stderr, "opalplay: no speech (%s); the game goes on without it\n", why.c_str());
        return nullptr;
      }
    } else {
      auto traced = std::make_unique<TRecordingSpeech>();
      // The speech text arrives as UTF-8 and is converted to code page 932 before it is written to
      // the trace.
      traced->OnSpeak = [](const std::string& utf8) { Trace().Line("speak: " + cp932::FromUtf8(utf8)); };
      speech = std::move(traced);
    }
    speech->SetLanguage("ja");
    return speech;
  });
  TIniFile settings;
  settings.Load(ini_path);
  const bool speak_at_start = o.Speak || settings.ReadBool("Player", "Speak", false);
  parts.SetSaveFolder(o.SaveDir);
  parts.SetAudioDevice(speaker != nullptr ? static_cast<AudioDevice*>(speaker.get()) : &recorder);
  TSdlCursors cursors;
  if (window != nullptr) {
    parts.SetCursors(&cursors);
    // Game controllers: the D-pad and the accept and cancel buttons send
    // keys while a menu or a control has the focus.
    std::vector<std::string> problems;
    // Problems in the pad mapping are printed as warnings; the game still starts.
    window->Gamepads().Mapping = ReadPadMapping(exe.substr(0, exe.find_last_of('/') + 1) + "game.ini", &problems);
    for (const std::string& p : problems) std::fprintf(stderr, "opalplay: %s\n", p.c_str());
    // Pad buttons count as focused input only while the stage exists and some control holds the
    // focus.
    window->Gamepads().FocusTaken = [&parts] { return parts.Stage() != nullptr && parts.Stage()->Focus.Get() != nullptr; };
  }
  parts.SetEventSource(&events);
  int code = 0;
  long long frames = 0;
  {
    // The form lives in an inner scope, so FormClose and its destruction happen before the window
    // size is written.
    TFormView form(state, files, boxes, parts);
    form.MainWindow = window.get();
    // With no logo, the form starts as if the logo had already been shown.
    form.LogoDone = !TGameRuntime::HasLogo();
    form.JapaneseSystem = SystemLanguageIsJapanese();
    form.Speaking = parts.SetSpeaking(speak_at_start);
    TStartOptions start;
    start.Executable = exe;
    start.Args = o.Args;
    start.FixedClock = o.FixedClockMs > 0;
    start.CalendarStart = o.CalendarStart;
    form.FormCreate(start);
    if (window != nullptr) {
      window->SetTitle(parts.Title());
      window->Show();
    }
    // FormCreate may already ask to close, for instance when the game cannot start; then no frame
    // runs, but the outputs at exit are still written.
    if (!form.CloseRequested()) {
      std::unique_ptr<Clock> clock;
      if (o.FixedClockMs > 0) {
        clock = std::make_unique<TFixedClock>(o.FixedClockMs);
      } else {
        clock = std::make_unique<TSystemClock>();
      }
      TLoopThread loop(state);
      form.LoopThread = &loop;
      // Every wake-up of the loop (a frame while the game is active) takes
      // the input that waits, before the wait.
      auto pump = [&] {
        events.BeginWake();
        for (TInputEvent e; events.Poll(e);) form.HandleInput(e);
      };
      // The first callback runs on every wake-up. It takes the waiting input before deciding
      // whether to go on, and any of the end conditions stops the loop. The second callback is one
      // frame step.
      loop.Run(
          *clock,
          [&] {
            pump();
            return !state.TerminateRequested && !form.CloseRequested() && !strict_stop() &&
                   (o.Frames < 0 || frames < o.Frames);
          },
          [&] {
            // Counted before the screenshot check, so the first frame is frame 1.
            ++frames;
            form.FrameStep();
            // Without a fixed clock, a negative frame delta is clamped to 0, so the recorder never
            // moves backwards.
            recorder.Advance(o.FixedClockMs > 0 ? o.FixedClockMs : static_cast<uint32_t>(std::max(0, state.FrameDeltaMs)));
            if (!o.ScreenshotPath.empty() &&
                std::find(o.ScreenshotAt.begin(), o.ScreenshotAt.end(), frames) != o.ScreenshotAt.end() &&
                !parts.Screenshot(ScreenshotName(o, frames))) {
              code = 1;
            }
          });
      // Cleared because the loop object ends with this block while the form lives on.
      form.LoopThread = nullptr;
    }
    // A --screenshot without --screenshot-at takes one picture at exit, even when no frame ran.
    if (!o.ScreenshotPath.empty() && o.ScreenshotAt.empty() && !parts.Screenshot(o.ScreenshotPath)) code = 1;
    // Each requested frame beyond the last frame reached is reported. For example, --frames 5 with
    // --screenshot-at 8 prints a message and sets exit code 1.
    for (const long long at : o.ScreenshotAt) {
      if (o.ScreenshotPath.empty() || at <= frames) continue;
      std::fprintf(stderr, "opalplay: the run ended after frame %lld, before --screenshot-at %lld\n", frames, at);
      code = 1;
    }
    // A form without a variable table writes no dump and reports no error.
    if (!o.DumpVarsPath.empty() && form.ParamMan() != nullptr &&
        !WriteText(o.DumpVarsPath, DescribeVariables(*form.ParamMan()))) {
      code = 1;
    }
    if (!o.AudioOutPath.empty() && !WriteText(o.AudioOutPath, WaveFileBytes(recorder.Samples()))) code = 1;
    // A start failure is reported after the other outputs at exit have been written, and it sets
    // exit code 1.
    if (!form.StartFailure().empty()) {
      std::fprintf(stderr, "opalplay: cannot start the game: %s\n", cp932::ToUtf8(form.StartFailure()).c_str());
      code = 1;
    }
    form.FormClose();
  }
  // A size the user gave the window is where it opens next time.
  if (window != nullptr && window->UserResized()) {
    std::string why;
    if (!WritePlayerKeys(ini_path, {{"WindowWidth", window->WindowedWidth()}, {"WindowHeight", window->WindowedHeight()}},
                         &why))
      std::fprintf(stderr, "opalplay: the window size is not remembered: %s\n", cp932::ToUtf8(why).c_str());
  }
  // Exit code 3 applies only when nothing else has already set a non-zero code, so exit code 1
  // takes precedence.
  if (code == 0 && strict_stop()) code = 3;
  SetTrace(nullptr);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // The start-up logo's archive, linked in by the build.
  opal::TResourceModule::Executable().Add(
      "MADEWITH", "DATA",
      std::vector<uint8_t>(opal::kMadeWithArchive, opal::kMadeWithArchive + opal::kMadeWithArchiveSize));
  TOptions options;
  // Any code of 0 or above comes from --help, --version or a usage error and ends the run before
  // the game starts.
  if (const int code = ParseOptions(argc, argv, options); code >= 0) return code;
  try {
    // Any exception that escapes the run is printed, converted from code page 932 to UTF-8, and
    // gives exit code 1.
    return Run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "opalplay: %s\n", cp932::ToUtf8(e.what()).c_str());
    return 1;
  }
}
