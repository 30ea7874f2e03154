// opaltool net get: one download object on a headless stage, run frame by
// frame until its end handler is queued, as a game's download runs.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "arguments.h"
#include "commands.h"
#include "net/opal_http.h"
#include "stage/base_list.h"

namespace opaltool {

namespace {

constexpr const char* kUsage =
    "usage: opaltool net get [--timeout MS] URL\n"
    "       Downloads URL (http only) as a game's download object does and\n"
    "       writes its text (PR_TEXT: EUC-JP read as CP932, lines joined by the\n"
    "       character 1) to stdout. --timeout MS bounds connecting and each\n"
    "       wait for data (default 10000 and 30000). Exits 0 once the end\n"
    "       handler was queued, also when the download failed (the failure is\n"
    "       reported on stderr and the text is then empty or what had arrived).\n";

// The frame the player's fixed clock gives.
constexpr int32_t kFrameMs = 15;

// Takes one URL and an optional --timeout, starts the download and waits until the end event is
// queued.
int Get(const Args& args) {
  std::string url, timeout;
  bool haveUrl = false;
  TArgWalker w(args);
  while (w.Next()) {
    if (w.Option("--timeout", timeout)) continue;
    const std::string& operand = w.Operand();
    if (haveUrl) throw EUsageError("one URL at a time");
    url = operand;
    haveUrl = true;
  }
  if (!haveUrl) throw EUsageError("missing URL");
  opal::TOpalBaseList stage;
  opal::RegisterNetComponents(stage);
  // The cast relies on the registered kind LT_HTTP creating a TOpalHttp, so the net components
  // must be registered first.
  auto* http = static_cast<opal::TOpalHttp*>(stage.CreateByKind(opal::LT_HTTP));
  if (!timeout.empty()) {
    // One value bounds both connecting and each read; 0 and negative values are refused.
    const int32_t ms = OptionNumber("--timeout", timeout);
    if (ms < 1) throw EUsageError("--timeout must be at least 1");
    http->Limits.ConnectMs = ms;
    http->Limits.ReadMs = ms;
  }
  // The handler name and limits are set before SetSource starts the download.
  http->EndHandler = "end";
  http->SetSource(url);
  // Each pass advances the stage by one 15 ms frame and sleeps only while the end event is still
  // not queued, so there is no sleep after the last frame. The loop has no limit of its own.
  while (!stage.Events.Queued(http, opal::PR_ONPLAYEND)) {
    stage.Update(kFrameMs);
    if (!stage.Events.Queued(http, opal::PR_ONPLAYEND)) std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMs));
  }
  const std::string text = http->Text();
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Exit code 1 when flushing stdout fails, for example on a write error.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int CmdNet(const Args& args) { return RunSubcommands("net", kUsage, args, {{"get", Get}}); }

}  // namespace opaltool
