// The functions that reach into the player through TSysFuncHost: the
// stage's objects, the game's files, the screen and the desktop. Whatever a
// script hands them is data: names are checked before they reach a disk,
// files are written only below the save folder and through the atomic
// writer, and nothing is handed to a shell.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <memory>
#include <thread>

#include "common/cp932.h"
#include "expr/sys_func_host.h"
#include "expr/sys_func_util.h"
#include "expr/sys_library.h"
#include "storage/atomic_file.h"
#include "storage/disk_path.h"

extern char** environ;

namespace opal {

namespace {

using namespace sysfunc;
using THostFn = std::function<TSysFuncHost*()>;

// "GetPropエラー", "SetPropエラー"
constexpr char kGetPropError[] = "GetProp\x83\x47\x83\x89\x81\x5B";
constexpr char kSetPropError[] = "SetProp\x83\x47\x83\x89\x81\x5B";
constexpr uint8_t kSaveScreen = 137, kExtractFile = 151, kOpenUrl = 135;

TSysFuncHost& EmptyHost() {
  static TSysFuncHost host;
  return host;
}

TSysFuncHost& HostOf(const THostFn& host) {
  TSysFuncHost* h = host ? host() : nullptr;
  return h != nullptr ? *h : EmptyHost();
}

// A name the player may look up: a safe game name, or a "mem:" or "save:"
// name, which only the virtual file system knows.
bool IsLookupName(std::string_view name) {
  if (cp932::StartsWithText(name, "mem:") || cp932::StartsWithText(name, "save:")) return true;
  return TDiskPath::IsSafeName(name);
}

// An address the desktop may open: http://, https:// or ftp:// and then
// printable ASCII without spaces.
bool IsOpenableAddress(std::string_view s) {
  static constexpr std::string_view kSchemes[] = {"http://", "https://", "ftp://"};
  bool scheme = false;
  for (std::string_view p : kSchemes) scheme = scheme || (s.size() > p.size() && s.substr(0, p.size()) == p);
  if (!scheme) return false;
  for (char ch : s) {
    if (static_cast<uint8_t>(ch) <= 0x20 || static_cast<uint8_t>(ch) >= 0x7F) return false;
  }
  return true;
}

// The native path of a new file `name` below `base`: every folder of the
// name must exist already; the last component is the new file's. Empty
// when the name is unsafe.
std::string NativeTarget(const std::string& base, std::string_view name) {
  if (base.empty() || !TDiskPath::IsSafeName(name)) return {};
  const std::string dir = cp932::ExtractDir(name);
  std::string folder = base;
  if (!dir.empty()) {
    const auto found = TDiskPath::Resolve(base, std::string_view(dir).substr(0, dir.size() - 1), true);
    if (!found) return {};
    folder = *found;
  }
  const std::string leaf(name.substr(dir.size()));
  if (leaf.empty()) return {};
  return TDiskPath::WithSlash(folder) + cp932::ToUtf8(leaf);
}

// Creates the relative folder `name` (and its missing parents) below
// `base`; its native path, or empty when it is unsafe or cannot be made.
std::string MakeFolderBelow(const std::string& base, std::string_view name) {
  if (base.empty()) return {};
  std::string folder = base;
  std::string trimmed(name);
  while (!trimmed.empty() && trimmed.back() == '\\') trimmed.pop_back();
  if (trimmed.empty()) return TDiskPath::IsDir(base) ? base : std::string();
  if (!TDiskPath::IsSafeName(trimmed)) return {};
  for (const std::string& part : cp932::SplitPath(trimmed)) {
    if (part.empty()) continue;
    const auto found = TDiskPath::Resolve(folder, part, true);
    if (found) {
      folder = *found;
      continue;
    }
    folder = TDiskPath::WithSlash(folder) + cp932::ToUtf8(part);
    if (::mkdir(folder.c_str(), 0777) != 0 && !TDiskPath::IsDir(folder)) return {};
  }
  return folder;
}

// '*' and '?' against a name, ignoring ASCII case, by whole characters.
bool MatchesPattern(std::string_view pattern, std::string_view name) {
  const std::vector<uint16_t> p = cp932::CharCodes(cp932::UpperAscii(pattern));
  const std::vector<uint16_t> n = cp932::CharCodes(cp932::UpperAscii(name));
  size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++pi, ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++, mark = ni;
    } else if (star != std::string::npos) {
      pi = star + 1, ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

void SaveScreen(TSysFuncHost& host, TSysFuncCall& c) {
  ResultFlag(c, false);
  const std::string name = StrArg(c, 0);
  if (!cp932::SameText(cp932::ExtractExt(name), ".bri")) return;
  const bool mem = cp932::StartsWithText(name, "mem:"), save = cp932::StartsWithText(name, "save:");
  std::string target;
  if (!mem && !save) {
    target = NativeTarget(host.SaveFolder(), name);
    if (target.empty()) return;
  }
  TScreenShotRequest request;
  request.Width = HasArg(c, 1) && IntArg(c, 1) != 0 ? IntArg(c, 1) : host.ScreenWidth();
  request.Height = HasArg(c, 2) && IntArg(c, 2) != 0 ? IntArg(c, 2) : host.ScreenHeight();
  request.OtherBase = HasArg(c, 3) && FlagArg(c, 3);
  if (request.Width < 1 || request.Height < 1) return;
  CheckSize(c, uint64_t{3} * static_cast<uint64_t>(request.Width) * static_cast<uint64_t>(request.Height));
  const std::vector<uint8_t> bytes = host.EncodeScreen(request);
  if (bytes.empty()) return;
  if (mem) {
    if (!host.WriteMemFile(name, bytes)) return;
  } else if (save) {
    if (!host.WriteSaveEntry(name, bytes)) return;
  } else {
    WriteFileAtomic(target, bytes);
  }
  host.ScreenSaved(name, HasArg(c, 4) && !mem && !save ? IntArg(c, 4) : -1);
  ResultFlag(c, true);
}

// The files of one element of ExtractFile: a name, or a pattern over its
// virtual folder.
std::vector<std::string> ExpandFiles(TSysFuncHost& host, const std::string& item) {
  if (item.find_first_of("*?") == std::string::npos) return {item};
  const std::string dir = cp932::ExtractDir(item);
  const std::string pattern = item.substr(dir.size());
  std::vector<std::string> names;
  for (const std::string& leaf : host.ListGameFolder(dir)) {
    if (MatchesPattern(pattern, leaf)) names.push_back(dir + leaf);
  }
  return names;
}

// Copies game files into a folder below the save folder. A script cannot
// ask the player, so an existing file is overwritten only with ask false.
void ExtractFile(TSysFuncHost& host, TSysFuncCall& c) {
  ResultFlag(c, false);
  if (!HasArg(c, 2)) return;  // the folder browser answers as cancelled
  const bool ask = !HasArg(c, 1) || FlagArg(c, 1);
  const std::string dest = MakeFolderBelow(host.SaveFolder(), StrArg(c, 2));
  if (dest.empty()) return;
  const TCustomParam& files = c.Arg(0);
  bool wrote = false;
  for (int32_t i = 0, n = files.Count(); i < n; ++i) {
    for (const std::string& file : ExpandFiles(host, files.GetStr(i))) {
      if (!TDiskPath::IsSafeName(file)) continue;
      const std::optional<std::string> bytes = host.ReadGameFile(file);
      if (!bytes) continue;
      const std::string leaf = file.substr(cp932::ExtractDir(file).size());
      if (leaf.empty() || !TDiskPath::IsSafeName(leaf)) continue;
      const std::string target = TDiskPath::WithSlash(dest) + cp932::ToUtf8(leaf);
      if (ask && TDiskPath::IsFile(target)) continue;
      WriteFileAtomic(target, *bytes);
      wrote = true;
    }
  }
  ResultFlag(c, wrote);
}

void OpenUrl(TSysFuncHost& host, TSysFuncCall& c) {
  const std::string target = StrArg(c, 0);
  if (!IsOpenableAddress(target)) return;
  host.Trace("OpenUrl: " + target);
  host.OpenAddress(target);
}

void LoadTextFile(TSysFuncHost& host, TSysFuncCall& c) {
  ResultFlag(c, false);
  const std::string name = StrArg(c, 1);
  if (!IsLookupName(name)) return;
  const std::optional<std::string> text = host.ReadGameFile(name);
  if (!text) return;
  const std::vector<std::string> lines = cp932::SplitLines(*text);
  if (lines.empty()) return;
  StoreStrings(c.WritableArg(0), lines);
  ResultFlag(c, true);
}

void GetDisplayMode(TSysFuncHost& host, TSysFuncCall& c) {
  const std::vector<TDisplayModeInfo> modes = host.DisplayModes();
  const int32_t i = IntArg(c, 0);
  if (i < 0 || static_cast<size_t>(i) >= modes.size()) return ResultFlag(c, false);
  const TDisplayModeInfo& m = modes[static_cast<size_t>(i)];
  c.WritableArg(1).SetAsInteger(m.Width);
  c.WritableArg(2).SetAsInteger(m.Height);
  c.WritableArg(3).SetAsInteger(m.BitCount);
  c.WritableArg(4).SetAsInteger(m.RefreshRate);
  ResultFlag(c, true);
}

void ListCompo(TSysFuncHost& host, TSysFuncCall& c) {
  int32_t kind = HasArg(c, 1) ? IntArg(c, 1) : 0;
  if (kind < 0 || kind >= 28) kind = 0;
  const std::vector<std::string> names = host.ListCompo(kind, HasArg(c, 2) ? StrArg(c, 2) : std::string());
  StoreStrings(c.WritableArg(0), names);
  ResultInt(c, static_cast<int32_t>(names.size()));
}

using TPointFn = bool (TSysFuncHost::*)(std::string_view, int32_t&, int32_t&);

void RegisterPoint(TSysFuncMan& funcs, const THostFn& host, uint8_t id, TPointFn fn, bool wantX) {
  funcs.Register(id, [host, fn, wantX](TSysFuncCall& c) {
    const int32_t v = IntArg(c, 1);
    int32_t x = wantX ? v : 0, y = wantX ? 0 : v;
    if (!(HostOf(host).*fn)(StrArg(c, 0), x, y)) return ResultInt(c, v);
    ResultInt(c, wantX ? x : y);
  });
}

using THostCall = void (*)(TSysFuncHost&, TSysFuncCall&);

}  // namespace

bool SpawnAddressOpener(std::string_view address) {
  std::string arg(address);
  char program[] = "xdg-open";
  char* argv[] = {program, arg.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

void RegisterHostFuncs(TSysFuncMan& funcs, THostFn host) {
  auto reg = [&funcs, host](uint8_t id, THostCall fn) {
    funcs.Register(id, [host, fn](TSysFuncCall& c) { fn(HostOf(host), c); });
  };
  reg(2, [](TSysFuncHost& h, TSysFuncCall& c) {
    const int32_t id = IntArg(c, 1);
    if (id < 0 || id >= kPropertyCount) throw EOpalError(kGetPropError);
    h.GetProp(StrArg(c, 0), id, *c.Target.Value);
  });
  reg(3, [](TSysFuncHost& h, TSysFuncCall& c) {
    const int32_t id = IntArg(c, 1);
    if (id < 0 || id >= kPropertyCount) throw EOpalError(kSetPropError);
    h.SetProp(StrArg(c, 0), id, c.Arg(2));
  });
  reg(19, [](TSysFuncHost& h, TSysFuncCall& c) {
    const std::string name = StrArg(c, 0);
    ResultFlag(c, !name.empty() && h.ObjectExists(name));
  });
  reg(32, ListCompo);
  RegisterPoint(funcs, host, 33, &TSysFuncHost::ToClient, true);
  RegisterPoint(funcs, host, 34, &TSysFuncHost::ToClient, false);
  RegisterPoint(funcs, host, 35, &TSysFuncHost::ToScreen, true);
  RegisterPoint(funcs, host, 36, &TSysFuncHost::ToScreen, false);
  reg(65, GetDisplayMode);
  reg(69, [](TSysFuncHost& h, TSysFuncCall& c) { ResultFlag(c, h.InPrimary(StrArg(c, 0))); });
  reg(154, [](TSysFuncHost& h, TSysFuncCall& c) { ResultFlag(c, h.InCabinet(StrArg(c, 0))); });
  reg(71, [](TSysFuncHost& h, TSysFuncCall& c) {
    const std::string name = StrArg(c, 0);
    ResultFlag(c, IsLookupName(name) && h.FileExists(name));
  });
  reg(72, LoadTextFile);
  // The desktop's wallpaper is no game's to change: refused, nothing written.
  reg(125, [](TSysFuncHost&, TSysFuncCall& c) { ResultFlag(c, false); });
  reg(kOpenUrl, OpenUrl);
  reg(kSaveScreen, SaveScreen);
  // The dialogs answer as cancelled: they would hand scripts paths outside
  // the game.
  for (uint8_t id : {uint8_t{148}, uint8_t{149}, uint8_t{150}}) {
    reg(id, [](TSysFuncHost&, TSysFuncCall& c) { ResultFlag(c, false); });
  }
  reg(kExtractFile, ExtractFile);
}

}  // namespace opal
