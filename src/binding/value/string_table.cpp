#include "vexa/binding/value/string_table.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "vexa/binding/value/internal/keyed_hash.h"
#include "vexa/binding/value/small_block_pool.h"
#include "vexa/util/checked_size.h"

namespace Vexa {
namespace {

static_assert(sizeof(StringEntry) <= SmallBlockPools::kLargestBlock);

// Whether the `n` bytes at `a` and `b` are equal, for short texts: words
// only, the last overlapping the one before, so no byte is compared on its own.
bool SameShortBytes(const char* a, const char* b, std::size_t n) noexcept {
  using StringDetail::LoadWord;
  if (n < 8) {
    return StringDetail::LeadingWord(a, n) == StringDetail::LeadingWord(b, n);
  }
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    if (LoadWord<std::uint64_t>(a + i) != LoadWord<std::uint64_t>(b + i)) {
      return false;
    }
  }
  return LoadWord<std::uint64_t>(a + n - 8) == LoadWord<std::uint64_t>(b + n - 8);
}

// Whether an entry holds exactly `text`. Hashes are compared first; names and
// short texts are then compared without a call into memcmp.
bool Holds(const StringEntry& entry, std::uint32_t hash, std::string_view text) noexcept {
  if (entry.hash != hash || entry.text.size() != text.size()) {
    return false;
  }
  const std::size_t n = text.size();
  if (n > 32) {
    return std::memcmp(entry.text.data(), text.data(), n) == 0;
  }
  return SameShortBytes(entry.text.data(), text.data(), n);
}

// Whether the entry's text has memory of its own, which only its destructor
// gives back: a short text is kept inside the string object, so inside the
// entry.
bool HoldsOwnText(const StringEntry& entry) noexcept {
  const auto text = reinterpret_cast<std::uintptr_t>(entry.text.data());
  const auto first = reinterpret_cast<std::uintptr_t>(&entry);
  return text < first || text >= first + sizeof(StringEntry);
}

// A zeroed bucket array of `count` heads, or null when memory is short.
StringEntry** NewBuckets(std::uint32_t count) noexcept {
  const std::optional<std::size_t> bytes = CheckedBytes(count, sizeof(StringEntry*));
  auto** heads = bytes ? static_cast<StringEntry**>(::operator new(*bytes, std::nothrow)) : nullptr;
  if (heads != nullptr) {
    for (std::uint32_t i = 0; i < count; ++i) {
      heads[i] = nullptr;
    }
  }
  return heads;
}

void DestroyChains(StringEntry** heads, std::uint32_t count) noexcept {
  for (std::uint32_t i = 0; i < count; ++i) {
    for (StringEntry* entry = heads[i]; entry != nullptr;) {
      StringEntry* next = entry->next;
      entry->~StringEntry();
      entry = next;
    }
  }
}

}  // namespace

const StringEntry& EmptyStringEntry() noexcept {
  // Built on first use and never destroyed, so static trees can use it
  // while the program starts and while it exits.
  alignas(StringEntry) static unsigned char storage[sizeof(StringEntry)];
  static const StringEntry* entry = new (storage) StringEntry{};
  return *entry;
}

StringTable::StringTable(SmallBlockPools& pools) noexcept
    : pools_(pools), buckets_(initialBuckets_), key_(ProcessTextHashKey()) {}

StringTable::~StringTable() {
  // Texts that live inside their entries own nothing: when no entry holds a
  // text of its own, the pools' pages simply go back with the pools.
  if (heldTexts_ != 0) {
    DestroyChains(buckets_, bucketCount_);
  }
  if (buckets_ != initialBuckets_) {
    ::operator delete(buckets_);
  }
  if (crowded_.heads != nullptr) {
    if (heldTexts_ != 0) {
      DestroyChains(crowded_.heads, crowded_.bucketCount);
    }
    ::operator delete(crowded_.heads);
  }
}

// The hash is keyed and ends in a multiplication, whose top bits depend on
// every bit of the text: they pick the bucket as they are.
std::uint32_t StringTable::BucketOf(std::uint32_t hash) const noexcept { return hash >> shift_; }

std::uint64_t StringTable::KeyOf(std::string_view text) noexcept {
  return Internal::KeyedHash(Internal::ProcessHashKey(), text);
}

StringEntry* StringTable::Intern(std::string_view text) {
  if (text.empty()) {
    return const_cast<StringEntry*>(&EmptyStringEntry());
  }
  const std::uint32_t hash = TextHash(key_, text);
  StringEntry** bucket = &buckets_[BucketOf(hash)];
  std::uint32_t sameHash = 0;
  for (StringEntry* entry = *bucket; entry != nullptr; entry = entry->next) {
    if (entry->hash == hash) {
      if (Holds(*entry, hash, text)) {
        ++entry->refCount;
        return entry;
      }
      ++sameHash;
    }
  }
  if (crowded_.count != 0) {
    if (StringEntry* entry = FindCrowded(hash, text)) {
      ++entry->refCount;
      return entry;
    }
  }
  void* slot = pools_.Allocate(sizeof(StringEntry));
  StringEntry* entry;
  try {
    entry = new (slot) StringEntry{std::string(text), hash, 1, nullptr, NamePrefix(text)};
  } catch (...) {
    pools_.Free(slot, sizeof(StringEntry));
    throw;
  }
  heldTexts_ += HoldsOwnText(*entry) ? 1 : 0;
  if (sameHash >= kLongRun) {
    try {
      FileCrowded(entry);
    } catch (...) {
      heldTexts_ -= HoldsOwnText(*entry) ? 1 : 0;
      entry->~StringEntry();
      pools_.Free(slot, sizeof(StringEntry));
      throw;
    }
    return entry;
  }
  entry->next = *bucket;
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
  const std::uint32_t hash = TextHash(key_, text);
  for (const StringEntry* entry = buckets_[BucketOf(hash)]; entry != nullptr; entry = entry->next) {
    if (Holds(*entry, hash, text)) {
      return entry;
    }
  }
  return crowded_.count != 0 ? FindCrowded(hash, text) : nullptr;
}

void StringTable::Release(StringEntry* entry) noexcept {
  if (entry == &EmptyStringEntry() || --entry->refCount != 0) {
    return;
  }
  StringEntry** link = &buckets_[BucketOf(entry->hash)];
  while (*link != nullptr && *link != entry) {
    link = &(*link)->next;
  }
  if (*link == entry) {
    *link = entry->next;
    --count_;
  } else {
    RemoveCrowded(entry);
  }
  heldTexts_ -= HoldsOwnText(*entry) ? 1 : 0;
  entry->~StringEntry();
  pools_.Free(entry, sizeof(StringEntry));
}

void StringTable::Grow() {
  if (bucketCount_ > UINT32_MAX / 2) {
    return;  // the count would wrap; as below, a fuller table is slower, not wrong
  }
  // Small tables grow fourfold, so that a tree of a few hundred texts is
  // rehashed half as often; the load stays at most one entry per bucket.
  const std::uint32_t factorLog = bucketCount_ < kFourfoldBelow ? 2 : 1;
  const std::uint32_t newCount = bucketCount_ << factorLog;
  StringEntry** fresh = NewBuckets(newCount);
  if (fresh == nullptr) {
    return;  // a fuller table is slower, not wrong
  }
  StringEntry** old = buckets_;
  const std::uint32_t oldCount = bucketCount_;
  buckets_ = fresh;
  bucketCount_ = newCount;
  shift_ -= factorLog;
  for (std::uint32_t i = 0; i < oldCount; ++i) {
    for (StringEntry* entry = old[i]; entry != nullptr;) {
      StringEntry* next = entry->next;
      StringEntry*& head = buckets_[BucketOf(entry->hash)];
      entry->next = head;
      head = entry;
      entry = next;
    }
  }
  if (old != initialBuckets_) {
    ::operator delete(old);
  }
}

StringEntry* StringTable::FindCrowded(std::uint32_t hash, std::string_view text) const noexcept {
  const std::uint64_t key = KeyOf(text);
  for (StringEntry* entry = crowded_.heads[key & (crowded_.bucketCount - 1)]; entry != nullptr; entry = entry->next) {
    if (Holds(*entry, hash, text)) {
      return entry;
    }
  }
  return nullptr;
}

void StringTable::FileCrowded(StringEntry* entry) {
  if (crowded_.heads == nullptr) {
    crowded_.heads = NewBuckets(kInitialBuckets);
    if (crowded_.heads == nullptr) {
      throw std::bad_alloc();
    }
    crowded_.bucketCount = kInitialBuckets;
  }
  StringEntry*& head = crowded_.heads[KeyOf(entry->text) & (crowded_.bucketCount - 1)];
  entry->next = head;
  head = entry;
  if (++crowded_.count > crowded_.bucketCount) {
    GrowCrowded();
  }
}

void StringTable::RemoveCrowded(StringEntry* entry) noexcept {
  StringEntry** link = &crowded_.heads[KeyOf(entry->text) & (crowded_.bucketCount - 1)];
  while (*link != entry) {
    link = &(*link)->next;
  }
  *link = entry->next;
  --crowded_.count;
}

void StringTable::GrowCrowded() noexcept {
  if (crowded_.bucketCount > UINT32_MAX / 2) {
    return;
  }
  const std::uint32_t newCount = crowded_.bucketCount * 2;
  StringEntry** fresh = NewBuckets(newCount);
  if (fresh == nullptr) {
    return;  // a fuller set is slower, not wrong
  }
  for (std::uint32_t i = 0; i < crowded_.bucketCount; ++i) {
    for (StringEntry* entry = crowded_.heads[i]; entry != nullptr;) {
      StringEntry* next = entry->next;
      StringEntry*& head = fresh[KeyOf(entry->text) & (newCount - 1)];
      entry->next = head;
      head = entry;
      entry = next;
    }
  }
  ::operator delete(crowded_.heads);
  crowded_.heads = fresh;
  crowded_.bucketCount = newCount;
}

}  // namespace Vexa
