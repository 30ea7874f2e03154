#include "common/hash_collection.h"

#include <gtest/gtest.h>

namespace opal {
namespace {

struct Named : THashCollectionItem {};

THashCollectionItem* AddNamed(THashCollection& c, const char* name) {
  return c.Add(std::make_unique<Named>(), name);
}

TEST(HashCollection, HashOfNames) {
  EXPECT_EQ(THashCollection::HashName(""), 0);
  EXPECT_EQ(THashCollection::HashName("a"), 16);
  EXPECT_EQ(THashCollection::HashName("ab"), 226);
  EXPECT_EQ(THashCollection::HashName("AB"), 226);
  // Only ASCII letters fold: a trail byte that looks like 'A' stays as it is.
  EXPECT_NE(THashCollection::HashName("\x82\x41x"), THashCollection::HashName("\x82\x61x"));
}

TEST(HashCollection, LookupIgnoresCaseAndFindsTheNewestOfOneName) {
  THashCollection c;
  AddNamed(c, "Sys\\Menu.osb");
  AddNamed(c, "other");
  AddNamed(c, "SYS\\MENU.OSB");
  EXPECT_EQ(c.IndexOf("sys\\menu.osb"), 2);
  EXPECT_EQ(c.IndexOf("missing"), -1);
  c.Delete(2);
  EXPECT_EQ(c.IndexOf("sys\\menu.osb"), 0);
  EXPECT_EQ(c.IndexOf("other"), 1);
}

TEST(HashCollection, DeleteRenumbersAndRenameRelinks) {
  THashCollection c;
  AddNamed(c, "a");
  AddNamed(c, "b");
  THashCollectionItem* third = AddNamed(c, "c");
  c.Delete(0);
  EXPECT_EQ(third->Index(), 1);
  EXPECT_EQ(c.Item(1), third);
  third->SetName("renamed");
  EXPECT_EQ(c.IndexOf("c"), -1);
  EXPECT_EQ(c.IndexOf("RENAMED"), 1);
  EXPECT_EQ(c.Count(), 2);
}

// Items taken out and added again, under their old name or one given while
// they were out, land in the bucket and under the name they have now.
TEST(HashCollection, ExtractedItemsComeBackUnderTheirNames) {
  THashCollection c;
  AddNamed(c, "keep");
  AddNamed(c, "x1");
  AddNamed(c, "Keep2");
  AddNamed(c, "x2");
  const THashCollection::THoldSlots hold(c);
  std::vector<std::unique_ptr<THashCollectionItem>> taken =
      c.ExtractWhere([](const THashCollectionItem& item) { return item.Name()[0] == 'x'; });
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0]->Name(), "x2");  // last first
  EXPECT_EQ(c.Count(), 2);
  EXPECT_EQ(c.Item(1)->Index(), 1);
  EXPECT_EQ(c.IndexOf("KEEP2"), 1);
  EXPECT_EQ(c.Find("x1"), nullptr);
  taken[1]->SetName("moved");
  for (auto& item : taken) {
    const std::string name = item->Name();
    THashCollectionItem* back = c.Add(std::move(item), name);
    EXPECT_EQ(c.Find(name), back);
    EXPECT_EQ(c.BucketHead(THashCollection::HashName(name)), back) << name;
  }
  EXPECT_EQ(c.Find("x1"), nullptr);
  EXPECT_EQ(c.IndexOf("moved"), 3);
}

// Ids and order, every bucket chain and every name's slot, as ids.
std::string Layout(const THashCollection& c) {
  std::string out;
  for (int32_t i = 0; i < c.Count(); ++i) out += std::to_string(c.Item(i)->Id()) + c.Item(i)->Name() + ",";
  for (int b = 0; b < 256; ++b) {
    out += "\n#" + std::to_string(b) + ":";
    for (const THashCollectionItem* item = c.BucketHead(static_cast<uint8_t>(b)); item; item = item->NextInBucket()) {
      out += std::to_string(item->Id()) + ",";
    }
  }
  for (int32_t i = 0; i < c.Count(); ++i) {
    out += "\n" + c.Item(i)->Name() + ":";
    for (const THashCollectionItem* item : c.Slot(c.Item(i)->Name())->second) out += std::to_string(item->Id()) + ",";
  }
  return out;
}

// Taking items out still linked, then adding some back under their names
// one step each (in another order), renaming and adding one, and unlinking
// the rest ends as taking them all out and adding the same ones does: in
// buckets shared with items that stay ("ABX"/"bax"/"abz") and in name
// slots of several items ("a"/"A").
TEST(HashCollection, ItemsLeftLinkedEndAsItemsTakenOut) {
  const char* names[] = {"a", "abx", "A", "bax", "abz", "keep", "a", "x"};
  auto fill = [&](THashCollection& c) {
    for (const char* name : names) AddNamed(c, name);
    c.Item(1)->SetName("ABX");  // relinked: now above "abz" in their bucket
    c.Item(5)->SetName("Keep");
  };
  auto pick = [](const THashCollectionItem& item) { return item.Index() % 3 != 1; };  // 1 "abx", 4 "abz", 7 "x" stay
  THashCollection linked, taken;
  fill(linked);
  fill(taken);
  {
    // One by one from the last index down, which ExtractWhere stands for.
    const THashCollection::THoldSlots hold(taken);
    std::vector<std::unique_ptr<THashCollectionItem>> out;
    for (int32_t i = taken.Count(); i-- > 0;) {
      if (pick(*taken.Item(i))) out.push_back(taken.Extract(i));
    }
    // Back in this order: the last "a", "A", "bax", then "Keep" renamed.
    out[1]->SetName("renamed");
    for (size_t k : {0u, 3u, 2u, 1u}) {
      const std::string name = out[k]->Name();
      taken.Add(std::move(out[k]), name);
    }
  }
  {
    const THashCollection::THoldSlots hold(linked);
    std::vector<std::unique_ptr<THashCollectionItem>> out = linked.ExtractWhereLinked(pick);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[1]->Name(), "A");  // index order
    EXPECT_EQ(linked.Find("keep"), out[3].get());  // found by name until unlinked
    linked.AddBack(std::move(out[4]));
    linked.AddBack(std::move(out[1]));
    linked.AddBack(std::move(out[2]));
    linked.UnlinkExtracted(out[3].get());
    out[3]->SetName("renamed");
    linked.Add(std::move(out[3]), "renamed");
    linked.UnlinkExtracted(out[0].get());
    EXPECT_EQ(linked.Find("keep"), nullptr);
  }
  EXPECT_EQ(Layout(linked), Layout(taken));
}

}  // namespace
}  // namespace opal
