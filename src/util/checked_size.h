// Byte sizes of arrays whose element count may come from outside the plug-in:
// a host's record, a decoder's header, an index in a request. On 32-bit targets
// such a product wraps early (2^28 values of 16 bytes are 4 GiB, which is 0 in
// a 32-bit size_t), and a wrapped size allocates a small block that the count
// then overruns. Every count-times-size goes through here instead.
//
//   CheckedBytes(count, sizeof(HostValue));        // std::nullopt when it does not fit
//   ::operator new(ArrayBytes<HostValue>(count));  // throws when it does not fit
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>

namespace Vexa {

// `count` times `size` when the product fits in std::size_t; std::nullopt
// otherwise.
[[nodiscard]] constexpr std::optional<std::size_t> CheckedBytes(std::uint64_t count, std::size_t size) noexcept {
  if (size != 0 && count > SIZE_MAX / size) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(count) * size;
}

// The bytes of an array of `count` elements of `size` bytes, to allocate. A
// size that does not fit is refused the way `new T[count]` refuses it, with
// std::bad_array_new_length (a std::bad_alloc): no memory could hold it.
[[nodiscard]] inline std::size_t AllocationBytes(std::uint64_t count, std::size_t size) {
  const std::optional<std::size_t> bytes = CheckedBytes(count, size);
  if (!bytes) [[unlikely]] {
    throw std::bad_array_new_length();
  }
  return *bytes;
}

template <typename T>
[[nodiscard]] std::size_t ArrayBytes(std::uint64_t count) {
  return AllocationBytes(count, sizeof(T));
}

}  // namespace Vexa
