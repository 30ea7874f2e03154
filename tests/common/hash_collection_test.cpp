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

}  // namespace
}  // namespace opal
