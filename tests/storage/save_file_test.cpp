// save.dat as a file: a rewrite keeps every entry it does not replace with
// its stored bytes, puts replaced entries at the end, leaves the previous
// file as save.dat.bak, and a failed write leaves the old file; a file that
// is no archive is set aside under a free name; the folder save.dat lives
// in follows the user's choice and the game folder's permissions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/big_stream.h"
#include "storage/save_file.h"
#include "storage/vr_files.h"
#include "test_util.h"

namespace opal {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> FileBytes(const std::string& path) { return Bytes(testing::ReadFile(path)); }

// Name, stored flag, checksum and stored bytes of every entry, in order.
struct TStoredEntry {
  std::string Name;
  uint8_t Stored;
  uint32_t Crc;
  std::vector<uint8_t> Raw;
  bool operator==(const TStoredEntry&) const = default;
};

std::vector<TStoredEntry> StoredEntries(const std::string& path) {
  TVrFileCollection c;
  c.OpenStream(std::make_unique<TSkBigMemoryStream>(FileBytes(path)));
  std::vector<TStoredEntry> out;
  for (int32_t i = 0; i < c.Count(); ++i) {
    const TVrFile& e = *c.Entry(i);
    if (e.Name() == kEofEntryName) continue;
    std::vector<uint8_t> raw(static_cast<size_t>(e.Size));
    c.ArchiveStream->SetPosition(e.Offset);
    c.ArchiveStream->ReadBuffer(raw.data(), e.Size);
    out.push_back({e.Name(), e.Stored, e.Crc, raw});
  }
  return out;
}

class TRenameFails : public TFileSystemCalls {
 public:
  int Rename(const std::string&, const std::string&) override {
    errno = EACCES;
    return -1;
  }
};

TEST(SaveFile, ARewriteKeepsOtherEntriesAsStoredAndPutsReplacedOnesLast) {
  testing::TempDir dir;
  TSaveFile file({dir / "save.dat", dir / "save.dat"});
  file.Write({{"GAMESAVEDATA1", Bytes("one")}, {"GAMESAVEDATA5", Bytes("five")}, {"save:pic.bri", Bytes("picture")},
              {"other", Bytes("unknown")}, {"STATUSSAVEDATA", Bytes("Status103")}});
  // A slot whose compressed bytes are damaged: kept as it is, never a
  // reason for the write to fail.
  {
    std::vector<uint8_t> data = FileBytes(dir / "save.dat");
    TVrFileCollection c;
    c.OpenStream(std::make_unique<TSkBigMemoryStream>(data));
    const TVrFile& five = *c.FindEntry("GAMESAVEDATA5");
    data[static_cast<size_t>(five.Offset + 2)] ^= 0xFF;
    testing::WriteFile(dir / "save.dat", std::string(data.begin(), data.end()));
  }
  // A file named like an entry in the same folder never replaces it.
  testing::WriteFile(dir / "other", "a loose file");
  const std::vector<TStoredEntry> before = StoredEntries(dir / "save.dat");

  file.Write({{"GAMESAVEDATA2", Bytes("two")}, {"STATUSSAVEDATA", Bytes("Status103!")}});
  const std::vector<TStoredEntry> after = StoredEntries(dir / "save.dat");
  std::vector<std::string> names;
  for (const TStoredEntry& e : after) names.push_back(e.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"GAMESAVEDATA1", "GAMESAVEDATA5", "save:pic.bri", "other",
                                             "GAMESAVEDATA2", "STATUSSAVEDATA"}));
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(after[i], before[i]) << before[i].Name;
  // The previous file stays beside it.
  EXPECT_EQ(StoredEntries(dir / "save.dat.bak"), before);
  TMemoryStream two;
  ASSERT_TRUE(file.Open());
  ASSERT_TRUE(file.Read("GAMESAVEDATA2", two));
  EXPECT_EQ(two.Bytes(), Bytes("two"));
  EXPECT_FALSE(file.StoredBytesIntact("GAMESAVEDATA5"));
  EXPECT_TRUE(file.StoredBytesIntact("GAMESAVEDATA1"));
}

TEST(SaveFile, AFailedWriteLeavesTheOldFileAndSaysSo) {
  testing::TempDir dir;
  TSaveFile good({dir / "save.dat", dir / "save.dat"});
  good.Write({{"GAMESAVEDATA1", Bytes("one")}});
  const std::vector<uint8_t> old = FileBytes(dir / "save.dat");
  TRenameFails calls;
  TSaveFile failing({dir / "save.dat", dir / "save.dat"}, calls);
  EXPECT_THROW(failing.Write({{"GAMESAVEDATA2", Bytes("two")}}), std::exception);
  EXPECT_FALSE(failing.WriteEntry("save:x", Bytes("x")));
  EXPECT_EQ(FileBytes(dir / "save.dat"), old);
}

TEST(SaveFile, AFileThatIsNoArchiveIsSetAsideUnderAFreeName) {
  testing::TempDir dir;
  testing::WriteFile(dir / "save.dat.damaged", "an earlier one");
  for (const char* text : {"not an archive", "vf"}) {
    testing::WriteFile(dir / "save.dat", text);
    TSaveFile file({dir / "save.dat", dir / "save.dat"});
    EXPECT_FALSE(file.Open());
    EXPECT_FALSE(std::filesystem::exists(dir / "save.dat"));
    // The next write starts a fresh file.
    file.Write({{"GAMESAVEDATA1", Bytes("one")}});
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(file.Names(), std::vector<std::string>{"GAMESAVEDATA1"});
  }
  EXPECT_EQ(testing::ReadFile(dir / "save.dat.damaged"), "an earlier one");
  EXPECT_EQ(testing::ReadFile(dir / "save.dat.damaged.1"), "not an archive");
  EXPECT_EQ(testing::ReadFile(dir / "save.dat.damaged.2"), "vf");
}

TEST(SaveFile, AnArchiveCutAnywhereIsSetAsideNeverRead) {
  testing::TempDir dir;
  TSaveFile file({dir / "save.dat", dir / "save.dat"});
  file.Write({{"GAMESAVEDATA1", Bytes("one")}, {"STATUSSAVEDATA", Bytes("Status103")}});
  const std::vector<uint8_t> whole = FileBytes(dir / "save.dat");
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    testing::WriteFile(dir / "save.dat", std::string(whole.begin(), whole.begin() + static_cast<long>(cut)));
    TSaveFile cut_file({dir / "save.dat", dir / "save.dat"});
    EXPECT_FALSE(cut_file.Open()) << "cut at " << cut;
    EXPECT_TRUE(std::filesystem::exists(dir / "save.dat.damaged")) << "cut at " << cut;
    std::filesystem::remove_all(dir.Path());
    std::filesystem::create_directories(dir.Path());
  }
}

TEST(SaveFile, SlotNamesAreDecimalNumbersAfterTheExactPrefix) {
  struct TCase {
    const char* name;
    bool slot;
    int32_t number;
  };
  const TCase cases[] = {{"GAMESAVEDATA3", true, 3},   {"GAMESAVEDATA12", true, 12}, {"GAMESAVEDATA-1", true, -1},
                         {"GAMESAVEDATA", false, 0},   {"GAMESAVEDATAx", false, 0},  {"gamesavedata3", false, 0},
                         {"GAMESAVEDATA99999999999", false, 0}, {"STATUSSAVEDATA", false, 0}};
  for (const TCase& c : cases) {
    int32_t n = 0;
    EXPECT_EQ(SlotOfEntry(c.name, n), c.slot) << c.name;
    if (c.slot) EXPECT_EQ(n, c.number) << c.name;
  }
  EXPECT_EQ(SlotEntryName(7), "GAMESAVEDATA7");
}

TEST(SaveLocation, TheChosenFolderWinsAndAFolderOfTheUsersOwnStandsInForAReadOnlyOne) {
  testing::TempDir dir;
  const TSaveLocation chosen = TSaveLocation::For(dir / "game", dir / "mine");
  EXPECT_EQ(chosen.ReadPath, dir / "mine/save.dat");
  EXPECT_EQ(chosen.WritePath, dir / "mine/save.dat");
  std::filesystem::create_directories(dir / "game");
  const TSaveLocation own = TSaveLocation::For(dir / "game");
  EXPECT_EQ(own.WritePath, dir / "game/save.dat");

  ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
  const std::string user = TSaveLocation::UserFolderFor(dir / "game");
  EXPECT_EQ(user.rfind(dir / "xdg/opal/game-", 0), 0u) << user;
  EXPECT_EQ(user.size(), (dir / "xdg/opal/game-").size() + 17);
  // Another folder of the same name gets another folder.
  EXPECT_NE(TSaveLocation::UserFolderFor(dir / "other/game"), user);
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace opal
