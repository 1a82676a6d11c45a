#include "binding/string_table.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "binding/internal/keyed_hash.h"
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

// A zeroed array of `count` elements, or null when memory is short.
template <typename T>
T* NewZeroed(std::uint32_t count) noexcept {
  const std::optional<std::size_t> bytes = CheckedBytes(count, sizeof(T));
  void* memory = bytes ? ::operator new(*bytes, std::nothrow) : nullptr;
  if (memory != nullptr) {
    std::memset(memory, 0, *bytes);
  }
  return static_cast<T*>(memory);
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
    : pools_(pools), slots_(initialSlots_), seed_(static_cast<std::uint32_t>(Internal::ProcessHashKey().k0)) {}

StringTable::~StringTable() {
  for (std::uint32_t i = 0; i <= mask_; ++i) {
    if (slots_[i].entry != nullptr) {
      slots_[i].entry->~StringEntry();
    }
  }
  if (slots_ != initialSlots_) {
    ::operator delete(slots_);
  }
  if (crowded_.heads != nullptr) {
    DestroyChains(crowded_.heads, crowded_.bucketCount);
    ::operator delete(crowded_.heads);
  }
}

// The secret mixed in before the bits are spread, so which hashes share a
// probe path differs from process to process.
std::uint32_t StringTable::HomeOf(std::uint32_t hash) const noexcept {
  std::uint32_t x = hash ^ seed_;
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x & mask_;
}

std::uint64_t StringTable::KeyOf(std::string_view text) noexcept {
  return Internal::KeyedHash(Internal::ProcessHashKey(), text);
}

StringEntry* StringTable::Intern(std::string_view text) {
  if (text.empty()) {
    return const_cast<StringEntry*>(&EmptyStringEntry());
  }
  const std::uint32_t hash = HashString(text);
  std::uint32_t index = HomeOf(hash);
  std::uint32_t sameHash = 0;
  for (; slots_[index].entry != nullptr; index = (index + 1) & mask_) {
    if (slots_[index].hash == hash) {
      StringEntry* entry = slots_[index].entry;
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
  const bool crowded = sameHash >= kLongRun;
  if (!crowded && count_ + 1 > (mask_ + 1) / 2) {
    if (Rehash((mask_ + 1) * 2)) {
      index = HomeOf(hash);
      while (slots_[index].entry != nullptr) {
        index = (index + 1) & mask_;
      }
    } else if (count_ + 2 > mask_ + 1) {
      throw std::bad_alloc();  // a probe must always end at a free slot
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
  if (crowded) {
    try {
      FileCrowded(entry);
    } catch (...) {
      entry->~StringEntry();
      pools_.Free(slot, sizeof(StringEntry));
      throw;
    }
    return entry;
  }
  slots_[index] = Slot{hash, entry};
  ++count_;
  return entry;
}

const StringEntry* StringTable::Find(std::string_view text) const noexcept {
  if (text.empty()) {
    return &EmptyStringEntry();
  }
  const std::uint32_t hash = HashString(text);
  for (std::uint32_t index = HomeOf(hash); slots_[index].entry != nullptr; index = (index + 1) & mask_) {
    if (slots_[index].hash == hash && Holds(*slots_[index].entry, hash, text)) {
      return slots_[index].entry;
    }
  }
  return crowded_.count != 0 ? FindCrowded(hash, text) : nullptr;
}

void StringTable::Release(StringEntry* entry) noexcept {
  if (entry == &EmptyStringEntry() || --entry->refCount != 0) {
    return;
  }
  std::uint32_t index = HomeOf(entry->hash);
  while (slots_[index].entry != nullptr && slots_[index].entry != entry) {
    index = (index + 1) & mask_;
  }
  if (slots_[index].entry == entry) {
    // Later slots of the run move back into the hole when it lies on their
    // probe path, so that no probe stops early at a slot freed here.
    std::uint32_t hole = index;
    for (std::uint32_t next = (hole + 1) & mask_; slots_[next].entry != nullptr; next = (next + 1) & mask_) {
      const std::uint32_t home = HomeOf(slots_[next].hash);
      if (((next - home) & mask_) >= ((next - hole) & mask_)) {
        slots_[hole] = slots_[next];
        hole = next;
      }
    }
    slots_[hole].entry = nullptr;
    --count_;
  } else {
    RemoveCrowded(entry);
  }
  entry->~StringEntry();
  pools_.Free(entry, sizeof(StringEntry));
}

// Moves every slot to a table of `slotCount` slots (a power of two larger
// than the count). Only the slots are read: each holds its entry's hash.
bool StringTable::Rehash(std::uint32_t slotCount) noexcept {
  if (slotCount == 0) {
    return false;  // the count wrapped
  }
  Slot* fresh = NewZeroed<Slot>(slotCount);
  if (fresh == nullptr) {
    return false;
  }
  Slot* old = slots_;
  const std::uint32_t oldCount = mask_ + 1;
  slots_ = fresh;
  mask_ = slotCount - 1;
  for (std::uint32_t i = 0; i < oldCount; ++i) {
    if (old[i].entry != nullptr) {
      std::uint32_t index = HomeOf(old[i].hash);
      while (slots_[index].entry != nullptr) {
        index = (index + 1) & mask_;
      }
      slots_[index] = old[i];
    }
  }
  if (old != initialSlots_) {
    ::operator delete(old);
  }
  return true;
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
    crowded_.heads = NewZeroed<StringEntry*>(kInitialBuckets);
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
  StringEntry** fresh = NewZeroed<StringEntry*>(newCount);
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
