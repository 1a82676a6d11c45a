#include "binding/string_table.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "binding/small_block_pool.h"
#include "util/checked_size.h"

namespace Vexa {
namespace {

static_assert(sizeof(StringEntry) <= SmallBlockPools::kLargestBlock);

// Whether an entry holds exactly `text`. Hashes are compared first; names and
// short texts are then compared word by word without a call into memcmp.
bool Holds(const StringEntry& entry, std::uint32_t hash, std::string_view text) noexcept {
  if (entry.hash != hash || entry.text.size() != text.size()) {
    return false;
  }
  const char* a = entry.text.data();
  const char* b = text.data();
  std::size_t n = text.size();
  if (n > 32) {
    return std::memcmp(a, b, n) == 0;
  }
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) {
      return false;
    }
  }
  for (; n > 0; ++a, ++b, --n) {
    if (*a != *b) {
      return false;
    }
  }
  return true;
}

}  // namespace

const StringEntry& EmptyStringEntry() noexcept {
  // Built on first use and never destroyed, so static trees can use it
  // while the program starts and while it exits.
  alignas(StringEntry) static unsigned char storage[sizeof(StringEntry)];
  static const StringEntry* entry = new (storage) StringEntry{};
  return *entry;
}

StringTable::StringTable(SmallBlockPools& pools) noexcept : pools_(pools), buckets_(initialBuckets_) {}

StringTable::~StringTable() {
  for (std::uint32_t i = 0; i < bucketCount_; ++i) {
    for (StringEntry* entry = buckets_[i]; entry != nullptr;) {
      StringEntry* next = entry->next;
      entry->~StringEntry();
      entry = next;
    }
  }
  if (buckets_ != initialBuckets_) {
    ::operator delete(buckets_);
  }
}

StringEntry* StringTable::Intern(std::string_view text) {
  if (text.empty()) {
    return const_cast<StringEntry*>(&EmptyStringEntry());
  }
  const std::uint32_t hash = HashString(text);
  StringEntry** bucket = &buckets_[hash & (bucketCount_ - 1)];
  for (StringEntry* entry = *bucket; entry != nullptr; entry = entry->next) {
    if (Holds(*entry, hash, text)) {
      ++entry->refCount;
      return entry;
    }
  }
  void* slot = pools_.Allocate(sizeof(StringEntry));
  StringEntry* entry;
  try {
    entry = new (slot) StringEntry{std::string(text), hash, 1, *bucket, NamePrefix(text)};
  } catch (...) {
    pools_.Free(slot, sizeof(StringEntry));
    throw;
  }
  *bucket = entry;
  if (++count_ > bucketCount_) {
    Grow();
  }
  return entry;
}

const StringEntry* StringTable::Find(std::string_view text) const noexcept {
  if (text.empty()) {
    return &EmptyStringEntry();
  }
  const std::uint32_t hash = HashString(text);
  for (const StringEntry* entry = buckets_[hash & (bucketCount_ - 1)]; entry != nullptr; entry = entry->next) {
    if (Holds(*entry, hash, text)) {
      return entry;
    }
  }
  return nullptr;
}

void StringTable::Release(StringEntry* entry) noexcept {
  if (entry == &EmptyStringEntry() || --entry->refCount != 0) {
    return;
  }
  StringEntry** link = &buckets_[entry->hash & (bucketCount_ - 1)];
  while (*link != entry) {
    link = &(*link)->next;
  }
  *link = entry->next;
  --count_;
  entry->~StringEntry();
  pools_.Free(entry, sizeof(StringEntry));
}

void StringTable::Grow() {
  if (bucketCount_ > UINT32_MAX / 2) {
    return;  // the count would wrap; as below, a fuller table is slower, not wrong
  }
  const std::uint32_t newCount = bucketCount_ * 2;
  const std::optional<std::size_t> bytes = CheckedBytes(newCount, sizeof(StringEntry*));
  auto** fresh = bytes ? static_cast<StringEntry**>(::operator new(*bytes, std::nothrow)) : nullptr;
  if (fresh == nullptr) {
    return;  // a fuller table is slower, not wrong
  }
  for (std::uint32_t i = 0; i < newCount; ++i) {
    fresh[i] = nullptr;
  }
  for (std::uint32_t i = 0; i < bucketCount_; ++i) {
    for (StringEntry* entry = buckets_[i]; entry != nullptr;) {
      StringEntry* next = entry->next;
      StringEntry*& head = fresh[entry->hash & (newCount - 1)];
      entry->next = head;
      head = entry;
      entry = next;
    }
  }
  if (buckets_ != initialBuckets_) {
    ::operator delete(buckets_);
  }
  buckets_ = fresh;
  bucketCount_ = newCount;
}

}  // namespace Vexa
