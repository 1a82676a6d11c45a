// The string table of one tree: every text and field name of the tree, stored
// once and counted.
//
// An unordered set keyed by text with its FNV-1a hash (hashes are compared
// before bytes). It starts with 8 buckets and grows whenever it would hold
// more entries than buckets: fourfold below kFourfoldBelow buckets, twofold
// from there on.
//
// Input decides which texts a tree holds, so the table bounds what chosen
// texts can cost. A bucket is picked by the hash mixed with a secret drawn
// once per process, so texts whose hashes merely share low bits spread out.
// Texts whose whole FNV-1a hashes are equal (easy to make) cannot be spread
// that way: once kLongRun entries of one hash share a bucket, further texts of
// that hash are filed in a second set keyed by a keyed hash of their bytes, so
// a look-up compares at most kLongRun texts of one hash. An entry's stored
// hash is always its FNV-1a hash. The empty text is never stored.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vexa/binding/value/string_entry.h"

namespace Vexa {

class SmallBlockPools;

class StringTable {
 public:
  static constexpr std::size_t kInitialBuckets = 8;
  static constexpr std::uint32_t kFourfoldBelow = 1024;
  // Entries of one hash compared before a look-up turns to the second set.
  static constexpr std::uint32_t kLongRun = 8;

  // Entries are allocated from `pools`, which must outlive the table.
  explicit StringTable(SmallBlockPools& pools) noexcept;
  // Destroys every entry, whatever its count; their slots go back with the
  // pools, which are destroyed right after the table.
  ~StringTable();
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

  // The entry of `text` with its count raised by one (a new entry starts at
  // 1). "" gives the shared empty entry, uncounted.
  StringEntry* Intern(std::string_view text);
  // The entry of `text`, uncounted, or null when absent ("" gives the
  // shared empty entry).
  const StringEntry* Find(std::string_view text) const noexcept;
  // One more reference to an entry of this table.
  static void AddReference(StringEntry* entry) noexcept {
    if (entry != &EmptyStringEntry()) {
      ++entry->refCount;
    }
  }
  // One reference fewer; the entry is removed and freed at 0. The shared
  // empty entry is left alone.
  void Release(StringEntry* entry) noexcept;

  std::size_t Size() const noexcept { return count_ + crowded_.count; }
  std::size_t BucketCount() const noexcept { return bucketCount_; }
  // Entries filed by their keyed hash because their FNV-1a hash was crowded.
  std::size_t CrowdedCount() const noexcept { return crowded_.count; }

 private:
  // Chained through the entries' `next`, like the main buckets.
  struct CrowdedSet {
    StringEntry** heads = nullptr;
    std::uint32_t bucketCount = 0;  // a power of two, or 0 before first use
    std::uint32_t count = 0;
  };

  std::uint32_t BucketOf(std::uint32_t hash) const noexcept;
  static std::uint64_t KeyOf(std::string_view text) noexcept;
  StringEntry* FindCrowded(std::uint32_t hash, std::string_view text) const noexcept;
  void FileCrowded(StringEntry* entry);
  void RemoveCrowded(StringEntry* entry) noexcept;
  void Grow();
  void GrowCrowded() noexcept;

  SmallBlockPools& pools_;
  StringEntry** buckets_;
  std::uint32_t bucketCount_ = kInitialBuckets;
  // 32 minus log2(bucketCount_): the top bits that BucketOf keeps.
  std::uint32_t shift_ = 32 - std::countr_zero(kInitialBuckets);
  std::uint32_t count_ = 0;
  std::uint32_t seed_;
  // Entries whose text has memory of its own (longer than a string keeps
  // inside itself); without them, destroying the table walks nothing.
  std::size_t heldTexts_ = 0;
  CrowdedSet crowded_;
  StringEntry* initialBuckets_[kInitialBuckets] = {};
};

}  // namespace Vexa
