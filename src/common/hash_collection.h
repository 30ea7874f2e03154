// THashCollection: an ordered, owning collection of named items indexed by a
// 256-bucket name hash. A new item is pushed at the head of its bucket, so a
// lookup finds the most recently added of several items of the same name.
// Names compare case-insensitively (ASCII letters, double-byte aware).
// Beside the buckets, an exact index from each case-folded name to its
// items serves lookups; it is a cache and always gives the buckets' answer.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace opal {

class THashCollection;
class THashCollectionItem;

// The items of one case-folded name, in the order they were linked: the
// reverse of their order in the bucket chain (the newest stands last).
using THashNameSlot = std::pair<const std::string, std::vector<THashCollectionItem*>>;

// A remembered lookup of one name in one collection. It stays valid while
// that collection keeps the slot (same epoch) and the slot is still the
// name's; otherwise the lookup is made again. Copy freely; never needs
// resetting.
struct THashNameCache {
  const THashNameSlot* Slot = nullptr;
  uint64_t Epoch = 0;
};

class THashCollectionItem {
 public:
  THashCollectionItem() = default;
  virtual ~THashCollectionItem() = default;
  THashCollectionItem(const THashCollectionItem&) = delete;
  THashCollectionItem& operator=(const THashCollectionItem&) = delete;

  const std::string& Name() const { return Name_; }
  int32_t Id() const { return Id_; }
  uint8_t Hash() const { return Hash_; }
  int32_t Index() const { return Index_; }
  THashCollection* Collection() const { return Collection_; }
  // Renames only when the new name differs case-sensitively; relinks the item.
  void SetName(std::string_view name);
  // The next item down this item's bucket chain (older items come later).
  THashCollectionItem* NextInBucket() const { return Next_; }

 private:
  friend class THashCollection;
  THashCollection* Collection_ = nullptr;
  int32_t Id_ = 0;
  uint8_t Hash_ = 0;
  bool SlotShared_ = false;  // while linked: another item has the slot too
  std::string Name_;
  THashCollectionItem* Prev_ = nullptr;
  THashCollectionItem* Next_ = nullptr;
  THashNameSlot* Slot_ = nullptr;  // while linked
  // The slot it had when last unlinked, and the collection's epoch then: an
  // item linked again under the same name finds its slot without a lookup.
  THashNameSlot* LastSlot_ = nullptr;
  uint64_t LastEpoch_ = 0;
  // When it was last linked: a bucket chain runs from the highest down.
  uint64_t LinkSeq_ = 0;
  // Last, next to a derived class's first fields: a pass over many items
  // that reads those and sets this touches one cache line of each.
  int32_t Index_ = -1;
};

class THashCollection {
 public:
  THashCollection();
  virtual ~THashCollection();
  THashCollection(const THashCollection&) = delete;
  THashCollection& operator=(const THashCollection&) = delete;

  // (16*L + b[L-2] + b[0]) mod 256 over the lower-cased name for L >= 2,
  // (16*L) mod 256 otherwise.
  static uint8_t HashName(std::string_view name);

  // Takes ownership, appends, names and links the item; returns it.
  THashCollectionItem* Add(std::unique_ptr<THashCollectionItem> item, std::string_view name);
  // Index of the first item in the name's bucket chain that matches, or -1.
  int32_t IndexOf(std::string_view name) const;
  THashCollectionItem* Find(std::string_view name) const;
  // The items named `name` (any case), oldest link first; nullptr when no
  // item has had that name lately. `cache`, when given, remembers the slot.
  const THashNameSlot* Slot(std::string_view name, THashNameCache* cache = nullptr) const;
  // Head of a bucket chain, for lookups with rules of their own.
  THashCollectionItem* BucketHead(uint8_t hash) const { return Buckets_[hash]; }
  THashCollectionItem* Item(int32_t index) const { return Items_[static_cast<size_t>(index)].get(); }
  int32_t Count() const { return static_cast<int32_t>(Items_.size()); }
  // Frees the item; later items move down one index.
  void Delete(int32_t index);
  // Takes the item out as Delete does, but hands it back instead of freeing
  // it; it belongs to no collection until it is added again.
  std::unique_ptr<THashCollectionItem> Extract(int32_t index);
  // Takes out every item that `pick(item)` chooses, as Extract would one by
  // one from the last index down, and hands them back in that order; the
  // items left keep their order.
  template <typename F>
  std::vector<std::unique_ptr<THashCollectionItem>> ExtractWhere(F pick) {
    std::vector<std::unique_ptr<THashCollectionItem>> taken = ExtractWhereLinked(pick);
    std::reverse(taken.begin(), taken.end());
    for (const std::unique_ptr<THashCollectionItem>& item : taken) UnlinkExtracted(item.get());
    DropEmptySlots();
    return taken;
  }
  // The same (`pick` sees each item once, in index order), except that the
  // items come back in index order and stay in their name slots, where
  // lookups by name still find them, until UnlinkExtracted or AddBack ends
  // that: a load that gives most of them back under the same names puts
  // each back in one step. They leave the bucket chains at once. The caller
  // unlinks every one it does not add back before anything looks names up,
  // and before it frees them. Whatever the order of those steps and of adds
  // in between, the collection ends as ExtractWhere and the same adds would
  // leave it.
  template <typename F>
  std::vector<std::unique_ptr<THashCollectionItem>> ExtractWhereLinked(F pick) {
    std::vector<std::unique_ptr<THashCollectionItem>> taken;
    taken.reserve(Items_.size());
    size_t kept = 0;
    for (size_t i = 0; i < Items_.size(); ++i) {
      // The items lie apart in memory: ask early for the next ones' index,
      // this class's last field, and their own first fields, which `pick`
      // is likely to read.
      if (i + 8 < Items_.size()) {
        const char* tail = reinterpret_cast<const char*>(Items_[i + 8].get()) + sizeof(THashCollectionItem);
        __builtin_prefetch(tail - sizeof(int32_t), 1);
        __builtin_prefetch(tail + 16);
      }
      if (pick(*Items_[i])) {
        Items_[i]->Index_ = -1;
        taken.push_back(std::move(Items_[i]));
      } else {
        if (kept != i) Items_[kept] = std::move(Items_[i]);
        Items_[kept]->Index_ = static_cast<int32_t>(kept);
        ++kept;
      }
    }
    Items_.resize(kept);
    if (!taken.empty()) LayBuckets();
    return taken;
  }
  // Unlinks an item ExtractWhereLinked handed back; nothing for one already
  // unlinked or added back.
  void UnlinkExtracted(THashCollectionItem* item) {
    if (item->Slot_ == nullptr || Holds(item)) return;
    UnlinkSlot(item);
    item->Collection_ = nullptr;
    item->Index_ = -1;
  }
  // Adds an item ExtractWhereLinked handed back under the name it has, as
  // UnlinkExtracted and Add would; returns it. Inline: a load calls it for
  // nearly every variable.
  THashCollectionItem* AddBack(std::unique_ptr<THashCollectionItem>&& item) {
    THashCollectionItem* raw = item.get();
    if (raw->Slot_ == nullptr || Holds(raw)) [[unlikely]] return AddAgain(std::move(item));
    raw->Collection_ = this;
    raw->Id_ = NextId_++;
    raw->Index_ = Count();
    if (raw->SlotShared_) [[unlikely]] ToSlotEnd(raw);
    raw->LastSlot_ = raw->Slot_;
    raw->LastEpoch_ = Epoch_;
    raw->LinkSeq_ = ++LinkSeq_;
    PushOnBucket(raw);
    Items_.push_back(std::move(item));
    return raw;
  }
  void Clear();

  // While one lives, the slots of names that no item has any more stay: a
  // load that takes many items out and brings the same names back finds
  // their slots again instead of dropping and making them anew. The empty
  // ones are dropped as usual when the last hold ends.
  class THoldSlots {
   public:
    explicit THoldSlots(THashCollection& c) : C_(c) { ++C_.Holds_; }
    ~THoldSlots() {
      if (--C_.Holds_ == 0) C_.DropEmptySlots();
    }
    THoldSlots(const THoldSlots&) = delete;
    THoldSlots& operator=(const THoldSlots&) = delete;

   private:
    THashCollection& C_;
  };

 private:
  friend class THashCollectionItem;
  // Hash and equality of names ignoring ASCII case, double-byte aware.
  struct TFoldHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const;
  };
  struct TFoldEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };

  // `hash_known`: the item keeps the name it had when last unlinked, so its
  // Hash_ (and, in the same epoch, its LastSlot_) still belong to it.
  void Link(THashCollectionItem* item, bool hash_known = false);
  // Add under the item's own name.
  THashCollectionItem* AddAgain(std::unique_ptr<THashCollectionItem>&& item);
  // Moves the item to the end of its name's slot, as unlinking and linking
  // again would.
  void ToSlotEnd(THashCollectionItem* item);
  // Pushes the item on its bucket's chain.
  void PushOnBucket(THashCollectionItem* item) {
    THashCollectionItem*& head = Buckets_[item->Hash_];
    item->Prev_ = nullptr;
    item->Next_ = head;
    if (head != nullptr) head->Prev_ = item;
    head = item;
  }
  void Unlink(THashCollectionItem* item);
  // Whether the item is in this collection's order.
  bool Holds(const THashCollectionItem* item) const {
    return item->Index_ >= 0 && item->Index_ < Count() && Items_[static_cast<size_t>(item->Index_)].get() == item;
  }
  // The two halves of Unlink: out of the bucket chain; out of the name slot.
  void UnlinkChain(THashCollectionItem* item);
  void UnlinkSlot(THashCollectionItem* item);
  // Lays the bucket chains anew from the items, newest link on top.
  void LayBuckets();
  // Drops the slots of names no item has any more, once they outnumber the
  // items; cached slots become invalid then.
  void DropEmptySlots();

  std::vector<std::unique_ptr<THashCollectionItem>> Items_;
  std::array<THashCollectionItem*, 256> Buckets_{};
  int32_t NextId_ = 0;
  std::unordered_map<std::string, std::vector<THashCollectionItem*>, TFoldHash, TFoldEqual> Names_;
  size_t EmptySlots_ = 0;
  int32_t Holds_ = 0;
  uint64_t LinkSeq_ = 0;
  uint64_t Epoch_;  // unique among all collections and all their states
};

}  // namespace opal
