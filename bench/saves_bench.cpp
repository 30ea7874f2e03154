// The costs of saved games, on a game of 200 boxes and 5,000 variables:
// - BM_SaveGame: the slot entry written (every block) and compressed as
//   save.dat stores it; x_zlib is its time over compressing the same entry
//   bytes alone, measured in the same run (goal: at most 3).
// - BM_LoadGame: the stored entry inflated and loaded into the game;
//   x_zlib is its time over inflating the same bytes alone (goal: at most 3),
//   load_us and zlib_us the two times.
// - BM_RefreshSaveTitles: the titles of a save.dat of 100 slots of 1 MB
//   each; only each slot's head is inflated.
#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/db_manager.h"
#include "platform/message_boxes.h"
#include "scenario_host.h"
#include "shell/game_saves.h"
#include "stage/opal_box.h"
#include "storage/zlib_codec.h"

namespace {

using namespace opal;

class TWorld {
 public:
  TWorld() {
    Host.Page("start.osb", "Wait 100000\n");
    Host.Start("start.osb");
    for (int i = 0; i < 200; ++i) Host.Stage.Create<TOpalBox>()->SetName("box" + std::to_string(i));
    for (int i = 0; i < 5000; ++i) {
      TParamCollectionItem* v = Host.Vars.Declare("v" + std::to_string(i), i % 2 ? kTagInt : kTagStr, kScopeGlobal);
      if (v != nullptr) v->Value->SetAsString("value " + std::to_string(i));
    }
    Host.Frames(2);
    Saves = std::make_unique<TGameSaves>(
        TSaveParts{&Host.Stage, &Host.History, &Host.ReadMarks, &Tables, &Host.Vars, Host.Calls.get(), &Host.Cache,
                   &Host.Files, &Boxes, &Host.State},
        TSaveLocation{Host.Dir / "save.dat", Host.Dir / "save.dat"});
  }
  testing::TScenarioHost Host;
  TDBManager Tables;
  TScriptedMessageBoxes Boxes{nullptr};
  std::unique_ptr<TGameSaves> Saves;
};

// The time of one call of f: the processor time of this thread (other
// programs on a busy machine do not count), the least of five rounds of n
// calls, so the two sides of a ratio are measured alike.
template <typename F>
double SecondsPer(int n, F f) {
  auto now = [] {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  double best = 0;
  for (int round = 0; round < 5; ++round) {
    const double start = now();
    for (int i = 0; i < n; ++i) f();
    const double per = (now() - start) / n;
    if (round == 0 || per < best) best = per;
  }
  return best;
}

void BM_SaveGame(benchmark::State& state) {
  TWorld w;
  const std::vector<uint8_t> entry = w.Saves->SlotBytes("caption", "", 0);
  for (auto _ : state) {
    const std::vector<uint8_t> bytes = w.Saves->SlotBytes("caption", "", 0);
    benchmark::DoNotOptimize(Deflate(bytes.data(), bytes.size()));
  }
  const double per = SecondsPer(10, [&] {
    const std::vector<uint8_t> bytes = w.Saves->SlotBytes("caption", "", 0);
    benchmark::DoNotOptimize(Deflate(bytes.data(), bytes.size()));
  });
  const double zlib = SecondsPer(10, [&] { benchmark::DoNotOptimize(Deflate(entry.data(), entry.size())); });
  state.counters["entry_bytes"] = static_cast<double>(entry.size());
  state.counters["x_zlib"] = per / zlib;
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMillisecond);

void BM_LoadGame(benchmark::State& state) {
  TWorld w;
  const std::vector<uint8_t> entry = w.Saves->SlotBytes("caption", "", 0);
  const std::vector<uint8_t> packed = Deflate(entry.data(), entry.size());
  auto load = [&] {
    TMemoryStream s(Inflate(packed.data(), packed.size()));
    w.Saves->LoadSlot(s);
  };
  for (auto _ : state) load();
  const double per = SecondsPer(10, load);
  const double zlib = SecondsPer(10, [&] { benchmark::DoNotOptimize(Inflate(packed.data(), packed.size())); });
  state.counters["x_zlib"] = per / zlib;
  state.counters["load_us"] = per * 1e6;
  state.counters["zlib_us"] = zlib * 1e6;
}
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMillisecond);

void BM_RefreshSaveTitles(benchmark::State& state) {
  testing::TempDir dir;
  TSaveFile file({dir / "save.dat", dir / "save.dat"});
  std::mt19937 random(1);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> slots;
  for (int slot = 0; slot < 100; ++slot) {
    TMemoryStream s;
    WriteInt32(s, TGameSaves::kSlotVersion);
    WriteString(s, "slot " + std::to_string(slot));
    std::vector<uint8_t> rest(1 << 20);
    for (uint8_t& b : rest) b = static_cast<uint8_t>(random());
    s.WriteBuffer(rest.data(), static_cast<int64_t>(rest.size()));
    slots.emplace_back(SlotEntryName(slot), std::move(s.Bytes()));
  }
  file.Write(slots);
  TGameSaves saves(TSaveParts{}, TSaveLocation{dir / "save.dat", dir / "save.dat"});
  for (auto _ : state) {
    saves.RefreshSaveTitles();
    benchmark::DoNotOptimize(saves.Titles().size());
  }
  state.counters["slots"] = static_cast<double>(saves.Titles().size());
}
BENCHMARK(BM_RefreshSaveTitles)->Unit(benchmark::kMillisecond);

}  // namespace
