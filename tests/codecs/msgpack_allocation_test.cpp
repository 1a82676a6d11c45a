// Announced counts and lengths are untrusted: what the decoder allocates is
// bounded by the bytes it is given, however large the headers' numbers and
// however deeply they nest. This program counts every heap byte (it replaces
// the global operator new) and refuses allocations past a ceiling, so a
// regression fails here instead of exhausting the machine.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "vexa/binding/value/page_pool.h"
#include "vexa/codecs/msgpack.h"
#include "codec_test_support.h"

namespace {

constexpr std::size_t kCeiling = std::size_t{256} << 20;
constexpr std::size_t kHeader = 16;

std::size_t liveBytes = 0;
std::size_t peakBytes = 0;

void* Allocate(std::size_t size) {
  if (size > kCeiling || liveBytes + size > kCeiling) {
    throw std::bad_alloc();
  }
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  *static_cast<std::size_t*>(block) = size;
  liveBytes += size;
  if (liveBytes > peakBytes) {
    peakBytes = liveBytes;
  }
  return static_cast<char*>(block) + kHeader;
}

void Deallocate(void* pointer) noexcept {
  if (pointer != nullptr) {
    void* block = static_cast<char*>(pointer) - kHeader;
    liveBytes -= *static_cast<std::size_t*>(block);
    std::free(block);
  }
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* pointer) noexcept { Deallocate(pointer); }
void operator delete[](void* pointer) noexcept { Deallocate(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Deallocate(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Deallocate(pointer); }

namespace Vexa {
namespace {

std::string Repeat(const std::string& piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += piece;
  }
  return out;
}

// The most memory the decoding of `bytes` held at once: heap blocks and the
// value pools' pages.
std::size_t PeakWhileDecoding(const std::string& bytes, std::string& outcome) {
  const std::size_t pagesBefore = PagePool::GetStatistics().pagesInUse;
  const std::size_t liveBefore = liveBytes;
  peakBytes = liveBytes;
  std::size_t pages = 0;
  try {
    const BindingResult result = FromMsgpack(bytes);
    pages = PagePool::GetStatistics().pagesInUse - pagesBefore;
    outcome = result.Succeeded() ? "ok" : result.ErrorMessage();
  } catch (const std::bad_alloc&) {
    outcome = "out of memory";
  }
  return peakBytes - liveBefore + pages * PagePool::kPageSize;
}

struct Hostile {
  const char* name;
  std::string bytes;
  // Allowed bytes of memory per input byte, on top of a fixed 64 KiB.
  std::size_t perByte;
};

TEST(MsgpackAllocation, BoundedByTheInput) {
  using CodecTest::Bytes;
  const Hostile cases[] = {
      {"array 32 of 2^32-1", Bytes("dd ff ff ff ff"), 0},
      {"map 32 of 2^32-1", Bytes("df ff ff ff ff"), 0},
      {"str 32 of 2^32-1", Bytes("db ff ff ff ff"), 0},
      {"bin 32 of 2^32-1", Bytes("c6 ff ff ff ff"), 0},
      {"str 32 key of 2^32-1", Bytes("81 db ff ff ff ff"), 0},
      // Each level announces more than the whole input; a reservation per
      // level would be quadratic in the input's size (gigabytes here). What
      // remains is the value model's own cost per level.
      {"nested array 32", Repeat(Bytes("dd ff ff ff ff"), 20000), 128},
      {"nested array 16", Repeat(Bytes("dc ff ff"), 30000), 128},
      {"nested map 32", Repeat(Bytes("df ff ff ff ff a0"), 20000), 128},
      {"nested arrays with one element each", Repeat(Bytes("dd 00 0f ff ff 91"), 20000) + '\x01', 128},
      // An honest array may have its room reserved up front.
      {"array of 65536 fixints", Bytes("dd 00 01 00 00") + std::string(65536, '\x01'), 32},
      {"array of 65536 announced, 1000 present", Bytes("dd 00 01 00 00") + std::string(1000, '\x01'), 32},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    std::string outcome;
    const std::size_t peak = PeakWhileDecoding(c.bytes, outcome);
    EXPECT_NE(outcome, "out of memory");
    EXPECT_LE(peak, (std::size_t{64} << 10) + c.perByte * c.bytes.size()) << "input bytes: " << c.bytes.size();
  }
}

}  // namespace
}  // namespace Vexa
