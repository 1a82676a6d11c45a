// The string table of one tree: every text and field name of the tree, stored
// once and counted.
//
// An unordered set keyed by text with its TextHash under the process's key
// (text_hash.h; hashes are compared before bytes). It starts with 8 buckets and grows whenever it would hold
// more entries than buckets: fourfold below kFourfoldBelow buckets, twofold
// from there on.
//
// Input decides which texts a tree holds, so the table bounds what chosen
// texts can cost. The hash is keyed with a secret drawn once per process, and
// a bucket is picked by its top bits, so a sender cannot choose texts that
// share a bucket. Should a run of one whole hash grow long anyway (the fast
// hash is not built to resist one who studies it): once kLongRun entries of
// one hash share a bucket, further texts of that hash are filed in a second
// set keyed by a stronger keyed hash of their bytes (internal/keyed_hash.h),
// so a look-up compares at most kLongRun texts of one hash before that set.
// An entry's stored hash is always its TextHash. The empty text is never
// stored.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vexa/binding/value/string_entry.h"
#include "vexa/binding/value/text_hash.h"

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
  // Entries filed by their stronger keyed hash because their TextHash was
  // crowded.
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
  // A copy of the process's key: no check that it was drawn on every look-up.
  TextHashKey key_;
  // Entries whose text has memory of its own (longer than a string keeps
  // inside itself); without them, destroying the table walks nothing.
  std::size_t heldTexts_ = 0;
  CrowdedSet crowded_;
  StringEntry* initialBuckets_[kInitialBuckets] = {};
};

}  // namespace Vexa
