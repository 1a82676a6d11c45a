// The string table of one tree: every text and field name of the tree, stored
// once and counted.
//
// An unordered set keyed by text with its FNV-1a hash (hashes are compared
// before bytes). It starts with 8 buckets and doubles whenever it would hold
// more entries than buckets. The empty text is never stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "binding/string_entry.h"

namespace Vexa {

class SmallBlockPools;

class StringTable {
 public:
  static constexpr std::size_t kInitialBuckets = 8;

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

  std::size_t Size() const noexcept { return count_; }
  std::size_t BucketCount() const noexcept { return bucketCount_; }

 private:
  void Grow();

  SmallBlockPools& pools_;
  StringEntry** buckets_;
  std::uint32_t bucketCount_ = kInitialBuckets;
  std::uint32_t count_ = 0;
  StringEntry* initialBuckets_[kInitialBuckets] = {};
};

}  // namespace Vexa
