// The arithmetic that stands between a number from outside and an
// allocation: products that would wrap, and the edges of the input limits.
// The same cases run on 64-bit and 32-bit targets; where the answer depends
// on the width of size_t, the case says so.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>

#include "vexa/util/checked_size.h"
#include "vexa/util/input_limits.h"

namespace Vexa {
namespace {

constexpr bool kWide = sizeof(std::size_t) > 4;

TEST(CheckedBytes, RefusesExactlyTheProductsThatDoNotFit) {
  const struct {
    const char* name;
    std::uint64_t count;
    std::size_t size;
    std::optional<std::size_t> bytes;
  } cases[] = {
      {"nothing", 0, 16, 0},
      {"elements of no size", UINT64_MAX, 0, 0},
      {"the largest that fits", SIZE_MAX / 16, 16, SIZE_MAX / 16 * 16},
      {"one more", std::uint64_t{SIZE_MAX / 16} + 1, 16, std::nullopt},
      {"2^28 values of 16 bytes", std::uint64_t{1} << 28, 16,
       kWide ? std::optional<std::size_t>(static_cast<std::size_t>(std::uint64_t{1} << 32)) : std::nullopt},
      {"a count wider than size_t", std::uint64_t{1} << 32, 1,
       kWide ? std::optional<std::size_t>(static_cast<std::size_t>(std::uint64_t{1} << 32)) : std::nullopt},
      {"every count of 12-byte values", UINT32_MAX, 12,
       kWide ? std::optional<std::size_t>(static_cast<std::size_t>(std::uint64_t{UINT32_MAX} * 12)) : std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckedBytes(c.count, c.size), c.bytes);
    if (c.bytes) {
      EXPECT_EQ(AllocationBytes(c.count, c.size), *c.bytes);
    } else {
      EXPECT_THROW(static_cast<void>(AllocationBytes(c.count, c.size)), std::bad_array_new_length);
    }
  }
  EXPECT_EQ(ArrayBytes<std::uint32_t>(5), 20u);
  EXPECT_THROW(static_cast<void>(ArrayBytes<std::uint64_t>(UINT64_MAX / 4)), std::bad_alloc);
}

TEST(InputLimits, IndexesReachAFixedDistancePastTheCount) {
  using InputLimits::IndexWithinReach;
  using InputLimits::kIndexReach;
  EXPECT_TRUE(IndexWithinReach(kIndexReach - 1, 0));
  EXPECT_FALSE(IndexWithinReach(kIndexReach, 0));
  EXPECT_TRUE(IndexWithinReach(kIndexReach + 9, 10));
  EXPECT_FALSE(IndexWithinReach(kIndexReach + 10, 10));
  // Near the top of the index range the sum does not wrap.
  EXPECT_TRUE(IndexWithinReach(UINT32_MAX, UINT32_MAX));
  EXPECT_FALSE(IndexWithinReach(UINT32_MAX, 0));
}

TEST(InputLimits, ReservationsStayWithinWhatCanArrive) {
  using InputLimits::Reservation;
  EXPECT_EQ(Reservation(5, 3), 3u);
  EXPECT_EQ(Reservation(3, 5), 3u);
  EXPECT_EQ(Reservation(std::uint64_t{1} << 40, std::uint64_t{1} << 40), UINT32_MAX);
  EXPECT_EQ(InputLimits::HostReservation(UINT32_MAX), InputLimits::kHostReservation);
  EXPECT_EQ(InputLimits::HostReservation(7), 7u);
}

}  // namespace
}  // namespace Vexa
